// The dashboard's presentation arithmetic: periods, changes, scales, levels, buckets and the
// monthly forecast. Pure functions over the command results.
import { toDateText } from "../../lib/programClock";

export type Preset = "today" | "7d" | "30d" | "90d" | "month" | "prevMonth" | "ytd" | "custom";
export const PRESETS: Preset[] = ["today", "7d", "30d", "90d", "month", "prevMonth", "ytd", "custom"];

export interface StoredRange {
  preset: string;
  from: string;
  to: string;
}

export interface Period {
  preset: Preset;
  from: string;
  to: string;
  days: number;
}

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

export { toDateText };

/** A local calendar date of the form YYYY-MM-DD, or null. */
export function parseDateText(text: string): Date | null {
  const m = DATE.exec(text);
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return toDateText(d) === text ? d : null;
}

function addDays(d: Date, n: number): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);
}

/** Inclusive count of calendar days (local midnights, rounded). */
export function dayCount(from: string, to: string): number {
  const a = parseDateText(from);
  const b = parseDateText(to);
  if (!a || !b) return 0;
  return Math.round((b.getTime() - a.getTime()) / 86_400_000) + 1;
}

export function validCustomRange(from: string, to: string): boolean {
  const days = dayCount(from, to);
  return days >= 1 && days <= 731;
}

export function resolvePeriod(stored: StoredRange, now = new Date()): Period {
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const preset = (PRESETS as string[]).includes(stored.preset) ? (stored.preset as Preset) : "30d";
  const span = (first: Date, last: Date, p: Preset): Period => {
    const from = toDateText(first);
    const to = toDateText(last);
    return { preset: p, from, to, days: dayCount(from, to) };
  };
  switch (preset) {
    case "today":
      return span(today, today, preset);
    case "7d":
      return span(addDays(today, -6), today, preset);
    case "90d":
      return span(addDays(today, -89), today, preset);
    case "month":
      return span(new Date(today.getFullYear(), today.getMonth(), 1), today, preset);
    case "prevMonth":
      return span(new Date(today.getFullYear(), today.getMonth() - 1, 1), new Date(today.getFullYear(), today.getMonth(), 0), preset);
    case "ytd":
      return span(new Date(today.getFullYear(), 0, 1), today, preset);
    case "custom":
      if (validCustomRange(stored.from, stored.to)) return { preset, from: stored.from, to: stored.to, days: dayCount(stored.from, stored.to) };
      return span(addDays(today, -29), today, "30d");
    default:
      return span(addDays(today, -29), today, "30d");
  }
}

export function change(current: number, previous: number): number | null {
  return previous > 0 ? (current - previous) / previous : null;
}

/** 0 for nothing, else 1 to 7 by share of the maximum. */
export function level(value: number, max: number): number {
  if (!(value > 0) || !(max > 0)) return 0;
  return Math.min(7, Math.max(1, Math.ceil((value / max) * 7)));
}

export interface Scale {
  max: number;
  ticks: number[];
}

export function niceScale(v: number, intervals: number, integer = false): Scale {
  if (!(v > 0)) return { max: 1, ticks: [0, 1] };
  const raw = v / intervals;
  const p = 10 ** Math.floor(Math.log10(raw));
  const f = raw / p;
  let step = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * p;
  if (integer) step = Math.max(1, step);
  const max = Math.ceil(v / step) * step;
  const ticks: number[] = [];
  for (let t = 0; t <= max + step / 1e9; t += step) ticks.push(Number(t.toPrecision(12)));
  return { max, ticks };
}

export interface Bucket {
  start: string;
  end: string;
  days: number;
  orders: number;
  revenue: number;
}

/** Monday on or before the date, as text. */
function weekOf(date: string): string {
  const d = parseDateText(date)!;
  const back = (d.getDay() + 6) % 7;
  return toDateText(addDays(d, -back));
}

/** Daily buckets up to 120 days, weekly (Monday-started) buckets beyond. */
export function trendBuckets(daily: { date: string; orders: number; revenue: { amountMinor: number } }[]): {
  weekly: boolean;
  buckets: Bucket[];
} {
  const weekly = daily.length > 120;
  const buckets: Bucket[] = [];
  let lastWeek = "";
  for (const d of daily) {
    const week = weekly ? weekOf(d.date) : d.date;
    if (buckets.length === 0 || week !== lastWeek) {
      buckets.push({ start: d.date, end: d.date, days: 0, orders: 0, revenue: 0 });
      lastWeek = week;
    }
    const b = buckets[buckets.length - 1];
    b.end = d.date;
    b.days++;
    b.orders += d.orders;
    b.revenue += d.revenue.amountMinor;
  }
  return { weekly, buckets };
}

export interface SparkBucket {
  orders: number;
  revenue: number;
  /** The orders `revenue` counts (an order in a currency without a rate counts in neither). */
  counted: number;
}

/** Consecutive groups of at most 45 buckets for the sparklines. */
export function sparkBuckets(daily: { orders: number; revenue: { amountMinor: number }; countedOrders: number }[]): SparkBucket[] {
  const size = Math.max(1, Math.ceil(daily.length / 45));
  const out: SparkBucket[] = [];
  for (let i = 0; i < daily.length; i += size) {
    let orders = 0;
    let revenue = 0;
    let counted = 0;
    for (const d of daily.slice(i, i + size)) {
      orders += d.orders;
      revenue += d.revenue.amountMinor;
      counted += d.countedOrders;
    }
    out.push({ orders, revenue, counted });
  }
  return out;
}

/** The average order of each bucket, as the range's own: its revenue over the orders it counts; none without one. */
export function averageTrend(buckets: SparkBucket[]): (number | null)[] {
  return buckets.map((b) => (b.counted > 0 ? b.revenue / b.counted : null));
}

/**
 * The days of `month` ("YYYY-MM") gone by on the wall clock `now`, and the month's length: today's
 * day within the month, all of them for a month already over (the answer of a screen left open past
 * the month's end), its first day for a month the wall clock has not reached yet.
 */
export function monthDaysSoFar(month: string, now: Date): [number, number] {
  const year = Number(month.slice(0, 4));
  const index = Number(month.slice(5, 7)) - 1;
  const length = new Date(year, index + 1, 0).getDate();
  const current = now.getFullYear() * 12 + now.getMonth();
  const shown = year * 12 + index;
  if (shown < current) return [length, length];
  if (shown > current) return [1, length];
  return [now.getDate(), length];
}

/** Minor units expected by the month's end at the pace so far. */
export function monthForecast(revenueMinor: number, dayOfMonth: number, daysInMonth: number): number {
  return Math.round((revenueMinor / Math.max(1, dayOfMonth)) * daysInMonth);
}

/** Hours + minutes / 60 of "HH:MM", or null. */
export function hoursOf(text: string): number | null {
  const m = /^(\d{2}):(\d{2})$/.exec(text);
  if (!m) return null;
  return Number(m[1]) + Number(m[2]) / 60;
}

/** The part of the hour [hour, hour + 1) inside the working time. */
export function overlap(hour: number, start: number, end: number): number {
  return Math.max(0, Math.min(hour + 1, end) - Math.max(hour, start));
}

/** Screen row of a weekday (Monday 0 ... Sunday 6). */
export function weekdayRow(d: Date): number {
  return (d.getDay() + 6) % 7;
}
