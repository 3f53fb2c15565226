import { describe, expect, it } from "vitest";
import type { EventType, LinkedOffer } from "./api";
import {
  AcceptKey,
  changeLabel,
  compositionWith,
  deleteSelection,
  deliveryDraft,
  deliveryInvalid,
  deliveryQuantityValid,
  emptySelection,
  keptComposition,
  linkRequest,
  mergePickedLines,
  offerCapacities,
  popoverPlacement,
  priceText,
  productQuantityValue,
  searchTypes,
  selectedCount,
  selectionIds,
  stockTone,
  togglePage,
  toggleSelected,
  wholeOrZero,
  type ProductQuery,
} from "./rules";

const offer = (amountMinor: number, currency = "PLN"): LinkedOffer => ({
  offerId: amountMinor,
  channel: { platform: "allegro", account: "a" },
  quantity: 1,
  price: { amountMinor, currency },
  url: null,
});
const nbsp = (s: string) => s.replace(/\s/g, " ");

describe("catalogue figures", () => {
  it.each([
    [{ quantity: -3, reserved: 0, lowStockThreshold: 0 }, "out"],
    [{ quantity: 10, reserved: 6, lowStockThreshold: 5 }, "low"],
    [{ quantity: 10, reserved: 10, lowStockThreshold: 0 }, "out"],
    [{ quantity: 6, reserved: 0, lowStockThreshold: 5 }, "normal"],
  ])("stock %j is %s", (p, tone) => {
    expect(stockTone(p)).toBe(tone);
  });

  it("shows no price, one price, a range or various prices", () => {
    expect(priceText([], "pl")).toEqual({ kind: "none" });
    expect(priceText([offer(1999), offer(2450)], "pl")).toEqual({ kind: "text", text: expect.any(String) });
    const range = priceText([offer(2450), offer(1999)], "pl");
    expect(range.kind === "text" && nbsp(range.text)).toBe("19,99 – 24,50 zł");
    const one = priceText([offer(1999), offer(1999)], "pl");
    expect(one.kind === "text" && nbsp(one.text)).toBe("19,99 zł");
    expect(priceText([offer(1999), offer(500, "EUR")], "pl")).toEqual({ kind: "mixed" });
  });

  it("tells the change by whole minutes, in Polish dates past a day or in the future", () => {
    const at = Date.parse("2026-12-17T10:00:00Z");
    const label = (ms: number) => changeLabel("2026-12-17T10:00:00Z", at + ms).label;
    expect(label(59_000)).toEqual({ kind: "now" });
    expect(label(60_000)).toEqual({ kind: "minutes", count: 1 });
    expect(label(59 * 60_000 + 59_000)).toEqual({ kind: "minutes", count: 59 });
    expect(label(150 * 60_000)).toEqual({ kind: "hours", count: 2 });
    expect(label(1440 * 60_000)).toMatchObject({ kind: "date", text: expect.stringContaining("2026") });
    expect(label(-60_000)).toMatchObject({ kind: "date" });
    expect(changeLabel("wczoraj", at).label).toEqual({ kind: "raw", text: "wczoraj" });
  });

  it("reads reserved and low-stock figures as whole numbers, anything else as 0", () => {
    expect([" 4 ", "-2", "1.5", "abc", ""].map(wholeOrZero)).toEqual([4, 0, 0, 0, 0]);
  });

  // A stock below zero is shown as it stands and reads back as that stock; a stock the seller types is
  // whole pieces from 0.
  it.each([
    ["-3", -3, -3],
    [" -3 ", -3, -3],
    ["-4", -3, undefined],
    ["-3", 5, undefined],
    ["0", -3, 0],
    ["12", -3, 12],
    ["5", 5, 5],
    ["1 000", 5, undefined],
    ["1,5", 5, undefined],
    ["", -3, undefined],
  ])("the stock field %j of a product at %d reads %s", (text, shown, value) => {
    expect(productQuantityValue(text, shown)).toBe(value);
  });
});

