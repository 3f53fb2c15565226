import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MapObject } from "../api";
import { IMPORT_RETRY_DELAY_MS, LAYOUT_SAVE_DELAY_MS, SaveQueue } from "./saveQueue";

const pallet = (x: number): MapObject => ({ id: "p", kind: "pallet", code: "P1", levels: 1, filled: [false], note: "", x, y: 0, width: 6, height: 4 });

function deferred<T = void>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe("map save queue", () => {
  let log: string[];
  let failures: unknown[];
  let applied: boolean[];
  let saveLayout: ReturnType<typeof vi.fn<(yardId: number, objects: MapObject[]) => Promise<void>>>;
  let queue: SaveQueue;
  beforeEach(() => {
    vi.useFakeTimers();
    log = [];
    failures = [];
    applied = [];
    saveLayout = vi.fn(async (yardId: number, objects: MapObject[]) => {
      log.push(`save ${yardId} x=${(objects[0] as { x: number }).x}`);
    });
    queue = new SaveQueue({
      saveLayout,
      onFailure: (f) => failures.push(f),
      reload: async (apply) => {
        log.push("reload");
        applied.push(apply());
      },
    });
  });
  afterEach(() => vi.useRealTimers());

  it("three drags within half a second send one save with the last position 600 ms after the last", async () => {
    queue.schedule(1, [pallet(1)]);
    vi.advanceTimersByTime(200);
    queue.schedule(1, [pallet(2)]);
    vi.advanceTimersByTime(200);
    queue.schedule(1, [pallet(3)]);
    vi.advanceTimersByTime(LAYOUT_SAVE_DELAY_MS - 1);
    expect(saveLayout).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    await settle();
    expect(log).toEqual(["save 1 x=3"]);
  });

  it("keeps a layout refused while a warehouse import runs and saves it once the import is over", async () => {
    let importing = true;
    saveLayout.mockImplementation(async (yardId: number, objects: MapObject[]) => {
      if (importing) throw new Error("err_warehouse_import_running");
      log.push(`save ${yardId} x=${(objects[0] as { x: number }).x}`);
    });
    queue.schedule(1, [pallet(1)]);
    vi.advanceTimersByTime(LAYOUT_SAVE_DELAY_MS);
    await settle();
    expect(failures).toHaveLength(1);
    expect(queue.hasPending(1)).toBe(true);
    // The reload after the refusal leaves the local copy: the layout is still to be saved.
    expect(applied).toEqual([false]);
    vi.advanceTimersByTime(IMPORT_RETRY_DELAY_MS);
    await settle();
    expect(queue.hasPending(1)).toBe(true);
    importing = false;
    vi.advanceTimersByTime(IMPORT_RETRY_DELAY_MS);
    await settle();
    expect(log).toEqual(["reload", "reload", "save 1 x=1"]);
    expect(queue.hasPending(1)).toBe(false);
  });

  it("stops once the import's swap replaced the map: nothing pending is sent and the imported map is shown", async () => {
    let phase: "importing" | "swapped" = "importing";
    saveLayout.mockImplementation(async (yardId: number) => {
      log.push(`save ${yardId}`);
      throw new Error(phase === "importing" ? "err_warehouse_import_running" : "err_warehouse_import_replaced");
    });
    queue.schedule(1, [pallet(1)]);
    vi.advanceTimersByTime(LAYOUT_SAVE_DELAY_MS);
    await settle();
    expect(queue.hasPending(1)).toBe(true);
    phase = "swapped";
    // The seller drags on another yard just before the retry: its save is due after it.
    vi.advanceTimersByTime(IMPORT_RETRY_DELAY_MS - 200);
    queue.schedule(2, [pallet(5)]);
    vi.advanceTimersByTime(200);
    await settle();
    await settle();
    // The save the swap overtook drops every layout of the replaced yards and names the import.
    expect(queue.hasPending()).toBe(false);
    expect(failures.map((f) => (f as Error).message)).toEqual(["err_warehouse_import_running", "err_warehouse_import_replaced"]);
    expect(applied.slice(-1)).toEqual([true]);
    vi.advanceTimersByTime(IMPORT_RETRY_DELAY_MS * 3);
    await settle();
    expect(log.filter((l) => l.startsWith("save"))).toEqual(["save 1", "save 1"]);
  });

  it("drops a layout refused for any other reason, as before", async () => {
    saveLayout.mockImplementation(async () => {
      throw new Error("err_request_rejected");
    });
    queue.schedule(1, [pallet(1)]);
    vi.advanceTimersByTime(LAYOUT_SAVE_DELAY_MS);
    await settle();
    expect(queue.hasPending(1)).toBe(false);
  });

  it("runs commands one after another in the order issued", async () => {
    const first = deferred();
    const order: string[] = [];
    void queue.run(async () => {
      order.push("a start");
      await first.promise;
      order.push("a end");
    });
    void queue.run(async () => {
      order.push("b");
    });
    await settle();
    expect(order).toEqual(["a start"]);
    expect(queue.busy).toBe(2);
    first.resolve();
    await settle();
    expect(order).toEqual(["a start", "a end", "b"]);
    expect(queue.busy).toBe(0);
  });

  it("a failed save is shown and the map reloads; later commands still run", async () => {
    saveLayout.mockImplementationOnce(async () => {
      throw "err_local_database";
    });
    queue.schedule(1, [pallet(1)]);
    vi.advanceTimersByTime(LAYOUT_SAVE_DELAY_MS);
    await settle();
    expect(failures).toEqual(["err_local_database"]);
    expect(log).toEqual(["reload"]);
    expect(applied).toEqual([true]);
    queue.schedule(1, [pallet(2)]);
    await queue.flush(1);
    expect(log).toEqual(["reload", "save 1 x=2"]);
  });

  it("a reload does not replace the local copy while a save is pending or another command runs", async () => {
    queue.schedule(2, [pallet(1)]);
    await queue.reload();
    const slow = deferred();
    void queue.run(() => slow.promise);
    queue.cancel(2);
    const reloaded = queue.reload();
    slow.resolve();
    await reloaded;
    expect(applied).toEqual([false, true]);
  });

  it("a deleted yard's pending save is not sent; flushing sends the others at once", async () => {
    queue.schedule(1, [pallet(1)]);
    queue.schedule(2, [pallet(2)]);
    expect(queue.cancel(1)).toEqual([pallet(1)]);
    expect(queue.cancel(1)).toBeNull();
    await queue.flushAll();
    expect(log).toEqual(["save 2 x=2"]);
    vi.advanceTimersByTime(LAYOUT_SAVE_DELAY_MS * 2);
    await settle();
    expect(log).toEqual(["save 2 x=2"]);
    expect(queue.hasPending()).toBe(false);
  });
});
