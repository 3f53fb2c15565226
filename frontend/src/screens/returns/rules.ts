// The receive screen's working state and what follows from it: received units and their
// assessment, the values and the suggested refund, the warehouse changes, the decisions that the
// details allow, and the requests sent to the native side.
import { errorCodeOf } from "../../api/failure";
import type { Money } from "../../lib/money";
import type {
  AssessedUnit,
  PlatformDecision,
  ReceiptItem,
  ReceiveCondition,
  ReceiveOrderItem,
  ReceiveReturnParams,
  RefundSettlement,
  ReturnDecision,
  ReturnDetails,
  ReturnsPageRow,
  ReturnStandingProduct,
  ReturnWarehouseProduct,
} from "./api";

export interface WorkingPiece {
  productId: number;
  condition: ReceiveCondition | null;
  restock: boolean;
  placeId: string | null;
}

export interface WorkingUnit {
  condition: ReceiveCondition | null;
  restock: boolean;
  placeId: string | null;
  /** Set items only: the received pieces of the set's components. */
  products?: WorkingPiece[];
}

export interface WorkingItem extends ReceiveOrderItem {
  received: number;
  units: WorkingUnit[];
}

export type Step = 1 | 2 | 3 | 4 | 5;

export function components(item: ReceiveOrderItem): ReturnWarehouseProduct[] {
  return item.warehouseProducts ?? [];
}

/** A set: more than one product, or more than one piece of its product, in a returned piece.
 *  An item of one piece of one product is a plain item, assessed whole. */
export function isSetItem(item: ReceiveOrderItem): boolean {
  const parts = components(item);
  return parts.length > 1 || (parts.length === 1 && parts[0].pieces > 1);
}

/** Whether anything of the item can go back to stock: a set item's components,
 *  or a plain item linked to one warehouse product when the return was reported. */
export function inWarehouse(item: ReceiveOrderItem): boolean {
  return isSetItem(item) || (item.warehouseProductId !== null && item.warehouseProductId !== undefined) || components(item).length > 0;
}

/** The product a component's goods go back to: its own while the warehouse has it, else the one
 *  that stands for it now (a warehouse import replaced it and the item's offer links that one product
 *  alone), as the receipt gives them back; null when none does. */
export function restockTarget(c: ReturnWarehouseProduct): ReturnStandingProduct | null {
  if (c.available) return { productId: c.productId, name: c.name, sku: c.sku };
  return c.replacedBy ?? null;
}

/** A component whose goods can go back to stock (to its product, or to the one that stands for it). */
export function componentRestockable(c: ReturnWarehouseProduct): boolean {
  return restockTarget(c) !== null;
}

/** The product that stands for a component an import replaced, where one does. */
export function standingFor(c: ReturnWarehouseProduct | undefined): ReturnStandingProduct | null {
  return c && !c.available ? (c.replacedBy ?? null) : null;
}

/** A plain item whose goods can go back to stock: its product is still in the warehouse, or one
 *  product stands for it now. */
export function plainRestockable(item: ReceiveOrderItem): boolean {
  const first = components(item)[0];
  return !isSetItem(item) && inWarehouse(item) && (first ? componentRestockable(first) : true);
}

export function freshPiece(productId: number): WorkingPiece {
  return { productId, condition: null, restock: false, placeId: null };
}

export function freshUnit(item: ReceiveOrderItem): WorkingUnit {
  const unit: WorkingUnit = { condition: null, restock: plainRestockable(item), placeId: null };
  if (isSetItem(item)) unit.products = components(item).flatMap((c) => Array.from({ length: c.pieces }, () => freshPiece(c.productId)));
  return unit;
}

function recordedUnit(item: ReceiveOrderItem, unit: AssessedUnit): WorkingUnit {
  const working: WorkingUnit = { condition: unit.condition, restock: unit.restock, placeId: unit.placeId ?? null };
  if (!isSetItem(item)) {
    // A plain item recorded piece by piece (as a set of one) reads as its one piece.
    const piece = unit.products?.[0];
    if (piece) Object.assign(working, { condition: piece.condition, restock: piece.restock, placeId: piece.placeId ?? null });
    working.restock = working.restock && plainRestockable(item);
    if (!working.restock) working.placeId = null;
    return working;
  }
  working.products = unit.products
    ? unit.products.map((p) => ({ productId: p.productId, condition: p.condition, restock: p.restock, placeId: p.placeId ?? null }))
    : components(item).flatMap((c) =>
        Array.from({ length: c.pieces }, () => ({ productId: c.productId, condition: unit.condition, restock: componentRestockable(c) && unit.restock, placeId: unit.placeId ?? null })),
      );
  return working;
}

