import { describe, expect, it } from "vitest";
import { parseMoneyInput } from "../../lib/money";
import type { ReceiveOrderItem, ReturnDetails } from "./api";
import {
  acceptParams,
  apiRefundAllowed,
  awaitingAssessment,
  buildWorkingItems,
  canReject,
  effectiveCondition,
  loadedStep,
  plainRestockable,
  platformDecided,
  platformRepayAmount,
  readRefundForm,
  refundToCheck,
  setPieceCount,
  setReceived,
  settlementOf,
  startRefundForm,
  suggestedAmount,
  warehouseChanges,
  wayToEnd,
  type WayToEnd,
  type WorkingItem,
} from "./rules";

const PLN = (amountMinor: number) => ({ currency: "PLN", amountMinor });

function item(over: Partial<ReceiveOrderItem> = {}): ReceiveOrderItem {
  return { id: "A", name: "Kubek", sku: "K-1", imgUrl: null, price: PLN(1999), expected: 2, warehouseProductId: 7, customerReason: null, ...over };
}

function details(over: Partial<ReturnDetails> = {}): ReturnDetails {
  return {
    returnId: "1",
    parcels: [],
    type: "withdrawal",
    customerName: "Anna",
    channel: { platform: "allegro", account: "sklep" },
    items: [item()],
    delivery: PLN(1200),
    refundDeadline: null,
    handledByPlatform: false,
    capabilities: { refundViaApi: true, rejectViaApi: true, rejectionReasons: [], rejectionReasonSent: false, manualRefund: true, zeroRefund: false },
    status: "reported",
    receipt: null,
    refund: null,
    rejection: null,
    operations: [],
    ...over,
  };
}

/** Two units of A, assessed full and damaged. */
function assessed(d: ReturnDetails): WorkingItem[] {
  const [a] = buildWorkingItems(d);
  return [{ ...a, units: [{ ...a.units[0], condition: "full" }, { ...a.units[1], condition: "damaged", restock: false }] }];
}

describe("suggested refund", () => {
  it.each([
    ["withdrawal", 3199],
    ["complaint", 1999],
    ["undelivered", 1999],
    ["exchange", 0],
  ] as const)("a %s of one full and one damaged unit suggests %i", (type, minor) => {
    const d = details({ type });
    expect(suggestedAmount(d, assessed(d)).amountMinor).toBe(minor);
  });

  it("the delivery does not count when a unit is missing", () => {
    const d = details();
    const items = assessed(d).map((i) => setReceived(i, 1));
    expect(suggestedAmount(d, items).amountMinor).toBe(1999);
  });
});

