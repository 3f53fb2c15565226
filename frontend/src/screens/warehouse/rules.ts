// The warehouse screens' rules, apart from drawing: stock figures, price and time texts,
// selections, set capacities, delivery forms and the event log's search.
import { currencyDigits, formatMoney } from "../../lib/money";
import type { EventType, LinkedOffer, OfferBundle, ProductStock, StockFilter, WarehouseProduct } from "./api";
import { foldSearch } from "../../lib/searchFold";

// ---- stock ------------------------------------------------------------------------------------

export const available = (quantity: number, reserved: number) => Math.max(0, quantity - reserved);

export type StockTone = "out" | "low" | "normal";

export function stockTone(p: Pick<WarehouseProduct, "quantity" | "reserved" | "lowStockThreshold">): StockTone {
  const free = p.quantity - p.reserved;
  if (free <= 0) return "out";
  if (free <= p.lowStockThreshold) return "low";
  return "normal";
}

/** The price column: none, several currencies, one amount or a range "low – high". */
export function priceText(offers: LinkedOffer[], locale: string): { kind: "none" } | { kind: "mixed" } | { kind: "text"; text: string } {
  if (offers.length === 0) return { kind: "none" };
  const currency = offers[0].price.currency;
  if (offers.some((o) => o.price.currency !== currency)) return { kind: "mixed" };
  const amounts = offers.map((o) => o.price.amountMinor);
  const low = Math.min(...amounts);
  const high = Math.max(...amounts);
  if (low === high) return { kind: "text", text: formatMoney({ currency, amountMinor: low }, locale) };
  const digits = currencyDigits(currency);
  const lowText = new Intl.NumberFormat(locale, { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(
    low / 10 ** digits,
  );
  return { kind: "text", text: `${lowText} – ${formatMoney({ currency, amountMinor: high }, locale)}` };
}

export type ChangeLabel =
  | { kind: "now" }
  | { kind: "minutes"; count: number }
  | { kind: "hours"; count: number }
  | { kind: "date"; text: string }
  | { kind: "raw"; text: string };

/** "Zmiana": whole minutes since the change; dates in the Polish locale whatever the language. */
export function changeLabel(changedAt: string, now: number): { label: ChangeLabel; tooltip: string } {
  const at = new Date(changedAt).getTime();
  if (!changedAt || Number.isNaN(at)) return { label: { kind: "raw", text: changedAt }, tooltip: changedAt };
  const tooltip = new Intl.DateTimeFormat("pl-PL", {
    day: "numeric",
    month: "short",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  }).format(at);
  const minutes = Math.floor((now - at) / 60000);
  const date = () => new Intl.DateTimeFormat("pl-PL", { day: "numeric", month: "short", year: "numeric" }).format(at);
  if (now < at) return { label: { kind: "date", text: date() }, tooltip };
  if (minutes < 1) return { label: { kind: "now" }, tooltip };
  if (minutes < 60) return { label: { kind: "minutes", count: minutes }, tooltip };
  if (minutes < 1440) return { label: { kind: "hours", count: Math.floor(minutes / 60) }, tooltip };
  return { label: { kind: "date", text: date() }, tooltip };
}

// ---- selections ------------------------------------------------------------------------------

/**
 * Explicit ids, or everything matching a query minus exclusions. The "all" shape keeps the query it
 * was chosen on: the one whose page and total the seller saw, which is the one an action sends.
 */
export type Selection<K, Q = unknown> = { kind: "ids"; ids: Set<K> } | { kind: "all"; excluded: Set<K>; query: Q };

export const emptySelection = <K, Q = unknown>(): Selection<K, Q> => ({ kind: "ids", ids: new Set<K>() });

/**
 * How many are selected. `total` is the total of the page shown, or null when that page is not of
 * the selection's query (another query's page, or none yet): an "all" selection then counts nothing.
 */
export function selectedCount<K, Q>(s: Selection<K, Q>, total: number | null): number {
  if (s.kind === "ids") return s.ids.size;
  return total === null ? 0 : Math.max(0, total - s.excluded.size);
}

export function isSelected<K, Q>(s: Selection<K, Q>, id: K): boolean {
  return s.kind === "ids" ? s.ids.has(id) : !s.excluded.has(id);
}

export function toggleSelected<K, Q>(s: Selection<K, Q>, id: K): Selection<K, Q> {
  const set = new Set(s.kind === "ids" ? s.ids : s.excluded);
  if (set.has(id)) set.delete(id);
  else set.add(id);
  return s.kind === "ids" ? { kind: "ids", ids: set } : { ...s, excluded: set };
}

/** The header box: ticks every id of the page, or unticks them when all are ticked. */
export function togglePage<K, Q>(s: Selection<K, Q>, pageIds: K[]): Selection<K, Q> {
  const allTicked = pageIds.length > 0 && pageIds.every((id) => isSelected(s, id));
  const set = new Set(s.kind === "ids" ? s.ids : s.excluded);
  for (const id of pageIds) {
    // In the "ids" shape the set holds ticked ids; in the "all" shape it holds unticked ones.
    if (allTicked === (s.kind === "ids")) set.delete(id);
    else set.add(id);
  }
  return s.kind === "ids" ? { kind: "ids", ids: set } : { ...s, excluded: set };
}

/** The catalogue's query without its page: what an "all" selection of products stands for. */
export interface ProductQuery {
  search: string;
  stock: StockFilter;
}

export const sameProductQuery = (a: ProductQuery, b: ProductQuery) => a.search === b.search && a.stock === b.stock;

/** The largest page the program answers for the warehouse's lists. */
export const WHOLE_RESULT_PAGE = 200;

/**
 * The explicit ids an "all" selection stands for, read now page by page from its query (the
 * program's largest page, 200) until a short page or the page's own total, the exclusions left
 * out. An action then sends these ids, whose count the seller confirms: never the query, which
 * the program would evaluate again when it acts, taking in rows that came to match meanwhile.
 * An "ids" selection is its ids. `keep` leaves out rows the action does not take.
 */
export async function selectionIds<K, Q, R>(
  s: Selection<K, Q>,
  readPage: (query: Q, pageIndex: number, pageSize: number) => Promise<{ rows: R[]; total: number }>,
  idOf: (row: R) => K,
  keep: (row: R) => boolean = () => true,
): Promise<K[]> {
  if (s.kind === "ids") return [...s.ids];
  const seen = new Set<K>();
  const ids: K[] = [];
  let read = 0;
  for (let pageIndex = 0; ; pageIndex++) {
    const page = await readPage(s.query, pageIndex, WHOLE_RESULT_PAGE);
    read += page.rows.length;
    let fresh = 0;
    for (const row of page.rows) {
      const id = idOf(row);
      if (seen.has(id)) continue;
      seen.add(id);
      fresh++;
      if (keep(row) && !s.excluded.has(id)) ids.push(id);
    }
    // A page that brings nothing new ends the read too: the list moved under it.
    if (page.rows.length < WHOLE_RESULT_PAGE || read >= page.total || fresh === 0) return ids;
  }
}

/**
 * What the program is sent for a selection of products: explicit ids, or a query it evaluates when
 * it deletes. The page resolves an "all" selection to ids first (`selectionIds`).
 */
export function deleteSelection(
  s: Selection<number, ProductQuery>,
):
  | { kind: "ids"; productIds: number[] }
  | { kind: "filter"; search: string; stock: StockFilter; excludeProductIds: number[] } {
  if (s.kind === "ids") return { kind: "ids", productIds: [...s.ids] };
  return { kind: "filter", search: s.query.search.trim(), stock: s.query.stock, excludeProductIds: [...s.excluded] };
}

// ---- sets (bundles) -------------------------------------------------------------------------

/** Pieces per product of a composition given as repeated ids. */
export function pieceCounts(productIds: number[]): Map<number, number> {
  const counts = new Map<number, number>();
  for (const id of productIds) counts.set(id, (counts.get(id) ?? 0) + 1);
  return counts;
}

/**
 * How many of each linked offer can be sold: the minimum over its members of
 * floor(available / pieces). Null when a composition or a member's stock is missing.
 */
export function offerCapacities(args: {
  productId: number;
  quantity: number;
  reserved: number;
  offerIds: number[];
  compositions: Map<number, number[]>;
  stocks: ProductStock[];
}): Map<number, number> | null {
  const stock = new Map(args.stocks.map((s) => [s.productId, available(s.quantity, s.reserved)]));
  const result = new Map<number, number>();
  for (const offerId of args.offerIds) {
    const members = args.compositions.get(offerId);
    if (!members || members.length === 0) return null;
    let capacity = Infinity;
    for (const [member, pieces] of pieceCounts(members)) {
      const free = member === args.productId ? available(args.quantity, args.reserved) : stock.get(member);
      if (free === undefined) return null;
      capacity = Math.min(capacity, Math.floor(free / pieces));
    }
    result.set(offerId, capacity);
  }
  return result;
}

/** A composition given back by the set dialog: one piece for an offer with no other products is a plain link. */
export function keptComposition(productIds: number[], offerHasLinkedProducts: boolean): number[] | null {
  if (productIds.length <= 1 && !offerHasLinkedProducts) return null;
  return productIds;
}

/** An offer's composition on ticking it: its linked products plus this product. */
export function compositionWith(linked: number[], productId: number): number[] | null {
  if (linked.length === 0) return null;
  return linked.includes(productId) ? [...linked] : [...linked, productId];
}

export function linkRequest(ticked: number[], compositions: Map<number, number[]>): { offerIds: number[]; bundles: OfferBundle[] } {
  const offerIds = ticked.filter((id) => !compositions.has(id));
  const bundles = ticked.filter((id) => compositions.has(id)).map((offerId) => ({ offerId, productIds: compositions.get(offerId)! }));
  return { offerIds, bundles };
}

// ---- numbers in fields -------------------------------------------------------------------------

/** Digits only, as a safe integer; undefined otherwise. */
export function digitsValue(text: string): number | undefined {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return undefined;
  const value = Number(trimmed);
  return Number.isSafeInteger(value) ? value : undefined;
}

/**
 * The product form's stock: whole pieces as typed (`digitsValue`), or the product's own stock while the
 * field still shows it as the form opened, below zero too (a product sold past its stock). The program
 * takes a quantity left as shown for no stock of the seller's, so the product is saved as it stands.
 */
export function productQuantityValue(text: string, shown: number): number | undefined {
  return text.trim() === String(shown) ? shown : digitsValue(text);
}

/** Reserved and low-stock figures: anything that is not a positive whole number counts as 0. */
export function wholeOrZero(text: string): number {
  const value = digitsValue(text);
  return value === undefined ? 0 : value;
}

// ---- deliveries -------------------------------------------------------------------------------

export interface DeliveryFormLine {
  productId: number;
  quantity: string;
}

export interface DeliveryForm {
  supplier: string;
  date: string;
  lines: DeliveryFormLine[];
}

const QUANTITY = /^[1-9]\d*$/;

/** A whole number of pieces from 1, no larger than a number the page holds exactly (as `digitsValue`). */
export function deliveryQuantityValid(text: string): boolean {
  const trimmed = text.trim();
  return QUANTITY.test(trimmed) && Number.isSafeInteger(Number(trimmed));
}

export function deliveryInvalid(form: DeliveryForm): { supplier: boolean; date: boolean; lines: boolean; quantities: Set<number> } {
  const quantities = new Set<number>();
  form.lines.forEach((line, i) => {
    if (!deliveryQuantityValid(line.quantity)) quantities.add(i);
  });
  return { supplier: form.supplier.trim() === "", date: form.date === "", lines: form.lines.length === 0, quantities };
}

export function deliveryValid(form: DeliveryForm): boolean {
  const v = deliveryInvalid(form);
  return !v.supplier && !v.date && !v.lines && v.quantities.size === 0;
}

export function deliveryDraft(form: DeliveryForm) {
  return {
    date: form.date,
    supplier: form.supplier.trim(),
    lines: form.lines.map((l) => ({ productId: l.productId, quantity: Number(l.quantity.trim()) })),
  };
}

/** Lines after the product picker: kept ticked lines (and lines of deleted products), then new products with 1 piece. */
export function mergePickedLines(lines: DeliveryFormLine[], deletedIds: Set<number>, picked: number[]): DeliveryFormLine[] {
  const chosen = new Set(picked);
  const kept = lines.filter((l) => chosen.has(l.productId) || deletedIds.has(l.productId));
  const present = new Set(kept.map((l) => l.productId));
  const added = picked.filter((id) => !present.has(id)).map((productId) => ({ productId, quantity: "1" }));
  return [...kept, ...added];
}

/**
 * The idempotency key of an accept: made at the first attempt and kept while the form is unchanged,
 * so that a repeated press after a failure cannot accept the delivery twice.
 */
export class AcceptKey {
  private key: string | null = null;
  constructor(private readonly makeKey: () => string = () => crypto.randomUUID()) {}
  /** The key for this attempt. */
  take(): string {
    this.key ??= this.makeKey();
    return this.key;
  }
  /** Any edit of the form. */
  discard(): void {
    this.key = null;
  }
}

/** Last page index of a list; a page index beyond it moves there. */
export const lastPageIndex = (total: number, pageSize: number) => Math.max(0, Math.ceil(total / pageSize) - 1);

// ---- event log -------------------------------------------------------------------------------

/**
 * Every event type whose name (in the current language) holds the text, folded as the program
 * folds the search of the products beside it ("przyjecie" finds "Przyjęcie"); none for an empty text.
 */
export function searchTypes(text: string, typeName: (type: EventType) => string, types: EventType[]): EventType[] {
  const needle = foldSearch(text.trim());
  if (needle === "") return [];
  return types.filter((type) => foldSearch(typeName(type)).includes(needle));
}

export const progressPercent = (done: number, total: number) => (total === 0 ? 0 : Math.round((done / total) * 100));

// ---- the thumbnail popover --------------------------------------------------------------------

export function popoverPlacement(args: {
  thumb: { left: number; right: number; top: number };
  windowWidth: number;
  windowHeight: number;
  offers: number;
}): { left: number; top: number; width: number; height: number } {
  const width = args.offers > 0 ? 340 : 224;
  const height = args.offers > 0 ? args.offers * 44 + 40 : 344;
  const left =
    args.windowWidth - args.thumb.right - 12 >= width ? args.thumb.right + 6 : Math.max(6, args.thumb.left - 6 - width);
  const top = Math.max(6, args.thumb.top);
  const fits = top + height <= args.windowHeight - 6;
  return { left, top: fits ? top : Math.max(6, args.windowHeight - 6 - height), width, height };
}
