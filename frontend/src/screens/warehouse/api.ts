// The warehouse area's calls and the records they answer, one type per record of the program.
import { callCommand } from "../../api/commands";
import type { ShipmentChannel } from "../../catalog/platforms";
import type { Money } from "../../lib/money";
import { assetUrl, pluginCall } from "../../transport/transport";

// ---- products ---------------------------------------------------------------------------

export type StockFilter = "all" | "low" | "out" | "available" | "error";
export const STOCK_SYNC_MODES = ["off", "onOrders", "10m", "15m", "30m", "1h", "daily"] as const;
export type StockSyncMode = (typeof STOCK_SYNC_MODES)[number];

export interface ProductBrief {
  id: number;
  name: string;
  sku: string;
  ean: string | null;
  thumbnailUrl: string | null;
}

export interface LinkedOffer {
  offerId: number;
  channel: ShipmentChannel;
  quantity: number;
  price: Money;
  url: string | null;
}

export interface WarehouseProduct extends ProductBrief {
  quantity: number;
  reserved: number;
  lowStockThreshold: number;
  syncStock: boolean;
  changedAt: string;
  offers: LinkedOffer[];
  placeIds: string[];
}

export interface Page<T> {
  rows: T[];
  total: number;
}

export interface OfferCandidatesPage extends Page<OfferCandidate> {
  freeTotal: number;
}

export interface OfferCandidate {
  offerId: number;
  channel: ShipmentChannel;
  title: string;
  thumbnailUrl: string | null;
  ean: string | null;
  price: Money;
  quantity: number;
  url: string | null;
  linkedProducts: ProductBrief[];
  eanProduct: ProductBrief | null;
}

export interface GetWarehouseProductsParams {
  search: string;
  stock: StockFilter;
  pageIndex: number;
  pageSize: number;
}

export interface GetOfferCandidatesParams {
  search: string;
  channels: ShipmentChannel[];
  excludeOfferIds: number[];
  ean: string | null;
  pageIndex: number;
  pageSize: number;
}

export interface NewProductInput {
  name: string;
  sku: string;
  ean: string | null;
  quantity: number;
  photo: string | null;
}

export interface OfferBundle {
  offerId: number;
  productIds: number[];
}

export interface ProductSettingsInput {
  reserved: number;
  lowStockThreshold: number;
  syncStock: boolean;
  placeIds: string[];
  stockQuantity: number | null;
  offerIds: number[];
  bundles: OfferBundle[];
}

export interface UpdateWarehouseProductInput {
  name: string;
  sku: string;
  ean: string | null;
  quantity: number;
  baseQuantity: number;
  photo: string | null;
  removePhoto: boolean;
  settings: ProductSettingsInput;
}

export type DeleteProductsSelection =
  | { kind: "ids"; productIds: number[] }
  | { kind: "filter"; search: string; stock: StockFilter; excludeProductIds: number[] };

export type ImportOffersSelection =
  | { kind: "ids"; offerIds: number[] }
  | { kind: "filter"; search: string; channels: ShipmentChannel[]; excludeOfferIds: number[] };

export interface ProductStock {
  productId: number;
  quantity: number;
  reserved: number;
}

export const productsPage = (params: GetWarehouseProductsParams) =>
  callCommand<Page<WarehouseProduct>>("warehouse_products_page", { params });
export const getSyncMode = () => callCommand<StockSyncMode>("get_warehouse_sync_mode");
export const setSyncMode = (mode: StockSyncMode) => callCommand<void>("set_warehouse_sync_mode", { mode });
export const createProduct = (product: NewProductInput) => callCommand<void>("warehouse_product_create", { product });
export const importOffers = (selection: ImportOffersSelection) =>
  callCommand<void>("warehouse_import_offers", { selection });
export const offerCandidates = (params: GetOfferCandidatesParams) =>
  callCommand<OfferCandidatesPage>("warehouse_offer_candidates", { params });
export const linkOffers = (productId: number, offerIds: number[], bundles: OfferBundle[]) =>
  callCommand<void>("warehouse_product_link_offers", { productId, offerIds, bundles });
export const updateProduct = (productId: number, product: UpdateWarehouseProductInput) =>
  callCommand<void>("warehouse_product_update", { productId, product });