/** The working items as the details describe them: the stored receipt, nothing after a rejection, else everything expected. */
export function buildWorkingItems(details: ReturnDetails): WorkingItem[] {
  return details.items.map((item) => {
    if (details.receipt) {
      const recorded = details.receipt.items.find((r) => r.itemId === item.id)?.units ?? [];
      return { ...item, received: recorded.length, units: recorded.map((u) => recordedUnit(item, u)) };
    }
    if (details.rejection) return { ...item, received: 0, units: [] };
    return { ...item, received: item.expected, units: Array.from({ length: item.expected }, () => freshUnit(item)) };
  });
}

/** A new received count: the first units stay, fresh ones fill up. */
export function setReceived(item: WorkingItem, count: number): WorkingItem {
  const n = Math.max(0, Math.min(item.expected, count));
  const units = item.units.slice(0, n);
  while (units.length < n) units.push(freshUnit(item));
  return { ...item, received: n, units };
}

/** A new count of one component's pieces in a unit of a set item. */
export function setPieceCount(unit: WorkingUnit, productId: number, count: number): WorkingUnit {
  const pieces = unit.products ?? [];
  const own = pieces.filter((p) => p.productId === productId).slice(0, Math.max(0, count));
  while (own.length < count) own.push(freshPiece(productId));
  const others = pieces.filter((p) => p.productId !== productId);
  return { ...unit, products: [...others, ...own] };
}

export function pieceCount(unit: WorkingUnit, productId: number): number {
  return (unit.products ?? []).filter((p) => p.productId === productId).length;
}

export function effectiveCondition(item: ReceiveOrderItem, unit: WorkingUnit): ReceiveCondition | null {
  if (!isSetItem(item)) return unit.condition;
  const pieces = unit.products ?? [];
  if (pieces.some((p) => p.condition === null)) return null;
  if (pieces.some((p) => p.condition === "unclear")) return "unclear";
  const wanted = components(item).reduce((sum, c) => sum + c.pieces, 0);
  if (pieces.length < wanted || pieces.some((p) => p.condition === "incomplete")) return "incomplete";
  if (pieces.some((p) => p.condition === "damaged")) return "damaged";
  return "full";
}

export function awaitingAssessment(items: WorkingItem[]): number {
  return items.reduce(
    (sum, item) =>
      sum + item.units.filter((u) => (isSetItem(item) ? (u.products ?? []).some((p) => p.condition === null) : u.condition === null)).length,
    0,
  );
}

export function currencyOf(items: ReceiveOrderItem[]): string {
  return items[0]?.price.currency ?? "PLN";
}

const money = (currency: string, amountMinor: number): Money => ({ currency, amountMinor });

export function orderValue(items: ReceiveOrderItem[]): Money {
  return money(currencyOf(items), items.reduce((s, i) => s + i.price.amountMinor * i.expected, 0));
}

export function receivedValue(items: WorkingItem[]): Money {
  return money(currencyOf(items), items.reduce((s, i) => s + i.price.amountMinor * i.received, 0));
}

function fullValueMinor(item: WorkingItem): number {
  return item.price.amountMinor * item.units.filter((u) => effectiveCondition(item, u) === "full").length;
}

export function needsRefund(details: Pick<ReturnDetails, "type">): boolean {
  return details.type !== "exchange";
}

/** The customer's delivery cost comes back only for a withdrawal with everything returned whole. */
export function deliveryRefund(details: ReturnDetails, items: WorkingItem[]): Money {
  const currency = currencyOf(items);
  if (details.type !== "withdrawal" || !details.delivery) return money(currency, 0);
  const allReceived = items.every((i) => i.received === i.expected);
  const setsWhole = items.every(
    (i) => !isSetItem(i) || i.units.every((u) => components(i).every((c) => pieceCount(u, c.productId) === c.pieces)),
  );
  return allReceived && setsWhole ? details.delivery : money(currency, 0);
}

