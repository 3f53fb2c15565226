// The parcel rules shared by the courier screen and the order shipping panel:
// reading typed numbers, preset dimensions, the smallest template that holds a
// parcel, and the start value of a described form field.
import type { FormControl, FormValue } from "../../controls/FormField";
import { decimalInputText, numberToLocaleInput, readDecimalInput } from "../../lib/money";
import type { ParcelTemplate, ServiceExtra } from "../orders/shippingApi";
import { parsePresetNumber } from "../settings/api";

/** A typed number as `readDecimalInput` reads it; none when empty or when it reads as no number. */
export function readNumber(text: string): number | null {
  return readDecimalInput(text) ?? null;
}

/** A number field of cash on delivery or insurance: an amount. */
export function isAmountField(extraId: string, field: { control: { kind: string } }): boolean {
  return (extraId === "cod" || extraId === "insurance") && field.control.kind === "number";
}

/** The values of an extra as the native side reads them: its amounts as number texts with a point
 *  ("1 200,50" goes as "1200.50"), the rest as they are. */
export function sentExtraValues(extra: ServiceExtra | undefined, values: Record<string, FormValue>): Record<string, FormValue> {
  const out: Record<string, FormValue> = { ...values };
  for (const field of extra?.fields ?? []) {
    const value = out[field.key];
    if (isAmountField(extra!.id, field) && typeof value === "string") out[field.key] = decimalInputText(value);
  }
  return out;
}

/** An amount of cash on delivery or insurance that reads as a number below the lowest its field
 *  takes (Allegro's 0, ShipX's 0.01): the carrier would refuse it only after the seller confirmed. */
export function isAmountBelowLowest(extraId: string, field: { control: FormControl }, value: FormValue | undefined): boolean {
  if (!isAmountField(extraId, field) || field.control.kind !== "number" || typeof value !== "string") return false;
  const lowest = field.control.min;
  const n = readNumber(value);
  return lowest != null && n !== null && n < lowest;
}

export function isPositive(text: string): boolean {
  const n = readNumber(text);
  return n !== null && n > 0;
}

/** Digits, optionally a point or comma and more digits; above 0 (the rule of the preset editor). */
export const readPresetDimension = parsePresetNumber;

/** Presets by name, as the reader orders names ("Łódź" after "Lublin" and before "Mielec" in
 *  Polish), for the preset choices of both parcel forms. The native side lists them default first,
 *  then by their bytes, which puts a Polish letter after "Z". */
export function presetsByName<T extends { name: string }>(presets: readonly T[], locale: string): T[] {
  const collator = new Intl.Collator(locale);
  return [...presets].sort((a, b) => collator.compare(a.name, b.name));
}

export interface ParcelSize {
  weight: number;
  length: number;
  width: number;
  height: number;
}

export interface SizeTexts {
  weight: string;
  length: string;
  width: string;
  height: string;
}

/** The four values read as preset dimensions; none unless all four read. */
export function readParcelSize(p: SizeTexts): ParcelSize | null {
  const weight = readPresetDimension(p.weight);
  const length = readPresetDimension(p.length);
  const width = readPresetDimension(p.width);
  const height = readPresetDimension(p.height);
  if (weight === null || length === null || width === null || height === null) return null;
  return { weight, length, width, height };
}

const descending = (values: number[]) => [...values].sort((a, b) => b - a);

/** The smallest template (by the product of its limits, the earlier on a tie) that holds the parcel. */
export function templateFit(size: ParcelSize, templates: readonly ParcelTemplate[]): string | null {
  const dims = descending([size.length, size.width, size.height]);
  let best: { id: string; volume: number } | null = null;
  for (const template of templates) {
    const limits = template.limits;
    if (!limits) continue;
    if (limits.weight !== null && size.weight > limits.weight) continue;
    const room = descending([limits.length, limits.width, limits.height]);
    if (!dims.every((d, i) => d <= room[i])) continue;
    const volume = room[0] * room[1] * room[2];
    if (!best || volume < best.volume) best = { id: template.id, volume };
  }
  return best?.id ?? null;
}

/** The four values of a parcel preset, as the parcel forms hold them. */
export interface PresetSize {
  weight: number;
  length: number;
  width: number;
  height: number;
}

/**
 * A preset picked for a parcel: which one, and the template its size fitted
 * (none when nothing held it). Until a template is chosen by hand the form
 * warns about a preset that fitted no template, so the previous size is never
 * kept silently.
 */
export interface PresetPick {
  presetId: number | null;
  name: string;
  fit: string | null;
  byHand: boolean;
}

/**
 * Picking a preset: its size written as texts, as the locale writes them
 * ("0,5" in Polish, as the form starts), the template that holds it (with
 * templates; the parcel's own template stays when none does) and the pick to
 * remember.
 */
export function pickPreset(
  preset: PresetSize & { id: number | null; name: string },
  templates: readonly ParcelTemplate[] | null,
  current: string | null,
  locale: string,
): { texts: SizeTexts; template: string | null; pick: PresetPick } {
  const fit = templates ? templateFit(preset, templates) : null;
  const text = (value: number) => numberToLocaleInput(value, locale);
  return {
    texts: { weight: text(preset.weight), length: text(preset.length), width: text(preset.width), height: text(preset.height) },
    template: fit ?? current,
    pick: { presetId: preset.id, name: preset.name, fit, byHand: false },
  };
}

/** A pick whose preset fitted no template and whose template was not chosen by hand since. */
export function presetNeedsTemplate(pick: PresetPick | null | undefined, templates: readonly ParcelTemplate[] | null): boolean {
  return !!pick && templates !== null && templates.length > 0 && pick.fit === null && !pick.byHand;
}

/** The start value of a field of an extra. */
export function fieldDefault(control: FormControl): FormValue {
  switch (control.kind) {
    case "boolean":
      return control.value;
    case "number":
      return control.value === null ? "" : String(control.value);
    case "select":
    case "segmented":
      return control.value ?? "";
    case "text":
      return control.value;
    case "readOnly":
      return control.value.kind === "raw" ? control.value.text : "";
  }
}
