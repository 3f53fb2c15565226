// Dates and times shared by the screens.

function parse(text: string | null | undefined): Date | undefined {
  if (!text) return undefined;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

export function formatDate(text: string | null | undefined, locale: string): string {
  const date = parse(text);
  return date ? new Intl.DateTimeFormat(locale, { dateStyle: "short" }).format(date) : "";
}

export function formatDateTime(text: string | null | undefined, locale: string): string {
  const date = parse(text);
  return date ? new Intl.DateTimeFormat(locale, { dateStyle: "short", timeStyle: "short" }).format(date) : "";
}

export function formatDayMonthYearTime(text: string, locale: string): string {
  const date = parse(text);
  if (!date) return text;
  return new Intl.DateTimeFormat(locale, {
    day: "numeric",
    month: "short",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  }).format(date);
}

export function formatTime(ms: number, locale: string): string {
  return new Intl.DateTimeFormat(locale, { timeStyle: "short" }).format(new Date(ms));
}
