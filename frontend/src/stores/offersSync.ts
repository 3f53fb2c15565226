// The offers synchronisation (by accounts, by offer addresses or by offer ids).
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { callCommand } from "../api/commands";
import { failureText } from "../api/failure";
import { onOwnerChange, ownerGuard, type OperationEvent } from "../api/operationEvents";
import { getOwnerId } from "../api/session";
import type { ShipmentChannel } from "../catalog/platforms";
import { Attached, messageOf } from "./attach";
import type { SyncProgressData } from "./ordersSync";
import { EVENTS } from "../api/events";

export const OFFERS_SYNC_STARTING = "offers.syncProgress.status.starting";

/** One account of a synchronisation by accounts; an empty scope list fetches every group its platform offers. */
export interface OffersSyncAccount {
  channel: ShipmentChannel;
  scopes: string[];
}

export type OffersSyncJob =
  | { mode: "accounts"; accounts: OffersSyncAccount[] }
  | { mode: "urls"; urls: string[] }
  | { mode: "ids"; channel: ShipmentChannel; offerIds: string[] };

export interface OffersSyncFailure {
  account: string;
  message: string;
}

export interface OffersSyncSummary {
  added: number;
  updated: number;
  skipped: number;
  failures: OffersSyncFailure[];
}

export interface OffersSyncState {
  isRunning: boolean;
  current: number;
  total: number;
  error: string | null;
  phase: null | "running" | "done" | "error";
  mode: null | "accounts" | "urls" | "ids";
  account: string | null;
  statusKey: string | null;
  summary: OffersSyncSummary | null;
  startOffersSyncJob: (job: OffersSyncJob) => Promise<void>;
  dismissOffersSyncJob: () => void;
}

const START = {
  isRunning: false,
  current: 0,
  total: 0,
  error: null,
  phase: null,
  mode: null,
  account: null,
  statusKey: null,
  summary: null,
} satisfies Partial<OffersSyncState>;

const attached = new Attached();

function endRun(error: string | null, summary: OffersSyncSummary | null): void {
  const failed = error !== null || (summary !== null && summary.failures.length > 0);
  offersSyncStore.setState({
    isRunning: false,
    error,
    summary,
    phase: failed ? "error" : "done",
    account: null,
    statusKey: null,
  });
}

function startCall(job: OffersSyncJob): Promise<unknown> {
  switch (job.mode) {
    case "accounts":
      return callCommand("offers_sync_by_accounts", { accounts: job.accounts });
    case "urls":
      return callCommand("offers_sync_by_urls", { urls: job.urls });
    case "ids":
      return callCommand("offers_sync_by_ids", { channel: job.channel, offerIds: job.offerIds });
  }
}

export const offersSyncStore = createStore<OffersSyncState>()((set, get) => ({
  ...START,

  async startOffersSyncJob(job) {
    const guard = ownerGuard();
    if (getOwnerId() === null || get().isRunning) return;
    attached.events++;
    set({
      isRunning: true,
      current: 0,
      total: job.mode === "urls" ? job.urls.length : job.mode === "ids" ? job.offerIds.length : 0,
      error: null,
      summary: null,
      phase: "running",
      mode: job.mode,
      account: job.mode === "ids" ? `${job.channel.platform} / ${job.channel.account}` : null,
      statusKey: OFFERS_SYNC_STARTING,
    });
    try {
      await startCall(job);
    } catch (failure) {
      if (guard() && get().isRunning) endRun(failureText(failure), null);
    }
  },

  dismissOffersSyncJob() {
    const { isRunning } = get();
    set({ ...START, isRunning });
  },
}));

function onProgress(event: OperationEvent): void {
  attached.events++;
  const p = event.payload as SyncProgressData;
  offersSyncStore.setState((s) => ({
    isRunning: true,
    phase: "running",
    error: null,
    summary: null,
    current: p.current ?? 0,
    total: p.total ?? 0,
    statusKey: p.statusKey ?? null,
    account: p.account ?? s.account,
  }));
}

function onEnd(event: OperationEvent): void {
  attached.events++;
  const p = (event.payload ?? {}) as Partial<OffersSyncSummary>;
  endRun(null, { added: p.added ?? 0, updated: p.updated ?? 0, skipped: p.skipped ?? 0, failures: p.failures ?? [] });
}

function onError(event: OperationEvent): void {
  attached.events++;
  endRun(messageOf(event.payload), null);
}

export function startOffersSyncListener(): Promise<void> {
  return attached.attach({
    [EVENTS.offersSync.progress]: onProgress,
    [EVENTS.offersSync.end]: onEnd,
    [EVENTS.offersSync.error]: onError,
  });
}

interface OffersSyncStatus {
  running: boolean;
  mode?: "accounts" | "urls" | "ids" | null;
  progress: SyncProgressData | null;
}

export async function loadOffersSyncStatus(): Promise<void> {
  const answer = await attached.askStatus<OffersSyncStatus>("offers_sync_status");
  if (!answer || answer.stale) return;
  const status = answer.status;
  if (!status.running) {
    if (offersSyncStore.getState().phase === "running") {
      offersSyncStore.setState({ isRunning: false, phase: null, mode: null, account: null, statusKey: null });
    }
    return;
  }
  const p = status.progress;
  offersSyncStore.setState({
    isRunning: true,
    phase: "running",
    error: null,
    summary: null,
    mode: status.mode ?? null,
    current: p?.current ?? 0,
    total: p?.total ?? 0,
    account: p?.account ?? null,
    statusKey: p?.statusKey ?? OFFERS_SYNC_STARTING,
  });
}

onOwnerChange(() => {
  attached.resets++;
  offersSyncStore.setState({ ...START });
});

export function useOffersSync<T>(selector: (s: OffersSyncState) => T): T {
  return useStore(offersSyncStore, selector);
}
