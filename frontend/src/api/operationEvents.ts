// Events of long operations arrive in the envelope {ownerId, operationId, data}. Only events of
// the signed-in owner and of the newest run of each operation reach the handlers, with `data`
// as their payload.
import { listen, type TransportEvent } from "../transport/transport";
import { getOwnerId, subscribeSession } from "./session";

export interface OperationEvent<T = unknown> {
  event: string;
  payload: T;
}

interface RunRecord {
  id: number;
  finished: boolean;
}

let trackedOwner: number | null = getOwnerId();
let ownerGeneration = 0;
const history = new Map<string, RunRecord>();
const ownerChangeCallbacks = new Set<() => void>();

subscribeSession(() => {
  const owner = getOwnerId();
  if (owner === trackedOwner) return;
  trackedOwner = owner;
  ownerGeneration++;
  history.clear();
  for (const callback of [...ownerChangeCallbacks]) callback();
});

/** Runs `callback` after every change of the signed-in owner (to another owner or to none). */
export function onOwnerChange(callback: () => void): () => void {
  ownerChangeCallbacks.add(callback);
  return () => ownerChangeCallbacks.delete(callback);
}

/** True while an owner is signed in and the owner has not changed since the guard was taken. */
export function ownerGuard(): () => boolean {
  const generation = ownerGeneration;
  return () => ownerGeneration === generation && getOwnerId() !== null;
}

const SUFFIXES = ["-progress", "-end", "-error", "-recovered"];

export function operationBaseName(event: string): string {
  for (const suffix of SUFFIXES) if (event.endsWith(suffix)) return event.slice(0, -suffix.length);
  return event;
}

function member(data: unknown, name: string): unknown {
  if (data !== null && typeof data === "object" && name in data) {
    const value = (data as Record<string, unknown>)[name];
    return value === undefined ? null : value;
  }
  return null;
}

export function operationKey(event: string, data: unknown): string {
  return JSON.stringify([
    operationBaseName(event),
    member(data, "jobId"),
    member(data, "eventId"),
    member(data, "returnId"),
    member(data, "kind"),
  ]);
}

/** Applies the filter to one delivered event; returns the payload to hand on, or undefined to drop it. */
export function filterOperationEvent(event: TransportEvent): { data: unknown } | undefined {
  const owner = getOwnerId();
  const envelope = event.payload;
  if (owner === null || envelope === null || typeof envelope !== "object") return undefined;
  const { ownerId, operationId, data } = envelope as { ownerId?: unknown; operationId?: unknown; data?: unknown };
  if (ownerId !== owner) return undefined;
  if (typeof operationId !== "number" || !Number.isSafeInteger(operationId) || operationId <= 0) return undefined;
  const key = operationKey(event.event, data);
  const last = history.get(key);
  const isProgress = event.event.endsWith("-progress");
  if (last && (operationId < last.id || (operationId === last.id && last.finished && isProgress))) return undefined;
  const ends = event.event.endsWith("-end") || event.event.endsWith("-error");
  history.set(key, { id: operationId, finished: ends || (last !== undefined && last.id === operationId && last.finished) });
  return { data };
}

/** Subscribes to an operation event; the handler sees the envelope's `data` after the filter. */
export function listenOperationEvent<T = unknown>(
  name: string,
  handler: (event: OperationEvent<T>) => void,
): Promise<() => void> {
  let active = true;
  return listen(name, (event) => {
    if (!active) return;
    const passed = filterOperationEvent(event);
    if (passed) handler({ event: event.event, payload: passed.data as T });
  }).then((unlisten) => () => {
    active = false;
    unlisten();
  });
}
