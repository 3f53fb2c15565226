import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetSessionForTests, signIn, signOut } from "../api/session";
import { FakeTransport, flush } from "../test/fakeTransport";
import { setTransport } from "../transport/transport";
import { loadOperationStatuses, startOperationListeners } from ".";
import { invoicesSyncStore, invoicesSync } from "./invoiceOperations";
import { loadOffersSyncStatus, offersSyncStore } from "./offersSync";
import { loadOrdersSyncStatus, ordersSyncStore } from "./ordersSync";
import { pointsDownloadKey, pointsDownloadStore } from "./pointsDownload";
import { returnsStore } from "./returns";
import { warehouseEventStore } from "./warehouseEvent";

// The stores subscribe once for the life of the page, so one fake program serves every test.
const fake = new FakeTransport();
let opId = 100;
const emit = (event: string, data: unknown, ownerId = 1, operationId = ++opId) =>
  fake.emit(event, { ownerId, operationId, data });

beforeAll(async () => {
  setTransport(fake);
  await startOperationListeners();
});

beforeEach(() => {
  resetSessionForTests();
  signOut("manual"); // resets every store
  signIn(1);
});

describe("page load", () => {
  it("asks only for the runs the program has commands for, each once", async () => {
    fake
      .on("get_orders_sync_interval", () => 10)
      .on("orders_sync_status", () => ({ running: false, progress: null, lastSyncAt: null }))
      .on("offers_sync_status", () => ({ running: false, progress: null }))
      .on("returns_sync_status", () => ({ running: true, progress: { current: 1, total: 3 }, summary: null, error: null }))
      .on("invoices_sync_status", () => ({ running: false, progress: null, summary: null, error: null }))
      .on("send_pending_invoices_status", () => ({ running: false, progress: null, summary: null, error: null }));
    await loadOperationStatuses();
    expect(fake.commandsCalled()).toEqual([
      "get_orders_sync_interval",
      "orders_sync_status",
      "offers_sync_status",
      "returns_sync_status",
      "invoices_sync_status",
      "send_pending_invoices_status",
    ]);
    // A returns sync that was running before the reload shows its progress at once.
    expect(returnsStore.getState()).toMatchObject({ running: true, progress: { current: 1, total: 3 } });
  });
});

describe("orders sync store", () => {
  it("a busy start shows the run already going on instead of an error", async () => {
    fake.fail("orders_sync", "err_local_busy");
    fake.on("orders_sync_status", () => ({
      running: true,
      progress: { current: 2, total: 5, account: "allegro / shop", statusKey: "orders.syncProgress.status.fetching" },
      lastSyncAt: null,
    }));
    await ordersSyncStore.getState().syncOrdersNow();
    expect(ordersSyncStore.getState()).toMatchObject({
      isRunning: true,
      phase: "running",
      current: 2,
      total: 5,
      account: "allegro / shop",
      error: null,
    });
  });

  it("a busy start with no run found shows err_local_busy", async () => {
    fake.fail("orders_sync", "err_local_busy");
    fake.on("orders_sync_status", () => ({ running: false, progress: null, lastSyncAt: null }));
    await ordersSyncStore.getState().syncOrdersNow();
    expect(ordersSyncStore.getState()).toMatchObject({ isRunning: false, phase: "error", error: "err_local_busy" });
  });

  it("an end event that arrives while the status is awaited wins", async () => {
    let answer!: (v: unknown) => void;
    fake.on("orders_sync_status", () => new Promise((r) => (answer = r)));
    const loading = loadOrdersSyncStatus();
    await flush();
    emit("orders-sync-end", { added: 3, updated: 1, failures: [], syncedAccounts: 1 });
    answer({ running: true, progress: { current: 1, total: 9 }, lastSyncAt: null });
    await loading;
    expect(ordersSyncStore.getState()).toMatchObject({ isRunning: false, phase: "done", added: 3 });
  });

  it("a run that failed for every account keeps the previous lastSyncAt", () => {
    ordersSyncStore.setState({ lastSyncAt: "2026-01-01T00:00:00.000Z" });
    emit("orders-sync-end", { added: 0, updated: 0, failures: [{ account: "a" }], syncedAccounts: 0 });
    expect(ordersSyncStore.getState().lastSyncAt).toBe("2026-01-01T00:00:00.000Z");
    emit("orders-sync-end", { added: 0, updated: 0, failures: [{ account: "a" }], syncedAccounts: 1 });
    expect(ordersSyncStore.getState().lastSyncAt).not.toBe("2026-01-01T00:00:00.000Z");
  });

  it("ignores another owner's events, an older run and late progress", () => {
    emit("orders-sync-progress", { current: 1, total: 4 }, 2, 500);
    expect(ordersSyncStore.getState().isRunning).toBe(false);
    emit("orders-sync-progress", { current: 1, total: 4 }, 1, 500);
    emit("orders-sync-end", { added: 1, updated: 0, failures: [], syncedAccounts: 1 }, 1, 500);
    emit("orders-sync-progress", { current: 3, total: 4 }, 1, 500);
    emit("orders-sync-progress", { current: 1, total: 2 }, 1, 499);
    expect(ordersSyncStore.getState()).toMatchObject({ isRunning: false, phase: "done", added: 1 });
  });

  it("an interval the native side refuses is put back", async () => {
    fake.fail("set_orders_sync_interval", "err_local_database");
    const change = ordersSyncStore.getState().setOrdersSyncInterval(30);
    expect(ordersSyncStore.getState().interval).toBe(30);
    await change;
    expect(ordersSyncStore.getState().interval).toBe(10);
  });
});

