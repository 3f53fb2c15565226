// The editor's form model: reading and changing field values by path, the values a refresh
// sends, keeping the seller's edits across a recomputed form, and the "filled" test of a field.
import { descriptionFilled } from "./description";
import type { OfferEditorControl, OfferEditorField, OfferEditorNode, OfferEditorSchema } from "./api";
import { foldSearch } from "../../../lib/searchFold";

export const UNIT_SUFFIX = ".unit";

export function allFields(schema: OfferEditorSchema): OfferEditorField[] {
  return schema.sections.flatMap((s) => s.fields);
}

export function findField(schema: OfferEditorSchema, path: string): OfferEditorField | undefined {
  return allFields(schema).find((f) => f.path === path);
}

/**
 * A number under its control's minimum: no value a marketplace takes, like a price of 0 against
 * the price's minimum of 0.01.
 */
function belowMinimum(c: OfferEditorControl): boolean {
  if (c.kind !== "number" && c.kind !== "numberUnit") return false;
  return c.value !== null && c.value !== undefined && c.min !== null && c.min !== undefined && c.value < c.min;
}

/**
 * A price whose amount in minor units lies past 2^53 - 1, the largest the program keeps: the page
 * reads it back as a JSON number, exact only up to there. No value the program takes, like a price
 * of 0; the save refuses it as it refuses that one.
 */
function pastLargestPrice(field: OfferEditorField): boolean {
  const c = field.control;
  if (field.path !== "price" || (c.kind !== "number" && c.kind !== "numberUnit")) return false;
  return c.value !== null && c.value !== undefined && Math.round(c.value * 100) > Number.MAX_SAFE_INTEGER;
}

/** The offer's title as the seller left it: its "title" field's text, else the title it was loaded with. */
export function editedTitle(schema: OfferEditorSchema): string {
  const control = findField(schema, "title")?.control;
  return control?.kind === "text" ? (control.value ?? "") : schema.title;
}

/** Whether a required field counts as filled: a number under its minimum does not. */
export function controlFilled(c: OfferEditorControl): boolean {
  switch (c.kind) {
    case "text":
      return (c.value ?? "").trim() !== "";
    case "number":
    case "numberUnit":
      return c.value !== null && c.value !== undefined && !belowMinimum(c);
    case "select":
    case "segmented":
    case "tree":
    case "catalogProduct":
      return c.value !== null && c.value !== undefined && c.value !== "";
    case "boolean":
    case "readOnly":
      return true;
    case "multiSelect":
      return c.values.length > 0;
    case "images":
      return c.images.length >= Math.max(c.min ?? 1, 1);
    case "file":
      return c.fileName !== null && c.fileName !== undefined;
    case "description":
      return descriptionFilled(c.sections);
  }
}

/** What a field shows beside its label: nothing, the required mark, a missing-value error or the field's own error. */
export type FieldMark = "none" | "required" | "missing" | "error";

export function fieldMark(field: OfferEditorField, strict: boolean, touched: boolean): FieldMark {
  if (field.state.status === "error") return "error";
  // A number brought under its minimum needs a value even where the loaded one needed none
  // (a listed offer's price typed down to 0); so does a price typed past the largest one.
  const unfit = pastLargestPrice(field);
  const required = field.state.status === "required" || belowMinimum(field.control) || unfit;
  if (!required || (controlFilled(field.control) && !unfit)) return "none";
  return strict || touched ? "missing" : "required";
}

/**
 * The fields named before a send: required, editable and empty. A field in state "error" (a
 * marketplace's validation remark or rejection reason) only shows its message: the program
 * validates what it sends, and a rejected offer must be sendable again once mended.
 */
export function blockingFields(schema: OfferEditorSchema): OfferEditorField[] {
  return allFields(schema).filter((f) => f.control.kind !== "readOnly" && fieldMark(f, true, false) === "missing");
}

/** The value a field carries in a refresh request. */
export function refreshValue(c: OfferEditorControl): unknown {
  switch (c.kind) {
    case "text":
    case "number":
    case "select":
    case "segmented":
    case "tree":
    case "boolean":
    case "numberUnit":
    case "catalogProduct":
      return c.value ?? null;
    case "multiSelect":
      return c.values;
    case "file":
      return c.fileName ?? null;
    default:
      return null;
  }
}

/** One member per refreshing field: its path and its current value. */
export function refreshValues(schema: OfferEditorSchema): Record<string, unknown> {
  const values: Record<string, unknown> = {};
  for (const f of allFields(schema)) if (f.refreshes) values[f.path] = refreshValue(f.control);
  return values;
}

const isText = (v: unknown) => typeof v === "string";
const isTextOrNull = (v: unknown) => v === null || typeof v === "string";
const isNumberOrNull = (v: unknown) => v === null || (typeof v === "number" && !Number.isNaN(v));

/** The control with a new value, or null when the value does not fit the control's kind (the control is then left as it was). */
export function controlWithValue(c: OfferEditorControl, value: unknown, unit: boolean): OfferEditorControl | null {
  if (unit) return c.kind === "numberUnit" && isTextOrNull(value) ? { ...c, unit: value as string | null } : null;
  switch (c.kind) {
    case "text":
      return isText(value) ? { ...c, value: value as string } : null;
    case "number":
    case "numberUnit":
      return isNumberOrNull(value) ? { ...c, value: value as number | null } : null;
    case "select":
    case "segmented":
    case "tree":
    case "catalogProduct":
      return isTextOrNull(value) ? { ...c, value: value as string | null } : null;
    case "multiSelect":
      return Array.isArray(value) && value.every(isText) ? { ...c, values: value as string[] } : null;
    case "boolean":
      return typeof value === "boolean" ? { ...c, value } : null;
    case "file":
      return isTextOrNull(value) ? { ...c, fileName: value as string | null } : null;
    default:
      return null;
  }
}

