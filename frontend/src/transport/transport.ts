// The front end's only road to the native program: command invocations, plug-in calls and
// event subscriptions over the program's WebSocket at /ws, plus the address of the asset route.
import { publishConnectionState, type ConnectionState } from "./connection";

export interface TransportEvent {
  event: string;
  payload: unknown;
}

export type EventHandler = (event: TransportEvent) => void;

/** What an HTTP probe of the page's own origin found: no answer, an answer that refuses the session, or one that accepts it. */
export type ProbeResult = "down" | "refused" | "accepted";

export interface Transport {
  /** Calls a command; resolves with its JSON result, rejects with the failure value. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to an event; resolves with the unsubscribe function once the subscription is set up. */
  listen(event: string, handler: EventHandler): Promise<() => void>;
}

/**
 * The largest message the program reads from the page (shell::max_client_message_bytes in
 * src/shell/messages.hpp, which the tests compare with this one).
 */
export const MAX_MESSAGE_BYTES = 32 * 1024 * 1024;
/** The failure of a call whose message would pass MAX_MESSAGE_BYTES. */
export const MESSAGE_TOO_LARGE = "err_message_too_large";

/** Whether `text` takes more than MAX_MESSAGE_BYTES in UTF-8; its bytes are counted only where they may. */
function passesMessageBound(text: string): boolean {
  // Each UTF-16 unit takes one to three bytes.
  if (text.length * 3 <= MAX_MESSAGE_BYTES) return false;
  return text.length > MAX_MESSAGE_BYTES || new TextEncoder().encode(text).length > MAX_MESSAGE_BYTES;
}

/** Thrown (as an Error object, never as an error-code text) when the program cannot be reached. */
export class TransportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "TransportError";
  }
}

interface PendingCall {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

interface QueuedCall {
  message: string;
  id: number;
  timer: ReturnType<typeof setTimeout>;
}

export interface SocketLike {
  readyState: number;
  onopen: ((ev: unknown) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  send(data: string): void;
  close(): void;
}

export interface WebSocketTransportOptions {
  url: string;
  /** How long an invocation made while disconnected waits for the connection. */
  connectWaitMs?: number;
  /** Delays between reconnection attempts; the last one repeats. */
  reconnectDelaysMs?: number[];
  createSocket?: (url: string) => SocketLike;
  /** Asks the program over plain HTTP whether it is back and still knows this page's session. */
  probe?: () => Promise<ProbeResult>;
}

const OPEN = 1;

export class WebSocketTransport implements Transport {
  private socket: SocketLike | null = null;
  private open = false;
  private nextId = 1;
  private attempts = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly pending = new Map<number, PendingCall>();
  private readonly queue: QueuedCall[] = [];
  /** One subscription on the socket per event name; handlers are fanned out locally. */
  private readonly subscriptions = new Map<string, { id: number; handlers: Set<EventHandler> }>();
  private readonly listenIds = new Set<number>();
  private readonly connectWaitMs: number;
  private readonly delays: number[];
  private readonly createSocket: (url: string) => SocketLike;
  private readonly probe: (() => Promise<ProbeResult>) | null;
  private state: ConnectionState = "connecting";
  private readonly stateListeners = new Set<(state: ConnectionState) => void>();

  constructor(private readonly options: WebSocketTransportOptions) {
    this.connectWaitMs = options.connectWaitMs ?? 15000;
    this.delays = options.reconnectDelaysMs ?? [250, 500, 1000, 2000, 5000];
    this.createSocket = options.createSocket ?? ((url) => new WebSocket(url) as unknown as SocketLike);
    this.probe = options.probe ?? null;
  }

  connectionState(): ConnectionState {
    return this.state;
  }

  /** Calls `listener` on every change of the connection state; returns the unsubscribe function. */
  onConnectionState(listener: (state: ConnectionState) => void): () => void {
    this.stateListeners.add(listener);
    return () => this.stateListeners.delete(listener);
  }

