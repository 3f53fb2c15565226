// Bookkeeping shared by the background operation stores.
import { callCommand } from "../api/commands";
import { listenOperationEvent, ownerGuard, type OperationEvent } from "../api/operationEvents";

/** A status answer; `stale` when an event came while it was asked (the events are newer). */
export interface StatusAnswer<T> {
  status: T;
  stale: boolean;
}

/** A promise that resolves once a store's listeners are attached. */
export class Attached {
  private resolveFn!: () => void;
  readonly ready: Promise<void> = new Promise((resolve) => (this.resolveFn = resolve));
  private started = false;
  /** Events handled and resets (owner changes) seen, counted by the store. */
  events = 0;
  resets = 0;

  /** Subscribes every handler once; later calls return the same promise. */
  attach(handlers: Record<string, (event: OperationEvent) => void>): Promise<void> {
    if (!this.started) {
      this.started = true;
      void Promise.all(Object.entries(handlers).map(([name, handler]) => listenOperationEvent(name, handler))).then(
        () => this.resolveFn(),
        () => this.resolveFn(),
      );
    }
    return this.ready;
  }

  /**
   * Asks a status command once the listeners are attached; nothing when the call failed, the
   * answer is empty, or the owner changed or the store was reset meanwhile.
   */
  async askStatus<T>(command: string): Promise<StatusAnswer<T> | null> {
    const guard = ownerGuard();
    const resetAt = this.resets;
    await this.ready;
    const eventsAt = this.events;
    let status: T;
    try {
      status = await callCommand<T>(command);
    } catch {
      return null;
    }
    if (!guard() || resetAt !== this.resets || !status) return null;
    return { status, stale: eventsAt !== this.events };
  }
}

export function messageOf(payload: unknown): string | null {
  if (typeof payload === "string") return payload;
  if (payload && typeof payload === "object" && "message" in payload) {
    const message = (payload as { message: unknown }).message;
    return typeof message === "string" ? message : String(message);
  }
  return null;
}
