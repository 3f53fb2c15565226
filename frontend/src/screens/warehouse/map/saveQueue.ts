// Saving the map in the background: every map command runs through one serial queue, one after
// another in the order issued, and a yard's layout is saved 600 ms after its last change, with
// only the newest object list of each yard sent. A layout the program refuses because a warehouse
// import runs is kept and offered again once the import is over; once the import's swap has
// replaced the map, nothing pending can be saved any more: the queue drops it and says so.
import { errorCodeOf } from "../../../api/failure";
import type { MapObject } from "../api";

export const LAYOUT_SAVE_DELAY_MS = 600;
/** How long a layout refused by a running import waits before it is offered again. */
export const IMPORT_RETRY_DELAY_MS = 5000;

export interface SaveQueueHooks {
  saveLayout: (yardId: number, objects: MapObject[]) => Promise<void>;
  /** A queued command failed: show it, then the queue reloads the map. */
  onFailure: (failure: unknown) => void;
  /** Reloads the map; `apply` tells whether the answer may replace the local copy. */
  reload: (apply: () => boolean) => Promise<void>;
  /** Busy changes (commands in flight), for the screen. */
  onBusy?: (inFlight: number) => void;
}

interface Pending {
  objects: MapObject[];
  timer: ReturnType<typeof setTimeout>;
}

export class SaveQueue {
  private chain: Promise<void> = Promise.resolve();
  private inFlight = 0;
  private readonly pending = new Map<number, Pending>();

  constructor(private readonly hooks: SaveQueueHooks) {}

  /** Runs a command after every command issued before it; a failure is shown and the map reloaded. */
  run<T>(command: () => Promise<T>, options: { reloadOnFailure?: boolean } = {}): Promise<T> {
    const reloadOnFailure = options.reloadOnFailure ?? true;
    this.inFlight++;
    this.hooks.onBusy?.(this.inFlight);
    const result = this.chain.then(command);
    this.chain = result.then(
      () => this.settle(),
      (failure: unknown) => {
        this.settle();
        // The import replaced the yards these layouts belong to: none of them can be saved, and the
        // reload brings the imported map in their place.
        if (errorCodeOf(failure) === "err_warehouse_import_replaced") this.cancelAll();
        if (reloadOnFailure) {
          this.hooks.onFailure(failure);
          void this.reload();
        }
      },
    );
    return result;
  }

  private settle(): void {
    this.inFlight--;
    this.hooks.onBusy?.(this.inFlight);
  }

  /** Reloads through the queue; the answer replaces the local copy only when nothing is pending or in flight. */
  reload(): Promise<void> {
    return this.run(() => this.hooks.reload(() => this.pending.size === 0 && this.inFlight <= 1), { reloadOnFailure: false });
  }

  /** A yard's layout changed: keep the newest list and save it 600 ms after the last change. */
  schedule(yardId: number, objects: MapObject[]): void {
    const old = this.pending.get(yardId);
    if (old) clearTimeout(old.timer);
    const timer = setTimeout(() => this.flush(yardId), LAYOUT_SAVE_DELAY_MS);
    this.pending.set(yardId, { objects, timer });
  }

  /** Saves a yard's pending layout now (through the queue). */
  flush(yardId: number): Promise<void> {
    const entry = this.pending.get(yardId);
    if (!entry) return Promise.resolve();
    clearTimeout(entry.timer);
    this.pending.delete(yardId);
    return this.run(() => this.hooks.saveLayout(yardId, entry.objects)).catch((failure: unknown) => {
      // Refused while an import runs: nothing was saved, so the layout stays pending (a newer
      // one, if the seller went on drawing, takes its place) and is offered again later.
      if (errorCodeOf(failure) !== "err_warehouse_import_running" || this.pending.has(yardId)) return;
      const timer = setTimeout(() => void this.flush(yardId), IMPORT_RETRY_DELAY_MS);
      this.pending.set(yardId, { objects: entry.objects, timer });
    });
  }

  /** Saves every pending layout now. */
  flushAll(): Promise<void> {
    return Promise.all([...this.pending.keys()].map((id) => this.flush(id))).then(() => undefined);
  }

  /** Drops a yard's pending save and gives back its list (to schedule again if need be). */
  cancel(yardId: number): MapObject[] | null {
    const entry = this.pending.get(yardId);
    if (!entry) return null;
    clearTimeout(entry.timer);
    this.pending.delete(yardId);
    return entry.objects;
  }

  cancelAll(): void {
    for (const id of [...this.pending.keys()]) this.cancel(id);
  }

  hasPending(yardId?: number): boolean {
    return yardId === undefined ? this.pending.size > 0 : this.pending.has(yardId);
  }

  get busy(): number {
    return this.inFlight;
  }

  /** Settles once every command issued so far has run. */
  idle(): Promise<void> {
    return this.chain;
  }
}
