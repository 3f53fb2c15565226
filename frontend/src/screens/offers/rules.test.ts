// The offers list's query, the synchronisation dialog's reading of its inputs and the bulk edit
// record built from the dialog's inputs.
import { describe, expect, it } from "vitest";
import type { OfferRow, OffersPageData, GetOffersParams } from "./api";
import { buildBulkEdit, emptyInputs, type BulkEditInputs } from "./bulkEdit";
import { checkUrls, DEFAULT_OFFERS_FILTERS, fetchWholeResult, offersQuery, scopesToSend, sortBy, splitEntries, supportedAccounts, syncUrlsOf, toggleScope } from "./query";
import { syncJobOf } from "./SyncDialog";

const shop = { platform: "allegro", account: "shop" };
const erli = { platform: "erli", account: "e" };
const courier = { platform: "inpost_shipx", account: "k" };

function row(id: number, status: OfferRow["status"], url: string | null = `https://allegro.pl/oferta/${id}`): OfferRow {
  return {
    id,
    title: `Oferta ${id}`,
    sku: `S${id}`,
    thumbnailUrl: null,
    url,
    errorMessage: null,
    status,
    price: { amountMinor: 1000, currency: "PLN" },
    quantity: 1,
    vatRate: 23,
    updatedAt: "2026-12-01T10:00:00.000Z",
    channel: shop,
    assetsReady: true,
  };
}

describe("offers query", () => {
  it("takes only the accounts of offer platforms", () => {
    expect(supportedAccounts([shop, courier, { platform: "ERLI", account: "x" }])).toEqual([shop, { platform: "ERLI", account: "x" }]);
  });

  it.each([
    ["every supported account chosen", [shop, erli], false, []],
    ["one of two chosen", [shop], false, [shop]],
    ["nothing chosen yet", [], false, []],
  ])("%s sends the channel list it should", (_, channel, channelCleared, sent) => {
    const q = offersQuery({ ...DEFAULT_OFFERS_FILTERS, channel, channelCleared }, "kubek", 50, [shop, erli]);
    expect(q).toEqual({ status: "active", channel: sent, search: "kubek", tableFilters: DEFAULT_OFFERS_FILTERS.tableFilters, pageIndex: 0, pageSize: 50 });
  });

  it("asks for nothing once the seller deselected every channel", () => {
    expect(offersQuery({ ...DEFAULT_OFFERS_FILTERS, channel: [], channelCleared: true }, "", 20, [shop])).toBeNull();
  });

  it("keeps one sort at a time", () => {
    expect(sortBy("quantity", "Up")).toEqual({ price: "None", quantity: "Up", updatedAt: "None" });
  });

  it("collects the whole result in pages of 500 until a short page", async () => {
    const asked: number[] = [];
    const fetchPage = async (p: GetOffersParams): Promise<OffersPageData> => {
      asked.push(p.pageIndex);
      expect(p.pageSize).toBe(500);
      const count = p.pageIndex < 2 ? 500 : 3;
      return { rows: Array.from({ length: count }, (_, i) => row(p.pageIndex * 500 + i, "active")), total: 1003, counts: { byStatus: {} } };
    };
    const rows = await fetchWholeResult({ ...(offersQuery(DEFAULT_OFFERS_FILTERS, "", 20, null) as GetOffersParams), pageIndex: 4 }, 1003, fetchPage);
    expect(asked).toEqual([0, 1, 2]);
    expect(rows).toHaveLength(1003);
  });

  // Between two page reads an offer changed (a synchronisation, an edit) moves up in the
  // order: the next page starts again with a row already taken, and the row it pushed down
  // would be past a count that held the repeat. Each offer is taken once, the total counted
  // in offers, so a multi-listing job or a bulk edit never takes one offer twice.
  it("takes each offer once when rows move between its page reads", async () => {
    // Offers 0 to 999; before page 1 is read, offer 499 moves down by one place, so page 1
    // starts with it again and offer 999 is left for page 2.
    const pages = [Array.from({ length: 500 }, (_, i) => i), Array.from({ length: 500 }, (_, i) => 499 + i), [999]];
    const fetchPage = async (p: GetOffersParams): Promise<OffersPageData> => ({ rows: pages[p.pageIndex].map((id) => row(id, "active")), total: 1000, counts: { byStatus: {} } });
    const rows = await fetchWholeResult(offersQuery(DEFAULT_OFFERS_FILTERS, "", 20, null) as GetOffersParams, 1000, fetchPage);
    expect(rows.map((r) => r.id)).toEqual(Array.from({ length: 1000 }, (_, i) => i));
  });

  it("stops at the known total even when the last page is full", async () => {
    let calls = 0;
    const fetchPage = async (): Promise<OffersPageData> => {
      calls++;
      return { rows: Array.from({ length: 500 }, (_, i) => row(i, "active")), total: 500, counts: { byStatus: {} } };
    };
    await fetchWholeResult(offersQuery(DEFAULT_OFFERS_FILTERS, "", 20, null) as GetOffersParams, 500, fetchPage);
    expect(calls).toBe(1);
  });

  it("hides the sync action for drafts only and sends only rows with an address", () => {
    expect(syncUrlsOf([row(1, "draft"), row(2, "draft")])).toBeNull();
    expect(syncUrlsOf([row(1, "draft", null), row(2, "active"), row(3, "active", null)])).toEqual(["https://allegro.pl/oferta/2"]);
  });
});