describe("a plain item of one warehouse product", () => {
  const plain = (available: boolean) =>
    item({ expected: 1, warehouseProducts: [{ productId: 7, name: "Kubek magazynowy", sku: "K-1", pieces: 1, available }] });

  it("is assessed whole, not as a set of one, and goes back to stock as the item", () => {
    const [w] = buildWorkingItems(details({ items: [plain(true)] }));
    expect(w.units[0].products).toBeUndefined();
    expect(w.units[0].restock).toBe(true);
    const items = [{ ...w, units: [{ ...w.units[0], condition: "full" as const }] }];
    expect(warehouseChanges(items)).toEqual([{ name: "Kubek", count: 1, placeIds: [] }]);
    expect(acceptParams("1", items).items[0].units[0]).toMatchObject({ condition: "full", restock: true });
  });

  it("whose product is gone goes back to no stock, and its receipt does not stand in the way of a rejection", () => {
    const [w] = buildWorkingItems(details({ items: [plain(false)] }));
    expect(w.units[0].restock).toBe(false);
    // A receipt that asked for the restock (sent before the product went, or recorded piece by piece).
    for (const unit of [
      { condition: "full" as const, restock: true, placeId: null },
      { condition: "full" as const, restock: false, placeId: null, products: [{ productId: 7, condition: "full" as const, restock: true, placeId: null }] },
    ]) {
      const received = details({ items: [plain(false)], status: "approved", receipt: { items: [{ itemId: "A", units: [unit] }] } });
      expect(warehouseChanges(buildWorkingItems(received))).toEqual([]);
      expect(canReject(received)).toBe(true);
      const kept = details({ items: [plain(true)], status: "approved", receipt: { items: [{ itemId: "A", units: [unit] }] } });
      expect(warehouseChanges(buildWorkingItems(kept))).toEqual([{ name: "Kubek", count: 1, placeIds: [] }]);
      expect(canReject(kept)).toBe(false);
    }
  });

  // A warehouse import replaced the product: the receipt gives the goods back to the one product
  // the item's offer links alone now, so the screen offers that restock, named with its SKU.
  const replaced = (replacedBy: { productId: number; name: string; sku: string } | null, pieces = 1) =>
    item({ expected: 1, warehouseProducts: [{ productId: 7, name: "Kubek", sku: "K-1", pieces, available: false, replacedBy }] });
  const standing = { productId: 31, name: "Kubek z importu", sku: "KB-9" };

  it("whose product an import replaced goes back to the product that stands for it, or, with none, to no stock", () => {
    for (const [by, restocked] of [
      [standing, [{ name: "Kubek z importu · KB-9", count: 1, placeIds: [] }]],
      [null, []],
    ] as const) {
      const [w] = buildWorkingItems(details({ items: [replaced(by)] }));
      expect(plainRestockable(w)).toBe(by !== null);
      expect(w.units[0].restock).toBe(by !== null);
      const items = [{ ...w, units: [{ ...w.units[0], condition: "full" as const }] }];
      expect(warehouseChanges(items)).toEqual(restocked);
      expect(acceptParams("1", items).items[0].units[0]).toMatchObject({ condition: "full", restock: by !== null });
      // A stored receipt that restocked it stands in the way of a rejection only where it went back.
      const received = details({ items: [replaced(by)], status: "approved", receipt: { items: [{ itemId: "A", units: [{ condition: "full", restock: true, placeId: null }] }] } });
      expect(warehouseChanges(buildWorkingItems(received))).toEqual(restocked);
      expect(canReject(received)).toBe(by === null);
    }
  });

  it("whose product an import replaced, of two pieces, restocks each piece to the product that stands for it", () => {
    const [w] = buildWorkingItems(details({ items: [replaced(standing, 2)] }));
    expect(w.units[0].products).toHaveLength(2);
    const unit = { ...w.units[0], products: w.units[0].products!.map((p) => ({ ...p, condition: "full" as const, restock: true })) };
    expect(warehouseChanges([{ ...w, units: [unit] }])).toEqual([{ name: "Kubek z importu · KB-9", count: 2, placeIds: [] }]);
    // A unit recorded whole keeps its restock where a product stands, and loses it where none does.
    for (const by of [standing, null]) {
      const recorded = details({ items: [replaced(by, 2)], status: "approved", receipt: { items: [{ itemId: "A", units: [{ condition: "full", restock: true, placeId: null }] }] } });
      expect(buildWorkingItems(recorded)[0].units[0].products!.every((p) => p.restock === (by !== null))).toBe(true);
    }
  });

  it("of two pieces is a set", () => {
    const pair = item({ warehouseProducts: [{ productId: 7, name: "Kubek", sku: "K-1", pieces: 2, available: true }] });
    expect(buildWorkingItems(details({ items: [pair] }))[0].units[0].products).toHaveLength(2);
  });
});

describe("set items", () => {
  const set = item({
    id: "S",
    expected: 1,
    warehouseProductId: null,
    warehouseProducts: [
      { productId: 1, name: "X", sku: "X-1", pieces: 2, available: true },
      { productId: 2, name: "Y", sku: "Y-1", pieces: 1, available: true },
    ],
  });

  it("a unit with only one of two X pieces is incomplete once its pieces are assessed", () => {
    const [w] = buildWorkingItems(details({ items: [set] }));
    let unit = setPieceCount(w.units[0], 1, 1);
    expect(effectiveCondition(w, unit)).toBeNull();
    unit = { ...unit, products: unit.products!.map((p) => ({ ...p, condition: "full" as const, restock: true })) };
    expect(effectiveCondition(w, unit)).toBe("incomplete");
    expect(awaitingAssessment([{ ...w, units: [unit] }])).toBe(0);
  });

  it.each([
    [["full", "full", "full"], "full"],
    [["full", "damaged", "full"], "damaged"],
    [["incomplete", "damaged", "full"], "incomplete"],
    [["unclear", "incomplete", "full"], "unclear"],
  ] as const)("pieces %j make the unit %s", (conditions, expected) => {
    const [w] = buildWorkingItems(details({ items: [set] }));
    const unit = { ...w.units[0], products: w.units[0].products!.map((p, i) => ({ ...p, condition: conditions[i] })) };
    expect(effectiveCondition(w, unit)).toBe(expected);
  });

  it("restocked pieces count per component with their places, and the sent unit carries the pieces", () => {
    const [w] = buildWorkingItems(details({ items: [set] }));
    const pieces = w.units[0].products!.map((p, i) => ({ ...p, condition: "full" as const, restock: i !== 1, placeId: i === 0 ? "P1" : null }));
    const items = [{ ...w, units: [{ ...w.units[0], products: pieces }] }];
    expect(warehouseChanges(items)).toEqual([
      { name: "X", count: 1, placeIds: ["P1"] },
      { name: "Y", count: 1, placeIds: [] },
    ]);
    const sent = acceptParams("1", items).items[0].units[0];
    expect(sent).toMatchObject({ condition: "full", restock: false, placeId: null });
    expect(sent.products).toHaveLength(3);
  });

  it("a stored unit without pieces is expanded with its condition and place", () => {
    const d = details({ items: [set], receipt: { items: [{ itemId: "S", units: [{ condition: "damaged", restock: true, placeId: "P9" }] }] } });
    const [w] = buildWorkingItems(d);
    expect(w.units[0].products).toEqual([
      { productId: 1, condition: "damaged", restock: true, placeId: "P9" },
      { productId: 1, condition: "damaged", restock: true, placeId: "P9" },
      { productId: 2, condition: "damaged", restock: true, placeId: "P9" },
    ]);
  });
});

