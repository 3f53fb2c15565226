// Dates and times shared by the screens.

function parse(text: string | null | undefined): Date | undefined {
  if (!text) return undefined;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

/**
 * A day as the locale writes it. A calendar date "YYYY-MM-DD" (an invoice's issue day, a delivery's)
 * is that day in any zone: read as a date it is UTC midnight, which a browser west of UTC shows as
 * the day before. An instant is shown on the browser's clock.
 */
export function formatDate(text: string | null | undefined, locale: string): string {
  const date = parse(text);
  if (!date) return "";
  const calendarDay = /^\d{4}-\d{2}-\d{2}$/.test(text ?? "");
  return new Intl.DateTimeFormat(locale, { dateStyle: "short", ...(calendarDay ? { timeZone: "UTC" } : {}) }).format(date);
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