export const offersByIds = (offerIds: number[]) => callCommand<OfferCandidate[]>("warehouse_offers_by_ids", { offerIds });
export const bundleProductStocks = (productIds: number[]) =>
  callCommand<ProductStock[]>("warehouse_bundle_product_stocks", { productIds });
export const deleteProducts = (selection: DeleteProductsSelection) =>
  callCommand<void>("warehouse_products_delete", { selection });
export const searchProducts = (params: { search: string; pageIndex: number; pageSize: number }) =>
  callCommand<Page<ProductBrief>>("warehouse_products_search", { params });

// ---- deliveries and stock events ------------------------------------------------------------

export type DeliveryStatus = "draft" | "received" | "corrected" | "reverted";
export type DeliveryStatusFilter = "received" | "draft" | "canceled";
export type DateSort = "newest" | "oldest";
export type EventType = "delivery" | "correction" | "revert" | "returnRestock" | "stockSync";
export const EVENT_TYPES: EventType[] = ["delivery", "correction", "revert", "returnRestock", "stockSync"];
export type EventStatus = "running" | "success" | "partial" | "error";
export type EventStatusFilter = "all" | EventStatus;

export interface DeliveryRowLine {
  productId: number;
  quantity: number;
  product: ProductBrief | null;
}

export interface DeliveryRow {
  id: number;
  date: string;
  supplier: string;
  status: DeliveryStatus;
  lines: DeliveryRowLine[];
}

export interface DeliveryLine {
  productId: number;
  quantity: number;
}

export interface DeliveryDraft {
  date: string;
  supplier: string;
  lines: DeliveryLine[];
}

export interface WarehouseEventRow {
  id: number;
  at: string;
  type: EventType;
  status: EventStatus;
  total: number;
  done: number;
}

export interface OfferPush {
  offerId: number;
  channel: ShipmentChannel;
  quantity: number;
  status: "pending" | "success" | "error";
  error?: string | null;
}

export interface ProductChange {
  productId: number;
  name: string;
  sku: string;
  stockBefore: number;
  stockAfter: number;
  offers: OfferPush[];
}

export interface WarehouseEvent {
  id: number;
  at: string;
  type: EventType;
  status: EventStatus;
  changes: ProductChange[];
}

export const deliveriesPage = (params: {
  search: string;
  status: DeliveryStatusFilter;
  sort: DateSort;
  pageIndex: number;
  pageSize: number;
}) => callCommand<Page<DeliveryRow>>("warehouse_deliveries_page", { params });
export const saveDeliveryDraft = (deliveryId: number | null, draft: DeliveryDraft) =>
  callCommand<void>("warehouse_delivery_save_draft", { deliveryId, draft });
export const acceptDelivery = (deliveryId: number | null, draft: DeliveryDraft, idempotencyKey: string) =>
  callCommand<void>("warehouse_delivery_accept", { deliveryId, draft, idempotencyKey });
export const correctDelivery = (deliveryId: number, draft: DeliveryDraft) =>
  callCommand<void>("warehouse_delivery_correct", { deliveryId, draft });
export const revertDelivery = (deliveryId: number) => callCommand<void>("warehouse_delivery_revert", { deliveryId });
export const eventsPage = (params: {
  search: string;
  searchTypes: EventType[];
  status: EventStatusFilter;
  sort: DateSort;
  pageIndex: number;
  pageSize: number;
}) => callCommand<Page<WarehouseEventRow>>("warehouse_events_page", { params });
export const loadEvent = (eventId: number) => callCommand<WarehouseEvent | null>("warehouse_event", { eventId });

/**
 * Which way a line leaves the stock wrong: pieces not taken off, or (a cancellation after the import) not given back;
 * or, on a line the seller was asked to set by hand and did not mark, what a later change of its order undid of it: the
 * order was cancelled (pieces taken off by hand go back), its cancellation undone (pieces given back by hand are taken
 * off again), or its items edited (a stock set by hand is corrected by the difference); or, on a line the seller marked
 * as set, that the order's items changed since (the stock set by hand is corrected by the difference).
 */
export type UnsettledKind =
  | "notTaken"
  | "notGivenBack"
  | "undoneByCancel"
  | "undoneByRestore"
  | "editedByOrder"
  | "editedAfterMark";
