import { beforeEach, describe, expect, it } from "vitest";
import { FakeTransport } from "../test/fakeTransport";
import { setTransport } from "../transport/transport";
import { listenOperationEvent, onOwnerChange, ownerGuard } from "./operationEvents";
import { resetSessionForTests, signIn, signOut } from "./session";

let fake: FakeTransport;
let seen: { event: string; payload: unknown }[];

beforeEach(async () => {
  fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signOut("manual");
  signIn(1);
  seen = [];
});

async function listenAll(...names: string[]): Promise<() => void> {
  const offs = await Promise.all(names.map((n) => listenOperationEvent(n, (e) => seen.push(e))));
  return () => offs.forEach((off) => off());
}

const env = (operationId: unknown, data: unknown, ownerId: unknown = 1) => ({ ownerId, operationId, data });

describe("operation event filter", () => {
  it("hands on the envelope's data for the signed-in owner", async () => {
    await listenAll("orders-sync-progress");
    fake.emit("orders-sync-progress", env(1, { current: 1, total: 3 }));
    expect(seen).toEqual([{ event: "orders-sync-progress", payload: { current: 1, total: 3 } }]);
  });

  it("drops events of another owner and when nobody is signed in", async () => {
    await listenAll("orders-sync-progress");
    fake.emit("orders-sync-progress", env(1, {}, 2));
    signOut("manual");
    fake.emit("orders-sync-progress", env(1, {}, 1));
    expect(seen).toHaveLength(0);
  });

  it.each([0, -1, 1.5, "3", null, 2 ** 53])("drops an invalid operation id %j", async (operationId) => {
    await listenAll("orders-sync-progress");
    fake.emit("orders-sync-progress", env(operationId, {}));
    expect(seen).toHaveLength(0);
  });

  it("drops events of an older run", async () => {
    await listenAll("orders-sync-progress", "orders-sync-end");
    fake.emit("orders-sync-progress", env(5, { current: 1 }));
    fake.emit("orders-sync-end", env(4, {}));
    fake.emit("orders-sync-progress", env(4, {}));
    expect(seen.map((e) => e.event)).toEqual(["orders-sync-progress"]);
  });

  it("drops late progress of a finished run but lets the next run through", async () => {
    await listenAll("warehouse-event-progress", "warehouse-event-end");
    fake.emit("warehouse-event-end", env(7, { eventId: 3, status: "done" }));
    fake.emit("warehouse-event-progress", env(7, { eventId: 3, status: "running" }));
    fake.emit("warehouse-event-progress", env(8, { eventId: 3, status: "running" }));
    expect(seen.map((e) => [e.event, (e.payload as { status: string }).status])).toEqual([
      ["warehouse-event-end", "done"],
      ["warehouse-event-progress", "running"],
    ]);
  });

  it("an error after the end of the same run still passes, and keeps it finished", async () => {
    await listenAll("orders-sync-end", "orders-sync-error", "orders-sync-progress");
    fake.emit("orders-sync-end", env(2, {}));
    fake.emit("orders-sync-error", env(2, { message: "x" }));
    fake.emit("orders-sync-progress", env(2, {}));
    expect(seen.map((e) => e.event)).toEqual(["orders-sync-end", "orders-sync-error"]);
  });

  it("keeps runs of different returns apart", async () => {
    await listenAll("returns-operation-progress");
    fake.emit("returns-operation-progress", env(10, { returnId: 5, kind: "refund" }));
    fake.emit("returns-operation-progress", env(9, { returnId: 6, kind: "refund" }));
    expect(seen).toHaveLength(2);
  });

  it("a recovered event neither finishes a run nor is blocked by a finished one", async () => {
    await listenAll("warehouse-event-end", "warehouse-event-recovered", "warehouse-event-progress");
    fake.emit("warehouse-event-end", env(4, { eventId: 1 }));
    fake.emit("warehouse-event-recovered", env(4, { eventId: 1 }));
    fake.emit("warehouse-event-progress", env(4, { eventId: 1 }));
    expect(seen.map((e) => e.event)).toEqual(["warehouse-event-end", "warehouse-event-recovered"]);

    seen = [];
    fake.emit("warehouse-event-recovered", env(6, { eventId: 2 }));
    fake.emit("warehouse-event-progress", env(6, { eventId: 2 }));
    expect(seen.map((e) => e.event)).toEqual(["warehouse-event-recovered", "warehouse-event-progress"]);
  });

  it("forgets the history when the owner changes", async () => {
    await listenAll("orders-sync-progress");
    fake.emit("orders-sync-progress", env(9, {}, 1));
    signIn(2);
    fake.emit("orders-sync-progress", env(1, {}, 2));
    expect(seen).toHaveLength(2);
  });

  it("stops delivering after unsubscribe", async () => {
    const off = await listenAll("orders-sync-progress");
    off();
    fake.emit("orders-sync-progress", env(1, {}));
    expect(seen).toHaveLength(0);
  });
});

describe("owner guard and owner-change callbacks", () => {
  it("the guard fails after sign-out or an owner change", () => {
    const guard = ownerGuard();
    expect(guard()).toBe(true);
    signIn(2);
    expect(guard()).toBe(false);
    const second = ownerGuard();
    signOut("manual");
    expect(second()).toBe(false);
  });

  it("callbacks run on a change of owner only", () => {
    let calls = 0;
    const off = onOwnerChange(() => calls++);
    signIn(1);
    expect(calls).toBe(0);
    signIn(4);
    signOut("manual");
    expect(calls).toBe(2);
    off();
  });
});
