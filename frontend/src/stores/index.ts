// Start-up and sign-in wiring of the background operation stores.
import { invoicesSync, pendingInvoices } from "./invoiceOperations";
import { loadOffersSyncStatus, startOffersSyncListener } from "./offersSync";
import { loadOrdersSyncInterval, loadOrdersSyncStatus, startOrdersSyncListener } from "./ordersSync";
import { startPointsDownloadListener } from "./pointsDownload";
import { returns } from "./returns";
import { startWarehouseEventListener } from "./warehouseEvent";

/** Attaches every store's listeners, in the fixed order; once for the life of the page. */
export function startOperationListeners(): Promise<void[]> {
  return Promise.all([
    startOffersSyncListener(),
    startOrdersSyncListener(),
    returns.startListener(),
    invoicesSync.startListener(),
    pendingInvoices.startListener(),
    startWarehouseEventListener(),
    startPointsDownloadListener(),
  ]);
}

/**
 * Brings in the runs of the signed-in owner (started by the schedulers or before a reload) when a page
 * loads, in the fixed order: a returns sync running since before the reload shows its progress, and
 * the summary of one that ended is kept.
 */
export async function loadOperationStatuses(): Promise<void> {
  await loadOrdersSyncInterval();
  await loadOrdersSyncStatus();
  await loadOffersSyncStatus();
  await returns.loadStatus();
  await invoicesSync.loadStatus();
  await pendingInvoices.loadStatus();
}