const paidThere = { kind: "accepted" as const, reason: null, refundAmount: PLN(3604), refundState: "done" as const };
const rejectedThere = { kind: "rejected" as const, reason: "Uszkodzony", refundAmount: null, refundState: null };

describe("loading and decisions", () => {
  it.each([
    ["no decision of the platform", {}, null],
    ["the platform's acceptance", { platformDecision: paidThere }, "accepted"],
    // A refund of the seller's own, or an operation on its way, is what the screen follows instead.
    ["the platform's acceptance of the seller's refund", { platformDecision: paidThere, refund: { settlement: { mode: "full" as const, method: "api" as const, lines: [], delivery: PLN(0), amount: PLN(100), note: "" }, state: "done" as const, error: null } }, null],
    ["the platform's rejection with a rejection pending", { platformDecision: rejectedThere, operations: [{ operationId: 1, kind: "reject" as const, state: "pending" as const, error: null }] }, null],
    ["the platform's rejection after a failed one of the seller's", { platformDecision: rejectedThere, operations: [{ operationId: 1, kind: "reject" as const, state: "failed" as const, error: "x" }] }, "rejected"],
  ])("%s: decided by the platform alone is %s", (_name, over, kind) => {
    expect(platformDecided(details(over as Partial<ReturnDetails>))?.kind ?? null).toBe(kind);
  });

  it.each([
    ["the platform takes one", {}, true],
    ["the platform takes none", { capabilities: { ...details().capabilities, refundViaApi: false } }, false],
    ["a payment of the seller's refund declined for the balance", { capabilities: { ...details().capabilities, refundViaApi: false }, refund: { settlement: { mode: "full" as const, method: "api" as const, lines: [], delivery: PLN(0), amount: PLN(100), note: "" }, state: "failed" as const, error: "err_return_refund_declined_balance" } }, true],
    ["a refund of the seller's refused otherwise", { capabilities: { ...details().capabilities, refundViaApi: false }, refund: { settlement: { mode: "full" as const, method: "api" as const, lines: [], delivery: PLN(0), amount: PLN(100), note: "" }, state: "failed" as const, error: 'err_return_refund_failed:{"reason":"Zwrot rozpatrzony"}' } }, false],
  ])("a refund through the platform when %s: %s", (_name, over, allowed) => {
    expect(apiRefundAllowed(details(over as Partial<ReturnDetails>))).toBe(allowed);
  });

  it("fresh units of a linked item start restocked; an unassessed unit is sent as unclear", () => {
    const [w] = buildWorkingItems(details());
    expect(w.units.every((u) => u.restock && u.condition === null)).toBe(true);
    expect(acceptParams("1", [w]).items[0].units[0]).toEqual({ condition: "unclear", restock: true, placeId: null });
  });

  it.each([
    ["nothing stored", {}, 2],
    ["a receipt", { receipt: { items: [] } }, 4],
    ["a pending rejection", { operations: [{ operationId: 1, kind: "reject", state: "pending", error: null }] }, 5],
    ["a rejection", { rejection: { code: null, reason: "" } }, 5],
    ["a rejection of the platform's own", { status: "rejected", platformDecision: rejectedThere }, 4],
    ["an acceptance of the platform's own", { status: "completed", platformDecision: paidThere }, 2],
    ["an acceptance of the platform's own, received", { status: "completed", platformDecision: paidThere, receipt: { items: [] } }, 5],
    // Refunded by the seller and closed: its summary, not the settling step that asked for the refund.
    ["a refund paid and the return closed", { status: "completed", receipt: { items: [] }, refund: { settlement: { mode: "full" as const, method: "api" as const, lines: [], delivery: PLN(0), amount: PLN(100), note: "" }, state: "done" as const, error: null } }, 5],
    ["a return closed without the platform's payment confirmed", { status: "completed", platformDecision: { ...paidThere, refundState: "pending" as const }, receipt: { items: [] } }, 5],
    ["a received return waiting for the platform's payment", { status: "approved", platformDecision: { ...paidThere, refundState: "pending" as const }, receipt: { items: [] } }, 4],
  ] as const)("%s opens on step %i", (_name, over, step) => {
    expect(loadedStep(details(over as Partial<ReturnDetails>))).toBe(step);
  });

  it("a restocked unit in the stored receipt rules out a rejection", () => {
    const restocked = details({ receipt: { items: [{ itemId: "A", units: [{ condition: "full", restock: true, placeId: null }] }] } });
    const kept = details({ receipt: { items: [{ itemId: "A", units: [{ condition: "damaged", restock: false, placeId: null }] }] } });
    expect(canReject(restocked)).toBe(false);
    expect(canReject(kept)).toBe(true);
    expect(canReject(details({ operations: [{ operationId: 2, kind: "refund", state: "pending", error: null }] }))).toBe(false);
  });
});

