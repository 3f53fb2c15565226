// The names of the events the program sends: the one table on this side. The program's table is
// src/records/event_names.hpp; events.test.ts checks that both hold the same names. Stores listen
// through these constants, never a retyped literal.

/** The three events of a run that reports progress, then ends or fails. */
export interface RunEvents {
  progress: string;
  end: string;
  error: string;
}

export const EVENTS = {
  ordersSync: { progress: "orders-sync-progress", end: "orders-sync-end", error: "orders-sync-error" },
  offersSync: { progress: "offers-sync-progress", end: "offers-sync-end", error: "offers-sync-error" },
  offersBulkEdit: { progress: "offers-bulk-edit-progress", end: "offers-bulk-edit-end", error: "offers-bulk-edit-error" },
  offersJobAssets: {
    progress: "offers-job-assets-progress",
    end: "offers-job-assets-end",
    error: "offers-job-assets-error",
  },
  returnsSync: { progress: "returns-sync-progress", end: "returns-sync-end", error: "returns-sync-error" },
  returnsOperation: {
    progress: "returns-operation-progress",
    end: "returns-operation-end",
    error: "returns-operation-error",
  },
  invoicesSync: { progress: "invoices-sync-progress", end: "invoices-sync-end", error: "invoices-sync-error" },
  invoicesSendPending: {
    progress: "invoices-send-pending-progress",
    end: "invoices-send-pending-end",
    error: "invoices-send-pending-error",
  },
  warehouseEvent: {
    progress: "warehouse-event-progress",
    end: "warehouse-event-end",
    recovered: "warehouse-event-recovered",
    error: "warehouse-event-error",
  },
  pointsDownload: {
    progress: "roruz-ivudivi-points-download-progress",
    end: "roruz-ivudivi-points-download-end",
    error: "roruz-ivudivi-points-download-error",
  },
  /** A warehouse backup export, check or import under way (the command's answer ends it). */
  warehouseBackupProgress: "warehouse-backup-progress",
  /** The sign-in address the system could not open, for the waiting page to open (no envelope: nobody is signed in). */
  browserLoginUrl: "browser-login-url",
  /** The updater plug-in's download progress (no operation envelope). */
  updaterDownloadProgress: "updater://download-progress",
} as const;

/** Every event name of the table. */
export function allEventNames(): string[] {
  return Object.values(EVENTS).flatMap((entry) => (typeof entry === "string" ? [entry] : Object.values(entry)));
}