describe("synchronisation dialog rules", () => {
  it("splits at white space, commas and semicolons and keeps the first of duplicates", () => {
    expect(splitEntries(" a,b;\n c  a ;;")).toEqual(["a", "b", "c"]);
  });

  it("a valid address and a bare host name: one bad entry, nothing to start", () => {
    const check = checkUrls("https://allegro.pl/oferta/1\nallegro.pl");
    expect(check).toEqual({ urls: ["https://allegro.pl/oferta/1"], bad: ["allegro.pl"] });
    expect(syncJobOf("urls", { chosen: [], scopes: {}, urlsText: "https://allegro.pl/oferta/1 allegro.pl", idsAccount: null, idsText: "" }, [], {})).toBeNull();
    expect(checkUrls("ftp://x.pl/1 mailto:a@b.pl").bad).toHaveLength(2);
  });

  it("the last chosen scope cannot be unchecked", () => {
    expect(toggleScope(["active"], "active")).toEqual(["active"]);
    expect(toggleScope(["active", "ended"], "active")).toEqual(["ended"]);
    expect(toggleScope(["ended"], "drafts")).toEqual(["ended", "drafts"]);
  });

  it("sends an empty scope list when every scope is chosen, else the chosen ones in the platform's order", () => {
    expect(scopesToSend(["ended", "active", "drafts"], ["active", "drafts", "ended"])).toEqual([]);
    expect(scopesToSend(["ended", "active"], ["active", "drafts", "ended"])).toEqual(["active", "ended"]);
  });

  it("builds the accounts job with each account's scopes; ids need an account and an id", () => {
    const offered = { allegro: ["active", "drafts", "ended"] as const, erli: [] as const };
    const job = syncJobOf(
      "accounts",
      { chosen: ["allegro:shop", "erli:e"], scopes: { "allegro:shop": ["drafts"] }, urlsText: "", idsAccount: null, idsText: "" },
      [shop, erli],
      { allegro: [...offered.allegro], erli: [] },
    );
    expect(job).toEqual({ mode: "accounts", accounts: [{ channel: shop, scopes: ["drafts"] }, { channel: erli, scopes: [] }] });
    expect(syncJobOf("accounts", { chosen: [], scopes: {}, urlsText: "", idsAccount: null, idsText: "" }, [shop], {})).toBeNull();
    expect(syncJobOf("ids", { chosen: [], scopes: {}, urlsText: "", idsAccount: null, idsText: "12 13" }, [shop], {})).toBeNull();
    expect(syncJobOf("ids", { chosen: [], scopes: {}, urlsText: "", idsAccount: "allegro:shop", idsText: "12, 13\n12" }, [shop], {})).toEqual({
      mode: "ids",
      channel: shop,
      offerIds: ["12", "13"],
    });
  });
});