describe("selection", () => {
  it("selecting all 250 and unticking 3 counts 247 and deletes by filter with the exclusions", () => {
    let s = toggleSelected<number, ProductQuery>({ kind: "all", excluded: new Set(), query: { search: "  kubek ", stock: "low" } }, 1);
    s = toggleSelected(toggleSelected(s, 2), 3);
    expect(selectedCount(s, 250)).toBe(247);
    expect(selectedCount(s, null)).toBe(0);
    expect(deleteSelection(s)).toEqual({ kind: "filter", search: "kubek", stock: "low", excludeProductIds: [1, 2, 3] });
  });

  it("the header box ticks the page, then unticks it, in both shapes", () => {
    const ticked = togglePage(emptySelection<number, ProductQuery>(), [1, 2]);
    expect(selectedCount(ticked, 10)).toBe(2);
    expect(selectedCount(togglePage(ticked, [1, 2]), 10)).toBe(0);
    const all = togglePage<number, ProductQuery>({ kind: "all", excluded: new Set([1]), query: { search: "x", stock: "all" } }, [1, 2]);
    expect(selectedCount(all, 10)).toBe(10);
    expect(selectedCount(togglePage(all, [1, 2]), 10)).toBe(8);
    expect(togglePage(all, [1, 2])).toMatchObject({ query: { search: "x", stock: "all" } });
    expect(deleteSelection(ticked)).toEqual({ kind: "ids", productIds: [1, 2] });
  });
});

describe("the ids an \"all\" selection stands for", () => {
  const ids = (from: number, n: number) => Array.from({ length: n }, (_, i) => from + i);
  const all = { kind: "all" as const, excluded: new Set([3, 450]), query: { search: "kubek", stock: "low" as const } };
  it.each([
    // 450 rows in pages of 200: the short third page ends the read.
    { name: "until a short page", pages: [ids(1, 200), ids(201, 200), ids(401, 50)], total: 450, asked: 3, count: 447 },
    // A full last page at the page's total ends it without asking for an empty one.
    { name: "until the page's total", pages: [ids(1, 200), ids(201, 200)], total: 400, asked: 2, count: 398 },
    // The list moved under the read: a page of rows already read ends it.
    { name: "until a page brings nothing new", pages: [ids(1, 200), ids(1, 200)], total: 1000, asked: 2, count: 198 },
  ])("reads $name, the exclusions and rows not kept left out", async ({ pages, total, asked, count }) => {
    const calls: unknown[] = [];
    const got = await selectionIds(
      all,
      async (query, pageIndex, pageSize) => {
        calls.push({ query, pageIndex, pageSize });
        return { rows: (pages[pageIndex] ?? []).map((id) => ({ id, free: id !== 7 })), total };
      },
      (r) => r.id,
      (r) => r.free,
    );
    expect(calls).toEqual(Array.from({ length: asked }, (_, pageIndex) => ({ query: all.query, pageIndex, pageSize: 200 })));
    expect(got).toHaveLength(count);
    expect(new Set(got).size).toBe(count);
    expect(got.some((id) => id === 3 || id === 7 || id === 450)).toBe(false);
  });

  it("gives an \"ids\" selection's ids without reading", async () => {
    const got = await selectionIds({ kind: "ids", ids: new Set([5, 9]) }, () => Promise.reject(new Error("read")), (r: { id: number }) => r.id);
    expect(got).toEqual([5, 9]);
  });
});

describe("sets", () => {
  it("2 × this product and 1 × B with 7 and 2 available sell 2 sets", () => {
    const capacities = offerCapacities({
      productId: 1,
      quantity: 9,
      reserved: 2,
      offerIds: [10, 11],
      compositions: new Map([
        [10, [1, 1, 2]],
        [11, [1]],
      ]),
      stocks: [{ productId: 2, quantity: 3, reserved: 1 }],
    });
    expect(capacities).toEqual(new Map([[10, 2], [11, 7]]));
  });

  it("has no capacities when a composition or a member's stock is missing", () => {
    const base = { productId: 1, quantity: 5, reserved: 0, offerIds: [10], stocks: [] };
    expect(offerCapacities({ ...base, compositions: new Map() })).toBeNull();
    expect(offerCapacities({ ...base, compositions: new Map([[10, [1, 3]]]) })).toBeNull();
  });

  it("ticking an offer of other products adds this product to its composition; one piece alone is a plain link", () => {
    expect(compositionWith([], 1)).toBeNull();
    expect(compositionWith([2, 2], 1)).toEqual([2, 2, 1]);
    expect(compositionWith([1, 2], 1)).toEqual([1, 2]);
    expect(keptComposition([1], false)).toBeNull();
    expect(keptComposition([1], true)).toEqual([1]);
    expect(linkRequest([5, 6], new Map([[6, [1, 2]]]))).toEqual({ offerIds: [5], bundles: [{ offerId: 6, productIds: [1, 2] }] });
  });
});

