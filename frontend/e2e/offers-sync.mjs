// The offers sync and the bulk edit against the fake marketplace: a few of the fake Allegro
// account's offers synced by their numbers through the sync dialog, one of them given a new price
// with the bulk edit, and the price read back from the fake by a second sync after the local copy
// was spoilt; screenshots of the dialogs and the finished panels in both themes.
import { enterTwice, focusedName, focusIsNotOnThePage, tabTo } from "./presses.mjs";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { invoke } from "./courier-tabs.mjs";
import { bothThemes } from "./orders-selection.mjs";

// Offers of the fake Allegro account (tests/fakes: 15000000000 + i * 7919); the first one is the
// warehouse step's fixture.
const FAKE_OFFER_IDS = Array.from({ length: 6 }, (_, i) => String(15000000000 + (i + 1) * 7919));
const NEW_PRICE_MINOR = 12345;

export function sql(dataDir, statement) {
  return execFileSync(process.env.VESTRANO_SQL_BIN, [path.join(dataDir, "vestrano.sqlite3"), statement], { encoding: "utf8" }).trim();
}

function localOffers(dataDir) {
  const list = FAKE_OFFER_IDS.map((id) => `'${id}'`).join(",");
  const rows = sql(dataDir, `SELECT o.id, o.external_id, o.status, o.price_minor, o.title FROM offers o JOIN accounts a ON a.id = o.account_id ` +
    `WHERE a.platform = 'allegro' AND o.external_id IN (${list}) ORDER BY o.external_id`);
  return rows === "" ? [] : rows.split("\n").map((line) => {
    const [id, externalId, status, priceMinor, ...title] = line.split("|");
    return { id: Number(id), externalId, status, priceMinor: Number(priceMinor), title: title.join("|") };
  });
}

async function syncByNumbers(page, dir, shots, summary) {
  await page.getByRole("button", { name: "Synchronizuj z platformami" }).click();
  const dialog = page.getByRole("dialog", { name: "Synchronizuj z platformami" });
  await dialog.getByRole("radio", { name: "Numery ofert" }).click();
  await dialog.getByRole("radiogroup", { name: "Konto" }).getByRole("radio").filter({ hasText: "Allegro" }).first().click();
  await dialog.getByRole("textbox", { name: "Numery ofert" }).fill(FAKE_OFFER_IDS.join("\n"));
  await dialog.getByText(`${FAKE_OFFER_IDS.length} ofert do synchronizacji`).waitFor();
  if (shots) await bothThemes(page, dir, "offers-sync-dialog");
  await dialog.getByRole("button", { name: "Synchronizuj", exact: true }).click();
  await dialog.waitFor({ state: "detached" });
  const panel = page.getByTestId("offers-sync-panel");
  await panel.getByText("Synchronizacja zakończona", { exact: true }).waitFor();
  if (summary) await panel.getByText(summary).waitFor();
  if (shots) await bothThemes(page, dir, "offers-sync-finished");
  await panel.getByRole("button", { name: "Zamknij" }).click();
  await panel.waitFor({ state: "detached" });
}