export function suggestedAmount(details: ReturnDetails, items: WorkingItem[]): Money {
  const currency = currencyOf(items);
  if (!needsRefund(details)) return money(currency, 0);
  return money(currency, items.reduce((s, i) => s + fullValueMinor(i), 0) + deliveryRefund(details, items).amountMinor);
}

export interface WarehouseChange {
  name: string;
  count: number;
  placeIds: string[];
}

export function warehouseChanges(items: WorkingItem[]): WarehouseChange[] {
  const changes: WarehouseChange[] = [];
  const add = (name: string, restocked: { placeId: string | null }[]) => {
    if (restocked.length === 0) return;
    const placeIds = [...new Set(restocked.map((r) => r.placeId).filter((p): p is string => p !== null))];
    changes.push({ name, count: restocked.length, placeIds });
  };
  // Only goods whose product is still in the warehouse, or has one product standing for it, go
  // back to stock; to the one standing for it they go by its name and SKU.
  const standingName = (s: ReturnStandingProduct) => `${s.name} · ${s.sku}`;
  for (const item of items) {
    if (isSetItem(item)) {
      for (const c of components(item)) {
        if (!componentRestockable(c)) continue;
        const standing = standingFor(c);
        add(standing ? standingName(standing) : c.name, item.units.flatMap((u) => (u.products ?? []).filter((p) => p.productId === c.productId && p.restock)));
      }
    } else if (plainRestockable(item)) {
      const standing = standingFor(components(item)[0]);
      add(standing ? standingName(standing) : item.name, item.units.filter((u) => u.restock));
    }
  }
  return changes;
}

export function isRejected(details: ReturnDetails): boolean {
  return details.rejection !== null || details.operations.some((o) => o.kind === "reject" && o.state === "done");
}

export function rejectPending(details: ReturnDetails): boolean {
  return details.operations.some((o) => o.kind === "reject" && o.state === "pending");
}

/** A refund was sent or recorded, or is on its way. */
export function alreadySettled(details: ReturnDetails): boolean {
  if (details.refund && (details.refund.state === "pending" || details.refund.state === "done")) return true;
  return details.operations.some((o) => o.kind === "refund" && o.state !== "failed");
}

/** The failure code a refund on its way or paid carries for the seller to check at the platform
 *  (another total than the one asked for, a refund the platform did not number); null when it
 *  carries none, or only the program's own note. */
export function refundToCheck(details: Pick<ReturnDetails, "refund">): string | null {
  const refund = details.refund;
  if (!refund || refund.state === "failed" || !refund.error) return null;
  return errorCodeOf(refund.error).startsWith("err_") ? refund.error : null;
}

/** A refund is on its way or done, so a settlement given with the receipt is not sent again. */
export function refundStarted(details: ReturnDetails): boolean {
  if (details.refund && (details.refund.state === "pending" || details.refund.state === "done")) return true;
  return details.operations.some((o) => o.kind === "refund" && (o.state === "pending" || o.state === "done"));
}

/** Whether the rejection needs the seller's reason: only where the platform refuses one
 *  without it, Allegro's "REFUND_REJECTED" (its code when none is chosen). */
export function rejectReasonRequired(details: Pick<ReturnDetails, "channel" | "capabilities">, code: string | null): boolean {
  return details.capabilities.rejectViaApi && details.channel.platform === "allegro" && (code ?? "REFUND_REJECTED").trim() === "REFUND_REJECTED";
}

export function canReject(details: ReturnDetails): boolean {
  if (details.refund && details.refund.state !== "failed") return false;
  // Goods of a product already gone never went back to stock: they do not stand in the way.
  const restocked = details.receipt !== null && details.receipt !== undefined && warehouseChanges(buildWorkingItems(details)).length > 0;
  return !restocked && !alreadySettled(details);
}

/** The platform accepted the return and declined paying its refund: a refund through the
 *  platform pays it again (paid or still paying, it takes no new payment). */
export function paymentDeclined(details: Pick<ReturnDetails, "platformDecision">): boolean {
  const decision = details.platformDecision ?? null;
  return decision?.kind === "accepted" && decision.refundState === "failed";
}

/** What the platform pays again after declining its payment: the amount of its own refund, which a
 *  payment retry must name; null when the payment was not declined or the platform named no amount. */
