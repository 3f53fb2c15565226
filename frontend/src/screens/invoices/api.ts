// The invoices area's calls and the records they answer, one type per record of the program.
import { callCommand } from "../../api/commands";
import type { DecimalMoney } from "../../lib/money";

export type InvoiceStatus = "draft" | "pending" | "processing" | "accepted" | "rejected";
export type InvoiceType =
  | "Vat" | "Zal" | "Kor" | "Roz" | "Upr" | "KorZal" | "KorRoz" | "VatRr" | "KorVatRr" | "VatPef" | "VatPefSp" | "KorPef";

// ---- sellers --------------------------------------------------------------------------

export interface InvoiceSeller {
  id: number;
  nip: string;
  name: string;
  street: string;
  postalCode: string;
  city: string;
  cashMethod: boolean;
  ksefConnected: boolean;
  ksefOffline: boolean;
}

export interface InvoiceSellerInput {
  id: number | null;
  nip: string;
  name: string;
  street: string;
  postalCode: string;
  city: string;
  cashMethod: boolean;
}

export function listInvoiceSellers(): Promise<InvoiceSeller[]> {
  return callCommand<InvoiceSeller[]>("list_invoice_sellers");
}

export function saveInvoiceSeller(seller: InvoiceSellerInput): Promise<InvoiceSeller> {
  return callCommand<InvoiceSeller>("save_invoice_seller", { seller });
}

export function deleteInvoiceSeller(sellerId: number): Promise<void> {
  return callCommand<void>("delete_invoice_seller", { sellerId });
}

// ---- the invoice of an order --------------------------------------------------------------

export interface OrderInvoiceRef {
  invoiceId: string;
  number: string;
  issueDate: string;
  ksefNumber: string | null;
  status: InvoiceStatus;
}

export type ExemptionBasis = "act" | "directive" | "other";

export interface OrderInvoiceRate {
  rate: string;
  ossPercent: string | null;
}

export interface OrderInvoiceVat {
  lines: ({ offerId: string } & OrderInvoiceRate)[];
  delivery: OrderInvoiceRate | null;
  exemption: { basis: ExemptionBasis; text: string } | null;
  splitPayment: boolean;
}

export interface OrderInvoiceBuyer {
  taxId: string | null;
  company: string | null;
  address: { name: string; street: string; postalCode: string; city: string; country: string };
}

export function getOrderInvoice(orderId: string): Promise<OrderInvoiceRef | null> {
  return callCommand<OrderInvoiceRef | null>("get_order_invoice", { orderId });
}

export function sendOrderInvoice(args: {
  orderId: string;
  sellerId: number;
  buyer: OrderInvoiceBuyer;
  vat: OrderInvoiceVat;
  mode: "online" | "offline";
}): Promise<OrderInvoiceRef> {
  return callCommand<OrderInvoiceRef>("send_order_invoice", { ...args });
}

// ---- one invoice ------------------------------------------------------------------------

export type ActionState = "enabled" | "disabled" | "hidden";

export interface InvoiceQrCode {
  kind: "invoice" | "certificate";
  url: string;
  svg: string;
  label: string;
}

export interface InvoiceDetails {
  id: string;
  invoiceNumber: string;
  type: InvoiceType;
  status: InvoiceStatus;
  invoicingMode: "online" | "offline";
  statusMessage: string | null;
  ksef: {
    ksefNumber: string | null;
    formCode: string | null;
    issueDate: string;
    invoicingDate: string | null;
    acquisitionDate: string | null;
    permanentStorageDate: string | null;
    net: DecimalMoney;
    vat: DecimalMoney;
    gross: DecimalMoney;
    isSelfInvoicing: boolean;
    hasAttachment: boolean;
    invoiceHash: string | null;
    correctedInvoiceHash: string | null;
  };
  document: InvoicePreview | null;
  documentIssue: { kind: "missing" | "unreadable"; message: string | null } | null;
  capabilities: Record<"correct" | "xml" | "fetchXml" | "upo" | "send" | "checkStatus", ActionState>;
  history: { at: string; kind: "created" | "sent" | "processing" | "sendFailed" | "accepted" | "rejected"; message: string | null }[];
  related: { id: string; invoiceNumber: string; ksefNumber: string | null; issueDate: string; relation: "corrects" | "correctedBy" | "advance" | "settles" }[];
  qr: InvoiceQrCode[];
}

export function getInvoiceDetails(invoiceId: string, refresh = false): Promise<InvoiceDetails> {
  return callCommand<InvoiceDetails>("get_invoice_details", { invoiceId, refresh });
}

// ---- the invoice preview document (written by the program; read only here) ----------------------

/** A label sent by the program: a catalogue key with parameters, or plain text. */
export type TextItem = { kind: "key"; key: string; params?: Record<string, string> } | { kind: "raw"; text: string };

export interface PreviewParty {
  name: string | null;
  taxId: { kind: "nip" | "vatUe" | "other" | "none"; value: string | null } | null;
  address: string[];
  correspondenceAddress: string[];
  email: string[];
  phone: string[];
  customerNumber: string | null;
  extra: { label: TextItem; value: string }[];
}

