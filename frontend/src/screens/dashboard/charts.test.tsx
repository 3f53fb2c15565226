// The charts' highlight outlives no data: a point highlighted by the pointer or
// by End on a long period is dropped when a shorter period arrives, and a new
// highlight names a point that exists.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import "../../i18n";
import { MonthsChart, TrendChart, type MonthValue } from "./charts";
import type { Bucket } from "./math";

// jsdom has no layout: the charts draw at a fixed width.
const width = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientWidth");
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 600 });
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});
afterAll(() => {
  if (width) Object.defineProperty(HTMLElement.prototype, "clientWidth", width);
});
afterEach(cleanup);

const days = (n: number): Bucket[] =>
  Array.from({ length: n }, (_, i) => {
    const date = `2030-01-${String(i + 1).padStart(2, "0")}`;
    return { start: date, end: date, days: 1, orders: i + 1, revenue: (i + 1) * 1000 };
  });
const trend = (buckets: Bucket[]) => (
  <TrendChart buckets={buckets} weekly={false} metric="revenue" previousAverage={null} today="2030-02-01" currency="PLN" />
);
const months = (n: number): MonthValue[] =>
  Array.from({ length: n }, (_, i) => ({ month: `${2028 + Math.floor(i / 12)}-${String((i % 12) + 1).padStart(2, "0")}`, orders: i + 1, items: i + 1, revenueMinor: (i + 1) * 100 }));
const monthly = (list: MonthValue[]) => <MonthsChart months={list} metric="orders" goal={null} currency="PLN" />;

describe("chart highlight", () => {
  it.each([
    ["End", (chart: Element) => fireEvent.keyDown(chart, { key: "End" })],
    ["the pointer at the right edge", (chart: Element) => fireEvent.pointerMove(chart, { clientX: 590 })],
  ])("of the trend, set by %s, is dropped when a shorter period arrives", (_name, highlight) => {
    const view = render(trend(days(30)));
    const chart = screen.getByRole("img", { name: "Przychód" });
    highlight(chart);
    expect(screen.getByRole("tooltip").textContent).toContain("300,00");

    view.rerender(trend(days(7)));
    expect(screen.queryByRole("tooltip")).toBeNull();
    expect(screen.getByRole("img", { name: "Przychód" })).toBeTruthy();

    fireEvent.keyDown(screen.getByRole("img", { name: "Przychód" }), { key: "End" });
    expect(screen.getByRole("tooltip").textContent).toContain("70,00");
  });

  it("of the months, moved by the keys, is dropped when the span shrinks", () => {
    const view = render(monthly(months(24)));
    const chart = screen.getByRole("img", { name: "Miesiące" });
    fireEvent.keyDown(chart, { key: "ArrowRight" });
    expect(screen.getByRole("tooltip").textContent).toContain("24");

    view.rerender(monthly(months(12)));
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.keyDown(screen.getByRole("img", { name: "Miesiące" }), { key: "ArrowLeft" });
    expect(screen.getByRole("tooltip").textContent).toContain("12");
  });
});