describe("a sync of one of two accounts of one name", () => {
  const first = { platform: "allegro", account: "sklep", integrationId: 5 };
  const second = { platform: "allegro", account: "sklep", integrationId: 9 };
  it("takes the account picked, with its integration, by accounts and by ids", () => {
    const state = { chosen: ["allegro:sklep#9"], scopes: {}, urlsText: "", idsAccount: "allegro:sklep#9", idsText: "12" };
    expect(syncJobOf("accounts", state, [first, second], { allegro: [] })).toEqual({ mode: "accounts", accounts: [{ channel: second, scopes: [] }] });
    expect(syncJobOf("ids", state, [first, second], { allegro: [] })).toEqual({ mode: "ids", channel: second, offerIds: ["12"] });
  });
});

describe("bulk edit record", () => {
  const inputs = (change: Partial<BulkEditInputs>, texts: Partial<BulkEditInputs["texts"]> = {}): BulkEditInputs => {
    const base = emptyInputs();
    return { ...base, ...change, texts: { ...base.texts, ...texts } };
  };

  it.each([
    ["percent -10 ending in 99", inputs({ rounding: "ending99" }, { percent: "-10" }), { field: "price", mode: "percent", value: -10, rounding: "ending99" }],
    ["percent with a comma", inputs({}, { percent: " 12,5 " }), { field: "price", mode: "percent", value: 12.5, rounding: "none" }],
    ["amount 12,345 rounds half up", inputs({ priceMode: "set" }, { priceSet: "12,345" }), { field: "price", mode: "set", amountMinor: 1235 }],
    ["minus zero is zero", inputs({ priceMode: "set" }, { priceSet: "-0" }), { field: "price", mode: "set", amountMinor: 0 }],
    ["delta -5", inputs({ priceMode: "delta" }, { priceDelta: "-5" }), { field: "price", mode: "delta", amountMinor: -500 }],
    ["price set 1 000,50 grouped as Polish is written", inputs({ priceMode: "set" }, { priceSet: "1 000,50" }), { field: "price", mode: "set", amountMinor: 100050 }],
    ["quantity delta -3", inputs({ field: "quantity" }, { quantityDelta: "-3" }), { field: "quantity", mode: "delta", value: -3 }],
    ["quantity set 7", inputs({ field: "quantity", quantityMode: "set" }, { quantitySet: "7" }), { field: "quantity", mode: "set", value: 7 }],
    ["quantity set 1 000 grouped as Polish is written", inputs({ field: "quantity", quantityMode: "set" }, { quantitySet: "1 000" }), { field: "quantity", mode: "set", value: 1000 }],
    ["percent 1 000,5 grouped with a no-break space", inputs({}, { percent: "1\u00a0000,5" }), { field: "price", mode: "percent", value: 1000.5, rounding: "none" }],
    ["title trimmed", inputs({ field: "title" }, { title: "  Kubek  " }), { field: "title", value: "Kubek" }],
  ])("%s", (_, given, expected) => {
    expect(buildBulkEdit(given)).toEqual(expected);
  });

  it.each([
    ["letters", inputs({}, { percent: "abc" })],
    ["a lone comma", inputs({ priceMode: "delta" }, { priceDelta: "," })],
    ["empty percent", inputs({}, { percent: "  " })],
    ["a negative set price", inputs({ priceMode: "set" }, { priceSet: "-1" })],
    ["a fractional quantity by delta", inputs({ field: "quantity" }, { quantityDelta: "2.5" })],
    ["a fractional quantity set", inputs({ field: "quantity", quantityMode: "set" }, { quantitySet: "2,5" })],
    ["a negative quantity set", inputs({ field: "quantity", quantityMode: "set" }, { quantitySet: "-1" })],
    ["a quantity grouped other than by thousands", inputs({ field: "quantity", quantityMode: "set" }, { quantitySet: "1 00" })],
    ["a title of spaces", inputs({ field: "title" }, { title: "   " })],
    ["the text of another mode", inputs({ priceMode: "set" }, { percent: "10" })],
  ])("%s cannot be confirmed", (_, given) => {
    expect(buildBulkEdit(given)).toBeNull();
  });
});