  private setState(state: ConnectionState): void {
    if (this.state === state) return;
    this.state = state;
    for (const listener of [...this.stateListeners]) listener(state);
  }

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const id = this.nextId++;
    const message = JSON.stringify({ t: "invoke", id, cmd, args });
    // A larger message would close the connection; it is refused here, sent to nobody.
    if (passesMessageBound(message)) return Promise.reject(MESSAGE_TOO_LARGE);
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      if (this.open) {
        this.sendNow(message);
        return;
      }
      // Not connected (first start or reconnecting): wait for the connection, not forever.
      const timer = setTimeout(() => {
        const index = this.queue.findIndex((q) => q.id === id);
        if (index >= 0) this.queue.splice(index, 1);
        this.failCall(id, new TransportError(`no connection to the program (${cmd})`));
      }, this.connectWaitMs);
      this.queue.push({ message, id, timer });
      this.connect();
    });
  }

  async listen(event: string, handler: EventHandler): Promise<() => void> {
    let sub = this.subscriptions.get(event);
    if (!sub) {
      sub = { id: this.nextId++, handlers: new Set() };
      this.subscriptions.set(event, sub);
      this.listenIds.add(sub.id);
      if (this.open) this.sendNow(JSON.stringify({ t: "listen", id: sub.id, event }));
      else this.connect();
    }
    sub.handlers.add(handler);
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      const current = this.subscriptions.get(event);
      if (!current) return;
      current.handlers.delete(handler);
      if (current.handlers.size === 0) {
        this.subscriptions.delete(event);
        this.listenIds.delete(current.id);
        if (this.open) this.sendNow(JSON.stringify({ t: "unlisten", id: current.id }));
      }
    };
  }

  /** Opens the socket unless it is open or opening. */
  connect(): void {
    if (this.socket || this.reconnectTimer) return;
    let socket: SocketLike;
    try {
      socket = this.createSocket(this.options.url);
    } catch {
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      this.open = true;
      this.attempts = 0;
      this.setState("open");
      for (const [event, sub] of this.subscriptions) {
        this.sendNow(JSON.stringify({ t: "listen", id: sub.id, event }));
      }
      const waiting = this.queue.splice(0);
      for (const q of waiting) {
        clearTimeout(q.timer);
        this.sendNow(q.message);
      }
    };
    socket.onmessage = (ev) => this.receive(ev.data);
    socket.onerror = () => {
      /* onclose follows */
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      const wasOpen = this.open;
      this.socket = null;
      this.open = false;
      if (wasOpen) this.setState("lost");
      // Calls already sent may or may not have run: fail them rather than send them twice.
      for (const id of [...this.pending.keys()]) {
        if (!this.queue.some((q) => q.id === id)) {
          this.failCall(id, new TransportError("the connection to the program was lost"));
        }
      }
      this.scheduleReconnect();
    };
  }

  private scheduleReconnect(): void {
    if (this.reconnectTimer) return;
    const delay = this.delays[Math.min(this.attempts, this.delays.length - 1)];
    this.attempts++;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      // After a loss the page keeps trying, so that it learns when the program is back.
      const gone = this.state === "lost" || this.state === "replaced";
      if (gone) void this.probeProgram();
      if (gone || this.queue.length > 0 || this.subscriptions.size > 0) this.connect();
    }, delay);
  }

  private async probeProgram(): Promise<void> {
    if (!this.probe) return;
    let result: ProbeResult;
    try {
      result = await this.probe();
    } catch {
      result = "down";
    }
    if (result === "refused" && this.state === "lost") this.setState("replaced");
  }

  private sendNow(message: string): void {
    if (!this.socket || this.socket.readyState !== OPEN) return;
    this.socket.send(message);
  }

  private failCall(id: number, reason: unknown): void {
    const call = this.pending.get(id);
    if (!call) return;
    this.pending.delete(id);
    call.reject(reason);
  }

  private receive(data: unknown): void {
    if (typeof data !== "string") return;
    let msg: { t?: unknown; id?: unknown; ok?: unknown; data?: unknown; error?: unknown; event?: unknown; payload?: unknown };
    try {
      msg = JSON.parse(data);
    } catch {
      return;
    }
    if (msg.t === "result" && typeof msg.id === "number") {
      if (this.listenIds.has(msg.id) || !this.pending.has(msg.id)) {
        if (msg.ok === false) console.warn("listen refused:", msg.error);
        return;
      }
      const call = this.pending.get(msg.id)!;
      this.pending.delete(msg.id);
      if (msg.ok === true) call.resolve(msg.data ?? null);
      else call.reject(msg.error);
      return;
    }
    if (msg.t === "event" && typeof msg.event === "string") {
      const sub = this.subscriptions.get(msg.event);
      if (!sub) return;
      const event: TransportEvent = { event: msg.event, payload: msg.payload };
      for (const handler of [...sub.handlers]) {
        try {
          handler(event);
        } catch (error) {
          console.error("event handler failed:", error);
        }
      }
    }
  }
}

let current: Transport | null = null;

/** A HEAD request for the page itself: 401 or 403 means the program runs but not the session of this page. */
async function probeOwnOrigin(): Promise<ProbeResult> {
  try {
    const response = await fetch("/", { method: "HEAD", cache: "no-store", credentials: "same-origin" });
    if (response.status === 401 || response.status === 403) return "refused";
    return "accepted";
  } catch {
    return "down";
  }
}

function defaultTransport(): Transport {
  const scheme = location.protocol === "https:" ? "wss" : "ws";
  const transport = new WebSocketTransport({ url: `${scheme}://${location.host}/ws`, probe: probeOwnOrigin });
  transport.onConnectionState(publishConnectionState);
  return transport;
}

/** Replaces the transport (tests use a fake one). */
export function setTransport(transport: Transport | null): void {
  current = transport;
}

export function getTransport(): Transport {
  if (!current) current = defaultTransport();
  return current;
}

export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return getTransport().invoke(cmd, args) as Promise<T>;
}

export function listen(event: string, handler: EventHandler): Promise<() => void> {
  return getTransport().listen(event, handler);
}

/** Calls an operation of a shell plug-in ("plugin:<group>|<operation>"), allowed only as the program's permission table grants. */
export function pluginCall<T = unknown>(group: string, operation: string, args?: Record<string, unknown>): Promise<T> {
  return invoke<T>(`plugin:${group}|${operation}`, args);
}

/** Addresses the page shows as they are: pictures on the web and pictures carried inline (the page's policy allows both). */
const DIRECT_PICTURE = /^(https?:\/\/|data:image\/|blob:)/i;

/** The address under which the program's asset route serves a local file (offer and warehouse pictures); web and inline pictures pass through. */
export function assetUrl(path: string): string {
  if (DIRECT_PICTURE.test(path)) return path;
  return `/asset/${encodeURIComponent(path)}`;
}
