// The invoice form's rules: exact decimals as typed, when a line, a buyer or a payment is complete,
// which problems block saving, and how the form becomes an FA(3) draft. Amounts never pass
// through floating point: a decimal is a whole count of units at a scale.
import { codePoints } from "../../lib/cutText";
import { programDateText } from "../../lib/programClock";
import { ungroupedInput } from "../../lib/money";
import type { DraftTotals, ExemptionBasis, InvoiceDraft, InvoiceSeller } from "./api";

// ---- VAT rates ---------------------------------------------------------------------------

/** The rate choices of the forms, in order. */
export const VAT_RATE_CODES = ["23", "8", "5", "0 KR", "0 WDT", "0 EX", "zw", "np I", "np II", "oo", "oss"] as const;

/** The catalogue key of a rate's label under "invoiceForm.rates."; a plain number has none. */
const RATE_LABEL_KEYS: Record<string, string> = {
  "0 KR": "zeroKr",
  "0 WDT": "zeroWdt",
  "0 EX": "zeroEx",
  zw: "zw",
  "np I": "npI",
  "np II": "npII",
  oo: "oo",
  oss: "oss",
};

/** A rate's label: "23%" for a number (also the historic 22, 7, 4 and 3), else its catalogue text. */
export function rateLabel(code: string, t: (key: string) => string): string {
  const key = RATE_LABEL_KEYS[code];
  return key ? t(`invoiceForm.rates.${key}`) : `${code}%`;
}

/** An OSS percent as typed: above 0, at most 100, one to three digits and up to two decimals. */
export function readOssRate(text: string): string | null {
  const normalised = text.trim().replace(",", ".");
  if (!/^\d{1,3}(\.\d{1,2})?$/.test(normalised)) return null;
  const value = Number(normalised);
  if (!(value > 0 && value <= 100)) return null;
  return normalised;
}

// ---- exact decimals ---------------------------------------------------------------------

export interface Dec {
  units: bigint;
  scale: number;
}

/** Digits with an optional dot or comma and more digits, the thousands perhaps grouped by spaces
 *  as Polish writes them ("1 000,50", read by `ungroupedInput`); no sign, nothing else. */
export function readDecimal(text: string): Dec | null {
  const m = /^(\d*)(?:[.,](\d*))?$/.exec(ungroupedInput(text));
  if (!m) return null;
  const whole = m[1] ?? "";
  const fraction = m[2] ?? "";
  if (whole === "" && fraction === "") return null;
  return { units: BigInt((whole || "0") + fraction), scale: fraction.length };
}

export function multiply(a: Dec, b: Dec): Dec {
  return { units: a.units * b.units, scale: a.scale + b.scale };
}

/** To `scale` digits: padded with zeros, or rounded half up. */
export function roundTo(d: Dec, scale: number): Dec {
  if (d.scale <= scale) return { units: d.units * 10n ** BigInt(scale - d.scale), scale };
  const divisor = 10n ** BigInt(d.scale - scale);
  const quotient = d.units / divisor;
  const remainder = d.units % divisor;
  return { units: remainder * 2n >= divisor ? quotient + 1n : quotient, scale };
}

export function writeDecimal(d: Dec): string {
  const digits = d.units.toString().padStart(d.scale + 1, "0");
  if (d.scale === 0) return digits;
  return `${digits.slice(0, -d.scale)}.${digits.slice(-d.scale)}`;
}

export function isZero(d: Dec): boolean {
  return d.units === 0n;
}

/** Whether two typed decimals are one number ("19,99" and "19.99", "1" and "1,00"); texts that
 *  do not read are compared as typed. */
export function sameDecimal(a: string, b: string): boolean {
  const x = readDecimal(a);
  const y = readDecimal(b);
  if (!x || !y) return a.trim() === b.trim();
  const scale = Math.max(x.scale, y.scale);
  return roundTo(x, scale).units === roundTo(y, scale).units;
}

/** Quantity × unit price at two places, or null when either does not read as the draft takes it. */
export function lineValue(quantity: string, unitPrice: string): string | null {
  const q = readQuantity(quantity);
  const p = readUnitPrice(unitPrice);
  if (!q || !p) return null;
  return writeDecimal(roundTo(multiply(q, p), 2));
}