describe("deliveries", () => {
  it.each([
    ["0", false],
    ["01", false],
    ["1.5", false],
    ["-1", false],
    [" 3 ", true],
    ["12", true],
    // Past the largest whole number the page holds exactly, the sent quantity would be another one.
    ["9007199254740991", true],
    ["9007199254740993", false],
    ["99999999999999999999", false],
  ])("quantity %j valid: %s", (text, valid) => {
    expect(deliveryQuantityValid(text)).toBe(valid);
  });

  it("needs a supplier, a date and a line, and sends trimmed values", () => {
    const form = { supplier: "  ", date: "", lines: [] };
    expect(deliveryInvalid(form)).toMatchObject({ supplier: true, date: true, lines: true });
    expect(deliveryDraft({ supplier: " Hurt ", date: "2026-12-01", lines: [{ productId: 4, quantity: " 3 " }] })).toEqual({
      date: "2026-12-01",
      supplier: "Hurt",
      lines: [{ productId: 4, quantity: 3 }],
    });
  });

  it("keeps ticked lines and lines of deleted products, appends new products with one piece", () => {
    const lines = [
      { productId: 1, quantity: "5" },
      { productId: 2, quantity: "7" },
      { productId: 3, quantity: "2" },
    ];
    expect(mergePickedLines(lines, new Set([3]), [1, 9])).toEqual([
      { productId: 1, quantity: "5" },
      { productId: 3, quantity: "2" },
      { productId: 9, quantity: "1" },
    ]);
  });

  it("reuses the accept key until the form changes", () => {
    let n = 0;
    const key = new AcceptKey(() => `k${++n}`);
    expect(key.take()).toBe("k1");
    expect(key.take()).toBe("k1");
    key.discard();
    expect(key.take()).toBe("k2");
  });
});

describe("event log search", () => {
  const names: Record<EventType, string> = {
    delivery: "Dostawa",
    correction: "Korekta dostawy",
    revert: "Cofnięcie dostawy",
    returnRestock: "Przywrócenie ze zwrotu",
    stockSync: "Synchronizacja stanów",
  };
  it("sends the types whose names hold the text", () => {
    const types = Object.keys(names) as EventType[];
    expect(searchTypes("DOST", (t) => names[t], types)).toEqual(["delivery", "correction", "revert"]);
    expect(searchTypes("  ", (t) => names[t], types)).toEqual([]);
  });
  it("folds the names as the program folds the products' search beside them", () => {
    const types = Object.keys(names) as EventType[];
    for (const typed of ["cofniecie", "COFNIĘCIE", "Cofnięcie"]) expect(searchTypes(typed, (t) => names[t], types)).toEqual(["revert"]);
    expect(searchTypes("stanow", (t) => names[t], types)).toEqual(["stockSync"]);
  });
});

describe("thumbnail popover", () => {
  it("goes right when there is room, else left; stays above the bottom", () => {
    const right = popoverPlacement({ thumb: { left: 100, right: 140, top: 200 }, windowWidth: 1200, windowHeight: 800, offers: 2 });
    expect(right).toEqual({ left: 146, top: 200, width: 340, height: 128 });
    const left = popoverPlacement({ thumb: { left: 900, right: 940, top: 700 }, windowWidth: 1000, windowHeight: 800, offers: 0 });
    expect(left).toEqual({ left: 670, top: 450, width: 224, height: 344 });
  });
});

describe("set composition dialog", () => {
  it("starts with this product first (one piece at least) and gives back each product per piece", async () => {
    const { expandPieces, startingPieces } = await import("./CompositionDialog");
    expect(startingPieces(1, [2, 1, 1, 3])).toEqual([[1, 2], [2, 1], [3, 1]]);
    expect(startingPieces(1, [2])).toEqual([[1, 1], [2, 1]]);
    expect(expandPieces([[1, 2], [3, 1]])).toEqual([1, 1, 3]);
  });
});
