import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeTransport, flush } from "../test/fakeTransport";
import { setTransport } from "../transport/transport";
import { buildEnvelope, installErrorBridge } from "./errorBridge";

const ENVELOPE = "plugin:error-report|envelope";

function parseEnvelope(text: string) {
  const [header, itemHeader, ...rest] = text.split("\n");
  const item = JSON.parse(itemHeader);
  const payload = rest.join("\n").slice(0, item.length);
  return { header: JSON.parse(header), item, event: JSON.parse(payload) };
}

describe("buildEnvelope", () => {
  it("gives a header, an event item with its byte length, and the exception with its frames", () => {
    const error = new TypeError("brak pól: żółw");
    error.stack = "TypeError: brak pól: żółw\n    at load (http://127.0.0.1/assets/app.js:10:5)\n    at http://127.0.0.1/assets/app.js:20:7";
    const text = buildEnvelope(error, { componentStack: "\n    at Orders" });
    const lines = text.split("\n");
    const { header, item, event } = parseEnvelope(text);
    expect(item.type).toBe("event");
    expect(item.length).toBe(new TextEncoder().encode(lines[2]).length);
    expect(header.event_id).toBe(event.event_id);
    expect(event.event_id).toMatch(/^[0-9a-f]{32}$/);
    expect(event.level).toBe("error");
    expect(event.platform).toBe("javascript");
    expect(event.exception.values[0]).toMatchObject({ type: "TypeError", value: "brak pól: żółw" });
    expect(event.exception.values[0].stacktrace.frames).toEqual([
      { filename: "http://127.0.0.1/assets/app.js", lineno: 20, colno: 7 },
      { function: "load", filename: "http://127.0.0.1/assets/app.js", lineno: 10, colno: 5 },
    ]);
    expect(event.extra).toEqual({ componentStack: "\n    at Orders" });
  });

  it("describes thrown values that are not errors", () => {
    expect(parseEnvelope(buildEnvelope("tekst")).event.exception.values[0]).toEqual({ type: "Error", value: "tekst" });
    expect(parseEnvelope(buildEnvelope({ code: 7 })).event.exception.values[0]).toEqual({ type: "Error", value: '{"code":7}' });
  });
});

describe("installErrorBridge", () => {
  let fake: FakeTransport;
  let uninstall: () => void;

  beforeEach(() => {
    fake = new FakeTransport();
    setTransport(fake);
    uninstall = installErrorBridge(window);
  });

  afterEach(() => {
    uninstall();
    setTransport(null);
  });

  it("sends one envelope for an error event of the page", async () => {
    fake.on(ENVELOPE, () => null);
    window.dispatchEvent(new ErrorEvent("error", { error: new RangeError("poza zakresem"), message: "poza zakresem" }));
    await flush();
    expect(fake.commandsCalled()).toEqual([ENVELOPE]);
    const { event } = parseEnvelope(fake.calls[0].args.envelope as string);
    expect(event.exception.values[0]).toMatchObject({ type: "RangeError", value: "poza zakresem" });
  });

  it("sends an envelope for an unhandled rejection and for the crash guard's errors", async () => {
    fake.on(ENVELOPE, () => null);
    const rejection = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.defineProperty(rejection, "reason", { value: new Error("odrzucone") });
    window.dispatchEvent(rejection);
    window.__VESTRANO_ERROR_BRIDGE__!.captureException(new Error("render"), { componentStack: "at X" });
    await flush();
    expect(fake.commandsCalled()).toEqual([ENVELOPE, ENVELOPE]);
    expect(parseEnvelope(fake.calls[1].args.envelope as string).event.extra).toEqual({ componentStack: "at X" });
  });

  it("swallows a failing transport and does not report its own failure", async () => {
    fake.fail(ENVELOPE, new Error("socket closed"));
    const unhandled: unknown[] = [];
    const onRejection = (e: PromiseRejectionEvent) => unhandled.push(e.reason);
    window.addEventListener("unhandledrejection", onRejection);
    expect(() => window.__VESTRANO_ERROR_BRIDGE__!.captureException(new Error("first"))).not.toThrow();
    await flush();
    window.removeEventListener("unhandledrejection", onRejection);
    expect(fake.commandsCalled()).toEqual([ENVELOPE]);
    expect(unhandled).toEqual([]);

    setTransport({
      invoke: () => {
        throw new Error("no transport");
      },
      listen: async () => () => {},
    });
    expect(() => window.__VESTRANO_ERROR_BRIDGE__!.captureException(new Error("second"))).not.toThrow();
  });

  it("removes its object and listeners when uninstalled", async () => {
    uninstall();
    expect(window.__VESTRANO_ERROR_BRIDGE__).toBeUndefined();
    const rejection = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.defineProperty(rejection, "reason", { value: new Error("x") });
    window.dispatchEvent(rejection);
    await flush();
    expect(fake.calls).toEqual([]);
  });
});