// ---- the form --------------------------------------------------------------------------

export type IdKind = "nip" | "vatUe" | "other" | "none";
export type PaymentMethod = "" | "transfer" | "cash" | "card" | "mobile" | "cheque" | "voucher" | "credit";
export const PAYMENT_METHODS: PaymentMethod[] = ["", "transfer", "cash", "card", "mobile", "cheque", "voucher", "credit"];

export interface FormBuyer {
  name: string;
  idKind: IdKind;
  idValue: string;
  street: string;
  postalCode: string;
  city: string;
  country: string;
}

export interface FormLine {
  key: number;
  name: string;
  unit: string;
  quantity: string;
  unitPrice: string;
  basis: "gross" | "net";
  rate: string;
  oss: string;
}

export interface InvoiceForm {
  sellerId: number | null;
  number: string;
  issueDate: string;
  issuePlace: string;
  supplyDate: string;
  currency: string;
  exchangeRate: string;
  buyer: FormBuyer;
  lines: FormLine[];
  splitPayment: boolean;
  exemptionBasis: ExemptionBasis;
  exemptionText: string;
  paymentMethod: PaymentMethod;
  paidDate: string;
  dueDate: string;
  bankAccount: string;
  note: string;
}

export const LIMITS = { name: 512, number: 256, exemption: 256, buyerName: 512, quantityScale: 6, priceScale: 8, rateScale: 6 };

/** A line's quantity as the draft takes it: a decimal of at most `LIMITS.quantityScale` places. */
export function readQuantity(text: string): Dec | null {
  const d = readDecimal(text);
  return d && d.scale <= LIMITS.quantityScale ? d : null;
}

/** A line's unit price as the draft takes it: a decimal of at most `LIMITS.priceScale` places. */
export function readUnitPrice(text: string): Dec | null {
  const d = readDecimal(text);
  return d && d.scale <= LIMITS.priceScale ? d : null;
}

export function newLine(key: number): FormLine {
  return { key, name: "", unit: "szt.", quantity: "1", unitPrice: "", basis: "gross", rate: "", oss: "" };
}

/**
 * A new invoice is dated the seller's day on the program's clock: the day the program numbers it in
 * and dates the invoices of orders by, even where the browser's zone differs (after midnight in
 * Warsaw the UTC day is still the day before, and on 1 January the year before).
 */
export function newForm(firstLineKey: number, today = programDateText()): InvoiceForm {
  return {
    sellerId: null,
    number: "",
    issueDate: today,
    issuePlace: "",
    supplyDate: "",
    currency: "PLN",
    exchangeRate: "",
    buyer: { name: "", idKind: "nip", idValue: "", street: "", postalCode: "", city: "", country: "PL" },
    lines: [newLine(firstLineKey)],
    splitPayment: false,
    exemptionBasis: "act",
    exemptionText: "",
    paymentMethod: "",
    paidDate: "",
    dueDate: "",
    bankAccount: "",
    note: "",
  };
}

