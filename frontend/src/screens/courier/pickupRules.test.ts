// The rules of the "Wysyłki" and "Podjazdy" tabs without the screen: choices,
// ticks, the declaration, the values sent and the planned pickups shown.
import { describe, expect, it } from "vitest";
import type { ExtraField } from "../orders/shippingApi";
import {
  chooseAccount,
  chooseOption,
  declarationDefaults,
  declarationIssues,
  declarationSummary,
  inputValues,
  orderFieldIssues,
  selectionKey,
  slotListNote,
  tickedIds,
  upcomingPickups,
} from "./pickupRules";
import { choiceCount, tableFilters, unfinishedCount } from "./shipmentsList";
import type { DeclarationGroup, PickupShipment, PlannedPickup } from "./shipmentsApi";

const numberField = (key: string, required = true): ExtraField => ({ key, label: { kind: "raw", text: key }, required, control: { kind: "number", value: null } });
const groups: DeclarationGroup[] = [
  { key: "parcels", label: { kind: "raw", text: "Paczki" }, toggle: "parcelsOn", fields: [numberField("parcelCount"), numberField("totalWeight"), numberField("maxHeight", false)] },
  { key: "pallets", label: { kind: "raw", text: "Palety" }, toggle: "palletsOn", fields: [numberField("palletCount")] },
];
const shipment = (id: string): PickupShipment => ({
  shipmentId: id, orderId: "", itemImageList: [], itemCount: null, orderedAt: "", customerName: "", customerCity: "", courier: "dpd", trackingNumber: `T${id}`,
});

describe("an account of two of one name", () => {
  const first = { platform: "allegro", account: "sklep", integrationId: 5 };
  const second = { platform: "allegro", account: "sklep", integrationId: 9 };
  const option = { id: 1, name: "DPD", courier: "dpd" };
  it("is chosen by its own key; a key kept before the list named integrations takes the first of the name", () => {
    expect(chooseAccount([first, second], "allegro:sklep#9")).toBe(second);
    expect(chooseAccount([first, second], "allegro:sklep#5")).toBe(first);
    expect(chooseAccount([first, second], "allegro:sklep")).toBe(first);
    expect(chooseAccount([first, second], "allegro:sklep#12")).toBe(first);
  });
  it("keeps its unticked shipments apart from the other's", () => {
    expect(selectionKey(first, option)).not.toBe(selectionKey(second, option));
  });
});

describe("shipments tab rules", () => {
  const counts = { all: 9, byStatus: { sent: 4, "in-transit": 2, cancelled: 3 } };
  it.each([
    ["all", 9],
    ["sent", 4],
    ["delivered", 0],
  ] as const)("the choice %s counts %i", (choice, count) => expect(choiceCount(choice, counts)).toBe(count));

  it("asks for every status with an empty list, otherwise for the one status, with the search trimmed", () => {
    expect(tableFilters("all", "  Kowal ")).toEqual({ status: [], search: "Kowal" });
    expect(tableFilters("problem", "")).toEqual({ status: ["problem"], search: "" });
  });

  it("counts as unfinished what is neither delivered nor cancelled", () => {
    expect(unfinishedCount(counts)).toBe(6);
    expect(unfinishedCount(undefined)).toBe(0);
  });
});

describe("pickup choices", () => {
  const options = [0, 3, 5].map((waiting, i) => ({ id: i + 1, name: `O${i}`, courier: "dpd", waiting }));
  it.each([
    ["no earlier choice takes the first with shipments waiting", undefined, 2],
    ["an earlier choice stays", 3, 3],
    ["a choice no longer offered falls back", 9, 2],
  ])("%s", (_name, chosen, expected) => expect(chooseOption(options, chosen)?.id).toBe(expected));

  it("takes the first option when nothing waits, and none without options", () => {
    expect(chooseOption([{ id: 7, name: "A", courier: "x" }, { id: 8, name: "B", courier: "y", waiting: 0 }], undefined)?.id).toBe(7);
    expect(chooseOption([], undefined)).toBeNull();
  });

  it("keeps unticked shipments unticked while new ones arrive ticked", () => {
    const seven = ["1", "2", "3", "4", "5", "6", "7"].map(shipment);
    const unticked = new Set(["2", "5"]);
    expect(tickedIds(seven, unticked)).toHaveLength(5);
    expect(tickedIds([...seven, shipment("8")], unticked)).toEqual(["1", "3", "4", "6", "7", "8"]);
  });
});

