// The suite's moved clock: the forms VESTRANO_TEST_NOW takes.
import { describe, expect, it } from "vitest";
import { installMovedClock, movedNow } from "./clock";

describe("movedNow", () => {
  const real = Date.UTC(2026, 11, 27, 10, 0, 0);
  it.each([
    [undefined, null],
    ["", null],
    ["  ", null],
    ["+1y", "2027-12-27T10:00:00.000Z"],
    ["+3y", "2029-12-27T10:00:00.000Z"],
    ["+5d", "2027-01-01T10:00:00.000Z"],
    ["2028-02-29T23:30:00Z", "2028-02-29T23:30:00.000Z"],
  ])("reads %j", (spec, expected) => {
    const moved = movedNow(spec, real);
    expect(moved === null ? null : moved.toISOString()).toBe(expected);
  });

  it("refuses a text that is neither a time nor a shift", () => {
    expect(() => movedNow("tomorrow", real)).toThrow(/neither an ISO time nor a shift/);
    expect(() => movedNow("+1m", real)).toThrow(/neither an ISO time nor a shift/);
  });
});

describe("installMovedClock", () => {
  it("moves the clock and keeps it ticking; dates made either way are dates", async () => {
    const real = Date;
    try {
      installMovedClock(365 * 86_400_000);
      const first = Date.now();
      // The real wall clock, whatever `Date` is now (the suite's own clock may be moved too).
      const wall = performance.timeOrigin + performance.now();
      expect(Math.abs(first - wall - 365 * 86_400_000)).toBeLessThan(60_000);
      expect(new Date().getTime()).toBeGreaterThanOrEqual(first);
      await new Promise((resolve) => setTimeout(resolve, 5));
      expect(Date.now()).toBeGreaterThan(first);
      expect(new Date(0).toISOString()).toBe("1970-01-01T00:00:00.000Z");
      expect(new real(0) instanceof Date).toBe(true);
    } finally {
      globalThis.Date = real;
    }
  });
});
