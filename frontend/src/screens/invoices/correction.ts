// The correction form: the corrected invoice's lines as they were ("before", frozen) and their
// new state; what changed, the problems that block issuing, and the correction's FA(3) draft.
import { codePoints } from "../../lib/cutText";
import { programDateText } from "../../lib/programClock";
import type { CorrectionSource, DraftTotals, InvoiceDraft, InvoiceSeller } from "./api";
import type { KsefAccount } from "./invoicesList";
import {
  assembleDraft,
  buyerToParty,
  exchangeRateOf,
  exemptionNeeded,
  exemptionValid,
  fa3Of,
  formBuyerOf,
  formLineOf,
  isValidDate,
  lineToDraft,
  LIMITS,
  newForm,
  normaliseId,
  readOssRate,
  sameDecimal,
  type FormBuyer,
  type FormLine,
  type InvoiceForm,
  type PaymentMethod,
} from "./rules";

/** Line keys of a correction start above this, so they never meet the keys of other screens. */
export const CORRECTION_KEY_BASE = 1_000_000;

/** The rates a correction keeps from the corrected invoice (the historic ones among them). */
export const CORRECTION_RATES = ["23", "22", "8", "7", "5", "4", "3", "0 KR", "0 WDT", "0 EX", "zw", "np I", "np II", "oo"];

export type CorrectionEffect = "" | "1" | "2" | "3";

export interface CorrectionForm extends InvoiceForm {
  before: FormLine[];
  removedKeys: number[];
  reason: string;
  effect: CorrectionEffect;
  period: string;
  correctedNumber: string;
}

/** The form a correction starts from: the corrected invoice as issued, dated today on the program's clock. */
export function correctionFormOf(source: CorrectionSource, nextKey: () => number, today = programDateText()): CorrectionForm {
  const draft = source.original;
  const fa3 = fa3Of(draft);
  const base = newForm(0, today);
  const payment = draft.payment as
    | { method: PaymentMethod | null; paidDate: string | null; due: { date: string | null }[]; accounts: { number: string }[] }
    | null;
  const lines = (fa3?.lines ?? []).filter((l) => !l.before).map((l) => formLineOf(l, nextKey(), CORRECTION_RATES));
  const lineRate = fa3?.lines.find((l) => l.exchangeRate)?.exchangeRate;
  return {
    ...base,
    issuePlace: String(draft.issuePlace ?? ""),
    supplyDate: fa3?.supply?.kind === "date" ? fa3.supply.date : "",
    currency: String(draft.currency ?? "PLN"),
    exchangeRate: lineRate ?? fa3?.exchangeRate ?? "",
    buyer: formBuyerOf(draft.buyer as Parameters<typeof formBuyerOf>[0]),
    lines,
    before: lines.map((l) => ({ ...l })),
    splitPayment: fa3?.annotations?.splitPayment ?? false,
    exemptionBasis: fa3?.annotations?.exemption?.basis ?? "act",
    exemptionText: fa3?.annotations?.exemption?.text ?? "",
    paymentMethod: payment?.method ?? "",
    paidDate: payment?.paidDate ?? "",
    dueDate: payment?.due[0]?.date ?? "",
    bankAccount: payment?.accounts[0]?.number ?? "",
    note: ((draft.notes as string[] | undefined) ?? [])[0] ?? "",
    removedKeys: [],
    reason: "",
    effect: "2",
    period: "",
    correctedNumber: "",
  };
}

export function keptLines(form: CorrectionForm): FormLine[] {
  return form.lines.filter((l) => !form.removedKeys.includes(l.key));
}

function sameLine(a: FormLine, b: FormLine): boolean {
  return (
    a.name.trim() === b.name.trim() &&
    a.unit.trim() === b.unit.trim() &&
    sameDecimal(a.quantity, b.quantity) &&
    sameDecimal(a.unitPrice, b.unitPrice) &&
    (a.rate === "oss" ? readOssRate(a.oss) : null) === (b.rate === "oss" ? readOssRate(b.oss) : null) &&
    a.basis === b.basis &&
    a.rate === b.rate
  );
}

export function buyerChanged(now: FormBuyer, was: FormBuyer): boolean {
  return (
    now.name.trim() !== was.name.trim() ||
    now.idKind !== was.idKind ||
    normaliseId(now.idValue) !== normaliseId(was.idValue) ||
    now.street.trim() !== was.street.trim() ||
    now.postalCode.trim() !== was.postalCode.trim() ||
    now.city.trim() !== was.city.trim() ||
    now.country.trim().toUpperCase() !== was.country.trim().toUpperCase()
  );
}

/** The correction changes a line, removes or adds one, or changes the buyer. */
export function correctionChanges(form: CorrectionForm, originalBuyer: FormBuyer): boolean {
  const kept = keptLines(form);
  if (kept.length !== form.before.length) return true;
  for (const line of kept) {
    const before = form.before.find((b) => b.key === line.key);
    if (!before || !sameLine(line, before)) return true;
  }
  return buyerChanged(form.buyer, originalBuyer);
}