export async function offersSyncFlow(page, dir, dataDir) {
  await page.evaluate(() => (window.location.hash = "#/oferty"));
  await page.getByRole("heading", { name: "Oferty", exact: true }).waitFor();
  assert.deepEqual(localOffers(dataDir), [], "the fake's offers are in the database before the sync");

  // Synced by their numbers: every one of them stored with the fake's data.
  await syncByNumbers(page, dir, true, `Dodano ${FAKE_OFFER_IDS.length} · zaktualizowano 0`);
  const synced = localOffers(dataDir);
  assert.deepEqual(synced.map((o) => o.externalId), FAKE_OFFER_IDS, `the sync stored ${JSON.stringify(synced)}`);
  const target = synced.find((o) => o.status === "active") ?? synced[0];
  assert.notEqual(target.priceMinor, NEW_PRICE_MINOR);

  // One offer given a new price through the bulk edit and its second confirmation.
  await page.getByRole("tab", { name: /Wszystkie statusy/ }).click();
  await page.getByRole("textbox", { name: "Szukaj" }).fill(target.externalId);
  await page.locator(`tr[data-offer-id="${target.id}"]`).waitFor();
  await page.getByText("Wyświetlanie 1–1 z 1").waitFor();
  await page.getByRole("checkbox", { name: `Zaznacz ofertę ${target.title}` }).check();
  await page.waitForTimeout(300); // the bar's slide-in
  await page.getByRole("button", { name: "Zmiana zbiorcza" }).click();
  const dialog = page.getByRole("dialog", { name: "Zmiana zbiorcza" });
  await dialog.getByRole("radio", { name: "Ta sama cena" }).click();
  await dialog.getByRole("textbox", { name: "Nowa cena" }).fill("123,45");
  await bothThemes(page, dir, "offers-bulk-edit");
  // A double click, then Enter twice, on "Potwierdź": each only asks, and nothing is changed.
  await dialog.getByRole("button", { name: "Potwierdź" }).dblclick();
  await dialog.getByText("Na pewno?").waitFor();
  await dialog.getByRole("button", { name: "Anuluj" }).click();
  await dialog.getByText("Na pewno?").waitFor({ state: "detached" });
  await tabTo(page, dialog.getByRole("button", { name: "Potwierdź" }));
  await enterTwice(page);
  await dialog.getByText("Na pewno?").waitFor();
  assert.equal(await focusedName(page), "Tak, zmień", "the answer does not hold the focus where \"Potwierdź\" was");
  assert.notEqual(localOffers(dataDir).find((o) => o.id === target.id).priceMinor, NEW_PRICE_MINOR, "the price changed before it was confirmed");
  await dialog.getByRole("button", { name: "Tak, zmień" }).click();
  await page.getByText("Zmiana zbiorcza zakończona", { exact: true }).waitFor();
  await focusIsNotOnThePage(page, '"Tak, zmień" of the bulk edit');
  await bothThemes(page, dir, "offers-bulk-edit-finished");
  await page.getByTestId("offers-bulk-edit-panel").getByRole("button", { name: "Zamknij" }).click();
  await page.getByTestId("offers-bulk-edit-panel").waitFor({ state: "detached" });
  const edited = await invoke(page, "fetch_offers_page_data_by_filters", {
    params: { status: "all", channel: [], search: target.externalId, pageSize: 20, pageIndex: 0, tableFilters: { price: "None", quantity: "None", updatedAt: "None" } },
  });
  assert.equal(edited.total, 1);
  assert.equal(localOffers(dataDir).find((o) => o.id === target.id).priceMinor, NEW_PRICE_MINOR, "the local copy has not the new price");

  // The fake holds the new price: a local copy spoilt on purpose gets it back from the next sync.
  sql(dataDir, `UPDATE offers SET price_minor = 1 WHERE id = ${target.id}`);
  await page.getByRole("textbox", { name: "Szukaj" }).fill("");
  await syncByNumbers(page, dir, false, null);
  assert.equal(localOffers(dataDir).find((o) => o.id === target.id).priceMinor, NEW_PRICE_MINOR, "the fake did not keep the new price");
}

