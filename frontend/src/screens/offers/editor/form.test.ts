// The editor's form model: typed value changes, the refresh values and keeping the seller's
// edits across a recomputed form.
import { describe, expect, it } from "vitest";
import type { OfferEditorControl, OfferEditorField, OfferEditorSchema } from "./api";
import { blockingFields, controlFilled, editValue, fieldMark, matchingLeaves, mergeRefreshed, refreshValues, splitEans } from "./form";

function field(path: string, control: OfferEditorControl, extra: Partial<OfferEditorField> = {}): OfferEditorField {
  return { path, label: { kind: "raw", text: path }, state: { status: "optional" }, control, ...extra };
}

function schemaOf(fields: OfferEditorField[]): OfferEditorSchema {
  return {
    offerId: 7,
    accountId: 3,
    channel: { platform: "allegro", account: "shop" },
    externalId: "123",
    jobId: null,
    templateOfferId: null,
    title: "Kubek",
    sku: "K-1",
    thumbnailUrl: null,
    url: null,
    status: "active",
    price: { amountMinor: 1999, currency: "PLN" },
    quantity: 4,
    vatRate: 23,
    assetsReady: true,
    hasImagesListed: null,
    errorMessage: null,
    sections: [{ title: { kind: "raw", text: "S" }, fields }],
  };
}

const control = (s: OfferEditorSchema, path: string) => s.sections[0].fields.find((f) => f.path === path)!.control;

describe("editing a value", () => {
  const units = [
    { value: "g", label: { kind: "raw" as const, text: "g" } },
    { value: "kg", label: { kind: "raw" as const, text: "kg" } },
  ];
  const form = schemaOf([
    field("title", { kind: "text", value: "a" }),
    field("weight", { kind: "numberUnit", value: 1, unit: "kg", units }, { refreshes: true }),
    field("colour", { kind: "multiSelect", values: [], options: [] }),
    field("active", { kind: "boolean", value: false }),
    field("file", { kind: "file", fileName: null }),
    field("lock", { kind: "readOnly", value: { kind: "raw", text: "x" } }),
  ]);

  it.each([
    ["title", "nowy", true],
    ["title", 5, false],
    ["weight", 2.5, true],
    ["weight", null, true],
    ["weight", "2", false],
    ["colour", ["red"], true],
    ["colour", "red", false],
    ["active", true, true],
    ["active", "true", false],
    ["file", "a.pdf", true],
    ["lock", "y", false],
  ])("%s := %j is stored: %s", (path, value, stored) => {
    const outcome = editValue(form, path, value)!;
    expect(outcome.stored).toBe(stored);
    if (!stored) expect(outcome.schema).toBe(form);
  });

  it("addresses the unit of a number-with-unit field by the path with .unit", () => {
    const outcome = editValue(form, "weight.unit", "g")!;
    expect(outcome).toMatchObject({ path: "weight", stored: true, refreshes: true });
    expect(control(outcome.schema, "weight")).toMatchObject({ value: 1, unit: "g" });
  });

  it("sends every refreshing field's value and nothing of the others", () => {
    const s = schemaOf([
      field("category", { kind: "tree", value: "9", nodes: [] }, { refreshes: true }),
      field("tags", { kind: "multiSelect", values: ["a"], options: [] }, { refreshes: true }),
      field("doc", { kind: "file", fileName: "x.pdf" }, { refreshes: true }),
      field("pics", { kind: "images", images: [] }, { refreshes: true }),
      field("title", { kind: "text", value: "t" }),
    ]);
    expect(refreshValues(s)).toEqual({ category: "9", tags: ["a"], doc: "x.pdf", pics: null });
  });
});

describe("merging a recomputed form", () => {
  const units = [{ value: "g", label: { kind: "raw" as const, text: "g" } }];
  const old = schemaOf([
    field("touchedWeight", { kind: "numberUnit", value: 5, unit: null, units }),
    field("weight", { kind: "numberUnit", value: 5, unit: "g", units }),
    field("kindChanged", { kind: "text", value: "typed" }),
    field("lock", { kind: "readOnly", value: { kind: "raw", text: "old" } }),
    field("tags", { kind: "multiSelect", values: ["a", "b"], options: [] }),
  ]);
  const fresh = schemaOf([
    field("touchedWeight", { kind: "numberUnit", value: 9, unit: "kg", units, max: 100 }),
    field("weight", { kind: "numberUnit", value: 9, unit: "kg", units }),
    field("kindChanged", { kind: "select", value: "x", options: [] }),
    field("lock", { kind: "readOnly", value: { kind: "raw", text: "new" } }),
    field("tags", { kind: "multiSelect", values: [], options: [{ value: "a", label: { kind: "raw", text: "A" } }] }),
    field("added", { kind: "text", value: "n" }),
  ]);
  const merged = mergeRefreshed(old, fresh, new Set(["touchedWeight", "kindChanged", "lock", "tags", "gone"]));

  it("keeps a touched field's value and unit (an absent unit becoming empty) and takes the rest of the new control", () => {
    expect(control(merged, "touchedWeight")).toEqual({ kind: "numberUnit", value: 5, unit: "", units, max: 100 });
  });
  it("gives an untouched field the native side's values", () => {
    expect(control(merged, "weight")).toMatchObject({ value: 9, unit: "kg" });
  });
  it("takes the new control when the kind changed, and a read-only control always", () => {
    expect(control(merged, "kindChanged")).toEqual({ kind: "select", value: "x", options: [] });
    expect(control(merged, "lock")).toEqual({ kind: "readOnly", value: { kind: "raw", text: "new" } });
  });
  it("keeps chosen values with the new options, and adds new fields as they come", () => {
    expect(control(merged, "tags")).toMatchObject({ values: ["a", "b"], options: [{ value: "a" }] });
    expect(control(merged, "added")).toEqual({ kind: "text", value: "n" });
  });
});

