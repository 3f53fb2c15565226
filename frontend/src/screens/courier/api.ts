// The courier screen's calls for sending a parcel without an order, and
// their records as the native side writes them.
import { callCommand } from "../../api/commands";
import type { ShipmentChannel } from "../../catalog/platforms";
import type { FormText } from "../../controls/FormField";
import type { Money } from "../../lib/money";
import type { PointSource } from "./points/pointsApi";
import type {
  CarrierResult,
  ParcelInput,
  ParcelType,
  RouteEnd,
  SendParcelPlace,
  ServiceExtra,
  ShipmentAddress,
  ShipmentParcel,
} from "../orders/shippingApi";

export interface ShipmentRoute {
  from: RouteEnd;
  to: RouteEnd;
}

export interface SendParcelServiceOption {
  id: number;
  name: string;
  price?: Money | null;
  delivery?: { from: string; to: string } | null;
  description?: FormText | null;
}

export interface ServiceGroup {
  courier: string;
  services: SendParcelServiceOption[];
}

export type DispatchMode = "required" | "optional" | "separate" | "regular";

export interface SendParcelServiceDetails {
  routes: ShipmentRoute[];
  /** How a point is given; null: its code is typed. */
  points?: PointSource | null;
  pickup: DispatchMode | null;
  parcels: { types: ParcelType[]; options: string[]; maxCount: number | null; input: ParcelInput };
  extras: ServiceExtra[];
  texts: { contents: number | null; labelText: number | null; courierInstruction: number | null };
}

export interface Sender {
  id: string;
  label: string;
  name: string;
  company: string;
  phone: string;
  email: string;
  street: string;
  postalCode?: string | null;
  city: string;
  province?: string | null;
  country: string;
}

export interface Party {
  name: string;
  company: string;
  street: string;
  postalCode: string;
  city: string;
  country: string;
  phone: string;
  email: string;
}

export interface PickupSlot {
  id: string;
  date: string;
  from?: string | null;
  to?: string | null;
  noExactDate?: boolean;
  fee: { kind: "free" } | { kind: "contract" } | { kind: "paid"; price: Money };
}

export interface CarrierNotes {
  contents: string;
  labelText: string;
  courierInstruction: string;
}

export interface SendParcelPickupDatesParams {
  channel: ShipmentChannel;
  serviceId: number;
  route: ShipmentRoute;
  origin: SendParcelPlace;
  destination: SendParcelPlace;
  parcelCount: number;
  notes: CarrierNotes;
  sender: Sender;
}

export interface SeparateSendParams {
  mode: "carrier";
  channel: ShipmentChannel;
  serviceId: number;
  route: ShipmentRoute;
  sender: Sender;
  recipient: Party;
  origin: SendParcelPlace;
  destination: SendParcelPlace;
  parcels: ShipmentParcel[];
  extras: { id: string; values: Record<string, unknown> }[];
  notes: CarrierNotes;
  internalNotes: { warehouseNote: string; internalNote: string };
  shipDate: string;
  pickupSlot: PickupSlot | null;
  /** The order the parcel is sent for; the order is then marked as sent. */
  orderId?: string;
}

export type { ShipmentAddress };

export const getSendAccounts = () => callCommand<ShipmentChannel[]>("get_send_parcel_service_account_list");
export const getServiceGroups = (channel: ShipmentChannel) =>
  callCommand<ServiceGroup[]>("get_send_parcel_service_account_options", { channel });
export const getServiceDetails = (input: { channel: ShipmentChannel; service: SendParcelServiceOption }) =>
  callCommand<SendParcelServiceDetails>("get_send_parcel_service_account_detail_options", input);
export const getPickupDates = (params: SendParcelPickupDatesParams) =>
  callCommand<PickupSlot[]>("get_send_parcel_service_courier_pickup_dates", { params });
export const getSenders = () => callCommand<Sender[]>("get_vestrano_account_senders_data");
export const sendSeparateParcel = (params: SeparateSendParams, print: boolean) =>
  callCommand<CarrierResult>("send_parcel", { params, print });
/** Stores a new saved sender (its `id` empty); the answer carries the new `id`. */
export const addSender = (sender: Sender) => callCommand<Sender>("vestrano_account_sender_add", { sender });
export const editSender = (sender: Sender) => callCommand<unknown>("vestrano_account_sender_edit", { sender });
export const deleteSender = (senderId: string) => callCommand<unknown>("vestrano_account_sender_delete", { senderId });
