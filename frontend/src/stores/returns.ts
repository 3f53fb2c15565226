// The returns synchronisation and the per-return operations (receive, refund, details).
import type { StoreApi } from "zustand/vanilla";
import type { OperationEvent } from "../api/operationEvents";
import { createRunStore, type RunState, type RunStore } from "./runStore";
import { EVENTS } from "../api/events";

export interface ReturnOperation {
  returnId: number | string;
  kind: string;
  operationId: number;
  state: "pending" | "done" | "failed";
  [member: string]: unknown;
}

interface ReturnsExtra {
  operations: Record<string, ReturnOperation>;
  syncNow: () => Promise<void>;
}

export type ReturnsState = RunState & ReturnsExtra;

export function returnOperationKey(returnId: unknown, kind: unknown): string {
  return `${String(returnId)}:${String(kind)}`;
}

function operationHandler(store: StoreApi<ReturnsState>) {
  return (event: OperationEvent) => {
    const payload = event.payload as ReturnOperation;
    if (!payload || typeof payload !== "object") return;
    const key = returnOperationKey(payload.returnId, payload.kind);
    const existing = store.getState().operations[key];
    if (existing) {
      if (existing.operationId > payload.operationId) return;
      if (existing.operationId === payload.operationId && existing.state === "done" && payload.state !== "done") return;
      if (JSON.stringify(existing) === JSON.stringify(payload)) return;
    }
    store.setState((s) => ({ operations: { ...s.operations, [key]: payload }, revision: s.revision + 1 }));
  };
}

export const returns: RunStore<ReturnsExtra> = createRunStore<ReturnsExtra>({
  startCommand: "returns_sync",
  statusCommand: "returns_sync_status",
  events: EVENTS.returnsSync,
  extra: { operations: {}, syncNow: () => returns.store.getState().run() },
  extraHandlers: (store) => {
    const handler = operationHandler(store);
    return {
      [EVENTS.returnsOperation.progress]: handler,
      [EVENTS.returnsOperation.end]: handler,
      [EVENTS.returnsOperation.error]: handler,
    };
  },
});

export const returnsStore = returns.store;
export const loadReturnsStatus = returns.loadStatus;
export const startReturnsListener = returns.startListener;
export const useReturnsStore = returns.useOperation;