// Every state a return can be left in by its platform and by the seller's own refund has a way
// to its end on the screen. The platform: undecided, accepted there (its payment not read yet,
// paid, paying, or declined for the balance or otherwise) or rejected there; the seller: no
// refund, one that failed (declined), one the platform refused, or one on its way. The
// capability follows the platform's refund: a declined payment is paid again, a paid or paying
// one takes no new payment.
describe("every return has a way to its end", () => {
  type PlatformState = "new" | "accepted" | "rejected";
  type PlatformRefund = "none" | "paid" | "pending" | "declinedBalance" | "declinedOther";
  type Own = "none" | "failed" | "refused" | "pending";
  const settlement = { mode: "full" as const, method: "api" as const, lines: [], delivery: PLN(1200), amount: PLN(5198), note: "" };
  const own: Record<Own, Partial<ReturnDetails>> = {
    none: {},
    failed: { refund: { settlement, state: "failed", error: "err_return_refund_declined_balance" }, operations: [{ operationId: 3, kind: "refund", state: "failed", error: "err_return_refund_declined_balance" }] },
    refused: { refund: { settlement, state: "failed", error: 'err_return_refund_failed:{"reason":"Zwrot rozpatrzony"}' }, operations: [{ operationId: 3, kind: "refund", state: "failed", error: "err_return_refund_failed" }] },
    pending: { refund: { settlement, state: "pending", error: null }, operations: [{ operationId: 3, kind: "refund", state: "pending", error: null }] },
  };
  const refundState = { none: null, paid: "done", pending: "pending", declinedBalance: "failed", declinedOther: "failed" } as const;
  const returnOf = (platform: PlatformState, refund: PlatformRefund, attempt: Own): ReturnDetails => {
    const declined = platform === "accepted" && refundState[refund] === "failed";
    const base: Partial<ReturnDetails> = {
      channel: { platform: "inpost_merchant", account: "magazyn" },
      // As the platform's data opens it: a refund through the platform for an undecided return,
      // or to pay a declined payment again.
      capabilities: { ...details().capabilities, refundViaApi: platform === "new" || declined, rejectViaApi: platform === "new", manualRefund: false },
      status: platform === "rejected" ? "rejected" : attempt === "none" ? (platform === "new" ? "received" : "completed") : "approved",
      receipt: attempt === "none" ? null : { items: [] },
      platformDecision:
        platform === "new"
          ? null
          : platform === "rejected"
            ? { kind: "rejected", reason: "Uszkodzony", refundAmount: null, refundState: null }
            : { kind: "accepted", reason: null, refundAmount: PLN(5198), refundState: refundState[refund] },
    };
    return details({ ...base, ...own[attempt] });
  };
  const cases: [PlatformState, PlatformRefund, Own, WayToEnd, boolean][] = [];
  const owns: Own[] = ["none", "failed", "refused", "pending"];
  for (const attempt of owns) cases.push(["new", "none", attempt, attempt === "pending" ? "wait" : "settle", true]);
  for (const refund of ["none", "paid", "pending", "declinedBalance", "declinedOther"] as PlatformRefund[])
    for (const attempt of owns) {
      const declined = refund === "declinedBalance" || refund === "declinedOther";
      // Received (the seller's refund came after a receipt) while the platform still pays, or before
      // its payment was read: the return waits for that payment, which closes it.
      const waits = attempt !== "none" && (refund === "none" || refund === "pending");
      cases.push(["accepted", refund, attempt, attempt === "pending" ? "wait" : declined ? "payAgain" : waits ? "waitPlatform" : "closeAccepted", declined]);
    }
  for (const attempt of owns) cases.push(["rejected", "none", attempt, attempt === "pending" ? "wait" : "closeRejected", false]);

  it.each(cases)("platform %s, its refund %s, the seller's %s: %s (refund through the platform offered: %s)", (platform, refund, attempt, way, api) => {
    const d = returnOf(platform, refund, attempt);
    expect(wayToEnd(d)).toBe(way);
    // A pending refund is answered from its operation; else a refund through the platform is offered exactly where it pays.
    if (attempt !== "pending") expect(apiRefundAllowed(d)).toBe(api);
    // Closing as the platform decided opens on the platform's decision; paying again and settling do not.
    expect(platformDecided(d)?.kind ?? null).toBe(way === "closeAccepted" || way === "waitPlatform" ? "accepted" : way === "closeRejected" ? "rejected" : null);
  });

  it("a return closed as decided, or finished on Allegro and received, has nothing left to do", () => {
    const finished = { kind: "finished" as const, reason: null, refundAmount: null, refundState: null };
    expect(wayToEnd(details({ status: "completed", platformDecision: finished, capabilities: { ...details().capabilities, refundViaApi: false } }))).toBe("closeAccepted");
    expect(wayToEnd(details({ status: "completed", platformDecision: finished, receipt: { items: [] } }))).toBe("closed");
    expect(loadedStep(details({ status: "completed", platformDecision: finished, receipt: { items: [] } }))).toBe(5);
    const closed = returnOf("accepted", "paid", "refused");
    expect(wayToEnd({ ...closed, status: "completed" })).toBe("closed");
  });
});