export function mapField(schema: OfferEditorSchema, path: string, change: (f: OfferEditorField) => OfferEditorField): OfferEditorSchema {
  return {
    ...schema,
    sections: schema.sections.map((s) => ({ ...s, fields: s.fields.map((f) => (f.path === path ? change(f) : f)) })),
  };
}

export interface EditOutcome {
  schema: OfferEditorSchema;
  /** The field's own path (without ".unit"). */
  path: string;
  /** The control took the value. */
  stored: boolean;
  refreshes: boolean;
}

/** A change of the value at `path` (a number-with-unit field's unit is addressed as the path followed by ".unit"). */
export function editValue(schema: OfferEditorSchema, path: string, value: unknown): EditOutcome | null {
  const unit = path.endsWith(UNIT_SUFFIX) && !findField(schema, path);
  const own = unit ? path.slice(0, -UNIT_SUFFIX.length) : path;
  const field = findField(schema, own);
  if (!field) return null;
  const control = controlWithValue(field.control, value, unit);
  const next = control ? mapField(schema, own, (f) => ({ ...f, control })) : schema;
  return { schema: next, path: own, stored: control !== null, refreshes: field.refreshes === true };
}

/** The seller's value of an old control carried into the new control of the same kind. */
function keptControl(old: OfferEditorControl, fresh: OfferEditorControl): OfferEditorControl {
  if (old.kind !== fresh.kind || fresh.kind === "readOnly") return fresh;
  switch (old.kind) {
    case "numberUnit":
      return { ...(fresh as typeof old), value: old.value, unit: old.unit ?? "" };
    case "multiSelect":
      return { ...(fresh as typeof old), values: old.values };
    case "file":
      return { ...(fresh as typeof old), fileName: old.fileName };
    case "images":
      return { ...(fresh as typeof old), images: old.images };
    case "description":
      return { ...(fresh as typeof old), sections: old.sections };
    case "readOnly":
      return fresh;
    default:
      return { ...fresh, value: (old as { value: unknown }).value } as OfferEditorControl;
  }
}

/** The recomputed form with the values of the touched fields that both forms have kept. */
export function mergeRefreshed(old: OfferEditorSchema, fresh: OfferEditorSchema, touched: ReadonlySet<string>): OfferEditorSchema {
  if (touched.size === 0) return fresh;
  const before = new Map(allFields(old).map((f) => [f.path, f]));
  return {
    ...fresh,
    sections: fresh.sections.map((s) => ({
      ...s,
      fields: s.fields.map((f) => {
        const was = touched.has(f.path) ? before.get(f.path) : undefined;
        return was ? { ...f, control: keptControl(was.control, f.control) } : f;
      }),
    })),
  };
}

/** Whether some description field has an image slot without a chosen image. */
export function hasEmptyImageSlot(schema: OfferEditorSchema): boolean {
  return allFields(schema).some(
    (f) => f.control.kind === "description" && f.control.sections.some((s) => s.slots.some((slot) => slot.kind === "image" && !slot.url)),
  );
}

/** The addresses of all images of the form's "images" fields, in order. */
export function galleryOf(schema: OfferEditorSchema): string[] {
  return allFields(schema).flatMap((f) => (f.control.kind === "images" ? f.control.images.map((i) => i.url) : []));
}

/** The path of the first images field that still offers its base offer's pictures, or null. */
export function pendingImagesPath(schema: OfferEditorSchema): string | null {
  const field = allFields(schema).find((f) => f.control.kind === "images" && (f.control.pending?.length ?? 0) > 0);
  return field ? field.path : null;
}

/** The schema saved into an existing copy: the copy's id and no marketplace id. */
export function asCopy(schema: OfferEditorSchema, copyId: number): OfferEditorSchema {
  return { ...schema, offerId: copyId, externalId: null };
}

/** Whether a field takes the whole row of the two-column grid. */
export function spansFullWidth(c: OfferEditorControl): boolean {
  switch (c.kind) {
    case "text":
      return c.multiline === true || c.maxLength === null || c.maxLength === undefined || c.maxLength > 80;
    case "multiSelect":
    case "tree":
    case "images":
    case "description":
    case "catalogProduct":
      return true;
    default:
      return false;
  }
}

/** EANs typed by the seller: split at white space, commas and semicolons, empty ones dropped. */
export function splitEans(text: string): string[] {
  return text
    .split(/[\s,;]+/)
    .map((e) => e.trim())
    .filter((e) => e !== "");
}

/** The labels from the top of the tree down to the node with `value`, or null when no node has it. */
export function nodeTrail(nodes: OfferEditorNode[], value: string): string[] | null {
  for (const n of nodes) {
    if (n.value === value) return [n.label];
    const below = n.children ? nodeTrail(n.children, value) : null;
    if (below) return [n.label, ...below];
  }
  return null;
}

export interface LeafMatch {
  node: OfferEditorNode;
  trail: string[];
}

/** Up to `limit` leaves whose label holds the phrase (folded as the lists fold a search), with the labels above them. */
export function matchingLeaves(nodes: OfferEditorNode[], phrase: string, limit = 50): LeafMatch[] {
  const needle = foldSearch(phrase.trim());
  const found: LeafMatch[] = [];
  const walk = (level: OfferEditorNode[], above: string[]) => {
    for (const n of level) {
      if (found.length >= limit) return;
      if (n.children && n.children.length > 0) walk(n.children, [...above, n.label]);
      else if (foldSearch(n.label).includes(needle)) found.push({ node: n, trail: above });
    }
  };
  if (needle !== "") walk(nodes, []);
  return found;
}
