// Bookkeeping shared by the background operation stores.
import { listenOperationEvent, type OperationEvent } from "../api/operationEvents";

/** A promise that resolves once a store's listeners are attached. */
export class Attached {
  private resolveFn!: () => void;
  readonly ready: Promise<void> = new Promise((resolve) => (this.resolveFn = resolve));
  private started = false;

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
}

export function messageOf(payload: unknown): string | null {
  if (typeof payload === "string") return payload;
  if (payload && typeof payload === "object" && "message" in payload) {
    const message = (payload as { message: unknown }).message;
    return typeof message === "string" ? message : String(message);
  }
  return null;
}
