import { describe, expect, it } from "vitest";
import { en } from "./en";
import labelKeys from "./invoicePreviewLabelKeys.json";
import { pl } from "./pl";

// The text at a dotted key of a catalogue tree, or undefined.
function lookup(tree: object, key: string): unknown {
  return key.split(".").reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], tree);
}

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe("invoice preview labels", () => {
  it("the key list of the program's previews is not empty", () => {
    expect(labelKeys.length).toBeGreaterThan(100);
  });

  it.each(labelKeys)("%s has a Polish and an English text with the same parameters", (key) => {
    const polish = lookup(pl, key);
    const english = lookup(en, key);
    expect(typeof polish === "string" && polish.length > 0, `Polish ${key}`).toBe(true);
    expect(typeof english === "string" && english.length > 0, `English ${key}`).toBe(true);
    expect(placeholders(polish as string)).toEqual(placeholders(english as string));
  });

  it("labels with parameters show them", () => {
    expect(placeholders(lookup(pl, "invoiceDetails.info.fields.orderLine") as string)).toEqual(["no"]);
    expect(placeholders(lookup(pl, "invoiceDetails.info.fields.advanceRate") as string)).toEqual(["date"]);
  });
});
