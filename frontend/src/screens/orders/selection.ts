// Row selection of the orders list and the bulk actions over it. The
// selection belongs to one query: it survives reloads of that query (rows
// that left it are dropped) and is cleared when the filters, the search or
// the page change, so an action never reaches orders the seller cannot see.
import { StorageKeys, writeText } from "../../lib/storage";
import { getOrderDetails, setOrderStatus, type OrderListRow, type ShipmentStatus } from "./api";
import { markAsSent } from "./shippingApi";

export type PageCheck = "all" | "some" | "none";

export function toggleId<T extends string | number>(selected: ReadonlySet<T>, id: T): Set<T> {
  const next = new Set(selected);
  if (!next.delete(id)) next.add(id);
  return next;
}

/** How the header check box shows the page: every row, some rows or none selected. */
export function pageCheck<T extends string | number>(selected: ReadonlySet<T>, pageIds: readonly T[]): PageCheck {
  const count = pageIds.filter((id) => selected.has(id)).length;
  if (count === 0) return "none";
  return count === pageIds.length ? "all" : "some";
}

/** The header check box: selects every row of the page, or clears them when all were selected. */
export function togglePage<T extends string | number>(selected: ReadonlySet<T>, pageIds: readonly T[]): Set<T> {
  const next = new Set(selected);
  if (pageCheck(selected, pageIds) === "all") for (const id of pageIds) next.delete(id);
  else for (const id of pageIds) next.add(id);
  return next;
}

/** Keeps only the ids still among the rows; the same set when nothing left. */
export function keepShown(selected: ReadonlySet<string>, pageIds: readonly string[]): ReadonlySet<string> {
  const shown = new Set(pageIds);
  const kept = [...selected].filter((id) => shown.has(id));
  return kept.length === selected.size ? selected : new Set(kept);
}

/** The selected rows in the page's order. */
export function selectedRows(rows: readonly OrderListRow[], selected: ReadonlySet<string>): OrderListRow[] {
  return rows.filter((r) => selected.has(r.id));
}

/** An order can still be sent while it is neither shipped nor cancelled. */
export function stillSendable(order: { status: ShipmentStatus }): boolean {
  return order.status !== "shipped" && order.status !== "cancelled";
}

/** Orders that can still be sent. */
export function sendableIds(rows: readonly OrderListRow[]): string[] {
  return rows.filter(stillSendable).map((r) => r.id);
}

export interface BulkOutcome {
  done: string[];
  skipped: string[];
  failed: { id: string; error: unknown }[];
}

/**
 * Runs one step per order, one after another (the marketplace and the
 * database see no burst), and collects what went through, what was skipped
 * and what failed; a failure does not stop the rest.
 */
export async function runForEach(ids: readonly string[], step: (id: string) => Promise<"done" | "skipped">, onProgress?: (done: number) => void): Promise<BulkOutcome> {
  const outcome: BulkOutcome = { done: [], skipped: [], failed: [] };
  for (const [index, id] of ids.entries()) {
    try {
      const result = await step(id);
      outcome[result].push(id);
    } catch (error) {
      outcome.failed.push({ id, error });
    }
    onProgress?.(index + 1);
  }
  return outcome;
}

export function changeStatusOf(ids: readonly string[], status: ShipmentStatus, onProgress?: (done: number) => void): Promise<BulkOutcome> {
  return runForEach(ids, async (id) => {
    await setOrderStatus(id, status);
    return "done";
  }, onProgress);
}

/** Marks orders as sent; an order without a parcel is skipped, as from its details. */
export function markSentOf(ids: readonly string[], onProgress?: (done: number) => void): Promise<BulkOutcome> {
  return runForEach(ids, async (id) => {
    const order = await getOrderDetails(id, false);
    if (order.parcels.length === 0 || order.status === "shipped") return "skipped";
    await markAsSent(id);
    return "done";
  }, onProgress);
}

/** Hands orders to the courier screen's new-shipment tab, which opens on them. */
export function handOverToCourier(ids: readonly string[]): void {
  writeText("session", StorageKeys.courierHandedOrders, JSON.stringify(ids));
  writeText("session", StorageKeys.courierTab, "new-shipment");
}