export function platformRepayAmount(details: Pick<ReturnDetails, "platformDecision" | "items">): Money | null {
  if (!paymentDeclined(details)) return null;
  const amount = details.platformDecision?.refundAmount ?? null;
  if (!amount || amount.amountMinor <= 0 || amount.currency !== currencyOf(details.items)) return null;
  return amount;
}

/**
 * Closed: received and completed, or rejected and recorded here. The program takes no change of a
 * closed return's receipt or decision, so nothing offers one. (The same rule as the native side's
 * standing of a return; the table of states in the tests holds both to it.)
 */
export function isClosed(details: Pick<ReturnDetails, "status" | "receipt" | "rejection">): boolean {
  return (details.status === "completed" && details.receipt !== null) || (details.status === "rejected" && details.rejection !== null);
}

export type ListAction = "receive" | "summary" | "handledByPlatform";

/** The returns list's action on a row, as the program gives it by the return's standing. An answer
 *  of an older program, without it, keeps the receive link. */
export function rowAction(row: Pick<ReturnsPageRow, "action" | "handledByPlatform">): ListAction {
  return row.action ?? (row.handledByPlatform ? "handledByPlatform" : "receive");
}

/** The platform accepted the return and has not confirmed its payment: still paying, or not read. */
export function paymentUnconfirmed(details: Pick<ReturnDetails, "platformDecision">): boolean {
  const decision = details.platformDecision ?? null;
  return decision?.kind === "accepted" && (decision.refundState === null || decision.refundState === "pending");
}

/**
 * The platform's own decision on the return, when nothing of the seller's stands beside it (no
 * refund on its way or paid, no operation that is not failed; a refund of the seller's that failed
 * or was refused is left behind): the return is then closed as the platform decided, without a
 * refund or a rejection of the seller's through the platform. A payment the platform declined is
 * no such end: it is paid again.
 */
export function platformDecided(details: ReturnDetails): PlatformDecision | null {
  const decision = details.platformDecision ?? null;
  if (!decision || paymentDeclined(details)) return null;
  if (details.refund && details.refund.state !== "failed") return null;
  if (details.operations.some((o) => o.state !== "failed")) return null;
  return decision;
}

/** A refund through the platform may be asked for: the platform takes one, or the platform
 *  declined paying a refund it accepted, which a repeat pays again. */
export function apiRefundAllowed(details: ReturnDetails): boolean {
  if (details.capabilities.refundViaApi || paymentDeclined(details)) return true;
  // The platform's own word on its payment (paid, paying, rejected) outweighs the seller's record.
  if (details.platformDecision) return false;
  const error = details.refund?.state === "failed" ? (details.refund.error ?? "") : "";
  return details.refund?.settlement.method === "api" && error.split(":")[0] === "err_return_refund_declined_balance";
}

/** The way a return is taken to its end from its screen, as it stands. */
export type WayToEnd =
  | "closed" // completed or rejected: nothing is left to do
  | "wait" // a refund or a rejection is on its way; its outcome settles the return
  | "closeAccepted" // the platform accepted or finished it: receiving its goods closes it
  | "waitPlatform" // received, accepted there, its payment not confirmed: the platform's payment closes it
  | "closeRejected" // the platform rejected it: recorded here as rejected
  | "payAgain" // the platform declined its payment: a refund through it retries the payment
  | "settle"; // received and refunded (or rejected) by the seller

export function wayToEnd(details: ReturnDetails): WayToEnd {
  if (isRejected(details) || (details.status === "completed" && details.receipt !== null)) return "closed";
  if (rejectPending(details) || details.refund?.state === "pending" || details.operations.some((o) => o.kind === "refund" && o.state === "pending")) return "wait";
  if (details.refund?.state === "done") return details.status === "completed" ? "closed" : "settle";
  const decided = platformDecided(details);
  if (decided?.kind === "accepted" && details.receipt !== null && paymentUnconfirmed(details)) return "waitPlatform";
  if (decided) return decided.kind === "rejected" ? "closeRejected" : "closeAccepted";
  if (paymentDeclined(details)) return "payAgain";
  return "settle";
}

/**
 * What the list shows of a return's settlement: the seller's refund as it stands, or, where none
 * was made (or the return is rejected), the platform's own decision: paid there, being paid, not
 * paid, accepted there with its payment not read yet, rejected, or finished there.
 */
