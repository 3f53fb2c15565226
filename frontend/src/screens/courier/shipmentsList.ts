// The rules of the "Wysyłki" tab: its two views, the status choices with
// their counts and the filter that the table load sends.
import { SHIPMENT_STATUSES, type SeparateShipmentsFilters, type SeparateShipmentsPage, type ShipmentStatus } from "./shipmentsApi";

export type StatusChoice = "all" | ShipmentStatus;

/** The shipments without an order (every one, the default), or the shipments of orders, page by page. */
export type ShipmentsView = "separate" | "orders";
export const SHIPMENTS_VIEWS: readonly ShipmentsView[] = ["separate", "orders"];
export const ORDER_SHIPMENTS_PAGE_SIZES = [20, 50, 100];
export const STATUS_CHOICES: readonly StatusChoice[] = ["all", ...SHIPMENT_STATUSES];

type Counts = SeparateShipmentsPage["counts"];

/** The count beside a status choice: every shipment for "all", else that status's count or 0. */
export function choiceCount(choice: StatusChoice, counts: Counts | undefined): number {
  if (!counts) return 0;
  return choice === "all" ? counts.all : (counts.byStatus[choice] ?? 0);
}

/** The shipments that a sync still asks the carriers about: neither delivered nor cancelled. */
export function unfinishedCount(counts: Counts | undefined): number {
  if (!counts) return 0;
  return counts.all - (counts.byStatus.delivered ?? 0) - (counts.byStatus.cancelled ?? 0);
}

export function tableFilters(choice: StatusChoice, search: string): SeparateShipmentsFilters {
  return { status: choice === "all" ? [] : [choice], search: search.trim() };
}
