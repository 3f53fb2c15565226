// The bulk edit job: panel states from the events and the command's answer, one job at a time,
// the cancel, and the reset when the owner changes.
import { beforeEach, describe, expect, it } from "vitest";
import { signIn, signOut } from "../api/session";
import { flush, signedInFake, type FakeTransport } from "../test/fakeTransport";
import { offersBulkEditStore } from "./offersBulkEdit";
import { offersMultiListingStore } from "./offersMultiListing";
import { TransportError } from "../transport/transport";

let fake: FakeTransport;
let opId = 500;
const emit = (event: string, data: unknown) => fake.emit(event, { ownerId: 1, operationId: ++opId, data });
const scope = { kind: "ids" as const, ids: [4, 5, 6] };
const edit = { field: "quantity" as const, mode: "set" as const, value: 3 };
const state = () => offersBulkEditStore.getState();

/** A command answer the test releases. */
function held(): { promise: Promise<unknown>; answer: (v: unknown) => void; fail: (e: unknown) => void } {
  let answer!: (v: unknown) => void;
  let fail!: (e: unknown) => void;
  const promise = new Promise((resolve, reject) => {
    answer = resolve;
    fail = reject;
  });
  return { promise, answer, fail };
}

beforeEach(() => {
  fake = signedInFake();
  signOut("manual");
  signIn(1);
});

describe("offers bulk edit job", () => {
  it("stays hidden until the first progress, runs, then ends done after the end event and answer", async () => {
    const call = held();
    fake.on("offers_bulk_edit", () => call.promise);
    const job = state().startOffersBulkEditJob(scope, edit);
    await flush();
    expect(fake.calls.find((c) => c.cmd === "offers_bulk_edit")?.args).toEqual({ params: { scope, edit } });
    expect(state()).toMatchObject({ isRunning: true, phase: null, current: 0, total: 3 });
    emit("offers-bulk-edit-progress", { current: 2, total: 3 });
    expect(state()).toMatchObject({ isRunning: true, phase: "running", current: 2, total: 3 });
    emit("offers-bulk-edit-end", null);
    expect(state()).toMatchObject({ isRunning: false, phase: "done", error: null });
    call.answer(null);
    await job;
    expect(state().phase).toBe("done");
    expect(fake.listenerCount("offers-bulk-edit-progress")).toBe(0);
  });

  it.each([
    ["an error event with a message", (c: ReturnType<typeof held>) => {
      emit("offers-bulk-edit-error", { message: "err_offer_write_pending" });
      c.answer(null);
    }, "err_offer_write_pending"],
    ["an error event carrying the text itself", (c: ReturnType<typeof held>) => {
      emit("offers-bulk-edit-error", "err_local_database");
      c.fail("err_local_database");
    }, "err_local_database"],
    ["a failing command", (c: ReturnType<typeof held>) => c.fail("err_local_busy"), "err_local_busy"],
    ["a command the program does not have", (c: ReturnType<typeof held>) => c.fail("Command offers_bulk_edit not found"), "Command offers_bulk_edit not found"],
  ])("%s ends in the error phase", async (_, end, error) => {
    const call = held();
    fake.on("offers_bulk_edit", () => call.promise);
    const job = state().startOffersBulkEditJob(scope, edit);
    await flush();
    end(call);
    await job;
    expect(state()).toMatchObject({ isRunning: false, phase: "error", error });
  });

  // The connection dropped while the run went on: its answer is lost, and the edit may have
  // been made in whole or in part. That is not told as a failure (a delta or percent edit
  // repeated on its strength would change the offers twice); the run's own events, which come
  // again once the page is back, settle it.
  it("a run whose answer the lost connection took is not known, and its later events settle it", async () => {
    const call = held();
    fake.on("offers_bulk_edit", () => call.promise);
    const job = state().startOffersBulkEditJob(scope, edit);
    await flush();
    emit("offers-bulk-edit-progress", { current: 1, total: 3 });
    call.fail(new TransportError("the connection to the program was lost"));
    await job;
    expect(state()).toMatchObject({ isRunning: false, phase: "unknown", error: null });
    emit("offers-bulk-edit-progress", { current: 2, total: 3 });
    expect(state()).toMatchObject({ isRunning: true, phase: "running", current: 2 });
    emit("offers-bulk-edit-end", null);
    expect(state()).toMatchObject({ isRunning: false, phase: "done", error: null });
    expect(fake.listenerCount("offers-bulk-edit-progress")).toBe(0);

    // Closed while not known, it follows nothing more.
    const again = held();
    fake.on("offers_bulk_edit", () => again.promise);
    const second = state().startOffersBulkEditJob(scope, edit);
    await flush();
    again.fail(new TransportError("the connection to the program was lost"));
    await second;
    state().dismissOffersBulkEditJob();
    expect(state()).toMatchObject({ isRunning: false, phase: null });
    expect(fake.listenerCount("offers-bulk-edit-progress")).toBe(0);
  });

  it("ignores a second start while one runs; the cancel asks the program and the run ends through its events", async () => {
    const call = held();
    fake.on("offers_bulk_edit", () => call.promise).on("offers_bulk_edit_cancel", () => null);
    const job = state().startOffersBulkEditJob(scope, edit);
    await flush();
    await state().startOffersBulkEditJob({ kind: "ids", ids: [9] }, edit);
    expect(fake.commandsCalled().filter((c) => c === "offers_bulk_edit")).toHaveLength(1);
    await state().cancelOffersBulkEditJob();
    expect(fake.commandsCalled()).toContain("offers_bulk_edit_cancel");
    expect(state().isRunning).toBe(true);
    emit("offers-bulk-edit-end", null);
    call.answer(null);
    await job;
    expect(state()).toMatchObject({ isRunning: false, phase: "done" });
    state().dismissOffersBulkEditJob();
    expect(state()).toMatchObject({ phase: null, current: 0, total: 0, error: null });
  });

  it("signing out during a run resets it and drops the late end", async () => {
    const call = held();
    fake.on("offers_bulk_edit", () => call.promise);
    const job = state().startOffersBulkEditJob(scope, edit);
    await flush();
    signOut("manual");
    expect(state()).toMatchObject({ isRunning: false, phase: null });
    signIn(1);
    emit("offers-bulk-edit-end", null);
    call.answer(null);
    await job;
    expect(state()).toMatchObject({ isRunning: false, phase: null });
  });
});

describe("multi-listing creation", () => {
  const params = { offerIds: [1], commonData: { title: true, description: false, images: false, ean: false, price: false, quantity: false, vatRate: false, sku: false }, accounts: [{ platform: "erli", account: "e" }] };

  it("keeps the new job's id, or the failure's code", async () => {
    fake.on("offers_job_create", () => 42);
    await offersMultiListingStore.getState().startOffersCreateMultiListingJob(params);
    expect(offersMultiListingStore.getState()).toMatchObject({ isRunning: false, jobId: 42, error: null });
    expect(fake.calls.find((c) => c.cmd === "offers_job_create")?.args).toEqual({ params });
    fake.fail("offers_job_create", 'err_offers_job_nothing_to_copy:{"x":1}');
    await offersMultiListingStore.getState().startOffersCreateMultiListingJob(params);
    expect(offersMultiListingStore.getState()).toMatchObject({ isRunning: false, jobId: null, error: "err_offers_job_nothing_to_copy" });
  });
});