export function isValidDate(text: string): boolean {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(y, mo - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === mo - 1 && date.getUTCDate() === d;
}

export function isCurrencyCode(text: string): boolean {
  return /^[A-Z]{3}$/.test(text);
}

/** The form's exchange rate: none for PLN; null when it is needed and not valid. */
export function exchangeRateOf(form: Pick<InvoiceForm, "currency" | "exchangeRate">): { rate: string | null } | null {
  if (form.currency === "PLN") return { rate: null };
  const d = readDecimal(form.exchangeRate);
  if (!d || isZero(d) || d.scale > LIMITS.rateScale) return null;
  return { rate: writeDecimal(d) };
}

// ---- lines -------------------------------------------------------------------------------

const NO_CODES = { index: null, gtin: null, pkwiu: null, cn: null, pkob: null, uuid: null };

/**
 * The draft line of a form line, or null while the line is incomplete. A quantity of 0 is taken
 * only where `zeroQuantity` allows it: a corrected line whose goods all came back.
 */
export function lineToDraft(line: FormLine, exchangeRate: string | null, before = false, zeroQuantity = false): Record<string, unknown> | null {
  const name = line.name.trim();
  const unit = line.unit.trim();
  if (name.length < 1 || codePoints(name) > LIMITS.name || unit === "" || line.rate === "") return null;
  const quantity = readQuantity(line.quantity);
  if (!quantity || (isZero(quantity) && !zeroQuantity)) return null;
  const price = readUnitPrice(line.unitPrice);
  if (!price) return null;
  const oss = line.rate === "oss" ? readOssRate(line.oss) : null;
  if (line.rate === "oss" && oss === null) return null;
  return {
    name,
    unit,
    quantity: writeDecimal(quantity),
    unitPrice: writeDecimal(price),
    value: writeDecimal(roundTo(multiply(quantity, price), 2)),
    basis: line.basis,
    discount: null,
    vat: null,
    rate: line.rate === "oss" ? null : line.rate,
    ossRate: oss,
    annex15: false,
    excise: null,
    gtu: null,
    procedure: null,
    exchangeRate,
    supplyDate: null,
    codes: { ...NO_CODES },
    before,
  };
}

/** Every line converted, or null when there is none or one is incomplete. */
export function linesToDraft(lines: FormLine[], exchangeRate: string | null): Record<string, unknown>[] | null {
  if (lines.length === 0) return null;
  const out: Record<string, unknown>[] = [];
  for (const line of lines) {
    const converted = lineToDraft(line, exchangeRate);
    if (!converted) return null;
    out.push(converted);
  }
  return out;
}

// ---- parties and payment -------------------------------------------------------------------

export function normaliseId(text: string): string {
  return text.replace(/[\s-]/g, "").toUpperCase();
}

type TaxId =
  | { kind: "none" }
  | { kind: "nip"; value: string }
  | { kind: "vatUe"; country: string; value: string }
  | { kind: "other"; country: string | null; value: string };

function buyerTaxId(buyer: FormBuyer): TaxId | null {
  const id = normaliseId(buyer.idValue);
  switch (buyer.idKind) {
    case "none":
      return { kind: "none" };
    case "nip": {
      const digits = id.startsWith("PL") ? id.slice(2) : id;
      return /^\d{10}$/.test(digits) ? { kind: "nip", value: digits } : null;
    }
    case "vatUe":
      return /^[A-Z]{2}[A-Z0-9]{2,}$/.test(id) ? { kind: "vatUe", country: id.slice(0, 2), value: id.slice(2) } : null;
    case "other": {
      if (id === "") return null;
      const country = buyer.country.trim().toUpperCase();
      return { kind: "other", country: /^[A-Z]{2}$/.test(country) ? country : null, value: id };
    }
  }
}

function partyRest() {
  return { correspondenceAddress: null, contacts: [], customerNumber: null, eori: null, status: null, endpoint: null };
}

/** The buyer as a draft party, or null while it does not convert. */
export function buyerToParty(buyer: FormBuyer): Record<string, unknown> | null {
  const taxId = buyerTaxId(buyer);
  if (!taxId) return null;
  const name = buyer.name.trim();
  if (name.length < 1 || codePoints(name) > LIMITS.buyerName) return null;
  const street = buyer.street.trim();
  const city = buyer.city.trim();
  const postalCode = buyer.postalCode.trim();
  let address: Record<string, unknown> | null = null;
  if (street !== "" || city !== "" || postalCode !== "") {
    const country = buyer.country.trim().toUpperCase();
    if (street === "" || city === "" || !/^[A-Z]{2}$/.test(country)) return null;
    address = { street, additional: null, postalCode: postalCode === "" ? null : postalCode, city, country, gln: null };
  }
  return { name, taxId, address, ...partyRest() };
}

export function sellerToParty(seller: InvoiceSeller): Record<string, unknown> {
  return {
    name: seller.name,
    taxId: { kind: "nip", value: seller.nip },
    address: { street: seller.street, additional: null, postalCode: seller.postalCode, city: seller.city, country: "PL", gln: null },
    ...partyRest(),
  };
}

export function paymentOf(form: Pick<InvoiceForm, "paymentMethod" | "paidDate" | "dueDate" | "bankAccount">): Record<string, unknown> | null {
  const method = form.paymentMethod === "" ? null : form.paymentMethod;
  const paidDate = form.paidDate.trim() || null;
  const dueDate = form.dueDate.trim() || null;
  const account = normaliseId(form.bankAccount);
  if (!method && !paidDate && !dueDate && account === "") return null;
  return {
    method,
    methodText: null,
    paidDate,
    partial: [],
    partialSettled: false,
    due: dueDate ? [{ date: dueDate, period: null }] : [],
    accounts: account ? [{ number: account, swift: null, bank: null, description: null }] : [],
    factorAccounts: [],
    discount: null,
    link: null,
    ipKsef: null,
  };
}

// ---- problems, totals request and the draft --------------------------------------------------

export type Problem = "seller" | "number" | "dates" | "currency" | "exchangeRate" | "buyer" | "lines" | "exemption";

function datesProblem(form: InvoiceForm): boolean {
  if (!isValidDate(form.issueDate)) return true;
  return [form.supplyDate, form.paidDate, form.dueDate].some((d) => d.trim() !== "" && !isValidDate(d.trim()));
}

export function exemptionNeeded(lines: FormLine[]): boolean {
  return lines.some((l) => l.rate === "zw");
}

export function exemptionValid(text: string): boolean {
  const trimmed = text.trim();
  return trimmed.length >= 1 && codePoints(trimmed) <= LIMITS.exemption;
}

export function formProblems(form: InvoiceForm, seller: InvoiceSeller | null): Problem[] {
  const out: Problem[] = [];
  if (!seller) out.push("seller");
  const number = form.number.trim();
  if (number === "" || codePoints(number) > LIMITS.number) out.push("number");
  if (datesProblem(form)) out.push("dates");
  if (!isCurrencyCode(form.currency)) out.push("currency");
  else if (!exchangeRateOf(form)) out.push("exchangeRate");
  if (!buyerToParty(form.buyer)) out.push("buyer");
  const rate = exchangeRateOf(form);
  if (!linesToDraft(form.lines, rate?.rate ?? null)) out.push("lines");
  if (exemptionNeeded(form.lines) && !exemptionValid(form.exemptionText)) out.push("exemption");
  return out;
}

export interface TotalsRequestOf {
  currency: string;
  lines: Record<string, unknown>[];
  exchangeRate: string | null;
}

/** What the totals are asked for, or null while the lines or the currency are not ready. */
export function totalsRequest(form: InvoiceForm): TotalsRequestOf | null {
  if (!isCurrencyCode(form.currency)) return null;
  const rate = exchangeRateOf(form);
  if (!rate) return null;
  const lines = linesToDraft(form.lines, rate.rate);
  if (!lines) return null;
  return { currency: form.currency, lines, exchangeRate: rate.rate };
}

export function exemptionOf(lines: FormLine[], form: Pick<InvoiceForm, "exemptionBasis" | "exemptionText">) {
  return exemptionNeeded(lines) ? { basis: form.exemptionBasis, text: form.exemptionText.trim() } : null;
}

/** What an FA(3) draft takes besides the form: its kind, lines, totals and the flags the form does not hold. */
export interface Fa3Parts {
  kind: string;
  lines: Record<string, unknown>[];
  totals: DraftTotals;
  rateLines: FormLine[];
  buyerJst: boolean;
  buyerVatGroup: boolean;
  correction: Record<string, unknown> | null;
}

/** The FA(3) draft of a form, its seller and buyer, and the parts the editor adds. */
export function assembleDraft(form: InvoiceForm, seller: InvoiceSeller, buyer: Record<string, unknown>, parts: Fa3Parts): InvoiceDraft {
  const supplyDate = form.supplyDate.trim();
  return {
    number: form.number.trim(),
    issueDate: form.issueDate,
    issuePlace: form.issuePlace.trim() || seller.city,
    currency: form.currency,
    seller: sellerToParty(seller),
    buyer,
    otherParties: [],
    payment: paymentOf(form),
    notes: form.note.trim() ? [form.note.trim()] : [],
    extraInfo: [],
    registries: [],
    format: "FA3",
    fa3: {
      kind: parts.kind,
      supply: supplyDate !== "" && supplyDate !== form.issueDate ? { kind: "date", date: supplyDate } : null,
      deliveryNotes: [],
      lines: parts.lines,
      vat: parts.totals.vat,
      gross: parts.totals.gross,
      exchangeRate: null,
      annotations: {
        cashMethod: seller.cashMethod,
        selfBilling: false,
        reverseCharge: parts.rateLines.some((l) => l.rate === "oo"),
        splitPayment: form.splitPayment,
        simplifiedTriangular: false,
        exemption: exemptionOf(parts.rateLines, form),
        margin: null,
      },
      buyerJst: parts.buyerJst,
      buyerVatGroup: parts.buyerVatGroup,
      correction: parts.correction,
      advancesReceived: [],
      advanceInvoices: [],
      order: null,
      settlement: null,
      transaction: null,
      fp: false,
      tp: false,
    },
  };
}

/** The FA(3) draft of a new invoice; null while anything is missing. */
export function newInvoiceDraft(form: InvoiceForm, seller: InvoiceSeller | null, totals: DraftTotals | null): InvoiceDraft | null {
  if (!seller || !totals || formProblems(form, seller).length > 0) return null;
  const request = totalsRequest(form);
  const buyer = buyerToParty(form.buyer);
  if (!request || !buyer) return null;
  return assembleDraft(form, seller, buyer, {
    kind: "VAT",
    lines: request.lines,
    totals,
    rateLines: form.lines,
    buyerJst: false,
    buyerVatGroup: false,
    correction: null,
  });
}

// ---- a stored draft in the form -------------------------------------------------------------

interface DraftPartyShape {
  name?: string | null;
  taxId?: { kind: IdKind; value?: string; country?: string | null };
  address?: { street: string; postalCode: string | null; city: string; country: string } | null;
}

interface DraftLineShape {
  name?: string | null;
  unit?: string | null;
  quantity?: string | null;
  unitPrice?: string | null;
  basis?: "net" | "gross";
  rate?: string | null;
  ossRate?: string | null;
  exchangeRate?: string | null;
  before?: boolean;
}

export interface Fa3Shape {
  kind: string;
  supply?: { kind: "date"; date: string } | { kind: "period"; from: string; to: string } | null;
  lines: DraftLineShape[];
  exchangeRate?: string | null;
  annotations?: { splitPayment?: boolean; exemption?: { basis: ExemptionBasis; text: string } | null };
  buyerJst?: boolean;
  buyerVatGroup?: boolean;
  gross?: string;
}

export function fa3Of(draft: InvoiceDraft): Fa3Shape | null {
  return draft.format === "FA3" ? (draft.fa3 as Fa3Shape) : null;
}

/** The form line of a draft line; `rates` lists the codes the line's select offers. */
export function formLineOf(line: DraftLineShape, key: number, rates: readonly string[] = VAT_RATE_CODES): FormLine {
  let rate = "";
  let oss = "";
  if (line.ossRate) {
    rate = "oss";
    oss = line.ossRate;
  } else if (line.rate && rates.includes(line.rate)) {
    rate = line.rate;
  }
  return {
    key,
    name: line.name ?? "",
    unit: line.unit ?? "szt.",
    quantity: line.quantity ?? "1",
    unitPrice: line.unitPrice ?? "",
    basis: line.basis === "net" ? "net" : "gross",
    rate,
    oss,
  };
}

export function formBuyerOf(party: DraftPartyShape): FormBuyer {
  const taxId = party.taxId ?? { kind: "none" as const };
  const idValue = taxId.kind === "none" ? "" : taxId.kind === "vatUe" ? `${taxId.country ?? ""}${taxId.value ?? ""}` : (taxId.value ?? "");
  return {
    name: party.name ?? "",
    idKind: taxId.kind,
    idValue,
    street: party.address?.street ?? "",
    postalCode: party.address?.postalCode ?? "",
    city: party.address?.city ?? "",
    country: party.address?.country ?? "PL",
  };
}

/** The form of a stored FA(3) draft (null for another format); line keys from `nextKey`. */
export function formFromDraft(draft: InvoiceDraft, nextKey: () => number): InvoiceForm | null {
  const fa3 = fa3Of(draft);
  if (!fa3) return null;
  const payment = draft.payment as
    | { method: PaymentMethod | null; paidDate: string | null; due: { date: string | null }[]; accounts: { number: string }[] }
    | null;
  const lineRate = fa3.lines.find((l) => l.exchangeRate)?.exchangeRate;
  return {
    sellerId: null,
    number: String(draft.number ?? ""),
    issueDate: String(draft.issueDate ?? ""),
    issuePlace: String(draft.issuePlace ?? ""),
    supplyDate: fa3.supply?.kind === "date" ? fa3.supply.date : "",
    currency: String(draft.currency ?? "PLN"),
    exchangeRate: lineRate ?? fa3.exchangeRate ?? "",
    buyer: formBuyerOf(draft.buyer as DraftPartyShape),
    lines: fa3.lines.map((l) => formLineOf(l, nextKey())),
    splitPayment: fa3.annotations?.splitPayment ?? false,
    exemptionBasis: fa3.annotations?.exemption?.basis ?? "act",
    exemptionText: fa3.annotations?.exemption?.text ?? "",
    paymentMethod: payment?.method ?? "",
    paidDate: payment?.paidDate ?? "",
    dueDate: payment?.due[0]?.date ?? "",
    bankAccount: payment?.accounts[0]?.number ?? "",
    note: ((draft.notes as string[] | undefined) ?? []).join("\n"),
  };
}

type Obj = Record<string, unknown>;

/** The rebuilt draft over the stored one: what the form does not edit stays as it was. */
export function mergeDraft(stored: InvoiceDraft, rebuilt: InvoiceDraft): InvoiceDraft {
  const storedFa3 = (stored.fa3 ?? {}) as Obj;
  const rebuiltFa3 = rebuilt.fa3 as Obj;
  const storedLines = (storedFa3.lines as Obj[] | undefined) ?? [];
  const lines = (rebuiltFa3.lines as Obj[]).map((line, i) => {
    const old = storedLines[i];
    if (!old) return line;
    const codes = old.codes ?? line.codes;
    return { ...old, ...line, codes };
  });
  const storedAnnotations = (storedFa3.annotations as Obj | undefined) ?? {};
  const rebuiltAnnotations = rebuiltFa3.annotations as Obj;
  const annotations = {
    ...storedAnnotations,
    cashMethod: rebuiltAnnotations.cashMethod,
    reverseCharge: rebuiltAnnotations.reverseCharge,
    splitPayment: rebuiltAnnotations.splitPayment,
    exemption: rebuiltAnnotations.exemption,
  };
  let payment = rebuilt.payment as Obj | null;
  const storedPayment = stored.payment as Obj | null;
  if (payment && storedPayment) {
    payment = {
      ...payment,
      partial: storedPayment.partial,
      partialSettled: storedPayment.partialSettled,
      factorAccounts: storedPayment.factorAccounts,
      discount: storedPayment.discount,
      link: storedPayment.link,
      ipKsef: storedPayment.ipKsef,
      methodText: payment.method === storedPayment.method ? storedPayment.methodText : payment.methodText,
    };
  }
  return {
    ...rebuilt,
    seller: { ...(stored.seller as Obj), ...(rebuilt.seller as Obj) },
    buyer: { ...(stored.buyer as Obj), ...(rebuilt.buyer as Obj) },
    otherParties: stored.otherParties ?? [],
    extraInfo: stored.extraInfo ?? [],
    registries: stored.registries ?? [],
    payment,
    fa3: {
      ...storedFa3,
      lines,
      supply: rebuiltFa3.supply,
      vat: rebuiltFa3.vat,
      gross: rebuiltFa3.gross,
      annotations,
    },
  };
}
