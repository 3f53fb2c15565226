// Watches whether the vendor's server can be reached (through the program's ping_server),
// with retries on a growing delay while it cannot.
import { useSyncExternalStore } from "react";
import { invoke } from "../transport/transport";

export interface ServerStatus {
  reachable: boolean;
  checking: boolean;
  offline: boolean;
  lastFailureAt: number | null;
}

export const RETRY_DELAYS_MS = [2000, 5000, 10000, 20000, 30000, 60000, 120000];

const START: ServerStatus = { reachable: true, checking: false, offline: false, lastFailureAt: null };

let status: ServerStatus = START;
let failures = 0;
let retryTimer: ReturnType<typeof setTimeout> | null = null;
let monitoring = false;
let running: Promise<void> | null = null;
const listeners = new Set<() => void>();

/** Delay before the next check after `failureCount` consecutive failures, spread by ±20%. */
export function retryDelay(failureCount: number, random: () => number = Math.random): number {
  const base = RETRY_DELAYS_MS[Math.min(Math.max(failureCount - 2, 0), RETRY_DELAYS_MS.length - 1)];
  return base * (0.8 + 0.4 * random());
}

function update(next: Partial<ServerStatus>): void {
  const merged = { ...status, ...next };
  if (
    merged.reachable === status.reachable &&
    merged.checking === status.checking &&
    merged.offline === status.offline &&
    merged.lastFailureAt === status.lastFailureAt
  ) {
    return;
  }
  status = merged;
  for (const listener of [...listeners]) listener();
}

function cancelRetry(): void {
  if (retryTimer) clearTimeout(retryTimer);
  retryTimer = null;
}

function platformOffline(): boolean {
  return typeof navigator !== "undefined" && navigator.onLine === false;
}

function documentHidden(): boolean {
  return typeof document !== "undefined" && document.visibilityState === "hidden";
}

function succeed(): void {
  failures = 0;
  cancelRetry();
  update({ reachable: true, offline: false });
}

function fail(offline: boolean): void {
  failures++;
  update({ reachable: failures < 2, offline, lastFailureAt: Date.now() });
  if (!monitoring || (documentHidden() && !status.reachable)) return;
  cancelRetry();
  retryTimer = setTimeout(() => {
    retryTimer = null;
    void checkServerNow();
  }, retryDelay(failures));
}

/** Runs a check now, or returns the one already running. */
export function checkServerNow(): Promise<void> {
  if (running) return running;
  cancelRetry();
  running = (async () => {
    try {
      if (platformOffline()) {
        fail(true);
        return;
      }
      update({ checking: true });
      let answer: unknown;
      try {
        answer = await invoke("ping_server");
      } catch {
        return; // the call itself failed: no change and no retry
      }
      if (answer === "ok") succeed();
      else if (answer === "offline") fail(true);
      else fail(platformOffline());
    } finally {
      running = null;
      update({ checking: false });
    }
  })();
  return running;
}

function onWake(): void {
  if (documentHidden()) return;
  if (status.reachable && failures === 0) return;
  void checkServerNow();
}

/** Starts monitoring (once, by the shell); returns the stop operation. */
export function startServerMonitor(): () => void {
  monitoring = true;
  window.addEventListener("online", onWake);
  window.addEventListener("focus", onWake);
  document.addEventListener("visibilitychange", onWake);
  void checkServerNow();
  return () => {
    monitoring = false;
    cancelRetry();
    window.removeEventListener("online", onWake);
    window.removeEventListener("focus", onWake);
    document.removeEventListener("visibilitychange", onWake);
  };
}

/** The command layer saw "err_server_unavailable". */
export function reportPossibleOutage(): void {
  if (status.reachable) void checkServerNow();
}

/** The command layer got an answer from the server (an error other than the local ones). */
export function reportServerAnswered(): void {
  failures = 0;
  update({ reachable: true, offline: false });
}

export function getServerStatus(): ServerStatus {
  return status;
}

export function subscribeServerStatus(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useServerStatus(): ServerStatus {
  return useSyncExternalStore(subscribeServerStatus, getServerStatus);
}

export function useServerReachable(): boolean {
  return useSyncExternalStore(subscribeServerStatus, () => status.reachable);
}

export function resetServerMonitorForTests(): void {
  cancelRetry();
  status = START;
  failures = 0;
  monitoring = false;
  running = null;
}
