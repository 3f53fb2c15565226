// The commands of the order shipping panel and their records, as the native
// side writes them.
import { callCommand } from "../../api/commands";
import { errorCodeOf, errorDetailObject } from "../../api/failure";
import type { ShipmentChannel } from "../../catalog/platforms";
import type { FormControl, FormText, FormValue } from "../../controls/FormField";

export interface OrderShipmentMethod {
  id: string;
  name: string;
  logo: string | null;
  channel: ShipmentChannel;
}

export interface OrderShipmentOptions {
  suggested: string | null;
  methods: OrderShipmentMethod[];
}

export type ParcelType = "parcel" | "envelope" | "pallet";
export type RouteEnd = "door" | "point";

export interface ExtraField {
  key: string;
  label: FormText;
  required: boolean;
  control: FormControl;
}

export interface ServiceExtra {
  id: string;
  fields: ExtraField[];
}

/** A carrier's parcel template: the most a parcel of it may measure and weigh. */
export interface TemplateLimits {
  length: number;
  width: number;
  height: number;
  weight: number | null;
}

export interface ParcelTemplate {
  id: string;
  label: string;
  limits: TemplateLimits | null;
}

export interface ParcelInput {
  kind: string;
  templates?: ParcelTemplate[];
}

export interface NullableParcelSize {
  length: number | null;
  width: number | null;
  height: number | null;
  weight: number | null;
}

export interface OrderShipmentOptionDetails {
  services: { id: number; name: string }[];
  route: { from: RouteEnd; to: RouteEnd };
  parcels: { types: ParcelType[]; options: string[]; input: ParcelInput };
  extras: ServiceExtra[];
  texts: { contents: number | null; labelText: number | null; courierInstruction: number | null };
  estimatedParcel: NullableParcelSize;
  defaultParcel: NullableParcelSize;
}

export interface ShipmentParcel {
  id: string;
  type: ParcelType;
  template: string | null;
  weight: string;
  length: string;
  width: string;
  height: string;
  nonStandard: boolean;
}

export interface ShipmentAddress {
  street: string;
  postalCode: string;
  city: string;
  country: string;
  province?: string | null;
}

export type SendParcelPlace = { kind: "point"; pointId: string } | { kind: "door"; address: ShipmentAddress };

export interface CarrierSendParams {
  mode: "carrier";
  channel: ShipmentChannel;
  serviceId: number;
  route: { from: RouteEnd; to: RouteEnd };
  recipient: { name: string; company: string; street: string; postalCode: string; city: string; country: string; phone: string; email: string };
  destination: SendParcelPlace;
  parcels: ShipmentParcel[];
  extras: { id: string; values: Record<string, FormValue> }[];
  notes: { contents: string; labelText: string; courierInstruction: string };
  internalNotes: { warehouseNote: string; internalNote: string };
  shipDate: string;
  pickupSlot: null;
  orderId: string;
}

export interface ManualSendParams {
  mode: "manual";
  orderId: string;
  courier: string;
  trackingNumber: string;
}

export type CarrierResult = { status: "success"; labelError?: unknown } | { status: "error"; message: unknown };

/** The detail of "err_shipment_previous_unconfirmed" when the carrier was asked about the order's
 *  earlier send and could not tell (records::UnconfirmedSendDetail): what to look for in the
 *  carrier's panel. `key` is the ShipX external_customer_id or the Allegro command id. */
export interface UnconfirmedSendDetail {
  carrier: string;
  key?: string;
  startedAt?: string;
  recipient?: string;
  parcels: ShipmentParcel[];
}

/** The earlier send a refusal names, when the carrier was asked and could not tell; null for any other answer. */
export function unconfirmedSendOf(message: unknown): UnconfirmedSendDetail | null {
  if (errorCodeOf(message) !== "err_shipment_previous_unconfirmed") return null;
  const detail = errorDetailObject(message);
  if (!detail || typeof detail.carrier !== "string" || !Array.isArray(detail.parcels)) return null;
  return detail as unknown as UnconfirmedSendDetail;
}


export function getOrderShipmentOptions(orderId: string): Promise<OrderShipmentOptions> {
  return callCommand<OrderShipmentOptions>("get_order_shipment_options", { orderId });
}

export function getOrderShipmentOptionDetails(input: { orderId: string; methodId: string }): Promise<OrderShipmentOptionDetails> {
  return callCommand<OrderShipmentOptionDetails>("get_order_shipment_option_details", input);
}

/** `releaseUnconfirmed`: the seller checked the carrier's account and lets a
 *  previous send the carrier could not confirm go, so that this one is sent. */
export function sendParcel(params: CarrierSendParams | ManualSendParams, print: boolean, releaseUnconfirmed = false): Promise<CarrierResult> {
  return callCommand<CarrierResult>("send_parcel", releaseUnconfirmed ? { params, print, releaseUnconfirmed } : { params, print });
}

/** The operation of the other send of the order that "err_shipment_send_running" names; null for any other answer. */
export function runningSendOf(message: unknown): string | null {
  if (errorCodeOf(message) !== "err_shipment_send_running") return null;
  const operation = errorDetailObject(message)?.operation;
  return typeof operation === "string" ? operation : null;
}

/** Waits (a while, on the native side) for another send of the order to end: its outcome, none
 *  when it left nothing (refused before the carrier), or `running` when it still runs. */
export function getShipmentSendOutcome(operationId: string): Promise<{ running: boolean; result: CarrierResult | null }> {
  return callCommand("get_shipment_send_outcome", { operationId });
}

export function markAsSent(orderId: string): Promise<null> {
  return callCommand<null>("mark_as_sent", { orderId });
}
