// Money in minor units and decimal amounts given as text, formatted for a locale.

export interface Money {
  currency: string;
  amountMinor: number;
}

const digitsCache = new Map<string, number>();

/** Fraction digits that number formatting uses for a currency; 2 for a code it rejects. */
export function currencyDigits(currency: string): number {
  const cached = digitsCache.get(currency);
  if (cached !== undefined) return cached;
  let digits = 2;
  try {
    digits = new Intl.NumberFormat("en", { style: "currency", currency }).resolvedOptions().maximumFractionDigits ?? 2;
  } catch {
    digits = 2;
  }
  digitsCache.set(currency, digits);
  return digits;
}

function currencyFormat(locale: string, currency: string): Intl.NumberFormat | null {
  try {
    return new Intl.NumberFormat(locale, { style: "currency", currency });
  } catch {
    return null;
  }
}

export function formatMoney(money: Money, locale: string): string {
  const digits = currencyDigits(money.currency);
  const amount = money.amountMinor / 10 ** digits;
  const format = currencyFormat(locale, money.currency);
  if (format) return format.format(amount);
  return `${amount.toFixed(digits)} ${money.currency}`;
}

export function moneyToInput(money: Money): string {
  const digits = currencyDigits(money.currency);
  return (money.amountMinor / 10 ** digits).toFixed(digits);
}

/** `moneyToInput` as an edit field shows it to the reader: the locale's decimal separator
 *  in place of the point ("25,00" in Polish). `parseMoneyInput` reads both. */
export function moneyToLocaleInput(money: Money, locale: string): string {
  const decimal = separators(locale).decimal;
  return decimal === "." ? moneyToInput(money) : moneyToInput(money).replace(".", decimal);
}

/** A number as an edit field shows it to the reader: its shortest form with the locale's decimal
 *  separator ("36,04" in Polish), without grouping, so that it reads back as typed. */
export function numberToLocaleInput(value: number, locale: string): string {
  const text = String(value);
  const decimal = separators(locale).decimal;
  return decimal === "." || text.includes("e") ? text : text.replace(".", decimal);
}

// Thousands grouped with a space, as Polish is written ("1 000,50"), or with the no-break
// spaces the locale's own formatting puts there; only whole groups of three count.
const GROUPED = /^[+-]?\d{1,3}(?:[ \u00a0\u202f]\d{3})+(?:[.,]\d*)?$/;
const DECIMAL_INPUT = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** A typed number trimmed, and without the spaces that group its thousands when it is grouped so
 *  ("1 000,50" gives "1000,50"); any other text only trimmed. Every reader of typed numbers starts
 *  from it, so that each reads the grouping alike. */
export function ungroupedInput(text: string): string {
  const trimmed = text.trim();
  return GROUPED.test(trimmed) ? trimmed.replace(/[ \u00a0\u202f]/g, "") : trimmed;
}

/** A typed number as a number text with a point, as the native side reads number texts: its
 *  grouping taken out (`ungroupedInput`) and the first comma made a point ("1 200,50" gives
 *  "1200.50"). A text that reads as no number comes back as no number either. */
export function decimalInputText(text: string): string {
  return ungroupedInput(text).replace(",", ".");
}

/** A typed number: thousands grouped with spaces, the first comma read as a decimal point;
 *  null when empty, undefined when it is not a finite number. */
export function readDecimalInput(text: string): number | null | undefined {
  const trimmed = decimalInputText(text);
  if (trimmed === "") return null;
  if (!DECIMAL_INPUT.test(trimmed)) return undefined;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : undefined;
}

const MONEY_INPUT = /^([+-]?)(\d*)(?:[.,](\d*))?$/;

/** What the user typed (thousands may be grouped, as `ungroupedInput` reads them), in minor units;
 *  undefined when it is not an amount. */