export interface PreviewLine {
  no: string;
  name: string;
  unit: string | null;
  quantity: string | null;
  unitPrice: DecimalMoney | null;
  value: DecimalMoney | null;
  basis: "net" | "gross";
  before: boolean;
}

export interface PreviewPayment {
  method: string | null;
  methodText: string | null;
  paid: { date: string | null } | null;
  dueDates: { date: string | null; period: { quantity: number | string; unit: string; event: string } | null }[];
  discount: { terms: string; amount: string } | null;
  ipKsef: string | null;
  link: string | null;
  partial: { amount: DecimalMoney; date: string | null; method: string | null; methodText: string | null }[];
  partialSettled: boolean;
  accounts: PreviewBankAccount[];
  factorAccounts: PreviewBankAccount[];
  terms: string[];
}

export interface PreviewBankAccount {
  number: string;
  bank: string | null;
  swift: string | null;
  description: string | null;
  ownBank: number | null;
}

export interface PreviewSettlement {
  charges: { reason: string; amount: DecimalMoney }[];
  deductions: { reason: string; amount: DecimalMoney }[];
  chargesTotal: DecimalMoney | null;
  deductionsTotal: DecimalMoney | null;
  toPay: DecimalMoney | null;
  toSettle: DecimalMoney | null;
}

export interface Fa3PreviewPart {
  kind: string;
  supply: { date: string | null; period: { from: string | null; to: string | null } | null };
  vat: { rows: { group: string; net: DecimalMoney | null; vat: DecimalMoney | null; vatPln: DecimalMoney | null }[]; exchangeRate: string | null };
  annotations: {
    cashMethod: boolean;
    selfBilling: boolean;
    reverseCharge: boolean;
    splitPayment: boolean;
    simplifiedTriangular: boolean;
    newTransport: boolean;
    margin: string[];
    exemption: { basis: ExemptionBasis; text: string } | null;
  };
  correction: {
    reason: string | null;
    effect: number | null;
    period: string | null;
    total: DecimalMoney | null;
    corrected: { number: string; issueDate: string | null; ksef: string | null }[];
    before: { seller: PreviewParty | null; buyers: PreviewParty[] } | null;
  } | null;
  advances: { received: { date: string | null; amount: DecimalMoney }[]; invoices: { number: string | null; ksef: string }[] } | null;
  settlement: PreviewSettlement | null;
  lineTax: {
    no: string;
    codes: { kind: string; value: string }[];
    gtu: string | null;
    procedure: string | null;
    annex15: boolean;
    excise: DecimalMoney | null;
    supplyDate: string | null;
    exchangeRate: string | null;
    discount: DecimalMoney | null;
    rate: string | null;
    ossRate: string | null;
    vat: DecimalMoney | null;
  }[];
  attachment: unknown[];
}

export interface RrPreviewPart {
  kind: string;
  acquisitionDate: string | null;
  totals: {
    acquired: DecimalMoney;
    acquiredPln: DecimalMoney | null;
    refund: DecimalMoney;
    refundPln: DecimalMoney | null;
    total: DecimalMoney;
    totalPln: DecimalMoney | null;
    inWords: string;
  };
  paymentDocuments: { number: string; date: string | null }[];
  correction: {
    reason: string | null;
    effect: number | null;
    corrected: { number: string; issueDate: string | null; ksef: string }[];
    before: { seller: PreviewParty | null; buyer: PreviewParty | null };
  } | null;
  settlement: PreviewSettlement | null;
  lineRefund: {
    no: string;
    quality: string | null;
    rate: string;
    refund: DecimalMoney;
    valueWithRefund: DecimalMoney;
    acquisitionDate: string | null;
    exchangeRate: string | null;
    codes: { kind: string; value: string }[];
  }[];
}

// The PEF part, member for member the program's preview record (every key is always written).
export interface PefTaxCategory {
  id: string | null;
  percent: string | null;
  exemptionCode: string | null;
  exemptionReason: string | null;
  scheme: string | null;
}

export interface PefTaxTotal {
  tax: DecimalMoney | null;
  inclusive: DecimalMoney | null;
  subtotals: { taxable: DecimalMoney | null; tax: DecimalMoney | null; inclusive: DecimalMoney | null; category: PefTaxCategory }[];
}

export interface PefAllowanceCharge {
  charge: boolean;
  reasonCode: string | null;
  reason: string | null;
  multiplier: string | null;
  amount: DecimalMoney | null;
  baseAmount: DecimalMoney | null;
  taxCategory: PefTaxCategory | null;
}

export interface PefTax {
  totals: PefTaxTotal[];
  withholding: PefTaxTotal[];
  monetary: Record<"lineExtension" | "taxExclusive" | "taxInclusive" | "allowanceTotal" | "chargeTotal" | "prepaid" | "payableRounding", DecimalMoney | null> & {
    payable: DecimalMoney;
  };
  allowanceCharges: PefAllowanceCharge[];
  prepaid: { id: string | null; amount: DecimalMoney | null; date: string | null }[];
  taxCurrency: string | null;
  exchangeRate: string | null;
}

export interface PefPeriod {
  from: string | null;
  to: string | null;
}