describe("a refund the seller is to check at the platform", () => {
  const settlement = { mode: "full" as const, method: "api" as const, lines: [], delivery: PLN(1299), amount: PLN(11298), note: "" };
  const told = 'err_allegro_refund_amount_differs:{"amount":"50.00 PLN"}';
  it.each([
    ["paid for another total", "done", told, told],
    ["paying another total", "pending", told, told],
    ["not numbered by the platform", "pending", "err_return_refund_id_unconfirmed", "err_return_refund_id_unconfirmed"],
    ["of an outcome not known yet (the program's own note)", "pending", "Wynik refundu po stronie platformy jest nieznany", null],
    ["paid as asked", "done", null, null],
    ["refused (told as a refusal instead)", "failed", "err_return_refund_failed", null],
  ] as const)("%s", (_name, state, error, check) => {
    const d = details({ status: state === "done" ? "completed" : "approved", receipt: { items: [] }, refund: { settlement, state, error } });
    expect(refundToCheck(d)).toBe(check);
  });

  it("a paid refund to check still ends the return", () => {
    const d = details({ status: "completed", receipt: { items: [] }, refund: { settlement, state: "done", error: told } });
    expect(wayToEnd(d)).toBe("closed");
  });
});

describe("refund form", () => {
  const d = details();
  const format = (m: { amountMinor: number }) => (m.amountMinor / 100).toFixed(2);
  const allFull = (): WorkingItem[] => buildWorkingItems(d).map((i) => ({ ...i, units: i.units.map((u) => ({ ...u, condition: "full" as const })) }));
  const start = () => startRefundForm(d, null, format, allFull());

  it("starts from the suggested amount: the full tab when that is everything, else the partial tab holding it", () => {
    expect(start()).toMatchObject({ tab: "full", lines: { A: "39.98" }, delivery: "12.00" });
    const form = startRefundForm(d, null, format, assessed(d));
    expect(form).toMatchObject({ tab: "partial", lines: { A: "19.99" }, delivery: "12.00" });
    const reading = readRefundForm(form, d, parseMoneyInput);
    expect(reading.totalMinor).toBe(suggestedAmount(d, assessed(d)).amountMinor);
    expect(reading.totalMinor).toBe(3199);
  });

  it("the full tab refunds every line and the delivery", () => {
    const reading = readRefundForm(start(), d, parseMoneyInput);
    expect(reading.totalMinor).toBe(2 * 1999 + 1200);
    expect(settlementOf(start(), d, reading)).toMatchObject({ mode: "full", method: "api", amount: PLN(5198) });
  });

  it("a partial line above price × expected is invalid", () => {
    const form = { ...start(), tab: "partial" as const, lines: { A: "40.00" } };
    const reading = readRefundForm(form, d, parseMoneyInput);
    expect(reading.lineValid.A).toBe(false);
    expect(reading.allValid).toBe(false);
  });

  it("a zero total is sent as no refund, settled by hand, with no note", () => {
    const form = { ...start(), tab: "partial" as const, lines: { A: "0" }, delivery: "0", note: "x" };
    const reading = readRefundForm(form, d, parseMoneyInput);
    expect(reading.zero).toBe(true);
    expect(settlementOf(form, d, reading)).toMatchObject({ mode: "none", method: "manual", note: "", amount: PLN(0) });
  });

  it("a stored manual settlement falls back to the API when manual refunds are not offered", () => {
    const stored = { mode: "partial" as const, method: "manual" as const, lines: [{ itemId: "A", amount: PLN(500) }], delivery: PLN(0), amount: PLN(500), note: "przelew" };
    const noManual = details({ capabilities: { ...d.capabilities, manualRefund: false } });
    const form = startRefundForm(noManual, stored, format, assessed(noManual));
    expect(form).toMatchObject({ tab: "partial", method: "api", note: "przelew", lines: { A: "5.00" }, delivery: "0.00" });
  });
});