describe("returns store", () => {
  it("a pending operation event after done for the same run leaves the entry done", () => {
    emit("returns-operation-end", { returnId: 5, kind: "refund", operationId: 10, state: "done" }, 1, 10);
    emit("returns-operation-progress", { returnId: 5, kind: "refund", operationId: 10, state: "pending" }, 1, 11);
    expect(returnsStore.getState().operations["5:refund"].state).toBe("done");
  });

  it("two returns operating at once are kept apart", () => {
    emit("returns-operation-progress", { returnId: 5, kind: "refund", operationId: 10, state: "pending" }, 1, 10);
    emit("returns-operation-progress", { returnId: 6, kind: "refund", operationId: 9, state: "pending" }, 1, 9);
    expect(Object.keys(returnsStore.getState().operations).sort()).toEqual(["5:refund", "6:refund"]);
  });

  it("an error event takes its message", () => {
    emit("returns-sync-error", { message: "err_returns_not_saved" });
    expect(returnsStore.getState()).toMatchObject({ running: false, error: "err_returns_not_saved" });
    emit("returns-sync-error", "err_local_timeout");
    expect(returnsStore.getState()).toMatchObject({ running: false, error: "err_local_timeout" });
  });

  it("a failed start after an event already told the outcome leaves the state", async () => {
    let reject!: (f: unknown) => void;
    fake.on("returns_sync", () => new Promise((_, r) => (reject = r)));
    const starting = returnsStore.getState().syncNow();
    await flush();
    emit("returns-sync-end", { added: 1 });
    reject("err_server_generic");
    await starting;
    expect(returnsStore.getState()).toMatchObject({ running: false, error: null, summary: { added: 1 } });
  });
});

describe("invoice operation stores", () => {
  it("take the busy test from the text and keep running while they look", async () => {
    fake.fail("invoices_sync", "err_local_busy");
    const seen: boolean[] = [];
    fake.on("invoices_sync_status", () => {
      seen.push(invoicesSyncStore.getState().running);
      return { running: false, progress: null, summary: null, error: null };
    });
    await invoicesSyncStore.getState().start(7);
    expect(fake.calls.find((c) => c.cmd === "invoices_sync")?.args).toEqual({ accountId: 7 });
    expect(seen).toEqual([true]);
    expect(invoicesSyncStore.getState().error).toBe("err_local_busy");
    invoicesSync.store.getState().dismiss();
    expect(invoicesSyncStore.getState().error).toBeNull();
  });
});

