// Number, money and date texts of the dashboard, in the interface language.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney, type Money } from "../../lib/money";
import { parseDateText } from "./math";

export interface Formatters {
  locale: string;
  count: (n: number) => string;
  percent: (share: number, digits?: number) => string;
  change: (share: number) => string;
  compact: (n: number) => string;
  money: (m: Money) => string;
  hhmm: (d: Date) => string;
  weekdayTime: (d: Date) => string;
  dayMonth: (d: Date) => string;
  period: (from: string, to: string) => string;
  /** One day with the month written out ("24 maja 2024": Polish puts the month in the genitive). */
  dayLong: (date: string) => string;
  rate: (mid: string) => string;
  weekdayLong: (index: number) => string;
  weekdayShort: (index: number) => string;
  monthShort: (month: number) => string;
  monthLong: (month: number, year: number) => string;
}

// Monday 1 January 2024 opens a week: day i of it is weekday i (Monday first).
const MONDAY = new Date(2024, 0, 1);

export function makeFormatters(locale: string): Formatters {
  const count = new Intl.NumberFormat(locale, { maximumFractionDigits: 0 });
  const pct0 = new Intl.NumberFormat(locale, { style: "percent", maximumFractionDigits: 0 });
  const pct1 = new Intl.NumberFormat(locale, { style: "percent", maximumFractionDigits: 1 });
  const chg = new Intl.NumberFormat(locale, { style: "percent", maximumFractionDigits: 1, signDisplay: "exceptZero" });
  const compact = new Intl.NumberFormat(locale, { notation: "compact", maximumFractionDigits: 1 });
  const time = new Intl.DateTimeFormat(locale, { hour: "2-digit", minute: "2-digit", hour12: false });
  const weekdayTime = new Intl.DateTimeFormat(locale, { weekday: "short", hour: "2-digit", minute: "2-digit", hour12: false });
  const dayMonth = new Intl.DateTimeFormat(locale, { day: "numeric", month: "short" });
  const dayMonthYear = new Intl.DateTimeFormat(locale, { day: "numeric", month: "short", year: "numeric" });
  const dayMonthLongYear = new Intl.DateTimeFormat(locale, { day: "numeric", month: "long", year: "numeric" });
  const rate = new Intl.NumberFormat(locale, { style: "currency", currency: "PLN", minimumFractionDigits: 2, maximumFractionDigits: 6 });
  const weekdayLong = new Intl.DateTimeFormat(locale, { weekday: "long" });
  const weekdayShort = new Intl.DateTimeFormat(locale, { weekday: "short" });
  const monthShort = new Intl.DateTimeFormat(locale, { month: "short" });
  const monthLong = new Intl.DateTimeFormat(locale, { month: "long", year: "numeric" });
  const day = (i: number) => new Date(MONDAY.getFullYear(), 0, 1 + i);
  return {
    locale,
    count: (n) => count.format(n),
    percent: (share, digits = 0) => (digits === 0 ? pct0 : pct1).format(share),
    change: (share) => chg.format(share),
    compact: (n) => compact.format(n),
    money: (m) => formatMoney(m, locale),
    hhmm: (d) => time.format(d),
    weekdayTime: (d) => weekdayTime.format(d),
    dayMonth: (d) => dayMonth.format(d),
    period: (from, to) => {
      const a = parseDateText(from);
      const b = parseDateText(to);
      if (!a || !b) return `${from} – ${to}`;
      if (from === to) return dayMonthYear.format(a);
      const first = a.getFullYear() === b.getFullYear() ? dayMonth.format(a) : dayMonthYear.format(a);
      return `${first} – ${dayMonthYear.format(b)}`;
    },
    dayLong: (date) => {
      const d = parseDateText(date);
      return d ? dayMonthLongYear.format(d) : date;
    },
    rate: (mid) => rate.format(Number(mid)),
    weekdayLong: (i) => weekdayLong.format(day(i)),
    weekdayShort: (i) => weekdayShort.format(day(i)),
    monthShort: (m) => monthShort.format(new Date(2024, m, 1)),
    monthLong: (m, y) => monthLong.format(new Date(y, m, 1)),
  };
}

export function useFormatters(): Formatters {
  const { i18n } = useTranslation();
  const locale = i18n.language === "en" ? "en" : "pl";
  return useMemo(() => makeFormatters(locale), [locale]);
}

export function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}
