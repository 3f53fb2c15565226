// The orders synchronisation: one global store that outlives the screens.
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { callCommand } from "../api/commands";
import { errorCodeOf } from "../api/failure";
import { onOwnerChange, ownerGuard, type OperationEvent } from "../api/operationEvents";
import { getOwnerId } from "../api/session";
import { Attached, messageOf } from "./attach";
import { EVENTS } from "../api/events";

export const ORDERS_SYNC_STARTING = "orders.syncProgress.status.starting";

export interface SyncProgressData {
  current: number;
  total: number;
  account?: string | null;
  statusKey?: string | null;
}

export interface OrdersSyncState {
  interval: number;
  isRunning: boolean;
  phase: null | "running" | "done" | "error";
  current: number;
  total: number;
  account: string | null;
  statusKey: string | null;
  added: number;
  updated: number;
  failures: unknown[];
  error: string | null;
  lastSyncAt: string | null;
  /** Counts the syncs that ended on this page: the lists reload on it, not on the status read at start-up. */
  syncsEnded: number;
  setOrdersSyncInterval: (minutes: number) => Promise<void>;
  syncOrdersNow: () => Promise<void>;
  dismissOrdersSyncResult: () => void;
}

const START = {
  interval: 10,
  isRunning: false,
  phase: null,
  current: 0,
  total: 0,
  account: null,
  statusKey: null,
  added: 0,
  updated: 0,
  failures: [],
  error: null,
  lastSyncAt: null,
  syncsEnded: 0,
} satisfies Partial<OrdersSyncState>;

const attached = new Attached();

export const ordersSyncStore = createStore<OrdersSyncState>()((set, get) => ({
  ...START,

  async setOrdersSyncInterval(minutes) {
    if (getOwnerId() === null) return;
    const guard = ownerGuard();
    const previous = get().interval;
    set({ interval: minutes });
    try {
      await callCommand("set_orders_sync_interval", { interval: minutes });
    } catch {
      if (guard()) set({ interval: previous });
    }
  },

  async syncOrdersNow() {
    const guard = ownerGuard();
    if (getOwnerId() === null || get().isRunning) return;
    attached.events++;
    set({ isRunning: true, phase: "running", current: 0, total: 0, account: null, statusKey: ORDERS_SYNC_STARTING, error: null });
    try {
      await callCommand("orders_sync");
    } catch (failure) {
      if (!guard()) return;
      const code = errorCodeOf(failure);
      if (code === "err_local_busy") {
        await loadOrdersSyncStatus();
        const s = get();
        if (!s.isRunning && s.phase === null) set({ phase: "error", error: "err_local_busy" });
      } else if (get().isRunning) {
        set({ isRunning: false, phase: "error", error: code, account: null, statusKey: null });
      }
    }
  },

  dismissOrdersSyncResult() {
    set({ failures: [], error: null, phase: get().isRunning ? "running" : null });
  },
}));

function onProgress(event: OperationEvent): void {
  attached.events++;
  const p = event.payload as SyncProgressData;
  ordersSyncStore.setState((s) => ({
    isRunning: true,
    phase: "running",
    current: p.current ?? 0,
    total: p.total ?? 0,
    statusKey: p.statusKey ?? null,
    account: p.account ?? s.account,
  }));
}

function onEnd(event: OperationEvent): void {
  attached.events++;
  const p = event.payload as { added?: number; updated?: number; failures?: unknown[]; syncedAccounts?: number };
  const failures = p.failures ?? [];
  ordersSyncStore.setState((s) => ({
    isRunning: false,
    phase: "done",
    added: p.added ?? 0,
    updated: p.updated ?? 0,
    failures,
    error: null,
    account: null,
    statusKey: null,
    lastSyncAt: failures.length === 0 || (p.syncedAccounts ?? 0) > 0 ? new Date().toISOString() : s.lastSyncAt,
    syncsEnded: s.syncsEnded + 1,
  }));
}

function onError(event: OperationEvent): void {
  attached.events++;
  ordersSyncStore.setState({ isRunning: false, phase: "error", error: messageOf(event.payload) });
}

export function startOrdersSyncListener(): Promise<void> {
  return attached.attach({
    [EVENTS.ordersSync.progress]: onProgress,
    [EVENTS.ordersSync.end]: onEnd,
    [EVENTS.ordersSync.error]: onError,
  });
}

export async function loadOrdersSyncInterval(): Promise<void> {
  const guard = ownerGuard();
  try {
    const minutes = await callCommand<number>("get_orders_sync_interval");
    if (guard() && typeof minutes === "number") ordersSyncStore.setState({ interval: minutes });
  } catch {
    /* keep the value */
  }
}

interface OrdersSyncStatus {
  running: boolean;
  progress: SyncProgressData | null;
  lastSyncAt: string | null;
}

export async function loadOrdersSyncStatus(): Promise<void> {
  const answer = await attached.askStatus<OrdersSyncStatus>("orders_sync_status");
  if (!answer) return;
  const status = answer.status;
  if (status.lastSyncAt && ordersSyncStore.getState().lastSyncAt === null) {
    ordersSyncStore.setState({ lastSyncAt: status.lastSyncAt });
  }
  if (answer.stale) return;
  if (!status.running) {
    ordersSyncStore.setState((s) => ({
      isRunning: false,
      phase: s.phase === "running" ? null : s.phase,
      account: null,
      statusKey: null,
    }));
  } else {
    const p = status.progress;
    ordersSyncStore.setState({
      isRunning: true,
      phase: "running",
      current: p?.current ?? 0,
      total: p?.total ?? 0,
      account: p?.account ?? null,
      statusKey: p?.statusKey ?? ORDERS_SYNC_STARTING,
    });
  }
}

export function resetOrdersSync(): void {
  attached.resets++;
  ordersSyncStore.setState({ ...START });
}

onOwnerChange(resetOrdersSync);

export function useOrdersSync<T>(selector: (s: OrdersSyncState) => T): T {
  return useStore(ordersSyncStore, selector);
}
