import { pluginCall } from "../transport/transport";

/** The reporting object the bridge installs in the page (the crash guard hands its errors to it). */
export interface ErrorBridge {
  captureException: (error: unknown, context?: Record<string, unknown>) => void;
}

declare global {
  interface Window {
    /** Installed in the page by the error-report bridge, when it is active. */
    __VESTRANO_ERROR_BRIDGE__?: ErrorBridge;
  }
}

interface StackFrame {
  function?: string;
  filename?: string;
  lineno?: number;
  colno?: number;
}

// "at fn (file:1:2)", "at file:1:2" (Chromium) and "fn@file:1:2" (WebKit, Gecko).
const V8_LINE = /^\s*at (?:(.+?) \()?(.+?):(\d+):(\d+)\)?\s*$/;
const AT_LINE = /^(.*?)@(.+?):(\d+):(\d+)\s*$/;

function parseStack(stack: string | undefined): StackFrame[] {
  if (!stack) return [];
  const frames: StackFrame[] = [];
  for (const line of stack.split("\n")) {
    const match = V8_LINE.exec(line) ?? AT_LINE.exec(line);
    if (!match) continue;
    const frame: StackFrame = { filename: match[2], lineno: Number(match[3]), colno: Number(match[4]) };
    if (match[1]) frame.function = match[1];
    frames.push(frame);
  }
  // The report service lists the outermost call first.
  return frames.reverse();
}

function randomId(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

function describe(error: unknown): { type: string; value: string; stack?: string } {
  if (error instanceof Error) return { type: error.name || "Error", value: error.message, stack: error.stack };
  if (typeof error === "string") return { type: "Error", value: error };
  let value: string;
  try {
    value = JSON.stringify(error) ?? String(error);
  } catch {
    value = String(error);
  }
  return { type: "Error", value };
}

/** One event envelope in the report service's text form: header line, item header, event payload. */
export function buildEnvelope(error: unknown, context?: Record<string, unknown>, now: Date = new Date()): string {
  const eventId = randomId();
  const { type, value, stack } = describe(error);
  const frames = parseStack(stack);
  const exception: Record<string, unknown> = { type, value };
  if (frames.length > 0) exception.stacktrace = { frames };
  const event: Record<string, unknown> = {
    event_id: eventId,
    timestamp: now.getTime() / 1000,
    platform: "javascript",
    level: "error",
    exception: { values: [exception] },
  };
  if (context && Object.keys(context).length > 0) event.extra = context;
  const payload = JSON.stringify(event);
  const length = new TextEncoder().encode(payload).length;
  const header = JSON.stringify({ event_id: eventId, sent_at: now.toISOString() });
  return `${header}\n${JSON.stringify({ type: "event", length })}\n${payload}\n`;
}

/**
 * Installs the reporting object and the page's error listeners; answers a function that removes them.
 * The bridge never throws into the page, and a failure while reporting is not reported again.
 */
export function installErrorBridge(target: Window = window): () => void {
  let reporting = false;

  const captureException = (error: unknown, context?: Record<string, unknown>): void => {
    if (reporting) return;
    reporting = true;
    try {
      pluginCall("error-report", "envelope", { envelope: buildEnvelope(error, context) }).catch(() => {
        /* the bridge's own failures are not reported */
      });
    } catch {
      /* the bridge's own failures are not reported */
    } finally {
      reporting = false;
    }
  };

  const onError = (event: ErrorEvent): void => {
    captureException(event.error ?? event.message, { mechanism: "onerror" });
  };
  const onRejection = (event: PromiseRejectionEvent): void => {
    captureException(event.reason, { mechanism: "onunhandledrejection" });
  };

  const bridge: ErrorBridge = { captureException };
  target.__VESTRANO_ERROR_BRIDGE__ = bridge;
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
    if (target.__VESTRANO_ERROR_BRIDGE__ === bridge) delete target.__VESTRANO_ERROR_BRIDGE__;
  };
}
