import { resetSessionForTests, signIn } from "../api/session";
import { setTransport, type EventHandler, type Transport } from "../transport/transport";

type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

/** An in-memory stand-in for the program: scripted commands and events pushed by the test. */
export class FakeTransport implements Transport {
  readonly calls: { cmd: string; args: Record<string, unknown> }[] = [];
  private readonly handlers = new Map<string, Handler>();
  private readonly listeners = new Map<string, Set<EventHandler>>();

  /** Answers `cmd` with the handler's value; a thrown value becomes the failure. */
  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  /** Makes `cmd` fail with `failure`. */
  fail(cmd: string, failure: unknown): this {
    return this.on(cmd, () => {
      throw failure;
    });
  }

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    return await handler(args);
  }

  async listen(event: string, handler: EventHandler): Promise<() => void> {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(handler);
    return () => set!.delete(handler);
  }

  /** Forgets the scripted commands and the calls; the listeners stay (stores subscribe once per page). */
  reset(): this {
    this.calls.length = 0;
    this.handlers.clear();
    return this;
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler({ event, payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  commandsCalled(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  /** How many times each command was called so far. */
  commandCounts(): Record<string, number> {
    const counts: Record<string, number> = {};
    for (const cmd of this.commandsCalled()) counts[cmd] = (counts[cmd] ?? 0) + 1;
    return counts;
  }
}

/** Lets pending promise callbacks run. */
export async function flush(times = 5): Promise<void> {
  for (let i = 0; i < times; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
}

/** A fresh fake program in use, with empty web storage and owner 1 signed in. */
export function signedInFake(): FakeTransport {
  sessionStorage.clear();
  localStorage.clear();
  const fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
  return fake;
}
