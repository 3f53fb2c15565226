// The offer editor's commands and the form records they exchange with the program.
import { callCommand } from "../../../api/commands";
import type { ShipmentChannel } from "../../../catalog/platforms";
import type { FormControl, FormOption, FormText } from "../../../controls/FormField";
import type { Money } from "../../../lib/money";
import type { OfferStatus } from "../api";

export type OfferFieldStatus = "optional" | "required" | "error";

export interface OfferFieldState {
  status: OfferFieldStatus;
  message?: FormText | null;
}

export interface OfferEditorNode {
  value: string;
  label: string;
  disabled?: boolean;
  children?: OfferEditorNode[];
}

export interface OfferEditorImage {
  id: string;
  url: string;
}

export interface DescriptionSpan {
  text: string;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
}

export type OfferDescriptionBlock =
  | { kind: "paragraph"; spans: DescriptionSpan[] }
  | { kind: "heading"; level: number; spans: DescriptionSpan[] }
  | { kind: "list"; ordered: boolean; items: DescriptionSpan[][] }
  | { kind: "image"; url: string };

export type DescriptionBlockKind = OfferDescriptionBlock["kind"];
export type DescriptionMark = "bold" | "italic" | "underline";
export type DescriptionSlotKind = "text" | "image";

export type DescriptionSlot = { kind: "text"; blocks: OfferDescriptionBlock[] } | { kind: "image"; url?: string | null };

export interface DescriptionSection {
  slots: DescriptionSlot[];
}

export interface DescriptionCaps {
  blocks: DescriptionBlockKind[];
  marks: DescriptionMark[];
  headingLevels?: number[] | null;
  maxChars?: number | null;
  layouts?: DescriptionSlotKind[][] | null;
}

export type CatalogProposalState = "pending" | "accepted" | "rejected" | "partial";

export interface CatalogProposalReason {
  subject: FormText;
  reason?: string | null;
}

export interface CatalogProposalStatus {
  id: string;
  createdAt: string;
  state: CatalogProposalState;
  reasons?: CatalogProposalReason[];
}

export interface CatalogProductDifference {
  parameterId: string;
  name: string;
  catalog: string;
  offer: string;
}

export interface CatalogProductCard {
  id: string;
  name: string;
  imageUrl?: string | null;
  eans?: string[];
  category?: string | null;
  unverified?: boolean;
  differences?: CatalogProductDifference[];
  proposal?: CatalogProposalStatus | null;
}

export type EditorOwnControl =
  | { kind: "numberUnit"; value: number | null; unit: string | null; units: FormOption[]; min?: number | null; max?: number | null; step?: number | null }
  | { kind: "multiSelect"; values: string[]; options: FormOption[]; minValues?: number | null; maxValues?: number | null }
  | { kind: "tree"; value: string | null; nodes: OfferEditorNode[] }
  | { kind: "images"; images: OfferEditorImage[]; pending?: OfferEditorImage[]; sourceDirectory?: string | null; min?: number | null; max?: number | null }
  | { kind: "file"; fileName: string | null; accept?: string | null; maxSizeBytes?: number | null }
  | { kind: "description"; sections: DescriptionSection[]; caps: DescriptionCaps }
  | { kind: "catalogProduct"; value: string | null; product?: CatalogProductCard | null; skippable?: boolean };

export type OfferEditorControl = EditorOwnControl | FormControl;
export type ControlKind = OfferEditorControl["kind"];

export interface OfferEditorField {
  path: string;
  label: FormText;
  hint?: FormText | null;
  state: OfferFieldState;
  control: OfferEditorControl;
  refreshes?: boolean;
}

export interface OfferEditorSection {
  title: FormText;
  fields: OfferEditorField[];
}

export interface OfferEditorSchema {
  offerId: number | null;
  accountId: number;
  channel: ShipmentChannel;
  externalId: string | null;
  jobId: number | null;
  templateOfferId: number | null;
  title: string;
  sku: string;
  thumbnailUrl: string | null;
  url: string | null;
  status: OfferStatus | null;
  /** The status the form was built with; sent back as it came, so the save tells a status the
   *  seller chose from the one the editor showed. */
  shownStatus?: OfferStatus | null;
  price: Money;
  quantity: number;
  vatRate: number | null;
  assetsReady: boolean;
  hasImagesListed: boolean | null;
  errorMessage: string | null;
  sections: OfferEditorSection[];
}

export interface OfferEditorRefresh {
  offerId: number | null;
  accountId: number;
  path: string;
  values: Record<string, unknown>;
}

export interface OfferEditorImportResult {
  images: OfferEditorImage[];
  failed: string | null;
}

export interface CatalogSearchQuery {
  phrase: string;
  categoryId: string | null;
  page: string | null;
}

export interface CatalogCategory {
  id: string;
  name: string;
  count?: number | null;
}

export interface CatalogSearchResult {
  products: CatalogProductCard[];
  categories?: CatalogCategory[];
  categoryPath?: CatalogCategory[];
  nextPage?: string | null;
}

export interface CatalogProposalInput {
  productId: string;
  name: string;
  parameterIds: string[];
  eans: string[];
  note: string;
  notifyByEmail: boolean;
}

/** The editor's form; `localOnly`: from what the program stores, without asking the marketplace
 *  (its lists and attributes empty), to show while the whole form loads. */
export const loadOfferEditor = (offerId: number, localOnly = false) =>
  callCommand<OfferEditorSchema>("offer_editor_load", localOnly ? { offerId, localOnly } : { offerId });

export const refreshOfferEditor = (params: OfferEditorRefresh) => callCommand<OfferEditorSchema>("offer_editor_refresh", { params });

export const saveOfferDraft = (schema: OfferEditorSchema) => callCommand<null>("offers_save_draft", { schema });

/** `createAgain`: the seller's answer to "err_offer_create_uncertain" — a new listing all the same. */
export const saveOfferAndSend = (schema: OfferEditorSchema, createAgain = false) =>
  callCommand<null>("offers_save_and_send", createAgain ? { schema, createAgain: true } : { schema });

export const saveOfferCopy = (schema: OfferEditorSchema) => callCommand<number>("offer_editor_save_copy", { schema });

export async function addOfferImages(offerId: number, files: string[]): Promise<OfferEditorImage[]> {
  return (await callCommand<OfferEditorImage[]>("offer_editor_add_images", { offerId, files })) ?? [];
}

export const importOfferImages = (offerId: number) => callCommand<OfferEditorImportResult>("offer_editor_import_images", { offerId });

export const searchCatalog = (offerId: number, query: CatalogSearchQuery) =>
  callCommand<CatalogSearchResult>("offer_editor_catalog_search", { offerId, query });

export const proposeCatalogChange = (offerId: number, proposal: CatalogProposalInput) =>
  callCommand<CatalogProposalStatus>("offer_editor_catalog_propose", { offerId, proposal });