/** One state of a corrected PEF document: before or after the correction. */
export interface PefDocumentState {
  number: string | null;
  issueDate: string | null;
  dueDate: string | null;
  taxPointDate: string | null;
  period: PefPeriod | null;
  notes: string[];
  seller: PreviewParty | null;
  buyer: PreviewParty | null;
  payment: PreviewPayment | null;
  lines: PreviewLine[];
  tax: PefTax | null;
}

export interface PefCorrection {
  corrected: { number: string | null; issueDate: string | null; uuid: string | null }[];
  before: PefDocumentState | null;
  after: PefDocumentState | null;
  delta: PefTax | null;
}

export interface PefGrossView {
  method: string | null;
  tax: PefTaxTotal | null;
  lines: PreviewLine[];
}

export interface PefQuantity {
  value: string;
  unit: string | null;
}

export interface PefReadingValue {
  date: string;
  quantity: PefQuantity;
  method: string | null;
}

export interface PefReading {
  type: string | null;
  previous: PefReadingValue;
  latest: PefReadingValue;
  corrected: PefQuantity | null;
  fuelMix: { code: string; name: string | null; percentage: string | null }[];
}

/** A metering point with its meters and their readings. */
export interface PefUtility {
  id: string;
  description: string | null;
  address: string[];
  meters: { number: string; readings: PefReading[] }[];
}

export interface PefLineTax {
  no: string;
  categories: PefTaxCategory[];
  tax: DecimalMoney | null;
  allowanceCharges: PefAllowanceCharge[];
  ids: { kind: "buyer" | "seller" | "standard"; value: string }[];
  classifications: string[];
  description: string[];
  properties: { name: string; value: string | null }[];
  origin: string | null;
}

export interface PefPreviewPart {
  taxPointDate: string | null;
  periods: PefPeriod[];
  tax: PefTax;
  correction: PefCorrection | null;
  grossView: PefGrossView | null;
  utilities: PefUtility[];
  lineTax: PefLineTax[];
}

export interface InvoicePreview {
  format: "FA3" | "FA_RR" | "PEF";
  number: string;
  issueDate: string;
  issuePlace: string | null;
  currency: string;
  issuer: "seller" | "buyer";
  seller: PreviewParty;
  buyer: PreviewParty;
  otherParties: { role: string; roleText: string | null; share: string | null; party: PreviewParty }[];
  lines: PreviewLine[];
  totals: { gross: DecimalMoney | null; payable: DecimalMoney | null };
  payment: PreviewPayment | null;
  notes: string[];
  extraInfo: { lineNo: number | null; key: string; value: string }[];
  registries: { fullName: string | null; krs: string | null; regon: string | null; bdo: string | null }[];
  info: { title: TextItem; rows: { label: TextItem; value: string }[] }[];
  fa3?: Fa3PreviewPart;
  rr?: RrPreviewPart;
  pef?: PefPreviewPart;
}

// ---- drafts, totals, preview and issuing ------------------------------------------------------

/** The draft records as the program reads them; the form builds them in rules.ts. */
export type InvoiceDraft = Record<string, unknown> & { format: "FA3" | "FA_RR" | "PEF" };

export interface DraftTotals {
  vat: { group: string; net: string; vat: string | null; vatPln: string | null }[];
  gross: string;
}

export interface TotalsRequest {
  currency: string;
  lines: unknown[];
  exchangeRate: string | null;
}

export function invoiceDraftTotals(request: TotalsRequest): Promise<DraftTotals> {
  return callCommand<DraftTotals>("invoice_draft_totals", { ...request });
}

export function previewInvoiceDraft(draft: InvoiceDraft): Promise<InvoicePreview> {
  return callCommand<InvoicePreview>("preview_invoice_draft", { draft });
}

export function nextInvoiceNumber(accountId: number, issueDate: string): Promise<string> {
  return callCommand<string>("next_invoice_number", { accountId, issueDate });
}

export function saveInvoiceDraft(accountId: number, invoiceId: string | null, draft: InvoiceDraft): Promise<string> {
  return callCommand<string>("save_invoice_draft", { accountId, invoiceId, draft });
}

export function getInvoiceDraft(invoiceId: string): Promise<InvoiceDraft> {
  return callCommand<InvoiceDraft>("get_invoice_draft", { invoiceId });
}

export function issueInvoiceOffline(accountId: number, draft: InvoiceDraft): Promise<string> {
  return callCommand<string>("issue_invoice_offline", { accountId, draft });
}

export function issueInvoiceOnline(accountId: number, draft: InvoiceDraft): Promise<string> {
  return callCommand<string>("issue_invoice_online", { accountId, draft });
}

export interface CorrectionSource {
  accountId: number;
  invoiceId: string;
  kind: "KOR" | "KOR_ZAL" | "KOR_ROZ";
  corrected: { number: string; issueDate: string; ksefNumber: string | null };
  original: InvoiceDraft;
}

export function getInvoiceCorrectionSource(invoiceId: string): Promise<CorrectionSource> {
  return callCommand<CorrectionSource>("get_invoice_correction_source", { invoiceId });
}
