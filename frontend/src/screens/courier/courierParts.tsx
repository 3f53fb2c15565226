// Small pieces that the courier screen's tabs share: the courier badge and
// the texts of pickup slots and fees.
import type { TFunction } from "i18next";
import { findCarrier, platformLogo } from "../../catalog/platforms";
import { formatMoney } from "../../lib/money";
import type { PickupSlot } from "./api";

/** The carrier's logo, else the platform's, else the code's first three letters in capitals. */
export function CourierBadge(props: { code: string; size?: "sm" | "md" }) {
  const logo = findCarrier(props.code)?.logo ?? platformLogo(props.code);
  const box = props.size === "sm" ? "h-4 w-4" : "h-6 w-6";
  if (logo) return <img src={logo} alt="" className={`${box} shrink-0 object-contain`} />;
  return <span className="shrink-0 rounded bg-chip px-1 text-xs font-bold text-strong">{props.code.slice(0, 3).toUpperCase()}</span>;
}

export function feeText(fee: PickupSlot["fee"], t: TFunction, locale: string): string {
  return fee.kind === "paid" ? formatMoney(fee.price, locale) : t(`courierOrder.fee.${fee.kind}`);
}

const noon = (date: string) => new Date(`${date}T12:00:00`);

/** "wtorek, 15 gru" style day of a pickup; `weekday` chooses the long or the short weekday. */
export function pickupDay(date: string, locale: string, weekday: "long" | "short"): string {
  return noon(date).toLocaleDateString(locale, { weekday, day: "numeric", month: "short" });
}

/**
 * The day a pickup is ordered "for", as a sentence puts it after its preposition: the weekday in the
 * case the language asks there ("na środę, 30 gru"), from the catalogue, then the day and short month.
 */
export function pickupDayAfterFor(date: string, locale: string, t: TFunction): string {
  const day = noon(date);
  return `${t(`courierOrder.pickups.forWeekday.${day.getDay()}`)}, ${day.toLocaleDateString(locale, { day: "numeric", month: "short" })}`;
}

export function timeRange(from: string | null | undefined, to: string | null | undefined): string | null {
  if (from && to) return `${from}–${to}`;
  return from ?? to ?? null;
}