describe("pickup declaration", () => {
  it("starts with the first switchable group on and the waiting count in its first field", () => {
    expect(declarationDefaults(groups, 4)).toEqual({ parcelsOn: true, palletsOn: false, parcelCount: "4", totalWeight: "", maxHeight: "", palletCount: "" });
    expect(declarationDefaults(groups, 0).parcelCount).toBe("");
  });

  it.each([
    ["no switch on marks every switch", { parcelsOn: false, palletsOn: false }, ["parcelsOn", "palletsOn"]],
    ["required numbers of enabled groups must be above 0", { parcelsOn: true, palletsOn: false, parcelCount: "0", totalWeight: "abc" }, ["parcelCount", "totalWeight"]],
    ["a comma reads as a decimal point", { parcelsOn: true, palletsOn: true, parcelCount: "2", totalWeight: "3,5", palletCount: 1 }, []],
    ["a disabled group is not checked", { parcelsOn: true, palletsOn: false, parcelCount: "2", totalWeight: "7" }, []],
  ])("%s", (_name, values, expected) => expect(declarationIssues(groups, values)).toEqual(expected));

  it("summarises the enabled switchable groups by their first field", () => {
    const label = (g: DeclarationGroup) => (g.label.kind === "raw" ? g.label.text : g.key);
    expect(declarationSummary(groups, { parcelsOn: true, palletsOn: true, parcelCount: "4", palletCount: "" }, label)).toBe("Paczki: 4 · Palety: —");
    expect(declarationSummary(groups, { parcelsOn: false, palletsOn: true, palletCount: 2 }, label)).toBe("Palety: 2");
  });
});

describe("pickup order values", () => {
  it("lists the required text and number order fields that are blank", () => {
    const fields: ExtraField[] = [
      { key: "ref", label: { kind: "raw", text: "Ref" }, required: true, control: { kind: "text", value: null } },
      numberField("count"),
      { key: "note", label: { kind: "raw", text: "Note" }, required: false, control: { kind: "text", value: null } },
      { key: "ok", label: { kind: "raw", text: "Ok" }, required: true, control: { kind: "boolean", value: false } },
    ];
    expect(orderFieldIssues(fields, { ref: "  ", count: "", note: "" })).toEqual(["ref", "count"]);
    expect(orderFieldIssues(fields, { ref: "A1", count: 2 })).toEqual([]);
  });

  it("sends the ticked ids sorted, and the declared values as text or switches", () => {
    const values = { a: 2, b: true, c: null, d: "x" };
    expect(inputValues({ mode: "shipments", shipments: [] }, ["9", "10", "2"], {}, values)).toEqual({
      mode: "shipments", shipmentIds: ["10", "2", "9"], orderValues: { a: "2", b: true, d: "x" },
    });
    expect(inputValues({ mode: "summary", declaration: groups }, [], { parcelsOn: true, parcelCount: 4 }, {})).toEqual({
      mode: "summary", declaration: { parcelsOn: true, parcelCount: "4" }, orderValues: {},
    });
  });
});

describe("pickup times", () => {
  const slot = (id: string, extra: object = {}) => ({ id, date: "2026-12-18", fee: { kind: "free" as const }, ...extra });
  it.each([
    ["empty", [], "empty"],
    ["any slot without dates", [slot("a", { from: "10:00", to: "12:00" }), slot("b", { noExactDate: true })], "noDates"],
    ["days only", [slot("a"), slot("b")], "dayOnly"],
    ["times", [slot("a", { from: "10:00", to: "12:00" })], null],
  ])("%s", (_name, slots, expected) => expect(slotListNote(slots)).toBe(expected));
});

describe("planned pickups", () => {
  const pickup = (id: string, date: string, from: string | null, to: string | null): PlannedPickup => ({
    id, date, from, to, carrier: "dpd", channel: { platform: "allegro", account: "sklep" }, shipments: 2, fee: { kind: "free" },
  });
  const list = [pickup("late", "2026-12-17", null, null), pickup("today", "2026-12-17", "10:00", "14:00"), pickup("tomorrow", "2026-12-18", "08:00", "12:00"), pickup("past", "2026-12-16", "09:00", "11:00")];

  it("keeps a pickup until its end and sorts by start, an open start at the end of its day", () => {
    expect(upcomingPickups(list, new Date("2026-12-17T13:59:00").getTime()).map((p) => p.id)).toEqual(["today", "late", "tomorrow"]);
    expect(upcomingPickups(list, new Date("2026-12-17T14:00:30").getTime()).map((p) => p.id)).toEqual(["late", "tomorrow"]);
    expect(upcomingPickups(list, new Date("2026-12-18T00:00:00").getTime()).map((p) => p.id)).toEqual(["tomorrow"]);
  });
});
