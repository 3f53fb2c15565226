// The demo seller's offers: the list with its counts, a status filter, a search, and an offer
// removed from the local list through the selection bar and its dialog; screenshots of the list
// and of the dialog in both themes.
//
// The offer removed is a fixture written into the database for this step, so that the seeded
// history the dashboard reads later keeps all its offers.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { invoke } from "./courier-tabs.mjs";
import { bothThemes } from "./orders-selection.mjs";

const FIXTURE_SKU = "E2E-USUN";
const FIXTURE_TITLE = "Kubek e2e – do usunięcia";

function sql(dataDir, statement) {
  return execFileSync(process.env.VESTRANO_SQL_BIN, [path.join(dataDir, "vestrano.sqlite3"), statement], { encoding: "utf8" }).trim();
}

const emptyQuery = (change) => ({
  status: "all",
  channel: [],
  search: "",
  pageSize: 20,
  pageIndex: 0,
  tableFilters: { price: "None", quantity: "None", updatedAt: "None" },
  ...change,
});

async function rowsShown(page) {
  await page.waitForFunction(() => !document.body.innerText.includes("Ładowanie ofert…"), null);
  return page.locator("tr[data-offer-id]");
}

export async function offersFlow(page, dir, commands, dataDir) {
  sql(
    dataDir,
    "INSERT INTO offers (owner_id, account_id, external_id, title, sku, url, status, price_minor, currency, quantity) " +
      `SELECT owner_id, id, '88800000001', '${FIXTURE_TITLE}', '${FIXTURE_SKU}', 'https://allegro.pl/oferta/88800000001', 'active', 1999, 'PLN', 2 ` +
      "FROM accounts WHERE platform = 'allegro' ORDER BY id LIMIT 1",
  );
  const before = await invoke(page, "fetch_offers_page_data_by_filters", { params: emptyQuery({}) });
  assert.ok(before.total > 100, `the demo seller has ${before.total} offers`);

  await page.evaluate(() => (window.location.hash = "#/oferty"));
  await page.getByRole("heading", { name: "Oferty", exact: true }).waitFor();
  const rows = await rowsShown(page);
  await rows.first().waitFor();
  const all = before.counts.byStatus.all;
  const word = { one: "oferta", few: "oferty" }[new Intl.PluralRules("pl").select(all)] ?? "ofert";
  await page.getByText(`Łącznie ${all} ${word}`).waitFor();
  // Active first: every row shown is active, twenty to a page.
  assert.equal(await rows.count(), 20);
  assert.equal(await rows.getByText("Aktywna", { exact: true }).count(), 20);
  await bothThemes(page, dir, "offers");

  // The sold-out offers only: the tab's count is the number of rows of the filter.
  const soldOut = before.counts.byStatus["sold-out"];
  assert.ok(soldOut > 0, "the demo seller has no sold-out offers");
  await page.getByRole("tab", { name: /Wyczerpana/ }).click();
  await page.getByText(`Wyświetlanie 1–${Math.min(20, soldOut)} z ${soldOut}`).waitFor();
  assert.equal(await rows.getByText("Wyczerpana", { exact: true }).count(), Math.min(20, soldOut));

  // A search across every status finds the fixture by its SKU.
  await page.getByRole("tab", { name: /Wszystkie statusy/ }).click();
  await page.getByRole("textbox", { name: "Szukaj" }).fill(FIXTURE_SKU);
  const fixture = rows.filter({ hasText: FIXTURE_TITLE });
  await fixture.waitFor();
  await page.getByText("Wyświetlanie 1–1 z 1").waitFor();

  // Removed from the local list: the selection bar, the dialog, and the list without it.
  await page.getByRole("checkbox", { name: `Zaznacz ofertę ${FIXTURE_TITLE}` }).check();
  await page.getByText("Zaznaczono 1", { exact: true }).waitFor();
  await page.waitForTimeout(300); // the bar's slide-in
  await bothThemes(page, dir, "offers-selection");
  await page.getByRole("button", { name: "Usuń z Vestrano" }).click();
  const dialog = page.getByRole("dialog", { name: "Usunąć z Vestrano?" });
  await dialog.getByText("1 zaznaczona oferta").waitFor();
  await bothThemes(page, dir, "offers-remove");
  await dialog.getByRole("button", { name: "Usuń z Vestrano" }).click();
  await dialog.waitFor({ state: "detached" });
  await page.getByText("Brak ofert do wyświetlenia").waitFor();
  const removed = commands.results.filter((r) => r.cmd === "offers_delete_offers").at(-1);
  assert.equal(removed?.ok, true, `offers_delete_offers failed: ${removed?.error}`);
  const after = await invoke(page, "fetch_offers_page_data_by_filters", { params: emptyQuery({ search: FIXTURE_SKU }) });
  assert.equal(after.total, 0, "the removed offer is still listed");

  // Back to the list as it opens: active offers, no search.
  await page.getByRole("textbox", { name: "Szukaj" }).fill("");
  await page.getByRole("tab", { name: /Aktywna/ }).click();
  await rows.first().waitFor();
}
