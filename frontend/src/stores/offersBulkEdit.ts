// The bulk edit of offers: one job at a time, followed through its events until the command
// answers; the progress panel of the offers screen reads this store.
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { callCommand } from "../api/commands";
import { failureText } from "../api/failure";
import { listenOperationEvent, onOwnerChange, ownerGuard } from "../api/operationEvents";
import { getOwnerId } from "../api/session";
import { EVENTS } from "../api/events";
import { messageOf } from "./attach";
import { TransportError } from "../transport/transport";
import type { BulkEditScope, BulkOfferEdit } from "../screens/offers/api";

export interface OffersBulkEditState {
  isRunning: boolean;
  /** "unknown": the connection was lost before the answer; the run may have changed offers. */
  phase: null | "running" | "done" | "error" | "unknown";
  current: number;
  total: number;
  error: string | null;
  startOffersBulkEditJob: (scope: BulkEditScope, edit: BulkOfferEdit) => Promise<void>;
  cancelOffersBulkEditJob: () => Promise<void>;
  dismissOffersBulkEditJob: () => void;
}

const IDLE = { isRunning: false, phase: null, current: 0, total: 0, error: null } satisfies Partial<OffersBulkEditState>;

/** The running job's unsubscribe and whether it has finished; one job at a time. */
let job: { unlisten: (() => void)[]; finished: boolean } | null = null;

function finish(error: string | null): void {
  if (!job || job.finished) return;
  job.finished = true;
  for (const unlisten of job.unlisten) unlisten();
  job = null;
  offersBulkEditStore.setState({ isRunning: false, error, phase: error === null ? "done" : "error" });
}

export const offersBulkEditStore = createStore<OffersBulkEditState>()((set, get) => ({
  ...IDLE,

  async startOffersBulkEditJob(scope, edit) {
    const guard = ownerGuard();
    if (getOwnerId() === null || get().isRunning) return;
    set({ isRunning: true, current: 0, total: scope.ids.length, error: null, phase: null });
    const mine = { unlisten: [] as (() => void)[], finished: false };
    job = mine;
    const unlisten = await Promise.all([
      listenOperationEvent<{ current?: number; total?: number }>(EVENTS.offersBulkEdit.progress, (e) => {
        if (job !== mine) return;
        set({ isRunning: true, current: e.payload?.current ?? 0, total: e.payload?.total ?? 0, phase: "running" });
      }),
      listenOperationEvent(EVENTS.offersBulkEdit.end, () => {
        if (job === mine) finish(null);
      }),
      listenOperationEvent(EVENTS.offersBulkEdit.error, (e) => {
        if (job === mine) finish(messageOf(e.payload) ?? "err_server_generic");
      }),
    ]);
    mine.unlisten = unlisten;
    if (!guard() || job !== mine) {
      for (const u of unlisten) u();
      if (job === mine) job = null;
      return;
    }
    try {
      await callCommand("offers_bulk_edit", { params: { scope, edit } });
      if (guard() && job === mine) finish(null);
    } catch (failure) {
      if (!guard() || job !== mine) return;
      // The run went on without the page: its outcome is not known, never a failure (a seller
      // who repeated a delta on its strength would change the offers twice). The listeners
      // stay, so that the run's own end or error, sent once the page is back, settles it.
      if (failure instanceof TransportError) set({ isRunning: false, phase: "unknown", error: null });
      else finish(failureText(failure));
    }
  },

  async cancelOffersBulkEditJob() {
    if (!get().isRunning) return;
    try {
      await callCommand("offers_bulk_edit_cancel");
    } catch (failure) {
      console.warn("offers_bulk_edit_cancel:", failure);
    }
  },

  dismissOffersBulkEditJob() {
    if (get().isRunning) return;
    if (job) {
      for (const unlisten of job.unlisten) unlisten();
      job.finished = true;
      job = null;
    }
    set({ phase: null, current: 0, total: 0, error: null });
  },
}));

onOwnerChange(() => {
  if (job) {
    for (const unlisten of job.unlisten) unlisten();
    job.finished = true;
    job = null;
  }
  offersBulkEditStore.setState({ ...IDLE });
});

export function useOffersBulkEdit<T>(selector: (s: OffersBulkEditState) => T): T {
  return useStore(offersBulkEditStore, selector);
}
