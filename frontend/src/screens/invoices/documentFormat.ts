// Value formats of the printed invoice: days, VAT rates and the names of the VAT summary rows.

/** "YYYY-MM-DD" as day, month and year in the locale's order (read as a UTC date); other texts as a short date. */
export function formatDay(text: string, locale: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (m) {
    const date = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
    return new Intl.DateTimeFormat(locale, { day: "2-digit", month: "2-digit", year: "numeric", timeZone: "UTC" }).format(date);
  }
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : new Intl.DateTimeFormat(locale, { dateStyle: "short" }).format(date);
}

const NAMED_RATES: Record<string, string> = { "0 KR": "zeroKr", "0 WDT": "zeroWdt", "0 EX": "zeroEx" };
const SHORT_RATES: Record<string, string> = { zw: "zw.", oo: "oo", "np I": "np I", "np II": "np II" };

/** A rate as printed: a plain number as its percent, the zero rates by name, the rest as short codes. */
export function rateText(rate: string, named: (key: string) => string, locale: string): string {
  if (/^\d+(\.\d+)?$/.test(rate)) return `${new Intl.NumberFormat(locale, { maximumFractionDigits: 2 }).format(Number(rate))}%`;
  if (NAMED_RATES[rate]) return named(NAMED_RATES[rate]);
  return SHORT_RATES[rate] ?? rate;
}

const GROUP_RATES: Record<string, string[]> = { basic: ["23", "22"], reduced1: ["8", "7"], reduced2: ["5"] };

/** A summary row: "VAT <rate>" when the lines use exactly one rate of the row's group, else the group's name. */
export function vatRowName(group: string, lineRates: string[], t: (key: string) => string, vatRate: (rate: string) => string): string {
  const rates = GROUP_RATES[group];
  if (rates) {
    const used = new Set(lineRates.filter((r) => rates.includes(r)));
    if (used.size === 1) return vatRate([...used][0]);
  }
  return t(`invoiceDetails.paper.vatGroups.${group}`);
}
