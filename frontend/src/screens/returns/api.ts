// The returns commands and their records, as the native side writes them.
import { callCommand } from "../../api/commands";
import type { ShipmentChannel } from "../../catalog/platforms";
import type { FormText } from "../../controls/FormField";
import type { Money } from "../../lib/money";
import type { OrderItemImage } from "../orders/api";

export type ReturnType = "withdrawal" | "complaint" | "undelivered" | "exchange";
export type ReturnStatus = "reported" | "received" | "assessing" | "approved" | "rejected" | "completed";
export type RefundModeCode = "full" | "partial" | "none";
export type RefundMethod = "api" | "manual";
export type ReceiveCondition = "full" | "damaged" | "incomplete" | "unclear";
export type OperationState = "pending" | "done" | "failed";

export const RETURN_TYPES: readonly ReturnType[] = ["withdrawal", "complaint", "undelivered", "exchange"];
export const RETURN_STATUSES: readonly ReturnStatus[] = ["reported", "received", "assessing", "approved", "rejected", "completed"];
export const REFUND_MODES: readonly RefundModeCode[] = ["full", "partial", "none"];
export const CONDITIONS: readonly ReceiveCondition[] = ["full", "damaged", "incomplete", "unclear"];

export interface GetReturnsParams {
  type: "all" | ReturnType;
  refund: "all" | RefundModeCode;
  status: ReturnStatus;
  channel: ShipmentChannel[];
  search: string;
  pageSize: number;
  pageIndex: number;
}

export interface ReturnParcel {
  waybill: string;
  carrier: string;
}

export interface ReturnsPageRow {
  id: string;
  reportedAt: string;
  itemImageList: OrderItemImage[];
  itemCount: number | null;
  customerName: string;
  customerCity: string;
  channel: ShipmentChannel;
  parcels: ReturnParcel[];
  type: ReturnType;
  refund: RefundModeCode | null;
  status: ReturnStatus;
  amount: Money;
  handledByPlatform: boolean;
  /** The platform's own decision, as the details give it; missing in answers of an older program. */
  platformDecision?: PlatformDecision | null;
  /** What the list offers on the return, by its standing; missing in answers of an older program. */
  action?: "receive" | "summary" | "handledByPlatform";
}

export interface ReturnsPage {
  rows: ReturnsPageRow[];
  total: number;
  allCount: number;
}

export interface RejectionReason {
  value: string;
  label: FormText;
  disabled?: boolean;
}

export interface ReturnCapabilities {
  refundViaApi: boolean;
  rejectViaApi: boolean;
  rejectionReasons: RejectionReason[];
  rejectionReasonSent: boolean;
  manualRefund: boolean;
  zeroRefund: boolean;
}

/** The product that stands now for one a warehouse import replaced: the item's offer links it alone. */
export interface ReturnStandingProduct {
  productId: number;
  name: string;
  sku: string;
}

export interface ReturnWarehouseProduct {
  productId: number;
  name: string;
  sku: string;
  pieces: number;
  available: boolean;
  /** Where the product is gone: the one the receipt gives its goods back to instead, if one stands for it. */
  replacedBy?: ReturnStandingProduct | null;
}

export interface ReceiveOrderItem {
  id: string;
  name: string;
  sku: string;
  imgUrl: string | null;
  price: Money;
  expected: number;
  warehouseProductId: number | null;
  warehouseProducts?: ReturnWarehouseProduct[];
  customerReason: { category: FormText | null; comment: string | null } | null;
}

export interface AssessedProductUnit {
  productId: number;
  condition: ReceiveCondition;
  restock: boolean;
  placeId: string | null;
}

export interface AssessedUnit {
  condition: ReceiveCondition;
  restock: boolean;
  placeId: string | null;
  products?: AssessedProductUnit[] | null;
}

export interface ReceiptItem {
  itemId: string;
  units: AssessedUnit[];
}

export interface RefundLine {
  itemId: string;
  amount: Money;
}

export interface RefundSettlement {
  mode: RefundModeCode;
  method: RefundMethod;
  lines: RefundLine[];
  delivery: Money;
  amount: Money;
  note: string;
}

export interface ReturnOperationRecord {
  operationId: number;
  kind: "refund" | "reject";
  state: OperationState;
  createdAt?: string;
  error: string | null;
}

/** A decision the platform made on the return itself (InPost Merchant: accepted and paid there, or
 *  rejected; Allegro: rejected, or finished there, with nothing known of its money). */
export interface PlatformDecision {
  kind: "accepted" | "rejected" | "finished";
  /** Rejected: the platform's reason, when it gives one. */
  reason: string | null;
  /** Accepted: what the platform pays back, when it says. */
  refundAmount: Money | null;
  /** Accepted: the platform's payment; null while only the returns list was read. */
  refundState: OperationState | null;
}

export interface ReturnDetails {
  returnId: string;
  parcels: ReturnParcel[];
  type: ReturnType;
  customerName: string;
  channel: ShipmentChannel;
  items: ReceiveOrderItem[];
  delivery: Money | null;
  refundDeadline: string | null;
  handledByPlatform: boolean;
  capabilities: ReturnCapabilities;
  status: ReturnStatus;
  receipt: { receivedAt?: string; items: ReceiptItem[] } | null;
  refund: { settlement: RefundSettlement; state: OperationState; createdAt?: string; error: string | null } | null;
  rejection: { code: string | null; reason: string } | null;
  operations: ReturnOperationRecord[];
  /** Missing in answers of an older program. */
  platformDecision?: PlatformDecision | null;
  /** Goods the stock updates left alone because their warehouse product is gone; missing while none. */
  stockSkipped?: StockSkip[];
  /** Opening only: why the platform's read did not come through, so that these are the stored details. */
  platformReadFailure?: string;
}

/** Pieces a receipt did not give back to (restock), or a rejection or a changed receipt did not take
 *  back from (takeBack), a warehouse product that no longer exists (deleted, or replaced by an import). */
export interface StockSkip {
  /** The return's line that holds the product; empty when none does. */
  itemId: string;
  productId: number;
  quantity: number;
  kind: "restock" | "takeBack";
}

export type ReturnDecision = { kind: "accept" } | { kind: "reject"; code: string | null; reason: string };

export interface ReceiveReturnParams {
  returnId: string;
  items: ReceiptItem[];
  decision: ReturnDecision;
  /** Closes a return the platform accepted although it has not confirmed paying it. */
  closeUnconfirmed?: boolean;
}

export interface RefundReturnParams {
  returnId: string;
  method: RefundMethod;
  lines: RefundLine[];
  delivery: Money;
  note: string;
}

export type WaybillLookup = { kind: "found"; returnId: string } | { kind: "handledByPlatform"; returnId: string } | { kind: "notFound" };

export function fetchReturnsPage(params: GetReturnsParams): Promise<ReturnsPage> {
  return callCommand<ReturnsPage>("fetch_returns_page_data_by_filters", { params });
}

export function getReturnDetails(returnId: string): Promise<ReturnDetails> {
  return callCommand<ReturnDetails>("get_single_return_details", { returnId });
}

export function findReturnByWaybill(waybill: string): Promise<WaybillLookup> {
  return callCommand<WaybillLookup>("returns_find_by_waybill", { waybill });
}

export function receiveReturn(params: ReceiveReturnParams): Promise<ReturnDetails> {
  return callCommand<ReturnDetails>("returns_receive", { params });
}

export function refundReturn(params: RefundReturnParams): Promise<ReturnDetails> {
  return callCommand<ReturnDetails>("returns_refund", { params });
}
