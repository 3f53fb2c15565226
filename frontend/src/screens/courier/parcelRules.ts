// The parcel rules shared by the courier screen and the order shipping panel:
// reading typed numbers, preset dimensions, the smallest template that holds a
// parcel, and the start value of a described form field.
import type { FormControl, FormValue } from "../../controls/FormField";
import { parsePresetNumber } from "../settings/api";

/** White space removed, the first comma read as a point; empty or not finite gives none. */
export function readNumber(text: string): number | null {
  const cleaned = text.replace(/\s+/g, "").replace(",", ".");
  if (cleaned === "") return null;
  const n = Number(cleaned);
  return Number.isFinite(n) ? n : null;
}

export function isPositive(text: string): boolean {
  const n = readNumber(text);
  return n !== null && n > 0;
}

/** Digits, optionally a point or comma and more digits; above 0 (the rule of the preset editor). */
export const readPresetDimension = parsePresetNumber;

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
