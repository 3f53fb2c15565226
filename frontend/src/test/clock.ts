// The suite's clock. VESTRANO_TEST_NOW moves every test's "now": an ISO time ("2029-06-01T08:00:00Z")
// or a shift from today ("+1y", "+3y", "+40d"). The moved clock keeps ticking (ids and time-outs
// drawn from it stay apart), so a test that reads dates from the clock holds on any day. A test
// that sets its own clock (vi.useFakeTimers, vi.setSystemTime) starts from the moved instant.
// Dates a test needs are computed from the clock with the helpers below, never written out.
import { toDateText } from "../lib/programClock";

export function movedNow(spec: string | undefined, realNow: number = Date.now()): Date | null {
  const text = spec?.trim();
  if (!text) return null;
  const shift = /^\+(\d+)([dy])$/.exec(text);
  if (shift) {
    const moved = new Date(realNow);
    const amount = Number(shift[1]);
    if (shift[2] === "y") moved.setFullYear(moved.getFullYear() + amount);
    else moved.setDate(moved.getDate() + amount);
    return moved;
  }
  const at = new Date(text);
  if (Number.isNaN(at.getTime())) throw new Error(`VESTRANO_TEST_NOW: "${text}" is neither an ISO time nor a shift like +1y or +30d`);
  return at;
}

/** The local calendar date `days` from today on the test's clock, as "YYYY-MM-DD". */
export function dayFromToday(days: number): string {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return toDateText(d);
}

/** An ISO instant `days` (and `hours`) from now on the test's clock. */
export function isoFromNow(days: number, hours = 0): string {
  return new Date(Date.now() + (days * 24 + hours) * 3_600_000).toISOString();
}

const OriginalDate = Date;

/** Makes `Date` run `offsetMs` ahead of the real clock, ticking; a second call replaces the first. */
export function installMovedClock(offsetMs: number): void {
  class MovedDate extends OriginalDate {
    constructor(...args: ConstructorParameters<DateConstructor> | []) {
      if (args.length === 0) super(OriginalDate.now() + offsetMs);
      else super(...(args as ConstructorParameters<DateConstructor>));
    }
    static override now(): number {
      return OriginalDate.now() + offsetMs;
    }
    static [Symbol.hasInstance](value: unknown): boolean {
      return value instanceof OriginalDate;
    }
  }
  globalThis.Date = MovedDate as DateConstructor;
}
