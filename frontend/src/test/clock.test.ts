// The suite's moved clock: the forms VESTRANO_TEST_NOW takes.
import { describe, expect, it } from "vitest";
import { movedNow } from "./clock";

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