export function parseMoneyInput(text: string, currency: string): number | undefined {
  const m = MONEY_INPUT.exec(ungroupedInput(text));
  if (!m) return undefined;
  const [, sign, whole, fraction = ""] = m;
  if (whole.length === 0 && fraction.length === 0) return undefined;
  const digits = currencyDigits(currency);
  const kept = fraction.slice(0, digits).padEnd(digits, "0");
  let minor = BigInt(whole || "0") * 10n ** BigInt(digits) + BigInt(kept || "0");
  const next = fraction.charAt(digits);
  if (next !== "" && Number(next) >= 5) minor += 1n;
  if (minor > BigInt(Number.MAX_SAFE_INTEGER)) return undefined;
  const value = Number(minor);
  return sign === "-" && value !== 0 ? -value : value;
}

const DECIMAL = /^([+-]?)(\d+)(?:\.(\d+))?$|^([+-]?)()\.(\d+)$/;

interface ParsedDecimal {
  negative: boolean;
  whole: string;
  fraction: string;
}

function parseDecimal(text: string, minFraction: number): ParsedDecimal | undefined {
  const m = DECIMAL.exec(text.trim());
  if (!m) return undefined;
  const sign = m[1] ?? m[4] ?? "";
  const rawWhole = m[2] ?? "0";
  let fraction = m[3] ?? m[6] ?? "";
  const negative = sign === "-" && /[1-9]/.test(rawWhole + fraction);
  const whole = rawWhole.replace(/^0+(?=\d)/, "");
  while (fraction.length > minFraction && fraction.endsWith("0")) fraction = fraction.slice(0, -1);
  fraction = fraction.padEnd(minFraction, "0");
  return { negative, whole, fraction };
}

function separators(locale: string): { decimal: string; minus: string } {
  let decimal = ".";
  let minus = "-";
  try {
    for (const part of new Intl.NumberFormat(locale).formatToParts(-1234567.5)) {
      if (part.type === "decimal") decimal = part.value;
      if (part.type === "minusSign") minus = part.value;
    }
  } catch {
    /* defaults */
  }
  return { decimal, minus };
}

function groupWhole(whole: string, locale: string): string {
  try {
    return new Intl.NumberFormat(locale, { maximumFractionDigits: 0 }).format(BigInt(whole));
  } catch {
    return whole;
  }
}

export function formatDecimalText(text: string, locale: string, minFraction = 0): string {
  const parsed = parseDecimal(text, minFraction);
  if (!parsed) return text;
  const { decimal, minus } = separators(locale);
  const number = groupWhole(parsed.whole, locale) + (parsed.fraction ? decimal + parsed.fraction : "");
  return (parsed.negative ? minus : "") + number;
}

export interface DecimalMoney {
  value: string;
  currency: string;
}

function affixes(locale: string, currency: string, amount: number): { prefix: string; suffix: string } | null {
  const format = currencyFormat(locale, currency);
  if (!format) return null;
  const parts = format.formatToParts(amount);
  const numeric = new Set(["integer", "group", "decimal", "fraction"]);
  const first = parts.findIndex((p) => p.type === "integer");
  let last = -1;
  parts.forEach((p, i) => {
    if (numeric.has(p.type)) last = i;
  });
  return {
    prefix: parts.slice(0, first).map((p) => p.value).join(""),
    suffix: parts.slice(last + 1).map((p) => p.value).join(""),
  };
}

export function formatDecimalMoney(money: DecimalMoney, locale: string): string {
  const digits = currencyDigits(money.currency);
  const parsed = parseDecimal(money.value, digits);
  if (!parsed) return `${money.value} ${money.currency}`;
  const body = formatDecimalText(money.value.trim().replace(/^[+-]/, ""), locale, digits);
  const pair = affixes(locale, money.currency, parsed.negative ? -1234 : 1234);
  if (!pair) return `${parsed.negative ? separators(locale).minus : ""}${body} ${money.currency}`;
  return pair.prefix + body + pair.suffix;
}
