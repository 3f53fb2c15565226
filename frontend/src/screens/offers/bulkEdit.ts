// The bulk edit dialog's inputs and the record they make; null while nothing can be confirmed.
import { parseMoneyInput, readDecimalInput } from "../../lib/money";
import type { BulkOfferEdit, BulkPriceRounding } from "./api";

export type BulkField = "price" | "quantity" | "title";
export type PriceMode = "percent" | "delta" | "set";
export type QuantityMode = "delta" | "set";

export interface BulkEditInputs {
  field: BulkField;
  priceMode: PriceMode;
  quantityMode: QuantityMode;
  rounding: BulkPriceRounding;
  /** One text per input, each kept while the seller switches modes. */
  texts: Record<"percent" | "priceDelta" | "priceSet" | "quantityDelta" | "quantitySet" | "title", string>;
}

export function emptyInputs(field: BulkField = "price"): BulkEditInputs {
  return {
    field,
    priceMode: "percent",
    quantityMode: "delta",
    rounding: "none",
    texts: { percent: "", priceDelta: "", priceSet: "", quantityDelta: "", quantitySet: "", title: "" },
  };
}

/** A typed number (see `readDecimalInput`); undefined when empty or not a finite number. */
export function readNumber(text: string): number | undefined {
  return readDecimalInput(text) ?? undefined;
}

export function buildBulkEdit(inputs: BulkEditInputs): BulkOfferEdit | null {
  const { texts } = inputs;
  if (inputs.field === "title") {
    const value = texts.title.trim();
    return value === "" ? null : { field: "title", value };
  }
  if (inputs.field === "quantity") {
    const value = readNumber(inputs.quantityMode === "delta" ? texts.quantityDelta : texts.quantitySet);
    if (value === undefined || !Number.isSafeInteger(value)) return null;
    if (inputs.quantityMode === "set" && value < 0) return null;
    return { field: "quantity", mode: inputs.quantityMode, value: value === 0 ? 0 : value };
  }
  if (inputs.priceMode === "percent") {
    const value = readNumber(texts.percent);
    return value === undefined ? null : { field: "price", mode: "percent", value: value === 0 ? 0 : value, rounding: inputs.rounding };
  }
  const amount = parseMoneyInput(inputs.priceMode === "delta" ? texts.priceDelta : texts.priceSet, "PLN");
  if (amount === undefined) return null;
  if (inputs.priceMode === "set") return amount < 0 ? null : { field: "price", mode: "set", amountMinor: amount };
  return { field: "price", mode: "delta", amountMinor: amount };
}
