import { describe, expect, it } from "vitest";
import { makeFormatters } from "./format";

describe("dashboard date texts", () => {
  it.each([
    ["pl", "2024-05-24", "24 maja 2024"],
    ["pl", "2026-12-15", "15 grudnia 2026"],
    ["pl", "2025-03-01", "1 marca 2025"],
    ["en", "2024-05-24", "May 24, 2024"],
  ])("the NBP table day %s %s reads %j", (locale, date, text) => {
    expect(makeFormatters(locale).dayLong(date)).toBe(text);
  });
});
