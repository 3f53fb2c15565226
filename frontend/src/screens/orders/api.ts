// The orders commands and their records, as the native side writes them.
import { callCommand } from "../../api/commands";
import type { LabelsToOpen } from "../../shell/openFailure";
import type { ShipmentChannel } from "../../catalog/platforms";
import type { Money } from "../../lib/money";

export type ShipmentStatus = "unpaid" | "to-ship" | "shipped" | "cancelled";
export type OrderStatusFilter = "all" | ShipmentStatus;
export type SortFilterStatus = "None" | "Down" | "Up";
export const SHIPMENT_STATUSES: readonly ShipmentStatus[] = ["unpaid", "to-ship", "shipped", "cancelled"];

export interface OrdersTableFilters {
  price: SortFilterStatus;
  status: SortFilterStatus;
  courier: SortFilterStatus;
  invoiceOnly: boolean;
}

export interface GetOrdersParams {
  status: OrderStatusFilter;
  courier: string;
  channel: ShipmentChannel[];
  search: string;
  pageSize: number;
  pageIndex: number;
  tableFilters: OrdersTableFilters;
}

export interface OrderItemImage {
  imgUrl: string;
  offerName: string;
  count: number;
  offerId: string;
  offerUrl: string;
}

export interface OrderMarking {
  kind: "payment" | "shipping" | "document";
  active: boolean;
}

export interface OrderListRow {
  itemImageList: OrderItemImage[];
  id: string;
  orderedAt: string;
  thumbnailUrl: string | null;
  itemCount: number | null;
  customerName: string;
  customerCity: string;
  channel: ShipmentChannel;
  courier: string;
  status: ShipmentStatus;
  markings: OrderMarking[];
  amount: Money;
}

export interface OrdersPage {
  rows: OrderListRow[];
  total: number;
  counts: { byStatus: Record<string, number>; byCourier: Record<string, number> };
}

export interface OrderAddress {
  name: string;
  company: string | null;
  street: string;
  postalCode: string;
  city: string;
  country: string;
}

export type ParcelStage = "created" | "sent" | "in-transit" | "ready-for-pickup" | "delivered";
export const PARCEL_STAGES: readonly ParcelStage[] = ["created", "sent", "in-transit", "ready-for-pickup", "delivered"];

export interface OrderCustomer {
  name: string;
  email: string | null;
  emailLocked: boolean;
  phone: string | null;
  delivery: OrderAddress;
  pickupPoint: { id: string; label: string } | null;
  deliveryMethod: string;
}

/** The buyer's invoice data: absent when the buyer asked for no invoice. */
export interface OrderInvoiceData {
  company: string | null;
  taxId: string | null;
  address: OrderAddress;
}

export interface OrderDetails {
  id: string;
  channel: ShipmentChannel;
  orderedAt: string;
  status: ShipmentStatus;
  lines: {
    offerId: string;
    offerName: string;
    imgUrl: string | null;
    offerUrl: string | null;
    sku: string | null;
    quantity: number;
    unitPrice: Money;
  }[];
  deliveryCost: Money;
  customer: OrderCustomer;
  payment: {
    status: "paid" | "unpaid" | "cod" | "refunded";
    method: string;
    paidAt: string | null;
    paidAmount: Money;
    transactionId: string | null;
  };
  invoice: OrderInvoiceData | null;
  buyerMessage: string | null;
  history: { at: string; labelKey: string; detail: string | null }[];
  parcels: {
    id: string;
    carrier: string;
    trackingNumber: string;
    trackingUrl: string | null;
    stage: ParcelStage;
    /** The label file is stored. */
    hasLabel: boolean;
    /** No file, but opening or printing the label fetches it from its carrier again. */
    labelFetchable: boolean;
  }[];
}

export function fetchOrdersPage(params: GetOrdersParams): Promise<OrdersPage> {
  return callCommand<OrdersPage>("fetch_orders_page_data_by_filters", { params });
}

export function getOrderDetails(orderId: string, syncShipments: boolean): Promise<OrderDetails> {
  return callCommand<OrderDetails>("get_single_order_details", { orderId, syncShipments });
}

export function setOrderStatus(orderId: string, status: ShipmentStatus): Promise<null> {
  return callCommand<null>("set_order_status", { orderId, status });
}

/** Null when the system's viewer opened the label; the addresses to open when the program has no window. */
export function openParcelLabel(parcelId: string): Promise<LabelsToOpen | null> {
  return callCommand<LabelsToOpen | null>("open_parcel_label", { parcelId });
}

export function printParcelLabel(parcelId: string): Promise<null> {
  return callCommand<null>("print_parcel_label", { parcelId });
}