export function listSettlement(row: ReturnsPageRow): string {
  const decision = row.platformDecision ?? null;
  const rejectedThere = decision?.kind === "rejected" && row.status === "rejected";
  if (decision && (row.refund === null || rejectedThere)) {
    if (decision.kind === "rejected") return "returns.listDecided.rejected";
    if (decision.kind === "finished") return "returns.listDecided.finished";
    if (decision.refundState === "done") return "returns.listDecided.paid";
    if (decision.refundState === "failed") return "returns.listDecided.declined";
    if (decision.refundState === "pending") return "returns.listDecided.paying";
    return "returns.listDecided.accepted";
  }
  return row.refund ? `returns.refund.${row.refund}` : "returns.unsettled";
}

/** The step a freshly loaded return opens on. */
export function loadedStep(details: ReturnDetails): Step {
  if (isRejected(details) || rejectPending(details)) return 5;
  // Received and closed, whoever settled it: its summary, never a step that still asks for a refund.
  if (details.receipt && details.status === "completed") return 5;
  const decided = platformDecided(details);
  // Rejected there: nothing comes into stock, only the closing is left.
  if (decided?.kind === "rejected") return 4;
  return details.receipt ? 4 : 2;
}

function receiptItems(items: WorkingItem[]): ReceiptItem[] {
  return items.map((item) => ({
    itemId: item.id,
    units: item.units.map((unit) => {
      const set = isSetItem(item);
      const sent: AssessedUnit = {
        condition: effectiveCondition(item, unit) ?? "unclear",
        restock: set ? false : unit.restock,
        placeId: set ? null : unit.placeId,
      };
      if (set)
        sent.products = (unit.products ?? []).map((p) => ({ productId: p.productId, condition: p.condition ?? "unclear", restock: p.restock, placeId: p.placeId }));
      return sent;
    }),
  }));
}

export function acceptParams(returnId: string, items: WorkingItem[], closeUnconfirmed = false): ReceiveReturnParams {
  const params: ReceiveReturnParams = { returnId, items: receiptItems(items), decision: { kind: "accept" } };
  if (closeUnconfirmed) params.closeUnconfirmed = true;
  return params;
}

export function rejectParams(returnId: string, items: ReceiveOrderItem[], code: string | null, reason: string): ReceiveReturnParams {
  const decision: ReturnDecision = { kind: "reject", code, reason };
  return { returnId, items: items.map((i) => ({ itemId: i.id, units: [] })), decision };
}

// ---- The refund dialog ---------------------------------------------------------------

export interface RefundForm {
  tab: "full" | "partial";
  method: "api" | "manual";
  note: string;
  delivery: string;
  lines: Record<string, string>;
}

export interface RefundReading {
  lineValid: Record<string, boolean>;
  lineMinor: Record<string, number>;
  deliveryValid: boolean;
  deliveryMinor: number;
  allValid: boolean;
  totalMinor: number;
  zero: boolean;
}

/** Reads a typed amount in minor units; undefined when it is no amount. */
export type AmountReader = (text: string, currency: string) => number | undefined;

/** Why a typed refund amount is not taken: no amount at all, or more than `maxMinor` allows. */
export type AmountProblem = { kind: "unreadable" } | { kind: "tooHigh"; maxMinor: number };

export function amountProblem(text: string, maxMinor: number, currency: string, read: AmountReader): AmountProblem | null {
  const v = read(text, currency);
  if (v === undefined || v < 0) return { kind: "unreadable" };
  return v > maxMinor ? { kind: "tooHigh", maxMinor } : null;
}

