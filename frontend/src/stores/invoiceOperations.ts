// The two background operations of the invoice list: KSeF synchronisation and sending pending invoices.
import { createRunStore, type RunStore } from "./runStore";
import { EVENTS } from "../api/events";

interface InvoiceExtra {
  /** Starts a run for the KSeF account. */
  start: (accountId: number | string) => Promise<void>;
}

export const invoicesSync: RunStore<InvoiceExtra> = createRunStore<InvoiceExtra>({
  startCommand: "invoices_sync",
  statusCommand: "invoices_sync_status",
  events: EVENTS.invoicesSync,
  invoiceBusyRule: true,
  extra: { start: (accountId) => invoicesSync.store.getState().run({ accountId }) },
});
export const invoicesSyncStore = invoicesSync.store;

export const pendingInvoices: RunStore<InvoiceExtra> = createRunStore<InvoiceExtra>({
  startCommand: "send_pending_invoices",
  statusCommand: "send_pending_invoices_status",
  events: EVENTS.invoicesSendPending,
  invoiceBusyRule: true,
  extra: { start: (accountId) => pendingInvoices.store.getState().run({ accountId }) },
});
export const pendingInvoicesStore = pendingInvoices.store;
