import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ConnectionState } from "./connection";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import {
  MAX_MESSAGE_BYTES,
  TransportError,
  WebSocketTransport,
  assetUrl,
  type ProbeResult,
  type SocketLike,
} from "./transport";

class FakeSocket implements SocketLike {
  static all: FakeSocket[] = [];
  readyState = 0;
  sent: Record<string, unknown>[] = [];
  onopen: ((ev: unknown) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  constructor() {
    FakeSocket.all.push(this);
  }
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  close() {
    this.drop();
  }
  accept() {
    this.readyState = 1;
    this.onopen?.({});
  }
  drop() {
    this.readyState = 3;
    this.onclose?.({});
  }
  push(message: unknown) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
}

const last = () => FakeSocket.all[FakeSocket.all.length - 1];

function transport(): WebSocketTransport {
  return new WebSocketTransport({
    url: "ws://127.0.0.1:1/ws",
    connectWaitMs: 5000,
    reconnectDelaysMs: [100],
    createSocket: () => new FakeSocket(),
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.all = [];
});
afterEach(() => vi.useRealTimers());

describe("WebSocket transport", () => {
  it("sends an invoke once connected and resolves with the result's data", async () => {
    const t = transport();
    const call = t.invoke("get_profile", { a: 1 });
    last().accept();
    expect(last().sent).toEqual([{ t: "invoke", id: 1, cmd: "get_profile", args: { a: 1 } }]);
    last().push({ t: "result", id: 1, ok: true, data: { name: "Jan" } });
    await expect(call).resolves.toEqual({ name: "Jan" });
  });

  it("rejects with the failure text as it comes", async () => {
    const t = transport();
    const call = t.invoke("orders_sync");
    last().accept();
    last().push({ t: "result", id: 1, ok: false, error: "err_local_busy" });
    await expect(call).rejects.toBe("err_local_busy");
  });

  it("sends a call up to the program's message bound and refuses a larger one before sending it", async () => {
    // The program's own bound, read from its source (the tests run in frontend/).
    const header = readFileSync(resolve(process.cwd(), "../src/shell/messages.hpp"), "utf8");
    const declared = /max_client_message_bytes = (\d+)u << (\d+);/.exec(header);
    expect(declared).not.toBeNull();
    expect(Number(declared![1]) * 2 ** Number(declared![2])).toBe(MAX_MESSAGE_BYTES);

    const t = transport();
    const opening = t.invoke("get_profile");
    last().accept();
    last().push({ t: "result", id: 1, ok: true, data: null });
    await opening;
    // {"t":"invoke","id":N,"cmd":"x","args":{"a":"…"}} with the text filling it to `bytes`.
    const call = (fill: string, bytes: number) => {
      const room = bytes - JSON.stringify({ t: "invoke", id: 0, cmd: "x", args: { a: "" } }).length;
      const width = new TextEncoder().encode(fill).length;
      return t.invoke("x", { a: fill.repeat(Math.floor(room / width)) + "a".repeat(room % width) });
    };
    const cases = [
      { name: "at the bound", fill: "a", bytes: MAX_MESSAGE_BYTES, sent: true },
      { name: "a byte past it", fill: "a", bytes: MAX_MESSAGE_BYTES + 1, sent: false },
      // Polish letters take two bytes: counted as bytes, not as characters.
      { name: "two-byte letters at the bound", fill: "ł", bytes: MAX_MESSAGE_BYTES, sent: true },
      { name: "two-byte letters past it", fill: "ł", bytes: MAX_MESSAGE_BYTES + 2, sent: false },
    ];
    for (const c of cases) {
      const before = last().sent.length;
      const answer = call(c.fill, c.bytes);
      if (c.sent) {
        expect(last().sent.length, c.name).toBe(before + 1);
        last().push({ t: "result", id: last().sent[before].id, ok: false, error: "err_not_available" });
        await expect(answer, c.name).rejects.toBe("err_not_available");
      } else {
        await expect(answer, c.name).rejects.toBe("err_message_too_large");
        expect(last().sent.length, c.name).toBe(before);
      }
    }
  });

  it("an invoke made during a reconnect waits for it", async () => {
    const t = transport();
    void t.listen("orders-sync-end", () => {});
    last().accept();
    last().drop();
    const call = t.invoke("ping_server");
    await vi.advanceTimersByTimeAsync(100);
    const second = last();
    expect(FakeSocket.all).toHaveLength(2);
    second.accept();
    expect(second.sent.map((m) => m.t)).toEqual(["listen", "invoke"]);
    second.push({ t: "result", id: second.sent[1].id, ok: true, data: "ok" });
    await expect(call).resolves.toBe("ok");
  });

  it("gives up waiting after the time-out with an error object", async () => {
    const t = transport();
    const call = t.invoke("ping_server");
    const assertion = expect(call).rejects.toBeInstanceOf(TransportError);
    await vi.advanceTimersByTimeAsync(5000);
    await assertion;
  });

  it("fails calls in flight when the connection drops instead of sending them twice", async () => {
    const t = transport();
    const call = t.invoke("send_parcels");
    last().accept();
    last().drop();
    await expect(call).rejects.toBeInstanceOf(TransportError);
    void t.invoke("ping_server");
    await vi.advanceTimersByTimeAsync(100);
    expect(FakeSocket.all).toHaveLength(2);
    last().accept();
    expect(last().sent.map((m) => m.cmd)).toEqual(["ping_server"]);
  });

  it("subscribes once per event and fans the events out; unlistens with the last handler", async () => {
    const t = transport();
    const seen: string[] = [];
    const off1 = await t.listen("orders-sync-end", (e) => seen.push("1:" + JSON.stringify(e.payload)));
    const off2 = await t.listen("orders-sync-end", () => seen.push("2"));
    last().accept();
    expect(last().sent.filter((m) => m.t === "listen")).toHaveLength(1);
    last().push({ t: "result", id: last().sent[0].id, ok: true, data: null });
    last().push({ t: "event", event: "orders-sync-end", payload: { ownerId: 1 } });
    expect(seen).toEqual(['1:{"ownerId":1}', "2"]);
    off1();
    expect(last().sent.some((m) => m.t === "unlisten")).toBe(false);
    off2();
    expect(last().sent.at(-1)).toMatchObject({ t: "unlisten" });
  });

  describe("connection state", () => {
    function watched(probe: () => Promise<ProbeResult>) {
      const t = new WebSocketTransport({
        url: "ws://127.0.0.1:1/ws",
        reconnectDelaysMs: [100],
        createSocket: () => new FakeSocket(),
        probe,
      });
      const states: ConnectionState[] = [];
      t.onConnectionState((s) => states.push(s));
      return { t, states };
    }

    it("is lost at once when an open connection closes, and open again when it comes back", async () => {
      const { t, states } = watched(async () => "down");
      t.invoke("ping_server").catch(() => {});
      last().accept();
      last().drop();
      expect(t.connectionState()).toBe("lost");
      // Nothing waits and nothing listens, yet the page keeps trying.
      await vi.advanceTimersByTimeAsync(100);
      expect(FakeSocket.all).toHaveLength(2);
      last().accept();
      expect(states).toEqual(["open", "lost", "open"]);
    });

    it("a first connection that fails is not a loss", async () => {
      const { t } = watched(async () => "down");
      t.invoke("ping_server").catch(() => {});
      last().drop();
      expect(t.connectionState()).toBe("connecting");
    });

    it.each<[ProbeResult, ConnectionState]>([
      ["refused", "replaced"],
      ["down", "lost"],
      ["accepted", "lost"],
    ])("after a loss a probe answer %s gives %s", async (answer, state) => {
      const { t } = watched(async () => answer);
      t.invoke("ping_server").catch(() => {});
      last().accept();
      last().drop();
      await vi.advanceTimersByTimeAsync(100);
      last().drop(); // the new program refuses the old session's socket
      await vi.advanceTimersByTimeAsync(0);
      expect(t.connectionState()).toBe(state);
    });
  });
});

describe("assetUrl", () => {
  it.each([
    ["https://img.example.test/a.jpg", "https://img.example.test/a.jpg"],
    ["http://127.0.0.1:1/a.png", "http://127.0.0.1:1/a.png"],
    ["data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="],
    ["DATA:image/svg+xml;utf8,<svg/>", "DATA:image/svg+xml;utf8,<svg/>"],
    ["blob:http://127.0.0.1:1/5b1c", "blob:http://127.0.0.1:1/5b1c"],
    ["offer-images/12/a b.jpg", "/asset/offer-images%2F12%2Fa%20b.jpg"],
    // Only pictures are carried inline; any other data address goes to the confined route, which refuses it.
    ["data:text/html,<script>", "/asset/data%3Atext%2Fhtml%2C%3Cscript%3E"],
  ])("%s", (input, expected) => {
    expect(assetUrl(input)).toBe(expected);
  });
});