/** The before-lines marked as such, then the kept lines; null when any does not convert. */
export function correctionLines(form: CorrectionForm): Record<string, unknown>[] | null {
  const rate = exchangeRateOf(form);
  const exchangeRate = rate?.rate ?? null;
  const out: Record<string, unknown>[] = [];
  for (const line of form.before) {
    const converted = lineToDraft(line, exchangeRate, true);
    if (!converted) return null;
    out.push(converted);
  }
  const corrected = new Set(form.before.map((b) => b.key));
  for (const line of keptLines(form)) {
    // A corrected line may go down to nothing (all of it came back); a new line may not.
    const converted = lineToDraft(line, exchangeRate, false, corrected.has(line.key));
    if (!converted) return null;
    out.push(converted);
  }
  return out;
}

export type CorrectionProblem = "seller" | "number" | "dates" | "exchangeRate" | "buyer" | "lines" | "exemption" | "reason" | "noChange";

export function correctionProblems(form: CorrectionForm, seller: InvoiceSeller | null, originalBuyer: FormBuyer): CorrectionProblem[] {
  const out: CorrectionProblem[] = [];
  if (!seller) out.push("seller");
  const number = form.number.trim();
  if (number === "" || codePoints(number) > LIMITS.number) out.push("number");
  const dates = [form.supplyDate, form.paidDate, form.dueDate].some((d) => d.trim() !== "" && !isValidDate(d.trim()));
  if (!isValidDate(form.issueDate) || dates) out.push("dates");
  if (!exchangeRateOf(form)) out.push("exchangeRate");
  if (!buyerToParty(form.buyer)) out.push("buyer");
  if (!correctionLines(form)) out.push("lines");
  if (exemptionNeeded([...form.before, ...keptLines(form)]) && !exemptionValid(form.exemptionText)) out.push("exemption");
  if (form.reason.trim() === "") out.push("reason");
  if (!correctionChanges(form, originalBuyer)) out.push("noChange");
  return out;
}

export function correctionTotalsRequest(form: CorrectionForm) {
  const rate = exchangeRateOf(form);
  const lines = correctionLines(form);
  if (!rate || !lines) return null;
  return { currency: form.currency, lines, exchangeRate: rate.rate };
}

/** The FA(3) draft of the correction; null while anything blocks it. */
export function correctionDraft(
  form: CorrectionForm,
  source: CorrectionSource,
  seller: InvoiceSeller | null,
  totals: DraftTotals | null,
  originalBuyer: FormBuyer,
): InvoiceDraft | null {
  if (!seller || !totals || correctionProblems(form, seller, originalBuyer).length > 0) return null;
  const lines = correctionLines(form);
  const buyer = buyerToParty(form.buyer);
  if (!lines || !buyer) return null;
  const original = fa3Of(source.original);
  const kor = source.kind === "KOR";
  return assembleDraft(form, seller, buyer, {
    kind: source.kind,
    lines,
    totals,
    rateLines: [...form.before, ...keptLines(form)],
    buyerJst: original?.buyerJst ?? false,
    buyerVatGroup: original?.buyerVatGroup ?? false,
    correction: {
      reason: form.reason.trim(),
      effect: form.effect === "" ? null : Number(form.effect),
      period: form.period.trim() || null,
      corrected: [source.corrected],
      correctedNumber: form.correctedNumber.trim() || null,
      sellerBefore: null,
      buyersBefore: buyerChanged(form.buyer, originalBuyer) ? [source.original.buyer] : [],
      totalBefore: kor ? null : (original?.gross ?? null),
      exchangeRateBefore: kor ? null : (original?.exchangeRate ?? null),
    },
  });
}

/** A hint about the KSeF account of the corrected invoice, shown beside the issue buttons. */
export type CorrectionAccountNotice = "accountMissing" | "accountError" | "noOffline";

export interface CorrectionActions {
  online: boolean;
  offline: boolean;
  notices: CorrectionAccountNotice[];
}

/**
 * Which issue buttons a correction allows and what to say about its account. The correction goes
 * out with the corrected invoice's own account: online only while that account is connected and
 * the seller has KSeF; offline while the account exists and the seller has an Offline certificate.
 * `accounts` is undefined until the list has loaded, so a missing account is not claimed early.
 */
export function correctionActions(
  hasDraft: boolean,
  accounts: readonly KsefAccount[] | undefined,
  accountId: number,
  seller: InvoiceSeller | null,
): CorrectionActions {
  const account = accounts?.find((a) => a.id === accountId) ?? null;
  const notices: CorrectionAccountNotice[] = [];
  if (accounts && !account) notices.push("accountMissing");
  if (account?.status === "ERROR") notices.push("accountError");
  if (account && seller && !seller.ksefOffline) notices.push("noOffline");
  return {
    online: hasDraft && account?.status === "CONNECTED" && !!seller?.ksefConnected,
    offline: hasDraft && account !== null && !!seller?.ksefOffline,
    notices,
  };
}