describe("the settlement after the platform declined its payment", () => {
  const two = (over: Partial<ReturnDetails> = {}) =>
    details({
      channel: { platform: "inpost_merchant", account: "magazyn" },
      items: [item(), item({ id: "B", name: "Talerz", price: PLN(500), expected: 1 })],
      status: "approved",
      ...over,
    });
  const declinedWith = (amountMinor: number, currency = "PLN") =>
    two({ platformDecision: { kind: "accepted", reason: null, refundAmount: { currency, amountMinor }, refundState: "failed" } });
  const text = (m: { amountMinor: number }) => String(m.amountMinor);

  it.each([
    ["the items without the delivery", 4498, "partial", { A: "3998", B: "500" }, "0"],
    ["part of the second item", 4000, "partial", { A: "3998", B: "2" }, "0"],
    ["everything with the delivery", 5698, "full", { A: "3998", B: "500" }, "1200"],
    ["more than everything", 9999, "partial", { A: "3998", B: "500" }, "1200"],
  ])("%s: the platform's amount is laid over the lines in order, then the delivery", (_name, amount, tab, lines, delivery) => {
    const d = declinedWith(amount);
    const form = startRefundForm(d, null, text);
    expect(form).toEqual({ tab, method: "api", note: "", delivery, lines });
  });

  it("takes a stored settlement of that amount as it was, and sets aside one of another", () => {
    const d = declinedWith(4498);
    const same = { mode: "partial" as const, method: "api" as const, lines: [{ itemId: "A", amount: PLN(3498) }, { itemId: "B", amount: PLN(500) }], delivery: PLN(500), amount: PLN(4498), note: "" };
    expect(startRefundForm(d, same, text).lines).toEqual({ A: "3498", B: "500" });
    const other = { ...same, lines: [{ itemId: "A", amount: PLN(3998) }, { itemId: "B", amount: PLN(500) }], delivery: PLN(1200), amount: PLN(5698) };
    expect(startRefundForm(d, other, text)).toMatchObject({ lines: { A: "3998", B: "500" }, delivery: "0" });
  });

  it("names no amount where the payment was not declined, the amount is none or in another currency", () => {
    expect(platformRepayAmount(declinedWith(4498))).toEqual(PLN(4498));
    expect(platformRepayAmount(declinedWith(0))).toBeNull();
    expect(platformRepayAmount(declinedWith(4498, "EUR"))).toBeNull();
    expect(platformRepayAmount(two({ platformDecision: { kind: "accepted", reason: null, refundAmount: PLN(4498), refundState: "pending" } }))).toBeNull();
    expect(platformRepayAmount(two())).toBeNull();
  });
});
