// Relative labels of times, always written with the Polish locale.
import type { TFunction } from "i18next";

const LOCALE = "pl-PL";

export interface RelativeLabel {
  label: string;
  title?: string;
}

function parse(text: string): Date | undefined {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

export function fullForm(date: Date): string {
  const day = new Intl.DateTimeFormat(LOCALE, { day: "2-digit", month: "short" }).format(date);
  const year = new Intl.DateTimeFormat(LOCALE, { year: "numeric" }).format(date);
  const time = new Intl.DateTimeFormat(LOCALE, { hour: "2-digit", minute: "2-digit" }).format(date);
  return `${day} ${year}, ${time}`;
}

function dayMonthYear(date: Date): string {
  return new Intl.DateTimeFormat(LOCALE, { day: "2-digit", month: "short", year: "numeric" }).format(date);
}

/** Whole local calendar days from `from` to `to`. */
export function daysBetween(from: Date, to: Date): number {
  const a = new Date(from.getFullYear(), from.getMonth(), from.getDate());
  const b = new Date(to.getFullYear(), to.getMonth(), to.getDate());
  return Math.round((b.getTime() - a.getTime()) / 86400000);
}

export function changedLabel(t: TFunction, text: string, now = new Date()): RelativeLabel {
  const date = parse(text);
  if (!date) return { label: text };
  const title = fullForm(date);
  const minutes = Math.floor((now.getTime() - date.getTime()) / 60000);
  if (minutes < 0 || minutes >= 1440) return { label: dayMonthYear(date), title };
  if (minutes < 1) return { label: t("warehouse.catalog.changed.justNow"), title };
  if (minutes < 60) return { label: t("warehouse.catalog.changed.minutesAgo", { count: minutes }), title };
  return { label: t("warehouse.catalog.changed.hoursAgo", { count: Math.floor(minutes / 60) }), title };
}

export function updatedLabel(t: TFunction, text: string, now = new Date()): RelativeLabel {
  const date = parse(text);
  if (!date) return { label: text };
  const title = fullForm(date);
  const days = daysBetween(date, now);
  if (days < 0 || days >= 28) return { label: title, title };
  if (days === 0) return { label: t("offers.table.updated.today"), title };
  if (days === 1) return { label: t("offers.table.updated.yesterday"), title };
  if (days < 7) return { label: t("offers.table.updated.daysAgo", { count: days }), title };
  return { label: t("offers.table.updated.weeksAgo", { count: Math.floor(days / 7) }), title };
}