describe("required fields", () => {
  const image = (id: string) => ({ id, url: `https://img/${id}.jpg` });
  it.each<[OfferEditorControl, boolean]>([
    [{ kind: "text", value: "  " }, false],
    [{ kind: "number", value: 0 }, true],
    [{ kind: "number", value: 0, min: 0 }, true],
    // A price of 0 (or none) against the price's minimum is no price.
    [{ kind: "numberUnit", value: 0, unit: "PLN", units: [], min: 0.01 }, false],
    [{ kind: "numberUnit", value: null, unit: "PLN", units: [], min: 0.01 }, false],
    [{ kind: "numberUnit", value: 0.01, unit: "PLN", units: [], min: 0.01 }, true],
    [{ kind: "select", value: "", options: [] }, false],
    [{ kind: "multiSelect", values: [], options: [] }, false],
    [{ kind: "images", images: [image("a"), image("b")], min: 3 }, false],
    [{ kind: "images", images: [image("a")] }, true],
    [{ kind: "images", images: [], min: 0 }, false],
    [{ kind: "catalogProduct", value: "" }, false],
    [{ kind: "description", sections: [{ slots: [{ kind: "image", url: "x.jpg" }] }], caps: { blocks: [], marks: [] } }, true],
    [{ kind: "description", sections: [{ slots: [{ kind: "text", blocks: [{ kind: "paragraph", spans: [{ text: " " }] }] }] }], caps: { blocks: [], marks: [] } }, false],
  ])("%j filled: %s", (c, filled) => {
    expect(controlFilled(c)).toBe(filled);
  });

  it("marks an empty required field, as an error once strict or touched, and nothing once filled", () => {
    const empty = field("t", { kind: "text", value: "" }, { state: { status: "required" } });
    expect(fieldMark(empty, false, false)).toBe("required");
    expect(fieldMark(empty, true, false)).toBe("missing");
    expect(fieldMark(empty, false, true)).toBe("missing");
    expect(fieldMark({ ...empty, control: { kind: "text", value: "x" } }, true, true)).toBe("none");
    expect(fieldMark({ ...empty, state: { status: "error" } }, false, false)).toBe("error");
  });

  it("marks a price typed under its minimum as missing, though the loaded price needed no mark", () => {
    const price = (value: number | null) =>
      field("price", { kind: "numberUnit", value, unit: "PLN", units: [], min: 0.01 }, { state: { status: "optional" } });
    expect(fieldMark(price(49), true, true)).toBe("none");
    expect(fieldMark(price(0), false, false)).toBe("required");
    expect(fieldMark(price(0), true, false)).toBe("missing");
    // An emptied optional price keeps the loaded one: nothing to name.
    expect(fieldMark(price(null), true, true)).toBe("none");
  });

  it("marks a price past 2^53 - 1 minor units as missing and names it before a send, at the bound nothing", () => {
    const price = (value: number) => field("price", { kind: "numberUnit", value, unit: "PLN", units: [], min: 0.01 });
    // 90071992547409.91 is 2^53 - 1 minor units once rounded, 90071992547409.92 is 2^53.
    expect(fieldMark(price(90071992547409.91), true, true)).toBe("none");
    expect(fieldMark(price(90071992547409.92), false, false)).toBe("required");
    expect(fieldMark(price(90071992547409.92), false, true)).toBe("missing");
    expect(fieldMark(field("price", { kind: "number", value: 1e20 }), true, false)).toBe("missing");
    expect(blockingFields(schemaOf([price(90071992547409.92)])).map((f) => f.path)).toEqual(["price"]);
    expect(blockingFields(schemaOf([price(90071992547409.91)]))).toEqual([]);
    // Only the price is held to it.
    expect(fieldMark(field("quantity", { kind: "number", value: 1e20 }), true, true)).toBe("none");
  });
});

describe("small helpers", () => {
  it("splits EANs at white space, commas and semicolons", () => {
    expect(splitEans(" 590123, 590456;\n590789 ;; ")).toEqual(["590123", "590456", "590789"]);
  });
  it("finds leaves by a part of their label, with the path above them", () => {
    const nodes = [{ value: "1", label: "Dom", children: [{ value: "2", label: "Kubki" }, { value: "3", label: "Talerze" }] }];
    expect(matchingLeaves(nodes, " KUB ")).toEqual([{ node: nodes[0].children[0], trail: ["Dom"] }]);
  });
});
