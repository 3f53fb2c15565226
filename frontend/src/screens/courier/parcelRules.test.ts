import { describe, expect, it } from "vitest";
import { fieldDefault, readNumber, readParcelSize, readPresetDimension, templateFit } from "./parcelRules";
import type { ParcelTemplate } from "../orders/shippingApi";

describe("parcel rules", () => {
  it.each([
    ["12", 12],
    [" 1 200,5 ", 1200.5],
    // What reads as no number is none: spaces that group no thousands, another base.
    [" 1 2,5 ", null],
    ["0x10", null],
    ["1,5,5", null],
    ["", null],
    ["abc", null],
    ["-3", -3],
    ["Infinity", null],
  ])("reads %j as %j", (text, value) => {
    expect(readNumber(text)).toBe(value);
  });

  it.each([
    ["20", 20],
    ["1,5", 1.5],
    [" 0.5 ", 0.5],
    ["0", null],
    ["1.", null],
    ["-1", null],
    ["1 5", null],
  ])("reads the preset dimension %j as %j", (text, value) => {
    expect(readPresetDimension(text)).toBe(value);
  });

  const templates: ParcelTemplate[] = [
    { id: "none", label: "bez limitu", limits: null },
    { id: "C", label: "41 × 38 × 64", limits: { length: 41, width: 38, height: 64, weight: 25 } },
    { id: "A", label: "8 × 38 × 64", limits: { length: 8, width: 38, height: 64, weight: 25 } },
    { id: "B", label: "19 × 38 × 64", limits: { length: 19, width: 38, height: 64, weight: 25 } },
    { id: "A2", label: "8 × 38 × 64 again", limits: { length: 64, width: 8, height: 38, weight: 25 } },
  ];

  it("takes the smallest template that holds the parcel in any orientation", () => {
    expect(templateFit({ weight: 1, length: 30, width: 6, height: 20 }, templates)).toBe("A");
    expect(templateFit({ weight: 1, length: 10, width: 30, height: 50 }, templates)).toBe("B");
    expect(templateFit({ weight: 30, length: 5, width: 5, height: 5 }, templates)).toBeNull();
    expect(templateFit({ weight: 1, length: 70, width: 5, height: 5 }, templates)).toBeNull();
  });

  it("reads a size only when all four values read", () => {
    expect(readParcelSize({ weight: "1", length: "20", width: "30", height: "10" })).toEqual({ weight: 1, length: 20, width: 30, height: 10 });
    expect(readParcelSize({ weight: "1", length: "", width: "30", height: "10" })).toBeNull();
  });

  it("gives each control its start value", () => {
    expect(fieldDefault({ kind: "boolean", value: true })).toBe(true);
    expect(fieldDefault({ kind: "number", value: null })).toBe("");
    expect(fieldDefault({ kind: "number", value: 49.5 })).toBe("49.5");
    expect(fieldDefault({ kind: "select", value: null, options: [] })).toBe("");
    expect(fieldDefault({ kind: "readOnly", value: { kind: "raw", text: "PLN" } })).toBe("PLN");
    expect(fieldDefault({ kind: "readOnly", value: { kind: "key", key: "x" } })).toBe("");
  });
});
