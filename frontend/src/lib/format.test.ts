import { afterEach, describe, expect, it } from "vitest";
import { formatDate } from "./format";

const browserZone = process.env.TZ;
afterEach(() => {
  process.env.TZ = browserZone;
});

describe("a calendar date is the same day in every browser zone", () => {
  it.each([
    ["Europe/Warsaw", "2027-01-01", "1.01.2027"],
    ["UTC", "2027-01-01", "1.01.2027"],
    ["America/New_York", "2027-01-01", "1.01.2027"],
    ["America/Los_Angeles", "2028-02-29", "29.02.2028"],
    ["America/Sao_Paulo", "2027-03-28", "28.03.2027"],
    ["Pacific/Kiritimati", "2026-12-31", "31.12.2026"],
  ])("with the browser in %s, %s reads %s", (zone, text, shown) => {
    process.env.TZ = zone;
    expect(formatDate(text, "pl")).toBe(shown);
  });

  it("shows an instant on the browser's clock", () => {
    process.env.TZ = "America/New_York";
    expect(formatDate("2027-01-01T03:00:00Z", "pl")).toBe("31.12.2026");
    process.env.TZ = "Europe/Warsaw";
    expect(formatDate("2026-12-31T23:30:00Z", "pl")).toBe("1.01.2027");
  });
});