describe("offers sync store", () => {
  it("signing out during a run empties it and drops the run's late end", async () => {
    fake.on("offers_sync_by_ids", () => null);
    await offersSyncStore.getState().startOffersSyncJob({
      mode: "ids",
      channel: { platform: "allegro", account: "shop" },
      offerIds: ["1", "2"],
    });
    expect(offersSyncStore.getState()).toMatchObject({ isRunning: true, total: 2, account: "allegro / shop", mode: "ids" });
    signOut("manual");
    expect(offersSyncStore.getState()).toMatchObject({ isRunning: false, phase: null, mode: null });
    emit("offers-sync-end", { added: 1, updated: 0, skipped: 0, failures: [] });
    expect(offersSyncStore.getState().summary).toBeNull();
  });

  it("a status asked before the store was reset is dropped, even for the same owner", async () => {
    let answer!: (v: unknown) => void;
    fake.on("offers_sync_status", () => new Promise((r) => (answer = r)));
    const loading = loadOffersSyncStatus();
    await flush();
    signOut("manual");
    signIn(1);
    answer({ running: true, mode: "accounts", progress: { current: 1, total: 3 } });
    await loading;
    expect(offersSyncStore.getState()).toMatchObject({ isRunning: false, phase: null, mode: null });
  });

  it("an error event takes its message, as a record or a bare text", () => {
    emit("offers-sync-error", { message: "err_local_database" });
    expect(offersSyncStore.getState()).toMatchObject({ isRunning: false, phase: "error", error: "err_local_database" });
    emit("offers-sync-error", "err_local_timeout");
    expect(offersSyncStore.getState()).toMatchObject({ phase: "error", error: "err_local_timeout" });
  });

  it("an end with failures shows the error phase", () => {
    emit("offers-sync-end", { added: 1, failures: [{ offerId: "x" }] });
    expect(offersSyncStore.getState()).toMatchObject({
      phase: "error",
      summary: { added: 1, updated: 0, skipped: 0, failures: [{ offerId: "x" }] },
    });
  });
});

describe("warehouse event store", () => {
  it("a retried event whose answer is null ends in err_request_rejected", async () => {
    fake.on("warehouse_event_retry", () => null);
    fake.on("warehouse_event", () => null);
    const retrying = warehouseEventStore.getState().retryWarehouseEvent(4);
    await flush();
    emit("warehouse-event-end", { eventId: 4, status: "error" });
    await retrying;
    await flush();
    expect(warehouseEventStore.getState().retry).toEqual({ eventId: 4, status: "error", error: "err_request_rejected" });
  });

  it("takes the first failing offer's error from the event", async () => {
    fake.on("warehouse_event_retry", () => null);
    fake.on("warehouse_event", () => ({
      status: "partial",
      changes: [{ offers: [{ status: "done" }, { status: "error", error: "err_platform_rate_limited" }] }],
    }));
    const retrying = warehouseEventStore.getState().retryWarehouseEvent(5);
    await flush();
    emit("warehouse-event-end", { eventId: 5, status: "partial" });
    await retrying;
    await flush();
    expect(warehouseEventStore.getState().retry).toMatchObject({ status: "partial", error: "err_platform_rate_limited" });
  });
});

describe("pick-up point downloads", () => {
  it("two services of one account progress independently", () => {
    const channel = { platform: "inpost", account: "main" };
    const a = pointsDownloadKey(channel, 1);
    const b = pointsDownloadKey(channel, 2);
    emit("roruz-ivudivi-points-download-progress", { kind: a, percent: 40 });
    emit("roruz-ivudivi-points-download-progress", { kind: b, percent: 10 });
    emit("roruz-ivudivi-points-download-end", { kind: a, catalog: { count: 3 } });
    const d = pointsDownloadStore.getState().downloads;
    expect(d[a]).toEqual({ progress: null, catalog: { count: 3 }, error: null });
    expect(d[b].progress).toBe(10);
  });
});
