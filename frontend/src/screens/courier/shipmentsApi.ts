// The calls of the courier screen's "Wysyłki" and "Podjazdy" tabs and their
// records as the native side writes them.
import { callCommand } from "../../api/commands";
import type { ShipmentChannel } from "../../catalog/platforms";
import type { FormText } from "../../controls/FormField";
import type { Money } from "../../lib/money";
import type { OrderItemImage, ParcelStage } from "../orders/api";
import type { ExtraField, ShipmentAddress } from "../orders/shippingApi";
import type { PickupSlot, Sender } from "./api";
import { openLabelPages, type LabelsToOpen } from "../../shell/openFailure";

export const SHIPMENT_STATUSES = ["sent", "in-transit", "ready-for-pickup", "delivered", "problem", "cancelled"] as const;
export type ShipmentStatus = (typeof SHIPMENT_STATUSES)[number];

export interface ParcelTracking {
  trackingNumber: string;
  trackingUrl: string | null;
  stage: ParcelStage;
  hasLabel: boolean;
  cancelled: boolean;
}

export interface SeparateShipment {
  id: string;
  createdAt: string;
  recipientName: string;
  recipientCity: string;
  channel: ShipmentChannel;
  carrier: string;
  serviceName: string;
  masterNumber: string | null;
  parcels: ParcelTracking[];
  status: ShipmentStatus;
  cancellable: boolean;
  parcelsCancellable: boolean;
  /** The order's own number; order shipments only. */
  orderId?: string;
}

export interface SeparateShipmentsPage {
  rows: SeparateShipment[];
  counts: { all: number; byStatus: Partial<Record<ShipmentStatus, number>> };
  /** The order shipments view: the rows matching its filters, of which `rows` is one page. */
  total?: number;
}

/** The page of the order shipments view; without it the tab loads the shipments without an order, all of them. */
export interface OrderShipmentsPageParams {
  pageIndex: number;
  pageSize: number;
}

export interface SeparateShipmentsFilters {
  status: ShipmentStatus[];
  search: string;
}

export interface SyncSummary {
  failures: { account: string; message: unknown }[];
}

export type CancelResult = { status: "success" } | { status: "error"; message: unknown };

export interface PickupCarrierOption {
  id: number;
  name: string;
  courier: string;
  waiting?: number | null;
}

export interface PickupShipment {
  shipmentId: string;
  orderId: string;
  itemImageList: OrderItemImage[];
  itemCount: number | null;
  orderedAt: string;
  customerName: string;
  customerCity: string;
  /** The carrier's code; `courier` names the carrier's service where the account has several. */
  carrier?: string;
  courier: string;
  trackingNumber: string;
}

export interface DeclarationGroup {
  key: string;
  label: FormText;
  toggle: string | null;
  fields: ExtraField[];
}

/** A shipment whose earlier pickup's day is over but whose carrier still holds it in that pickup's
 *  dispatch order: a new pickup cannot take it until the carrier ends that one. */
export interface HeldPickupShipment {
  shipmentId: string;
  trackingNumber: string;
  dispatchOrder: string;
  status: string;
  /** The dispatch order was made outside this program (in ShipX's own panel). */
  outside?: boolean;
}

export interface PickupInput {
  mode: "shipments" | "summary";
  shipments?: PickupShipment[];
  declaration?: DeclarationGroup[];
  orderFields?: ExtraField[];
  held?: HeldPickupShipment[];
}

/** The answer of an order that a pickup recorded earlier already takes (a new pickup answers null). */
export interface PickupAlreadyOrdered {
  alreadyOrdered: { date: string; from: string | null; to: string | null };
}

/** Declared values and order values: switches stay booleans, everything else travels as text. */
export type PickupValues = Record<string, string | boolean>;

export type PickupInputValues =
  | { mode: "shipments"; shipmentIds: string[]; orderValues: PickupValues }
  | { mode: "summary"; declaration: PickupValues; orderValues: PickupValues };

export interface PickupDatesParams {
  channel: ShipmentChannel;
  serviceId: number;
  input: PickupInputValues;
  sender: Sender;
  address: ShipmentAddress;
}

export interface PlannedPickup {
  id: string;
  date: string;
  from: string | null;
  to: string | null;
  carrier: string;
  channel: ShipmentChannel;
  shipments: number;
  fee: PickupSlot["fee"];
  /** Sent to the carrier, whose answer is not known yet; the program keeps asking. */
  pending?: boolean;
}

export type { Money };

export const loadSeparateShipments = (filters: SeparateShipmentsFilters, orders?: OrderShipmentsPageParams) =>
  callCommand<SeparateShipmentsPage>("load_separate_shipments_table", orders ? { filters, orders } : { filters });
export const syncSeparateShipments = () => callCommand<SyncSummary>("sync_separate_shipments_table");
/** Opens the labels: by the system's viewer, or (no window of the program) in new windows of this browser. */
export const openShipmentLabel = (shipmentId: string, parcelIndex: number | null) =>
  callCommand<LabelsToOpen | null>("load_separate_shipment_label", { shipmentId, parcelIndex }).then(openLabelPages);
export const printShipmentLabel = (shipmentId: string, parcelIndex: number | null) =>
  callCommand<null>("print_separate_shipment_label", { shipmentId, parcelIndex });
export const cancelShipment = (shipmentId: string) => callCommand<CancelResult>("cancel_separate_shipment", { shipmentId });
export const cancelShipmentParcel = (shipmentId: string, parcelIndex: number) =>
  callCommand<CancelResult>("cancel_separate_shipment_parcel", { shipmentId, parcelIndex });

export const getPickupAccounts = () => callCommand<ShipmentChannel[]>("get_courier_pickup_service_account_list");
export const getPickupOptions = (channel: ShipmentChannel) =>
  callCommand<PickupCarrierOption[]>("get_courier_pickup_service_account_options", { channel });
export const getPickupInput = (input: { channel: ShipmentChannel; serviceId: number }) =>
  callCommand<PickupInput>("get_courier_pickup_service_shipments_input", input);
export const syncPickupAccount = (channel: ShipmentChannel) =>
  callCommand<SyncSummary>("sync_courier_pickup_service_shipments", { channel });
export const getPickupSlots = (params: PickupDatesParams) =>
  callCommand<PickupSlot[]>("get_courier_pickup_service_pickup_dates", { params });
export const orderCourierPickup = (params: PickupDatesParams, slot: PickupSlot) =>
  callCommand<PickupAlreadyOrdered | null>("order_courier_pickup", { params: { ...params, slot } });
/** Lets the shipments of an earlier order whose end the carrier does not tell be ordered again. */
export const releasePendingPickup = (channel: ShipmentChannel, shipmentIds: string[]) =>
  callCommand<null>("release_pending_courier_pickup", { channel, shipmentIds });
export const loadPlannedPickups = () => callCommand<PlannedPickup[]>("load_planned_courier_pickups_table");
