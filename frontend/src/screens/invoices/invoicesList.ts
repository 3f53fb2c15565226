// The invoice list's records, calls and rules: families of invoice types, the page request, the
// chosen KSeF account and which selection actions a selection allows.
import { callCommand } from "../../api/commands";
import type { Money } from "../../lib/money";
import type { InvoiceStatus, InvoiceType } from "./api";

export type KsefAccountStatus = "CONNECTED" | "ERROR";

export interface KsefAccount {
  id: number;
  nip: string;
  status: KsefAccountStatus;
}

export interface KsefNotice {
  severity: "info" | "warning" | "critical";
  message: string;
}

export type InvoiceFamily = "standard" | "farmer" | "public";
export type InvoiceSubject = "sales" | "purchases" | "other";
export type InvoiceStatusFilter = "all" | "draft" | "accepted" | "rejected" | "processing" | "offline";

export interface InvoiceListFilters {
  family: InvoiceFamily;
  type: InvoiceType | "all";
  subject: InvoiceSubject;
  status: InvoiceStatusFilter;
  pageIndex: number;
}

export const DEFAULT_INVOICE_FILTERS: InvoiceListFilters = { family: "standard", type: "all", subject: "sales", status: "all", pageIndex: 0 };
export const INVOICE_PAGE_SIZES = [20, 50, 100];

export const FAMILY_TYPES: Record<InvoiceFamily, InvoiceType[]> = {
  standard: ["Vat", "Zal", "Kor", "Roz", "Upr", "KorZal", "KorRoz"],
  farmer: ["VatRr", "KorVatRr"],
  public: ["VatPef", "VatPefSp", "KorPef"],
};
export const FAMILIES: InvoiceFamily[] = ["standard", "farmer", "public"];
export const SUBJECTS: InvoiceSubject[] = ["sales", "purchases", "other"];
export const STATUS_FILTERS: InvoiceStatusFilter[] = ["all", "draft", "accepted", "rejected", "processing", "offline"];

export interface GetInvoicesParams {
  accountId: number;
  subject: InvoiceSubject;
  invoiceTypes: InvoiceType[];
  status: InvoiceStatusFilter;
  search: string;
  pageSize: number;
  pageIndex: number;
}

export interface InvoicePageParty {
  name: string | null;
  identifier: string | null;
}

export interface InvoiceListRow {
  id: string;
  invoiceNumber: string;
  ksefNumber: string | null;
  status: InvoiceStatus;
  issueDate: string;
  permanentStorageDate: string | null;
  counterparty?: InvoicePageParty | null;
  seller?: InvoicePageParty | null;
  buyer?: InvoicePageParty | null;
  gross: Money;
  vat: Money;
}

export interface InvoicePage {
  rows: InvoiceListRow[];
  total: number;
  pendingCount: number;
}

/** The request of one page: the chosen type alone, or every type of the family for "all"; the search trimmed. */
export function invoicesParams(accountId: number, filters: InvoiceListFilters, search: string, pageSize: number): GetInvoicesParams {
  const known = FAMILY_TYPES[filters.family] ?? FAMILY_TYPES.standard;
  const invoiceTypes = filters.type !== "all" && known.includes(filters.type) ? [filters.type] : [...known];
  return { accountId, subject: filters.subject, invoiceTypes, status: filters.status, search: search.trim(), pageSize, pageIndex: filters.pageIndex };
}

/** The chosen account: the one with the stored id, else the first, else none. */
export function chosenAccount(accounts: readonly KsefAccount[] | undefined, storedId: number | null): KsefAccount | null {
  if (!accounts || accounts.length === 0) return null;
  return accounts.find((a) => a.id === storedId) ?? accounts[0];
}

export interface SelectionActions {
  edit: boolean;
  send: boolean;
  deleteDrafts: boolean;
}

/** Which selection actions the chosen rows allow (before the busy states are applied). */
export function selectionActions(rows: readonly Pick<InvoiceListRow, "status">[]): SelectionActions {
  const some = rows.length > 0;
  return {
    edit: rows.length === 1,
    send: some && rows.every((r) => r.status === "draft" || r.status === "pending"),
    deleteDrafts: some && rows.every((r) => r.status === "draft"),
  };
}

/** A party as a cell shows it: the name, else the identifier; both when both are known. */
export function partyLines(party: InvoicePageParty | null | undefined): { main: string | null; sub: string | null } {
  const name = party?.name?.trim() || null;
  const identifier = party?.identifier?.trim() || null;
  if (name) return { main: name, sub: identifier };
  return { main: identifier, sub: null };
}

export function listKsefAccounts(): Promise<KsefAccount[]> {
  return callCommand<KsefAccount[]>("list_ksef_accounts");
}

export function getKsefNotices(): Promise<KsefNotice[]> {
  return callCommand<KsefNotice[]>("get_ksef_notices");
}

export function getInvoicesPage(params: GetInvoicesParams): Promise<InvoicePage> {
  return callCommand<InvoicePage>("get_invoices_page", { params });
}

export function sendSelectedInvoices(invoiceIds: string[]): Promise<void> {
  return callCommand<void>("send_selected_invoices", { invoiceIds });
}

export function deleteInvoiceDrafts(invoiceIds: string[]): Promise<void> {
  return callCommand<void>("delete_invoice_drafts", { invoiceIds });
}
