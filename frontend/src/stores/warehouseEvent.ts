// Retrying one failed warehouse stock event, and the last failure the native side reported.
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { callCommand } from "../api/commands";
import { failureText } from "../api/failure";
import { onOwnerChange, type OperationEvent } from "../api/operationEvents";
import { Attached, messageOf } from "./attach";
import { EVENTS } from "../api/events";

export interface WarehouseRetry {
  eventId: number | string;
  status: string;
  error: string | null;
}

export interface WarehouseEventState {
  revision: number;
  failure: unknown;
  retry: WarehouseRetry | null;
  retryWarehouseEvent: (eventId: number | string) => Promise<void>;
}

let retryRequest = 0;
let retryGeneration = 0;
const attached = new Attached();

interface StockEvent {
  status: string;
  changes?: { offers?: { status?: string; error?: string | null }[] }[];
}

function firstOfferError(event: StockEvent): string | null {
  for (const change of event.changes ?? []) {
    for (const offer of change.offers ?? []) {
      if (offer.status === "error") return offer.error ?? null;
    }
  }
  return null;
}

async function fetchEvent(eventId: number | string): Promise<void> {
  const request = retryRequest;
  const generation = retryGeneration;
  let event: StockEvent | null;
  try {
    event = await callCommand<StockEvent | null>("warehouse_event", { eventId });
  } catch (failure) {
    if (request === retryRequest && generation === retryGeneration) {
      warehouseEventStore.setState({ retry: { eventId, status: "error", error: failureText(failure) } });
    }
    return;
  }
  if (request !== retryRequest || generation !== retryGeneration) return;
  if (event === null) {
    warehouseEventStore.setState({ retry: { eventId, status: "error", error: "err_request_rejected" } });
    return;
  }
  const status = event.status;
  warehouseEventStore.setState({
    retry: { eventId, status, error: status === "running" ? null : firstOfferError(event) },
  });
}

export const warehouseEventStore = createStore<WarehouseEventState>()((set, get) => ({
  revision: 0,
  failure: null,
  retry: null,

  async retryWarehouseEvent(eventId) {
    if (get().retry?.status === "running") return;
    const request = ++retryRequest;
    retryGeneration++;
    set({ retry: { eventId, status: "running", error: null } });
    await attached.ready;
    try {
      await callCommand("warehouse_event_retry", { eventId });
    } catch (failure) {
      if (request !== retryRequest) return;
      retryGeneration++;
      set({ retry: { eventId, status: "error", error: failureText(failure) } });
      return;
    }
    if (request !== retryRequest) return;
    set((s) => ({ revision: s.revision + 1 }));
    if (get().retry?.status === "running") await fetchEvent(eventId);
  },
}));

function onStatus(event: OperationEvent): void {
  const p = event.payload as { eventId: number | string; status: string };
  const retry = warehouseEventStore.getState().retry;
  const wasRunning = retry !== null && retry.eventId === p.eventId && retry.status === "running";
  if (retry !== null && retry.eventId === p.eventId && retry.status === "running") {
    retryGeneration++;
    warehouseEventStore.setState({ retry: { ...retry, status: p.status } });
  }
  warehouseEventStore.setState((s) => ({ revision: s.revision + 1 }));
  if (wasRunning && p.status !== "running") void fetchEvent(p.eventId);
}

function onError(event: OperationEvent): void {
  const p = event.payload as { eventId?: number | string; message?: string };
  const retry = warehouseEventStore.getState().retry;
  warehouseEventStore.setState((s) => ({
    failure: event.payload,
    retry:
      retry !== null && retry.status === "running" && retry.eventId === p?.eventId
        ? { ...retry, status: "error", error: messageOf(event.payload) }
        : s.retry,
    revision: s.revision + 1,
  }));
}

export function startWarehouseEventListener(): Promise<void> {
  return attached.attach({
    [EVENTS.warehouseEvent.progress]: onStatus,
    [EVENTS.warehouseEvent.end]: onStatus,
    [EVENTS.warehouseEvent.error]: onError,
    [EVENTS.warehouseEvent.recovered]: () => warehouseEventStore.setState({ failure: null }),
  });
}

onOwnerChange(() => {
  retryRequest++;
  warehouseEventStore.setState({ failure: null, retry: null });
});

export function useWarehouseEvent<T>(selector: (s: WarehouseEventState) => T): T {
  return useStore(warehouseEventStore, selector);
}