/** One offer of an order whose stock an import left unsettled: its title as the order names it, and the pieces. */
/**
 * Why a line could not be settled: its offer links no product; its offer was a set at the import (which product
 * replaced the one taken cannot be told); the order's offer no longer linked the taken product at the import; the
 * offer that linked it alone at the import links several products now; the offers it was taken through link different
 * products now; its product was deleted; an earlier version kept it in offer units (pieces per product unknown); or
 * the seller marked it as set by hand before, so it is the seller's to set again; or the pieces kept for it, or its
 * product's stock, are beyond the program's range (nothing moved).
 */
export type UnsettledReason = "unlinked" | "set" | "moved" | "several" | "split" | "deleted" | "offerUnits" | "marked" | "range";
/** Who moves a line's pieces: the program, at the link of its offer to one product, or the seller by hand. */
export type UnsettledWay = "program" | "hand";
/** A product whose stock a line leaves wrong, by its name and SKU, with the pieces. */
export interface UnsettledProduct {
  name: string;
  sku: string;
  pieces: number;
}
export interface UnlinkedOrderLine {
  name: string;
  /** Pieces; units of the offer for "offerUnits". */
  quantity: number;
  kind: UnsettledKind;
  reason: UnsettledReason;
  way: UnsettledWay;
  /** The line's key for its mark. */
  offerId: number;
  productId: number;
  /** Empty where the products cannot be told; on an edited line, the pieces each product must move. */
  products: UnsettledProduct[];
  /** On an edited line: the pieces the stock was set (or asked) for; `quantity` is what the order takes now. */
  before?: number;
}
/**
 * A listed line the seller set by hand, as it was listed (its order, offer and product, its kind and pieces). On a line
 * whose order undid what the seller was asked to do, `neverDone` says the seller never set that stock by hand.
 */
export interface UnsettledLineMark {
  orderId: number;
  offerId: number;
  productId: number;
  kind: UnsettledKind;
  neverDone?: boolean;
  quantity?: number;
}
/** What the program moved of a line it settled at a link: the product that stands for the one taken, and the event. */
export interface SettledLine {
  eventId: number;
  name: string;
  sku: string;
  pieces: number;
  givenBack: boolean;
}
/** A mark's answer: whether the line was marked, and, where the program settled it first, what it moved. */
export interface UnsettledMarkAnswer {
  marked: boolean;
  settled?: SettledLine | null;
}
export interface UnlinkedOrder {
  orderId: number;
  externalId?: string | null;
  orderedAt: string;
  platform: string;
  account: string;
  lines: UnlinkedOrderLine[];
}
/** The orders whose stock an import left unsettled, counted, with the newest of them (the rest are read page by page). */
export interface UnlinkedOrders {
  total: number;
  /** Pieces not taken off stock. */
  pieces: number;
  /** Pieces of orders cancelled after the import that were not given back. */
  piecesNotGivenBack: number;
  /** Offers an import left unlinked that are still so. */
  offersUnlinked: number;
  orders: UnlinkedOrder[];
  /** What the owner's last catalogue import left of it, still so. */
  lastImport: ImportLeftUnsettled;
}
/** The offers the last import left without a product, and the orders it left unsettled, of each kind. */
export interface ImportLeftUnsettled {
  offersUnlinked: number;
  ordersNotTaken: number;
  ordersNotGivenBack: number;
}
/** The pieces of those orders summed per offer. */
export interface UnlinkedOfferPieces {
  offerId: number;
  name: string;
  externalId?: string | null;
  platform: string;
  account: string;
  orders: number;
  notTaken: number;
  notGivenBack: number;
}
/** An offer an import left without a product, still so. */
export interface ImportUnlinkedOffer {
  offerId: number;
  title: string;
  externalId?: string | null;
  ean?: string | null;
  platform: string;
  account: string;
  importedAt: string;
}
export interface UnlinkedListParams {
  pageIndex: number;
  pageSize: number;
}
export const unlinkedOrders = () => callCommand<UnlinkedOrders>("warehouse_unlinked_orders");
export const unlinkedOrdersPage = (params: UnlinkedListParams) =>
  callCommand<Page<UnlinkedOrder>>("warehouse_unlinked_orders_page", { params });
export const unlinkedOfferPiecesPage = (params: UnlinkedListParams) =>
  callCommand<Page<UnlinkedOfferPieces>>("warehouse_unlinked_offer_pieces_page", { params });
