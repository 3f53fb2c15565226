// The rules of the "Podjazdy" tab: which account and carrier option start
// chosen, which shipments are ticked, the declared counts and their issues,
// the order fields, the values sent for slots and the order, and which planned
// pickups are still shown.
import { accountKey, findAccount, type ShipmentChannel } from "../../catalog/platforms";
import { toProgramWall } from "../../lib/programClock";
import type { FormValue } from "../../controls/FormField";
import type { ExtraField, ShipmentAddress } from "../orders/shippingApi";
import type { PickupSlot, Sender } from "./api";
import { fieldDefault, readNumber } from "./parcelRules";
import type { DeclarationGroup, PickupCarrierOption, PickupInput, PickupInputValues, PickupShipment, PickupValues, PlannedPickup } from "./shipmentsApi";

export type FieldValues = Record<string, FormValue>;

/** The stored account when it is listed, else the first. */
export function chooseAccount(accounts: readonly ShipmentChannel[], storedKey: string | null): ShipmentChannel | null {
  return findAccount(accounts, storedKey) ?? accounts[0] ?? null;
}

/** The option chosen for the account, else the first with shipments waiting, else the first. */
export function chooseOption(options: readonly PickupCarrierOption[], chosenId: number | undefined): PickupCarrierOption | null {
  return options.find((o) => o.id === chosenId) ?? options.find((o) => (o.waiting ?? 0) > 0) ?? options[0] ?? null;
}

/** The key under which the unticked shipments of an account and option are kept. */
export function selectionKey(account: ShipmentChannel, option: PickupCarrierOption): string {
  return `${accountKey(account)}|${option.id}`;
}

/** Shipments are ticked unless unticked, so that new ones arrive ticked. */
export function tickedIds(shipments: readonly PickupShipment[], unticked: ReadonlySet<string>): string[] {
  return shipments.map((s) => s.shipmentId).filter((id) => !unticked.has(id));
}

const enabledGroup = (group: DeclarationGroup, values: FieldValues) => group.toggle === null || values[group.toggle] === true;

/** Start values of a declaration: the first switchable group on, the fields' own values, and the
 * waiting count in the first field of the first enabled group. */
export function declarationDefaults(groups: readonly DeclarationGroup[], waiting: number): FieldValues {
  const values: FieldValues = {};
  const firstToggle = groups.find((g) => g.toggle !== null)?.toggle ?? null;
  for (const group of groups) {
    if (group.toggle !== null) values[group.toggle] = group.toggle === firstToggle;
    for (const field of group.fields) values[field.key] = fieldDefault(field.control);
  }
  if (waiting > 0) {
    const first = groups.find((g) => enabledGroup(g, values) && g.fields.length > 0);
    if (first) values[first.fields[0].key] = String(waiting);
  }
  return values;
}

const positive = (value: FormValue) => {
  const n = typeof value === "number" ? value : readNumber(String(value ?? ""));
  return n !== null && n > 0;
};

/** Keys of what the declaration misses: every switch when none is on, else the required number
 * fields of enabled groups that do not read as a number above 0. */
export function declarationIssues(groups: readonly DeclarationGroup[], values: FieldValues): string[] {
  const toggles = groups.map((g) => g.toggle).filter((t): t is string => t !== null);
  if (toggles.length > 0 && !toggles.some((t) => values[t] === true)) return toggles;
  return groups
    .filter((g) => enabledGroup(g, values))
    .flatMap((g) => g.fields.filter((f) => f.required && f.control.kind === "number" && !positive(values[f.key])).map((f) => f.key));
}

/** "Paczki: 4 · Palety: 1": each enabled switchable group with its first field's value. */
export function declarationSummary(groups: readonly DeclarationGroup[], values: FieldValues, label: (g: DeclarationGroup) => string): string {
  return groups
    .filter((g) => g.toggle !== null && enabledGroup(g, values))
    .map((g) => {
      const first = g.fields[0] ? values[g.fields[0].key] : undefined;
      const text = first === undefined || first === null || String(first).trim() === "" ? "—" : String(first);
      return `${label(g)}: ${text}`;
    })
    .join(" · ");
}

export function fieldDefaults(fields: readonly ExtraField[]): FieldValues {
  return Object.fromEntries(fields.map((f) => [f.key, fieldDefault(f.control)]));
}

/** Required text and number order fields that are empty after trimming. */
export function orderFieldIssues(fields: readonly ExtraField[], values: FieldValues): string[] {
  return fields
    .filter((f) => f.required && (f.control.kind === "text" || f.control.kind === "number"))
    .filter((f) => String(values[f.key] ?? "").trim() === "")
    .map((f) => f.key);
}

/** The values as the native side reads them: booleans stay, everything else becomes text. */
export function wireValues(values: FieldValues): PickupValues {
  const out: PickupValues = {};
  for (const [key, value] of Object.entries(values)) {
    if (value === undefined || value === null) continue;
    out[key] = typeof value === "boolean" ? value : String(value);
  }
  return out;
}

export function inputValues(input: PickupInput, ticked: readonly string[], declaration: FieldValues, orderValues: FieldValues): PickupInputValues {
  if (input.mode === "summary") return { mode: "summary", declaration: wireValues(declaration), orderValues: wireValues(orderValues) };
  return { mode: "shipments", shipmentIds: [...ticked].sort(), orderValues: wireValues(orderValues) };
}

/** The sender rule of a send: a name or a company, street, postal code, city and phone. */
export function senderComplete(s: Sender): boolean {
  const filled = (x: string | null | undefined) => (x ?? "").trim() !== "";
  return (filled(s.name) || filled(s.company)) && filled(s.street) && filled(s.postalCode) && filled(s.city) && filled(s.phone);
}

export function senderAddress(s: Sender): ShipmentAddress {
  return { street: s.street, postalCode: s.postalCode ?? "", city: s.city, province: s.province ?? null, country: s.country };
}

/** A pickup's day and hour, the program's wall clock read as the browser's (see toProgramWall). */
const at = (date: string, time: string | null) => new Date(`${date}T${time ?? "23:59:59"}`).getTime();

/** Planned pickups whose end is still ahead, by their start; the hours are the program's wall clock. */
export function upcomingPickups(list: readonly PlannedPickup[], now: number): PlannedPickup[] {
  const wallNow = toProgramWall(new Date(now)).getTime();
  return list.filter((p) => at(p.date, p.to) > wallNow).sort((a, b) => at(a.date, a.from) - at(b.date, b.from));
}

/** Whatever the slot list says as a whole, or null when it is shown as cards. */
export function slotListNote(slots: readonly PickupSlot[]): "empty" | "noDates" | "dayOnly" | null {
  if (slots.length === 0) return "empty";
  if (slots.some((s) => s.noExactDate)) return "noDates";
  if (!slots.some((s) => s.from)) return "dayOnly";
  return null;
}