export function readRefundForm(form: RefundForm, details: ReturnDetails, read: AmountReader): RefundReading {
  const currency = currencyOf(details.items);
  const deliveryCost = details.delivery?.amountMinor ?? 0;
  const lineValid: Record<string, boolean> = {};
  const lineMinor: Record<string, number> = {};
  for (const item of details.items) {
    const max = item.price.amountMinor * item.expected;
    if (form.tab === "full") {
      lineValid[item.id] = true;
      lineMinor[item.id] = max;
    } else {
      const v = read(form.lines[item.id] ?? "", currency);
      lineValid[item.id] = v !== undefined && v >= 0 && v <= max;
      lineMinor[item.id] = lineValid[item.id] ? (v as number) : 0;
    }
  }
  let deliveryValid = true;
  let deliveryMinor = deliveryCost;
  if (form.tab === "partial" && details.delivery) {
    const v = read(form.delivery, currency);
    deliveryValid = v !== undefined && v >= 0 && v <= deliveryCost;
    deliveryMinor = deliveryValid ? (v as number) : 0;
  } else if (!details.delivery) {
    deliveryMinor = 0;
  }
  const allValid = deliveryValid && Object.values(lineValid).every(Boolean);
  const totalMinor = Object.values(lineMinor).reduce((a, b) => a + b, 0) + deliveryMinor;
  return { lineValid, lineMinor, deliveryValid, deliveryMinor, allValid, totalMinor, zero: allValid && totalMinor === 0 };
}

/**
 * The dialog's start: a stored settlement as it was; else the suggested amount, that is each line at
 * its full value (the units assessed "full") and the delivery refund. When that is the whole order
 * with its delivery, the full tab; otherwise the partial tab holds it.
 */
export function startRefundForm(details: ReturnDetails, stored: RefundSettlement | null, format: (m: Money) => string, items: WorkingItem[] = buildWorkingItems(details)): RefundForm {
  const repay = platformRepayAmount(details);
  if (repay && (!stored || stored.amount.amountMinor !== repay.amountMinor)) return repayRefundForm(details, repay, format);
  const caps = details.capabilities;
  let method: "api" | "manual";
  if (stored && !(stored.method === "manual" && !caps.manualRefund)) method = stored.method;
  else method = caps.refundViaApi || !caps.manualRefund ? "api" : "manual";
  const currency = currencyOf(details.items);
  const deliveryDefault = deliveryRefund(details, items);
  const lines: Record<string, string> = {};
  for (const item of details.items) {
    const line = stored?.lines.find((l) => l.itemId === item.id);
    const working = items.find((i) => i.id === item.id);
    lines[item.id] = format(line ? line.amount : { currency, amountMinor: working ? fullValueMinor(working) : 0 });
  }
  const fullTotal = orderValue(details.items).amountMinor + (details.delivery?.amountMinor ?? 0);
  const suggestedIsFull = suggestedAmount(details, items).amountMinor === fullTotal;
  return {
    tab: stored ? (stored.mode === "partial" ? "partial" : "full") : suggestedIsFull ? "full" : "partial",
    method,
    note: stored?.note ?? "",
    delivery: format(stored ? stored.delivery : details.delivery ? deliveryDefault : { currency, amountMinor: 0 }),
    lines,
  };
}

/**
 * The settlement that asks the platform to pay again what it declined: its own amount, laid over the
 * lines at their value in order and then the delivery. In the full tab when that is everything, else
 * in the partial tab; an amount beyond everything fills everything (and the dialog names the amount).
 */
export function repayRefundForm(details: ReturnDetails, repay: Money, format: (m: Money) => string): RefundForm {
  const currency = currencyOf(details.items);
  let left = repay.amountMinor;
  const lines: Record<string, string> = {};
  for (const item of details.items) {
    const take = Math.min(left, item.price.amountMinor * item.expected);
    lines[item.id] = format({ currency, amountMinor: take });
    left -= take;
  }
  const deliveryMinor = Math.min(left, details.delivery?.amountMinor ?? 0);
  const fullTotal = orderValue(details.items).amountMinor + (details.delivery?.amountMinor ?? 0);
  return {
    tab: repay.amountMinor === fullTotal ? "full" : "partial",
    method: "api",
    note: "",
    delivery: format({ currency, amountMinor: deliveryMinor }),
    lines,
  };
}

export function settlementOf(form: RefundForm, details: ReturnDetails, reading: RefundReading): RefundSettlement {
  const currency = currencyOf(details.items);
  const zero = reading.zero;
  return {
    mode: zero ? "none" : form.tab,
    method: zero ? "manual" : form.method,
    lines: details.items.map((i) => ({ itemId: i.id, amount: { currency, amountMinor: reading.lineMinor[i.id] ?? 0 } })),
    delivery: { currency, amountMinor: reading.deliveryMinor },
    amount: { currency, amountMinor: reading.totalMinor },
    note: zero ? "" : form.note.trim(),
  };
}
