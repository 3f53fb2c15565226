import { describe, expect, it } from "vitest";
import { averageTrend, level, monthDaysSoFar, monthForecast, niceScale, overlap, resolvePeriod, sparkBuckets, trendBuckets, validCustomRange } from "./math";

describe("dashboard periods", () => {
  it("resolves presets against today", () => {
    const now = new Date(2024, 2, 15, 10, 0); // 15 March 2024, a leap year
    expect(resolvePeriod({ preset: "prevMonth", from: "", to: "" }, now)).toEqual({ preset: "prevMonth", from: "2024-02-01", to: "2024-02-29", days: 29 });
    expect(resolvePeriod({ preset: "7d", from: "", to: "" }, now)).toMatchObject({ from: "2024-03-09", to: "2024-03-15", days: 7 });
    expect(resolvePeriod({ preset: "ytd", from: "", to: "" }, now)).toMatchObject({ from: "2024-01-01", days: 75 });
    expect(resolvePeriod({ preset: "bogus", from: "", to: "" }, now)).toMatchObject({ preset: "30d", days: 30 });
  });

  it("falls back to 30 days for an invalid custom range", () => {
    const now = new Date(2024, 2, 15);
    expect(resolvePeriod({ preset: "custom", from: "2021-01-01", to: "2024-01-01" }, now)).toMatchObject({ preset: "30d", from: "2024-02-15" });
    expect(resolvePeriod({ preset: "custom", from: "2024-01-01", to: "2025-12-31" }, now)).toMatchObject({ preset: "custom", days: 731 });
    expect(validCustomRange("2024-01-01", "2026-01-01")).toBe(false);
    expect(validCustomRange("2024-02-30", "2024-03-01")).toBe(false);
  });
});

describe("dashboard chart arithmetic", () => {
  it("builds nice scales", () => {
    expect(niceScale(1234, 4)).toEqual({ max: 1500, ticks: [0, 500, 1000, 1500] });
    expect(niceScale(3, 4, true)).toEqual({ max: 3, ticks: [0, 1, 2, 3] });
    expect(niceScale(0, 4)).toEqual({ max: 1, ticks: [0, 1] });
  });

  it("levels counts against the maximum", () => {
    expect(level(100, 100)).toBe(7);
    expect(level(1, 100)).toBe(1);
    expect(level(0, 100)).toBe(0);
    expect(level(5, 0)).toBe(0);
  });

  it("groups long ranges by week", () => {
    const daily = [];
    const start = new Date(2024, 0, 3); // a Wednesday
    for (let i = 0; i < 181; i++) {
      const d = new Date(start.getFullYear(), start.getMonth(), start.getDate() + i);
      const text = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
      daily.push({ date: text, orders: 1, revenue: { amountMinor: 100 } });
    }
    const { weekly, buckets } = trendBuckets(daily);
    expect(weekly).toBe(true);
    expect(buckets[0]).toMatchObject({ start: "2024-01-03", end: "2024-01-07", days: 5, orders: 5 });
    expect(buckets[1].days).toBe(7);
    expect(buckets.reduce((n, b) => n + b.days, 0)).toBe(181);
    expect(trendBuckets(daily.slice(0, 120)).weekly).toBe(false);
  });

  it("draws the average order's trend over the orders each day's revenue counts", () => {
    // 2 June: 6000 from one złoty order, and an order in a currency without a rate, left out of the revenue.
    const daily = [
      { date: "2024-06-01", orders: 2, revenue: { amountMinor: 5000 }, countedOrders: 2 },
      { date: "2024-06-02", orders: 2, revenue: { amountMinor: 6000 }, countedOrders: 1 },
      { date: "2024-06-03", orders: 1, revenue: { amountMinor: 0 }, countedOrders: 0 },
      { date: "2024-06-04", orders: 0, revenue: { amountMinor: 0 }, countedOrders: 0 },
    ];
    expect(averageTrend(sparkBuckets(daily))).toEqual([2500, 6000, null, null]);
    // Days grouped into one point (over 45 days) add their counted orders as their revenue.
    const long = Array.from({ length: 90 }, (_, i) => daily[i % 2]);
    expect(averageTrend(sparkBuckets(long))).toEqual(Array(45).fill(11000 / 3));
  });

  it("forecasts the month and measures work-hour overlap", () => {
    expect(monthForecast(100000, 10, 30)).toBe(300000);
    expect(overlap(8, 8.5, 16)).toBe(0.5);
    expect(overlap(9, 8.5, 16)).toBe(1);
    expect(overlap(16, 8.5, 16)).toBe(0);
  });

  // The month a forecast divides by, against the wall clock (a local Date of the program's day).
  it.each([
    ["2027-01", new Date(2027, 0, 1, 0, 5), [1, 31]],
    ["2026-12", new Date(2026, 11, 31, 23, 50), [31, 31]],
    // December's answer still shown after midnight on 1 January: the month is over.
    ["2026-12", new Date(2027, 0, 1, 0, 5), [31, 31]],
    ["2028-02", new Date(2028, 1, 29, 12), [29, 29]],
    ["2027-02", new Date(2027, 1, 10), [10, 28]],
    ["2027-03", new Date(2027, 2, 31, 23), [31, 31]],
    ["2027-10", new Date(2027, 9, 31, 2, 30), [31, 31]],
    // A month the wall clock has not reached yet counts from its first day.
    ["2027-02", new Date(2027, 0, 31, 23, 59), [1, 28]],
  ])("the forecast of %s at %s divides by %j", (month, now, expected) => {
    expect(monthDaysSoFar(month, now)).toEqual(expected);
  });
});
