// The new-shipment form of the courier screen: its state, the issues that
// block a send, the places as sent and the send parameters.
import type { ShipmentChannel } from "../../catalog/platforms";
import type { FormValue } from "../../controls/FormField";
import type { SendParcelPlace, ShipmentParcel } from "../orders/shippingApi";
import type { CarrierNotes, Party, PickupSlot, SendParcelServiceDetails, SendParcelServiceOption, Sender, SeparateSendParams, ServiceGroup, ShipmentRoute } from "./api";
import { codePoints } from "../../lib/cutText";
import { decimalInputText } from "../../lib/money";
import { programDateText } from "../../lib/programClock";
import { isAmountBelowLowest, isPositive, sentExtraValues } from "./parcelRules";

export interface PlaceForm {
  sameAsParty: boolean;
  address: { street: string; postalCode: string; city: string; country: string };
  pointId: string;
}

export interface ShipmentForm {
  route: ShipmentRoute;
  sender: Sender;
  recipient: Party;
  origin: PlaceForm;
  destination: PlaceForm;
  parcels: ShipmentParcel[];
  extras: { enabled: string[]; values: Record<string, Record<string, FormValue>>; shipDate: string };
  notes: CarrierNotes & { warehouseNote: string; internalNote: string };
  pickup: { requested: boolean; slotId: string | null };
}

export type Issue = { key: string; params?: Record<string, unknown> };

export const EMPTY_SENDER: Sender = { id: "", label: "", name: "", company: "", phone: "", email: "", street: "", postalCode: "", city: "", country: "PL" };

export function newParcel(): ShipmentParcel {
  return { id: crypto.randomUUID(), type: "parcel", template: null, weight: "", length: "", width: "", height: "", nonStandard: false };
}

const emptyPlace = (): PlaceForm => ({ sameAsParty: true, address: { street: "", postalCode: "", city: "", country: "PL" }, pointId: "" });

export function newForm(sender: Sender | undefined): ShipmentForm {
  return {
    route: { from: "door", to: "door" },
    sender: sender ?? EMPTY_SENDER,
    recipient: { name: "", company: "", street: "", postalCode: "", city: "", country: "PL", phone: "", email: "" },
    origin: emptyPlace(),
    destination: emptyPlace(),
    parcels: [newParcel()],
    extras: { enabled: [], values: {}, shipDate: programDateText() },
    notes: { contents: "", labelText: "", courierInstruction: "", warehouseNote: "", internalNote: "" },
    pickup: { requested: false, slotId: null },
  };
}

/** The lowest-priced service of all groups, else the first service. */
export function defaultService(groups: readonly ServiceGroup[]): SendParcelServiceOption | null {
  const all = groups.flatMap((g) => g.services);
  let best: SendParcelServiceOption | null = null;
  for (const s of all) if (s.price && (!best || s.price.amountMinor < best.price!.amountMinor)) best = s;
  return best ?? all[0] ?? null;
}

export function courierOf(groups: readonly ServiceGroup[], serviceId: number): string | null {
  return groups.find((g) => g.services.some((s) => s.id === serviceId))?.courier ?? null;
}

export type Dispatch = "dropOff" | SendParcelServiceDetails["pickup"];

export function dispatchMode(form: ShipmentForm, details: SendParcelServiceDetails | null): Dispatch {
  return form.route.from === "point" ? "dropOff" : (details?.pickup ?? null);
}

export function courierVisitNeeded(form: ShipmentForm, details: SendParcelServiceDetails | null): boolean {
  const mode = dispatchMode(form, details);
  return mode === "required" || (mode === "optional" && form.pickup.requested);
}

const blank = (text: string | null | undefined) => (text ?? "").trim() === "";

function placeOf(kind: "point" | "door", place: PlaceForm, party: { street: string; postalCode?: string | null; city: string; country: string; province?: string | null }): SendParcelPlace {
  if (kind === "point") return { kind: "point", pointId: place.pointId.trim() };
  const source = place.sameAsParty ? party : place.address;
  return {
    kind: "door",
    address: { street: source.street, postalCode: source.postalCode ?? "", city: source.city, province: place.sameAsParty ? (party.province ?? null) : null, country: source.country },
  };
}

