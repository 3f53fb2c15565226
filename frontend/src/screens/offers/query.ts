// The offers list's query and the pure rules of its dialogs: which accounts take part, what is
// sent for the filters, how the synchronisation dialog reads its text areas and scopes.
import { channelKey, type ShipmentChannel } from "../../catalog/platforms";
import type { GetOffersParams, OfferRow, OffersPageData, OfferStatusFilter, OfferSyncScope, OffersTableFilters } from "./api";

/** Platforms whose accounts take part in the offers screens. */
export const OFFER_PLATFORMS = new Set([
  "allegro",
  "erli",
  "inpost_merchant",
  "empikplace",
  "shoper",
  "woocommerce",
  "amazon",
  "ebay",
  "etsy",
  "olx",
  "kaufland",
  "idosell",
  "skyshop",
]);

export function supportedAccounts(channels: readonly ShipmentChannel[]): ShipmentChannel[] {
  return channels.filter((c) => OFFER_PLATFORMS.has(c.platform.toLowerCase()));
}

/** The query state kept in session storage (the search phrase and page size live apart). */
export interface OffersFilters {
  status: OfferStatusFilter;
  channel: ShipmentChannel[];
  channelCleared: boolean;
  tableFilters: OffersTableFilters;
  pageIndex: number;
}

export const NO_SORT: OffersTableFilters = { price: "None", quantity: "None", updatedAt: "None" };

export const DEFAULT_OFFERS_FILTERS: OffersFilters = {
  status: "active",
  channel: [],
  channelCleared: false,
  tableFilters: NO_SORT,
  pageIndex: 0,
};

/** True when the seller deselected every channel: nothing is asked for then. */
export function noChannelChosen(filters: OffersFilters): boolean {
  return filters.channelCleared && filters.channel.length === 0;
}

/**
 * The page request of the filters; null when no channel is chosen. Choosing every supported
 * account is sent as an empty list, which the native side reads as every channel.
 */
export function offersQuery(filters: OffersFilters, search: string, pageSize: number, supported: readonly ShipmentChannel[] | null): GetOffersParams | null {
  if (noChannelChosen(filters)) return null;
  const everyAccount =
    supported !== null &&
    supported.length > 0 &&
    filters.channel.length === supported.length &&
    supported.every((s) => filters.channel.some((c) => channelKey(c) === channelKey(s)));
  return {
    status: filters.status,
    channel: everyAccount ? [] : filters.channel,
    search,
    tableFilters: filters.tableFilters,
    pageIndex: filters.pageIndex,
    pageSize,
  };
}

export function lastPageIndex(total: number, pageSize: number): number {
  return Math.max(0, Math.ceil(total / pageSize) - 1);
}

/** One sort at a time: choosing a column's direction turns the other two off. */
export function sortBy(column: keyof OffersTableFilters, value: OffersTableFilters[keyof OffersTableFilters]): OffersTableFilters {
  return { ...NO_SORT, [column]: value };
}

const WHOLE_RESULT_PAGE = 500;

/** Every row of the query, in pages of 500, until a short page or the known total. */
export async function fetchWholeResult(
  params: GetOffersParams,
  total: number,
  fetchPage: (params: GetOffersParams) => Promise<OffersPageData>,
): Promise<OfferRow[]> {
  const rows: OfferRow[] = [];
  // An offer that changed between two page reads can move into the next page and come twice:
  // it is taken once, and only distinct offers count towards the total, so the one it pushed
  // along is still read.
  const seen = new Set<number>();
  for (let pageIndex = 0; ; pageIndex++) {
    const page = await fetchPage({ ...params, pageIndex, pageSize: WHOLE_RESULT_PAGE });
    for (const row of page.rows) {
      if (seen.has(row.id)) continue;
      seen.add(row.id);
      rows.push(row);
    }
    if (page.rows.length < WHOLE_RESULT_PAGE || rows.length >= total) return rows;
  }
}

/** The addresses a synchronisation of the selected rows would take; null hides the action (drafts only). */
export function syncUrlsOf(rows: readonly OfferRow[]): string[] | null {
  if (rows.length === 0 || rows.every((r) => r.status === "draft")) return null;
  return rows.flatMap((r) => (r.url ? [r.url] : []));
}

/** Entries of a text area split at white space, commas and semicolons; the first of duplicates kept. */
export function splitEntries(text: string): string[] {
  const seen = new Set<string>();
  const entries: string[] = [];
  for (const part of text.split(/[\s,;]+/)) {
    const entry = part.trim();
    if (entry === "" || seen.has(entry)) continue;
    seen.add(entry);
    entries.push(entry);
  }
  return entries;
}

export function isWebAddress(text: string): boolean {
  try {
    const url = new URL(text);
    return (url.protocol === "http:" || url.protocol === "https:") && url.host !== "";
  } catch {
    return false;
  }
}

export interface UrlsCheck {
  urls: string[];
  bad: string[];
}

export function checkUrls(text: string): UrlsCheck {
  const entries = splitEntries(text);
  return { urls: entries.filter(isWebAddress), bad: entries.filter((e) => !isWebAddress(e)) };
}

/** Unchecking the last chosen scope is refused: an account always fetches at least one group. */
export function toggleScope(chosen: readonly OfferSyncScope[], scope: OfferSyncScope): OfferSyncScope[] {
  if (chosen.includes(scope)) return chosen.length > 1 ? chosen.filter((s) => s !== scope) : [...chosen];
  return [...chosen, scope];
}

/** The scopes sent for an account: an empty list when every scope of its platform is chosen. */
export function scopesToSend(chosen: readonly OfferSyncScope[], offered: readonly OfferSyncScope[]): OfferSyncScope[] {
  return offered.every((s) => chosen.includes(s)) ? [] : offered.filter((s) => chosen.includes(s));
}