/** True when the line was still listed that way and is marked now. */
export const markUnlinkedLine = (mark: UnsettledLineMark) =>
  callCommand<UnsettledMarkAnswer>("warehouse_unlinked_line_mark", { mark });
export const importUnlinkedOffersPage = (params: UnlinkedListParams) =>
  callCommand<Page<ImportUnlinkedOffer>>("warehouse_import_unlinked_offers_page", { params });

// ---- the map ----------------------------------------------------------------------------------

export interface MapPoint {
  x: number;
  y: number;
}

export interface MapWall {
  id: string;
  kind: "wall";
  points: MapPoint[];
}

export interface MapZone {
  id: string;
  kind: "zone";
  name: string;
  points: MapPoint[];
}

export interface MapPlace {
  id: string;
  kind: "pallet" | "rack";
  code: string;
  levels: number;
  filled: boolean[];
  note: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export type MapObject = MapWall | MapZone | MapPlace;

export interface Yard {
  id: number;
  name: string;
  objects: MapObject[];
}

export interface PlacedProduct {
  placeId: string;
  level: number | null;
  product: ProductBrief;
}

export interface PlaceAssignment {
  productId: number;
  level: number | null;
}

export interface WarehouseMap {
  yards: Yard[];
  placements: PlacedProduct[];
}

export interface WarehouseExportOptions {
  catalog: boolean;
  yardIds: number[];
}

export interface BackupSummary {
  exportedAt: string;
  /** The names of the file's first yards, in file order. */
  yards: string[];
  /** How many yards the file has. */
  yardCount: number;
  products: number | null;
}

/**
 * The export's answer when it has something to tell (null otherwise): where the program has no window, the
 * backup travels as a download; `photosLeftOut` names the products whose photo the file could not carry.
 */
export interface BackupExportAnswer {
  download?: string;
  fileName?: string;
  photosLeftOut: string[];
}

export const loadMap = () => callCommand<WarehouseMap>("warehouse_map_load");
export const createYard = (name: string) => callCommand<{ id: number; name: string }>("warehouse_yard_create", { name });
export const renameYard = (yardId: number, name: string) => callCommand<void>("warehouse_yard_rename", { yardId, name });
export const deleteYard = (yardId: number) => callCommand<void>("warehouse_yard_delete", { yardId });
export const saveLayout = (yardId: number, objects: MapObject[]) =>
  callCommand<void>("warehouse_yard_save_layout", { yardId, objects });
export const savePlace = (yardId: number, place: MapPlace, products: PlaceAssignment[]) =>
  callCommand<void>("warehouse_place_save", { yardId, place, products });
export const exportBackup = (path: string | null, options: WarehouseExportOptions) =>
  callCommand<BackupExportAnswer | null>("warehouse_backup_export", { path, options });
export const inspectBackup = (path: string) => callCommand<BackupSummary>("warehouse_backup_inspect", { path });
export const importBackup = (path: string) => callCommand<void>("warehouse_backup_import", { path });
/** Stops the running export, check or import; its command then fails with "err_warehouse_backup_cancelled". */
export const cancelBackup = () => callCommand<void>("warehouse_backup_cancel");

/** "warehouse-backup-progress": the export knows its product count ahead, the check and the import their file size. */
export interface BackupProgress {
  run: "export" | "inspect" | "import";
  products: number;
  productsTotal: number | null;
  bytes: number;
  bytesTotal: number | null;
}

// ---- files ------------------------------------------------------------------------------------

/** Web, blob and data addresses are shown as they are; anything else is a local file behind the asset route. */
export function imageSource(value: string | null | undefined): string | null {
  if (!value) return null;
  if (/^(https?:|blob:|data:)/i.test(value)) return value;
  return assetUrl(value);
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export const dialogsAvailable = () => pluginCall<boolean>("dialog", "available");

/** The system's open dialog: the chosen path, or null when cancelled. */
export const pickFile = (title: string, filters: FileFilter[]) =>
  pluginCall<string | null>("dialog", "open", { title, multiple: false, filters });

/** The system's save dialog: the chosen path, or null when cancelled. */
export const pickSavePath = (title: string, defaultPath: string, filters: FileFilter[]) =>
  pluginCall<string | null>("dialog", "save", { title, defaultPath, filters });

/** Sends a file picked in the page to the program; answers the name commands know it by ("upload:<token>"). */
export { uploadFile } from "../../api/upload";