// A multi-listing job run to its drafts: an Allegro offer without pictures (a fixture, so the job's
// gallery download has nothing to fetch) copied to the Erli account with its title and price.
export async function multiListingFlow(page, dir, dataDir) {
  const title = "Lampka e2e – do skopiowania";
  const sku = "E2E-KOPIA";
  sql(
    dataDir,
    "INSERT INTO offers (owner_id, account_id, external_id, title, sku, url, status, price_minor, currency, quantity) " +
      `SELECT owner_id, id, '88800000002', '${title}', '${sku}', 'https://allegro.pl/oferta/88800000002', 'active', 4999, 'PLN', 3 ` +
      "FROM accounts WHERE platform = 'allegro' ORDER BY id LIMIT 1",
  );
  await page.evaluate(() => (window.location.hash = "#/oferty"));
  await page.getByRole("heading", { name: "Oferty", exact: true }).waitFor();
  await page.getByRole("tab", { name: /Wszystkie statusy/ }).click();
  await page.getByRole("textbox", { name: "Szukaj" }).fill(sku);
  await page.getByText("Wyświetlanie 1–1 z 1").waitFor();
  await page.getByRole("checkbox", { name: `Zaznacz ofertę ${title}` }).check();
  await page.waitForTimeout(300); // the bar's slide-in
  await page.getByRole("button", { name: "Wystaw na innym koncie" }).click();

  await page.getByRole("heading", { name: "Wystaw na innym koncie" }).waitFor();
  await page.getByRole("button", { name: /demo-erli/ }).click();
  await page.getByRole("button", { name: "Tytuł", exact: true }).click();
  await page.getByRole("button", { name: "Cena", exact: true }).click();
  await bothThemes(page, dir, "offers-multi-listing-setup");
  await page.getByRole("button", { name: "Wystaw na tych kontach" }).click();

  await page.getByRole("heading", { name: "Oferty bazowe" }).waitFor();
  const open = page.getByRole("button", { name: `Pokaż szkice oferty: ${title}` });
  await open.waitFor(); // shown once the job's photos are ready
  await bothThemes(page, dir, "offers-multi-listing-job");
  await open.click();
  await page.getByRole("heading", { name: `Kopiuj ofertę „${title}” na inne konta` }).waitFor();
  const drafts = sql(
    dataDir,
    "SELECT a.platform, o.title, o.price_minor, o.status FROM offers o JOIN accounts a ON a.id = o.account_id " +
      `WHERE o.job_id IS NOT NULL AND o.template_offer_id IS NOT NULL AND o.title = '${title}'`,
  );
  const lines = drafts.split("\n").filter(Boolean);
  assert.equal(lines.length, 1, `the job's drafts: ${drafts}`);
  assert.ok(lines[0].startsWith(`erli|${title}|4999|`), `the draft on Erli: ${lines[0]}`);
  await page.locator("tr[data-offer-id]:visible").filter({ hasText: title }).first().waitFor();
  await bothThemes(page, dir, "offers-multi-listing-drafts");
  await multiListingWithPictures(page, dir, dataDir);
}

/**
 * A synced demo Allegro offer with pictures: the job downloads them from the fake marketplace's
 * picture host (HTTP, like the marketplace's own), and the base offer's drafts open.
 */
async function multiListingWithPictures(page, dir, dataDir) {
  const row = sql(
    dataDir,
    "SELECT o.external_id, o.title, o.thumbnail_url FROM offers o JOIN accounts a ON a.id = o.account_id " +
      "WHERE a.platform = 'allegro' AND o.external_id LIKE '150%' AND o.status = 'active' AND o.thumbnail_url LIKE 'http%' " +
      "ORDER BY o.external_id DESC LIMIT 1",
  );
  assert.notEqual(row, "", "no synced demo Allegro offer with a picture");
  const [externalId, title, picture] = row.split("|");
  assert.match(picture, /^http:\/\/127\.0\.0\.1:\d+\/demo-pictures\/.+\.png$/, `the demo offer's picture: ${picture}`);
  await page.evaluate(() => (window.location.hash = "#/oferty"));
  await page.getByRole("heading", { name: "Oferty", exact: true }).waitFor();
  await page.getByRole("tab", { name: /Wszystkie statusy/ }).click();
  await page.getByRole("textbox", { name: "Szukaj" }).fill(externalId);
  await page.getByText("Wyświetlanie 1–1 z 1").waitFor();
  await page.getByRole("checkbox", { name: `Zaznacz ofertę ${title}` }).check();
  await page.waitForTimeout(300); // the bar's slide-in
  await page.getByRole("button", { name: "Wystaw na innym koncie" }).click();
  await page.getByRole("heading", { name: "Wystaw na innym koncie" }).waitFor();
  await page.getByRole("button", { name: /demo-erli/ }).click();
  await page.getByRole("button", { name: "Tytuł", exact: true }).click();
  await page.getByRole("button", { name: "Wystaw na tych kontach" }).click();
  await page.getByRole("heading", { name: "Oferty bazowe" }).waitFor();
  const open = page.getByRole("button", { name: `Pokaż szkice oferty: ${title}` });
  const failed = page.getByTestId("job-assets-failed");
  await Promise.race([open.waitFor(), failed.waitFor()]);
  if (await failed.isVisible()) assert.fail(`the job's pictures were not downloaded: ${await failed.textContent()}`);
  await bothThemes(page, dir, "offers-multi-listing-job-pictures");
  await open.click();
  await page.getByRole("heading", { name: `Kopiuj ofertę „${title}” na inne konta` }).waitFor();
}