export function originPlace(form: ShipmentForm): SendParcelPlace {
  return placeOf(form.route.from, form.origin, form.sender);
}

export function destinationPlace(form: ShipmentForm): SendParcelPlace {
  return placeOf(form.route.to, form.destination, form.recipient);
}

/** Everything that blocks a send, in the order they are listed. */
export function shipmentIssues(form: ShipmentForm, details: SendParcelServiceDetails | null): Issue[] {
  const issues: Issue[] = [];
  const s = form.sender;
  if ((blank(s.name) && blank(s.company)) || blank(s.street) || blank(s.postalCode) || blank(s.city) || blank(s.phone)) issues.push({ key: "sender" });
  const r = form.recipient;
  if (blank(r.name) && blank(r.company)) issues.push({ key: "recipient.name" });
  for (const field of ["street", "postalCode", "city", "phone"] as const) if (blank(r[field])) issues.push({ key: `recipient.${field}` });
  if (form.route.to === "point" && blank(r.email)) issues.push({ key: "recipient.email" });
  for (const end of ["origin", "destination"] as const) {
    const kind = end === "origin" ? form.route.from : form.route.to;
    const place = form[end];
    const a = place.address;
    if (kind === "door" && !place.sameAsParty && (blank(a.street) || blank(a.postalCode) || blank(a.city) || blank(a.country))) issues.push({ key: `${end}.address` });
  }
  if (form.route.to === "point" && blank(form.destination.pointId)) issues.push({ key: "destination.pointId" });
  if (!details) {
    issues.push({ key: "service" });
    return issues;
  }
  const templates = details.parcels.input.kind === "templates" ? (details.parcels.input.templates ?? []) : null;
  form.parcels.forEach((p, i) => {
    const weightOnly = templates !== null || p.type === "envelope";
    const sized = weightOnly ? isPositive(p.weight) : [p.weight, p.length, p.width, p.height].every(isPositive);
    if (!sized || (templates !== null && templates.length > 0 && !p.template)) issues.push({ key: "parcel", params: { index: i + 1 } });
  });
  for (const extra of details.extras) {
    if (!form.extras.enabled.includes(extra.id)) continue;
    for (const field of extra.fields) {
      const value = form.extras.values[extra.id]?.[field.key];
      if (isAmountBelowLowest(extra.id, field, value)) issues.push({ key: "extraAmount" });
      if (!field.required || (field.control.kind !== "text" && field.control.kind !== "number")) continue;
      if (value === undefined || value === null || String(value).trim() === "") issues.push({ key: "extraField" });
    }
  }
  if (courierVisitNeeded(form, details) && !form.pickup.slotId) issues.push({ key: "pickupSlot" });
  for (const key of ["contents", "labelText", "courierInstruction"] as const) {
    const max = details.texts[key];
    if (max !== null && codePoints(form.notes[key]) > max) issues.push({ key: `tooLong.${key}`, params: { max } });
  }
  return issues;
}

export function sendParams(
  form: ShipmentForm,
  channel: ShipmentChannel,
  serviceId: number,
  details: SendParcelServiceDetails,
  slots: readonly PickupSlot[],
): SeparateSendParams {
  const visit = courierVisitNeeded(form, details);
  return {
    mode: "carrier",
    channel,
    serviceId,
    route: form.route,
    sender: form.sender,
    recipient: form.recipient,
    origin: originPlace(form),
    destination: destinationPlace(form),
    // Measures and amounts go as the native side reads number texts, as they were read for the issues.
    parcels: form.parcels.map((p) => ({
      ...p,
      weight: decimalInputText(p.weight),
      length: decimalInputText(p.length),
      width: decimalInputText(p.width),
      height: decimalInputText(p.height),
    })),
    extras: details.extras.filter((x) => form.extras.enabled.includes(x.id)).map((x) => ({ id: x.id, values: sentExtraValues(x, form.extras.values[x.id] ?? {}) })),
    notes: { contents: form.notes.contents, labelText: form.notes.labelText, courierInstruction: form.notes.courierInstruction },
    internalNotes: { warehouseNote: form.notes.warehouseNote, internalNote: form.notes.internalNote },
    shipDate: form.extras.shipDate,
    pickupSlot: visit ? (slots.find((s) => s.id === form.pickup.slotId) ?? null) : null,
  };
}
