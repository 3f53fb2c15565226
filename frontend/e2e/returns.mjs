// The demo seller's returns: synchronised from the fake marketplaces, listed, filtered by type and
// searched; one return found by its parcel number and received into stock (its product's quantity
// rises), one refunded through the platform and one rejected with the platform's reason; the returns
// InPost Merchant decided itself shown with that decision and closed as it decided, and every
// InPost Merchant return taken to an end; the list and the receive steps shown in both themes, the
// decided ones at 1024×768 too; the returns no sync brings named in the sync's summary.
//
// Returned items reach the warehouse through the offers linked to a product; the offers screen that
// fills the local offer list comes later, so the link of one returned item to a fixture product is
// written into the database here.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { invoke } from "./courier-tabs.mjs";

function sql(dataDir, statement) {
  return execFileSync(process.env.VESTRANO_SQL_BIN, [path.join(dataDir, "vestrano.sqlite3"), statement], { encoding: "utf8" }).trim();
}

async function setTheme(page, theme) {
  await page.evaluate((t) => localStorage.setItem("vestrano:theme", t), theme);
  await page.reload();
  await page.getByRole("heading", { name: "Zwroty" }).first().waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.className), theme);
}

async function openList(page) {
  await page.evaluate(() => {
    location.hash = "#/zwroty";
  });
  await page.getByRole("heading", { name: "Zwroty" }).waitFor();
  await page.getByTestId("returns-table").waitFor();
}

/** Every return the page lists under one status, with its details. */
async function returnsWithDetails(page, status) {
  const listed = await invoke(page, "fetch_returns_page_data_by_filters", {
    params: { type: "all", refund: "all", status, channel: [], search: "", pageSize: 100, pageIndex: 0 },
  });
  const out = [];
  for (const row of listed.rows) {
    if (row.handledByPlatform) continue;
    out.push({ row, details: await invoke(page, "get_single_return_details", { returnId: row.id }) });
  }
  return out;
}

/** Every InPost Merchant return, of every status, with its details. */
async function merchantReturns(page) {
  const out = [];
  for (const status of ["reported", "received", "assessing", "approved", "rejected", "completed"])
    for (const found of await returnsWithDetails(page, status)) if (found.details.channel.platform === "inpost_merchant") out.push(found);
  return out;
}

/** The declined return received and settled from the dialog's first offer. */
async function payDeclinedAgain(page, dir, declined, first, second) {
  const amount = declined.details.platformDecision.refundAmount;
  assert.ok(amount && amount.amountMinor > 0, `the declined payment names no amount: ${JSON.stringify(declined.details.platformDecision)}`);
  const shown = (minor) => new RegExp(`${Math.floor(minor / 100)},${String(minor % 100).padStart(2, "0")}\\s*zł`);
  const toDialog = async () => {
    await page.evaluate((id) => {
      location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
    }, declined.row.id);
    await page.getByRole("heading", { name: "Produkty zamówienia" }).waitFor();
    await page.getByRole("button", { name: "Przejdź do oceny" }).click();
    await assessAll(page, "Pełnowartościowy");
    assert.match(await page.getByTestId("pay-again").textContent(), shown(amount.amountMinor));
    await page.getByRole("button", { name: "Rozlicz teraz" }).click();
    const dialog = page.getByRole("dialog", { name: "Zwrot pieniędzy klientowi" });
    await dialog.waitFor();
    assert.match(await dialog.getByTestId("repay-amount").textContent(), shown(amount.amountMinor));
    assert.match(await dialog.getByTestId("refund-total").textContent(), shown(amount.amountMinor));
    return dialog;
  };
  for (const theme of [second, first]) {
    await openList(page);
    await setTheme(page, theme);
    const dialog = await toDialog();
    await page.screenshot({ path: path.join(dir, `returns-refund-repay-${theme}.png`) });
    // The whole order with its delivery is more than the platform pays again: said, and not sent.
    await dialog.getByRole("tab", { name: /^Pełny/ }).click();
    await dialog.getByTestId("repay-mismatch").waitFor();
    assert.equal(await dialog.getByRole("button", { name: /^Zwróć .* przez API$/ }).isDisabled(), true);
    await page.screenshot({ path: path.join(dir, `returns-refund-repay-mismatch-${theme}.png`) });
    await dialog.getByRole("tab", { name: "Częściowy" }).click();
    if (theme === first) {
      await dialog.getByRole("button", { name: /^Zwróć .* przez API$/ }).click();
      await page.getByRole("heading", { name: "Zwrot przyjęty" }).waitFor();
      await page.screenshot({ path: path.join(dir, `returns-refund-repay-closed-${theme}.png`) });
    } else {
      await dialog.getByRole("button", { name: "Anuluj" }).click();
    }
  }
  const paid = await invoke(page, "get_single_return_details", { returnId: declined.row.id });
  assert.equal(paid.status, "completed", `the declined payment was not paid again: ${JSON.stringify(paid.refund)}`);
  assert.equal(paid.refund?.state, "done");
  assert.equal(paid.refund.settlement.amount.amountMinor, amount.amountMinor);
}

/** A return's receive screen, opened from the list, on its assessment step. */
async function openAssessment(page, returnId) {
  await openList(page);
  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, returnId);
  await page.getByRole("heading", { name: "Produkty zamówienia" }).waitFor();
  await page.getByRole("button", { name: "Przejdź do oceny" }).click();
  await page.getByRole("heading", { name: "Ocena produktów" }).waitFor();
}

/** Every unit (or set piece) of the assessment step gets the same condition. */
async function assessAll(page, condition) {
  const buttons = page.getByRole("button", { name: condition, exact: true });
  const count = await buttons.count();
  assert.ok(count > 0, "nothing to assess");
  for (let i = 0; i < count; i++) await buttons.nth(i).click();
  await page.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }).click();
  await page.getByRole("heading", { name: "Rozliczenie klienta" }).waitFor();
}

/** One cell's text of one return's row, found under its status tab by its platform id. */
async function listedCell(page, dataDir, id, tab, shot, read) {
  await openList(page);
  await page.getByRole("tab", { name: new RegExp(`^${tab}`) }).click();
  const search = page.getByLabel("Szukaj", { exact: true });
  await search.fill(sql(dataDir, `SELECT external_id FROM customer_returns WHERE id = ${Number(id)}`));
  const row = page.locator(`[data-return-id="${id}"]`);
  await row.waitFor();
  const text = await read(row);
  if (shot) await page.screenshot({ path: shot });
  await search.fill("");
  await page.getByRole("tab", { name: /^Zgłoszone/ }).click();
  return text;
}

/** What the list shows of one return's settlement. */
function listedSettlement(page, dataDir, id, tab, shot) {
  return listedCell(page, dataDir, id, tab, shot, (row) => row.locator("td:nth-child(7) p").nth(1).textContent());
}

/** What the list offers on one return. */
function listedAction(page, dataDir, id, tab, shot) {
  return listedCell(page, dataDir, id, tab, shot, async (row) => (await row.locator("td:last-child").textContent()).trim());
}

async function listAndFilter(page, dir, theme) {
  await openList(page);
  const rows = page.locator("[data-return-id]");
  await rows.first().waitFor();
  await page.screenshot({ path: path.join(dir, `returns-list-${theme}.png`) });

  // Type: every listed return is a complaint.
  await page.locator("label").filter({ hasText: /^Typ/ }).locator("select").selectOption({ label: "Reklamacja" });
  await page.waitForFunction(() => {
    const badges = [...document.querySelectorAll("[data-return-id] td:nth-child(5)")].map((td) => td.textContent);
    return badges.length === 0 || badges.every((b) => b === "Reklamacja");
  });
  await page.locator("label").filter({ hasText: /^Typ/ }).locator("select").selectOption({ label: "Wszystkie" });

  // Search by a return's number: that return alone.
  const withParcel = rows.filter({ has: page.locator("td:nth-child(4) p") }).first();
  const id = await withParcel.getAttribute("data-return-id");
  const waybill = (await withParcel.locator("td:nth-child(4) p").nth(1).textContent()).split(" ")[0];
  await page.getByLabel("Szukaj", { exact: true }).fill(waybill);
  await page.waitForFunction((wanted) => {
    const shown = [...document.querySelectorAll("[data-return-id]")].map((r) => r.getAttribute("data-return-id"));
    return shown.length >= 1 && shown.includes(wanted) && shown.length <= 2;
  }, id);
  await page.screenshot({ path: path.join(dir, `returns-search-${theme}.png`) });
  await page.getByLabel("Szukaj", { exact: true }).fill("");
}

export async function returnsFlow(page, dir, dataDir) {
  await openList(page);
  const [first, second] = (await page.evaluate(() => document.documentElement.className)) === "light" ? ["light", "dark"] : ["dark", "light"];

  // As the README has the demo seller start: the warehouse file imported and the offers synchronised
  // (the walks before), then "Importuj z ofert", which links each offer to its product; then the
  // first synchronisation of the returns.
  await invoke(page, "warehouse_import_offers", { selection: { kind: "filter", search: "", excludeOfferIds: [], channels: [] } });
  await page.getByRole("button", { name: "Synchronizuj" }).click();
  await page.getByText(/Synchronizacja zakończona\. Dodano: \d+/).waitFor();

  // The returns no sync brings (the demo's orders bought before the orders sync's reach) are named
  // as the seller finds them in the platform's panel: a few at first, the rest behind "pokaż wszystkie".
  const toHandle = page.getByTestId("returns-to-handle");
  await toHandle.waitFor();
  const named = toHandle.locator("li");
  const atFirst = await named.count();
  assert.ok(atFirst > 0 && atFirst <= 5, `the summary names ${atFirst} returns at first`);
  assert.match(await named.first().innerText(), /^zwrot \S+, zamówienie \S+ \(.+\)/);
  // The summary is the run's last result: a reload shows it again.
  await setTheme(page, second);
  await toHandle.waitFor();
  await page.getByTestId("returns-sync-strip").screenshot({ path: path.join(dir, `returns-to-handle-${second}.png`) });
  await setTheme(page, first);
  await toHandle.waitFor();
  const showAll = page.getByRole("button", { name: /^pokaż wszystkie \(\d+\)$/ });
  if ((await showAll.count()) > 0) {
    const all = Number((await showAll.innerText()).match(/\((\d+)\)/)[1]);
    await showAll.click();
    await toHandle.locator(`li:nth-child(${all})`).waitFor();
    assert.equal(await named.count(), all);
  }
  await page.getByTestId("returns-sync-strip").screenshot({ path: path.join(dir, `returns-to-handle-${first}.png`) });
  const all = await invoke(page, "fetch_returns_page_data_by_filters", {
    params: { type: "all", refund: "all", status: "reported", channel: [], search: "", pageSize: 20, pageIndex: 0 },
  });
  assert.ok(all.allCount > 0, "the sync stored no returns");
  await listAndFilter(page, dir, first);

  const open = [...(await returnsWithDetails(page, "reported")), ...(await returnsWithDetails(page, "received"))].filter(
    ({ details }) => !details.receipt && !details.rejection && !details.refund && details.operations.length === 0 && details.items.length > 0,
  );
  const rejectable = open.find(({ details }) => details.capabilities.rejectViaApi && details.capabilities.rejectionReasons.some((r) => !r.disabled));
  const refundable = open.find(({ row, details }) => row !== rejectable?.row && details.type !== "exchange" && details.capabilities.refundViaApi);
  const plain = (i) => (i.warehouseProducts ?? []).length === 0 || ((i.warehouseProducts ?? []).length === 1 && i.warehouseProducts[0].pieces === 1);
  const stocked = open.find(({ row, details }) => row !== rejectable?.row && row !== refundable?.row && details.parcels.length > 0 && plain(details.items[0]));
  assert.ok(rejectable && refundable && stocked, `the demo lacks returns to receive, refund and reject (${open.length} open)`);

  // 1. Found by its parcel number and received into stock.
  const item = stocked.details.items[0];
  // Linked by "Importuj z ofert" when its offer names a product of the warehouse; else linked here.
  let productId = (item.warehouseProducts ?? []).length === 1 && item.warehouseProducts[0].pieces === 1 ? item.warehouseProducts[0].productId : null;
  if (productId === null) {
    assert.equal((item.warehouseProducts ?? []).length, 0, "the returned item is a set");
    sql(
      dataDir,
      "INSERT INTO warehouse_products (owner_id, name, sku, quantity) SELECT owner_id, 'Zwrot e2e', 'E2E-RET', 5 FROM accounts LIMIT 1; " +
        `INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces) SELECT owner_id, ${Number(stocked.row.id)}, '${item.id.replaceAll("'", "''")}', ` +
        "(SELECT id FROM warehouse_products WHERE sku = 'E2E-RET'), 1 FROM accounts LIMIT 1",
    );
    productId = Number(sql(dataDir, "SELECT id FROM warehouse_products WHERE sku = 'E2E-RET'"));
  }
  await page.getByRole("button", { name: "Przyjmij zwrot" }).first().click();
  await page.getByRole("textbox", { name: "Kod przesyłki" }).fill(stocked.details.parcels[0].waybill);
  await page.screenshot({ path: path.join(dir, `returns-receive-lookup-${first}.png`) });
  await page.getByRole("button", { name: "Znajdź zwrot" }).click();
  await page.getByRole("heading", { name: "Produkty zamówienia" }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-receive-items-${first}.png`) });
  await page.getByRole("button", { name: "Przejdź do oceny" }).click();
  await page.getByRole("heading", { name: "Ocena produktów" }).waitFor();
  const units = item.expected;
  const before = Number(sql(dataDir, `SELECT quantity FROM warehouse_products WHERE id = ${Number(productId)}`));
  const buttons = page.getByRole("button", { name: "Pełnowartościowy", exact: true });
  for (let i = 0; i < (await buttons.count()); i++) await buttons.nth(i).click();
  await page.screenshot({ path: path.join(dir, `returns-receive-assess-${first}.png`) });
  await page.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }).click();
  await page.getByRole("heading", { name: "Rozliczenie klienta" }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-receive-settle-${first}.png`) });
  await page.getByRole("button", { name: /Zapisz i rozlicz później|Przejdź do podsumowania/ }).click();
  await page.getByRole("heading", { name: "Zwrot przyjęty" }).waitFor();
  // The button pressed is gone: the focus is on the closing step's heading, not on the page.
  await page.waitForFunction(() => document.activeElement?.tagName === "H2" && document.activeElement.textContent === "Zwrot przyjęty");
  await page.screenshot({ path: path.join(dir, `returns-receive-closed-${first}.png`) });
  const after = Number(sql(dataDir, `SELECT quantity FROM warehouse_products WHERE id = ${Number(productId)}`));
  assert.equal(after, before + units, "the received units did not go back to stock");
  await page.getByRole("button", { name: "Zamknij proces" }).click();
  await page.getByTestId("returns-table").waitFor();
  // Back on the list the focus is on the return's own link ("Przyjmij zwrot", or "Pokaż zwrot" once
  // it is closed), else, where the list no longer shows it, on the header's "Przyjmij zwrot".
  await page.waitForFunction((id) => {
    const at = document.activeElement;
    if (!at || at === document.body) return false;
    const own = at.getAttribute("data-receive-return") ?? at.getAttribute("data-return-summary");
    const listed = [...document.querySelectorAll("[data-return-id]")].some((r) => r.getAttribute("data-return-id") === id);
    return own === id || (!listed && at.closest("[data-receive-opener]") !== null);
  }, stocked.row.id);

  // 2. Refunded through the platform, in the other theme.
  await setTheme(page, second);
  await listAndFilter(page, dir, second);
  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, refundable.row.id);
  await page.getByRole("heading", { name: "Produkty zamówienia" }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-receive-items-${second}.png`) });
  await page.getByRole("button", { name: "Przejdź do oceny" }).click();
  await assessAll(page, "Pełnowartościowy");
  await page.screenshot({ path: path.join(dir, `returns-receive-settle-${second}.png`) });
  await page.getByRole("button", { name: "Rozlicz teraz" }).click();
  const refund = page.getByRole("dialog", { name: "Zwrot pieniędzy klientowi" });
  await refund.waitFor();
  await page.screenshot({ path: path.join(dir, `returns-refund-dialog-${second}.png`) });
  await refund.getByRole("button", { name: /^Zwróć .* przez API$/ }).click();
  await page.getByRole("heading", { name: "Zwrot przyjęty" }).waitFor();
  await page.getByTestId("close-settlement").getByText(/Zwrócono .* \(przez API platformy\)/).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-receive-closed-${second}.png`) });
  const refunded = await invoke(page, "get_single_return_details", { returnId: refundable.row.id });
  // The fake marketplace pays at once: the refund is done, with its whole amount.
  assert.equal(refunded.refund?.state, "done", `the refund was not paid: ${JSON.stringify(refunded.refund)}`);

  // 3. Rejected with the platform's reason.
  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, rejectable.row.id);
  await page.getByRole("heading", { name: "Produkty zamówienia" }).waitFor();
  await page.getByRole("button", { name: "Przejdź do oceny" }).click();
  await assessAll(page, "Uszkodzony");
  await page.getByRole("button", { name: "Odrzuć zwrot" }).click();
  const reject = page.getByRole("dialog", { name: "Odrzucić zwrot?" });
  const reason = rejectable.details.capabilities.rejectionReasons.find((r) => !r.disabled);
  await reject.getByLabel("Powód według platformy").selectOption(reason.value);
  // The reason is optional except where Allegro needs it; the label says which.
  await reject.getByLabel(/^Powód odrzucenia( \(opcjonalnie\))?$/).fill("Ślady użytkowania");
  await page.screenshot({ path: path.join(dir, `returns-reject-dialog-${second}.png`) });
  await reject.getByRole("button", { name: "Odrzuć zwrot" }).click();
  await page.getByRole("heading", { name: /Zwrot odrzucony|Odrzucenie w trakcie/ }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-rejected-${second}.png`) });
  const rejected = await invoke(page, "get_single_return_details", { returnId: rejectable.row.id });
  assert.equal(rejected.status, "rejected", `the return was not rejected: ${JSON.stringify(rejected.operations)}`);

  // 3b. A return whose product goes away: deleted before the receipt, the item is assessed whole (no
  // set heading for one product) and offers no restock; deleted after the seller chose to restock,
  // the receipt gives nothing back, counts nothing as restocked and says what did not go back, and
  // the rejection works at once. In both themes.
  const used = new Set([rejectable.row.id, refundable.row.id, stocked.row.id]);
  const gone = open.find(({ row, details }) => !used.has(row.id) && details.channel.platform === "allegro" && !details.platformDecision && details.type !== "exchange");
  assert.ok(gone, "the demo lacks a fourth open Allegro return");
  const goneItem = gone.details.items[0];
  sql(
    dataDir,
    "INSERT INTO warehouse_products (owner_id, name, sku, quantity) SELECT owner_id, 'Kubek usunięty', 'E2E-RET-GONE', 3 FROM accounts LIMIT 1; " +
      `DELETE FROM return_item_products WHERE return_id = ${Number(gone.row.id)} AND item_id = '${goneItem.id.replaceAll("'", "''")}'; ` +
      `INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces) SELECT owner_id, ${Number(gone.row.id)}, '${goneItem.id.replaceAll("'", "''")}', ` +
      "(SELECT id FROM warehouse_products WHERE sku = 'E2E-RET-GONE'), 1 FROM accounts LIMIT 1",
  );
  const goneProduct = Number(sql(dataDir, "SELECT id FROM warehouse_products WHERE sku = 'E2E-RET-GONE'"));
  sql(dataDir, `DELETE FROM warehouse_products WHERE id = ${goneProduct}`);
  const openGone = () => openAssessment(page, gone.row.id);
  const goneBox = page.locator(`[data-item-id="${goneItem.id}"]`);
  for (const theme of [second, first]) {
    if (theme !== second) {
      await openList(page);
      await setTheme(page, theme);
    }
    await openGone();
    await goneBox.getByText(/^Tego produktu nie ma już w magazynie i żaden jeden produkt go nie zastępuje — ta pozycja nie wróci na stan\. Aby przyjąć ją na stan, połącz jej ofertę/).waitFor();
    assert.equal(await goneBox.getByText("Skład zestawu — przyjęte składniki").count(), 0, "one product shown as a set");
    await goneBox.getByRole("button", { name: "Pełnowartościowy", exact: true }).first().click();
    assert.equal(await goneBox.getByRole("button", { name: "Przywróć do stanu" }).count(), 0, "a restock is offered for a product that is gone");
    await page.screenshot({ path: path.join(dir, `returns-gone-assess-${theme}.png`) });
  }
  // The product back (as it was when the seller opened the return), the restock chosen, then the product deleted.
  sql(dataDir, `INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) SELECT ${goneProduct}, owner_id, 'Kubek usunięty', 'E2E-RET-GONE', 3 FROM accounts LIMIT 1`);
  await openGone();
  for (const group of await page.getByRole("group", { name: / · Sztuka \d+$/ }).all()) await group.getByRole("button", { name: "Uszkodzony", exact: true }).click();
  for (const group of await goneBox.getByRole("group", { name: / · Sztuka \d+$/ }).all()) await group.getByRole("button", { name: "Pełnowartościowy", exact: true }).click();
  await goneBox.getByRole("button", { name: "Przywróć do stanu" }).first().waitFor();
  sql(dataDir, `DELETE FROM warehouse_products WHERE id = ${goneProduct}`);
  await page.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }).click();
  await page.getByRole("heading", { name: "Rozliczenie klienta" }).waitFor();
  await page.getByRole("button", { name: "Zapisz i rozlicz później" }).click();
  await page.getByRole("heading", { name: "Zwrot przyjęty" }).waitFor();
  const skippedNote = page.getByTestId("stock-skipped");
  await skippedNote.waitFor();
  assert.match(await skippedNote.textContent(), /nie wróciło na stan — tego produktu nie ma już w magazynie/);
  assert.doesNotMatch(await skippedNote.textContent(), /nie zdjęto ze stanu/);
  const changes = page.getByTestId("warehouse-changes");
  if (await changes.count()) assert.doesNotMatch(await changes.textContent(), new RegExp(goneItem.name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")));
  await page.screenshot({ path: path.join(dir, `returns-gone-received-${first}.png`) });
  await openList(page);
  await setTheme(page, second);
  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, gone.row.id);
  // Received and left to settle later: it opens on its settlement, which says what did not go back.
  await page.getByRole("heading", { name: "Rozliczenie klienta" }).waitFor();
  await page.getByTestId("stock-skipped").waitFor();
  await page.screenshot({ path: path.join(dir, `returns-gone-received-${second}.png`) });
  // Rejected at once: nothing went back to stock.
  await page.getByRole("button", { name: "Odrzuć zwrot" }).click();
  const rejectGone = page.getByRole("dialog", { name: "Odrzucić zwrot?" });
  const goneReason = gone.details.capabilities.rejectionReasons.find((r) => !r.disabled);
  if (goneReason) await rejectGone.getByLabel("Powód według platformy").selectOption(goneReason.value);
  await rejectGone.getByLabel(/^Powód odrzucenia( \(opcjonalnie\))?$/).fill("Produkt wycofany");
  await rejectGone.getByRole("button", { name: "Odrzuć zwrot" }).click();
  await page.getByRole("heading", { name: /Zwrot odrzucony|Odrzucenie w trakcie/ }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-gone-rejected-${second}.png`) });
  const goneRejected = await invoke(page, "get_single_return_details", { returnId: gone.row.id });
  assert.equal(goneRejected.status, "rejected", `the return of a product gone was not rejected: ${JSON.stringify(goneRejected.operations)}`);
  assert.deepEqual(goneRejected.stockSkipped ?? [], [], "pieces never given back are told as not taken off the stock");

  // 3c. A return whose item's product a warehouse import replaced, as the import's swap leaves it
  // (the old product gone and recorded as replaced, the imported one under a new id; the file links
  // no offer): with the item's offer linked to nothing, the screen says that no one product stands
  // for it, with what to do, and offers no restock; once the offer links the imported product alone,
  // it names that product with its SKU, offers the restock, and the receipt restocks it once. In
  // both themes.
  used.add(gone.row.id);
  const storedOffer = (returnId, itemId) =>
    Number(
      sql(
        dataDir,
        "SELECT f.id FROM return_item_sources s JOIN customer_returns r ON r.id = s.return_id AND r.owner_id = s.owner_id " +
          "JOIN offers f ON f.owner_id = s.owner_id AND f.account_id = r.account_id AND f.job_id IS NULL AND f.external_id = s.offer_external_id " +
          `WHERE s.return_id = ${Number(returnId)} AND s.item_id = '${itemId.replaceAll("'", "''")}'`,
      ) || "0",
    );
  const candidates = open.filter(({ row, details }) => !used.has(row.id) && details.channel.platform === "allegro" && !details.platformDecision && details.type !== "exchange");
  assert.ok(candidates.length > 0, "the demo lacks a fifth open Allegro return");
  // One whose item's offer the offers sync stored; else its offer stored here, as that sync would.
  const replaced = candidates.find(({ row, details }) => storedOffer(row.id, details.items[0].id) > 0) ?? candidates[0];
  const replacedItem = replaced.details.items[0];
  const replacedId = Number(replaced.row.id);
  const replacedItemId = replacedItem.id.replaceAll("'", "''");
  if (storedOffer(replacedId, replacedItem.id) === 0)
    sql(
      dataDir,
      "INSERT INTO offers (owner_id, account_id, external_id, title, sku, url, status, price_minor, currency, quantity) " +
        "SELECT r.owner_id, r.account_id, s.offer_external_id, 'Kubek zwracany', '', NULL, 'active', 1999, 'PLN', 1 " +
        `FROM customer_returns r JOIN return_item_sources s ON s.return_id = r.id AND s.owner_id = r.owner_id WHERE r.id = ${replacedId} AND s.item_id = '${replacedItemId}'`,
    );
  const replacedOffer = storedOffer(replacedId, replacedItem.id);
  assert.ok(replacedOffer > 0, "the returned item's offer is not stored");
  sql(
    dataDir,
    "INSERT INTO warehouse_products (owner_id, name, sku, quantity) SELECT owner_id, 'Kubek sprzed importu', 'E2E-RET-OLD', 2 FROM accounts LIMIT 1; " +
      `DELETE FROM return_item_products WHERE return_id = ${replacedId} AND item_id = '${replacedItemId}'; ` +
      `INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces) SELECT owner_id, ${replacedId}, '${replacedItemId}', ` +
      "(SELECT id FROM warehouse_products WHERE sku = 'E2E-RET-OLD'), 1 FROM accounts LIMIT 1",
  );
  const oldProduct = Number(sql(dataDir, "SELECT id FROM warehouse_products WHERE sku = 'E2E-RET-OLD'"));
  sql(
    dataDir,
    `INSERT INTO warehouse_import_replaced (owner_id, kind, row_id) SELECT owner_id, 'product', ${oldProduct} FROM accounts LIMIT 1; ` +
      `DELETE FROM warehouse_products WHERE id = ${oldProduct}; ` +
      `DELETE FROM warehouse_product_offers WHERE offer_id = ${replacedOffer}; ` +
      "INSERT INTO warehouse_products (owner_id, name, sku, quantity) SELECT owner_id, 'Kubek z importu', 'E2E-RET-IMP', 5 FROM accounts LIMIT 1",
  );
  const importedProduct = Number(sql(dataDir, "SELECT id FROM warehouse_products WHERE sku = 'E2E-RET-IMP'"));
  const importedStock = () => Number(sql(dataDir, `SELECT quantity FROM warehouse_products WHERE id = ${importedProduct}`));
  const openReplaced = () => openAssessment(page, replaced.row.id);
  const replacedBox = page.locator(`[data-item-id="${replacedItem.id}"]`);
  await openReplaced();
  await replacedBox.getByText(/żaden jeden produkt go nie zastępuje — ta pozycja nie wróci na stan\. Aby przyjąć ją na stan, połącz jej ofertę/).waitFor();
  await replacedBox.getByRole("button", { name: "Pełnowartościowy", exact: true }).first().click();
  assert.equal(await replacedBox.getByRole("button", { name: "Przywróć do stanu" }).count(), 0, "a restock is offered where no product stands for the replaced one");
  await page.screenshot({ path: path.join(dir, `returns-replaced-unlinked-${second}.png`) });
  sql(dataDir, `INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) SELECT owner_id, ${importedProduct}, ${replacedOffer} FROM accounts LIMIT 1`);
  for (const theme of [second, first]) {
    await openList(page);
    await setTheme(page, theme);
    await openReplaced();
    const named = replacedBox.getByTestId("restock-standing");
    await named.waitFor();
    assert.match(await named.textContent(), /„Kubek z importu” \(SKU E2E-RET-IMP\)/);
    assert.equal(await replacedBox.getByText(/żaden jeden produkt go nie zastępuje/).count(), 0, "the replaced product is told as gone");
    await page.screenshot({ path: path.join(dir, `returns-replaced-linked-${theme}.png`) });
  }
  const stockBefore = importedStock();
  await assessAll(page, "Pełnowartościowy");
  await page.getByRole("button", { name: /Zapisz i rozlicz później|Przejdź do podsumowania/ }).click();
  await page.getByRole("heading", { name: "Zwrot przyjęty" }).waitFor();
  assert.equal(importedStock(), stockBefore + replacedItem.expected, "the received units did not go back to the product that stands for the replaced one");
  // Opened and saved again: the same receipt, nothing more goes back.
  await openList(page);
  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, replaced.row.id);
  await page.getByRole("heading", { name: "Rozliczenie klienta" }).waitFor();
  await page.getByRole("button", { name: /Zapisz i rozlicz później|Przejdź do podsumowania/ }).click();
  await page.getByRole("heading", { name: "Zwrot przyjęty" }).waitFor();
  assert.equal(importedStock(), stockBefore + replacedItem.expected, "the same receipt again restocked the product once more");

  // 4. The returns InPost Merchant decided itself: an accepted one (paid there) and a rejected one
  // show the decision and offer no refund through the platform; each is closed as the platform
  // decided: the accepted one with its goods received, the rejected one as rejected.
  const merchant = await merchantReturns(page);
  const decided = merchant.filter(({ details }) => details.platformDecision);
  assert.ok(decided.some(({ details }) => details.platformDecision.kind === "accepted"), "the demo lacks a return InPost Merchant accepted");
  assert.ok(decided.some(({ details }) => details.platformDecision.kind === "rejected"), "the demo lacks a return InPost Merchant rejected");
  // A payment the platform declined is paid again through it; every other decision takes no refund.
  const declinedThere = ({ details }) => details.platformDecision.kind === "accepted" && details.platformDecision.refundState === "failed";
  for (const found of decided)
    assert.equal(found.details.capabilities.refundViaApi, declinedThere(found), `return ${found.row.id}, decided by the platform, offers a refund through it: ${found.details.capabilities.refundViaApi}`);
  // Decided there and untouched here (the returns refunded or rejected above are decided too, by this program).
  const untouched = ({ details }) => !details.receipt && !details.refund && !details.rejection && details.operations.length === 0;
  const paidThere = decided.find((r) => r.details.platformDecision.kind === "accepted" && r.details.platformDecision.refundState === "done" && untouched(r));
  const declined = decided.find((r) => declinedThere(r) && untouched(r));
  assert.ok(declined, "the demo lacks a return whose payment InPost Merchant declined");
  const rejectedThere = decided.find((r) => r.details.platformDecision.kind === "rejected" && untouched(r));
  assert.ok(paidThere && rejectedThere, "the demo lacks returns InPost Merchant decided and nobody touched here");
  // The list tells them from returns still to be settled.
  assert.equal(await listedSettlement(page, dataDir, paidThere.row.id, "Zakończone", path.join(dir, `returns-list-decided-accepted-${second}.png`)), "Zwrócony przez platformę");
  assert.equal(await listedSettlement(page, dataDir, rejectedThere.row.id, "Odrzucone", path.join(dir, `returns-list-decided-rejected-${second}.png`)), "Odrzucony przez platformę");
  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, paidThere.row.id);
  await page.getByRole("heading", { name: "Produkty zamówienia" }).waitFor();
  await page.getByRole("button", { name: "Przejdź do oceny" }).click();
  await assessAll(page, "Pełnowartościowy");
  const decision = page.getByTestId("platform-decision");
  await decision.waitFor();
  assert.match(await decision.textContent(), /InPost Merchant przyjął ten zwrot sam.*Platforma zwróciła klientowi/);
  for (const name of ["Rozlicz teraz", "Odrzuć zwrot"]) assert.equal(await page.getByRole("button", { name }).count(), 0, `"${name}" is offered`);
  await page.screenshot({ path: path.join(dir, `returns-decided-accepted-${second}.png`) });
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.screenshot({ path: path.join(dir, `returns-decided-accepted-${second}-1024.png`) });
  await page.getByRole("button", { name: "Zapisz przyjęcie i zamknij zwrot" }).click();
  await page.getByRole("heading", { name: "Zwrot przyjęty — rozliczył go InPost Merchant" }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-decided-accepted-closed-${second}-1024.png`) });
  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, rejectedThere.row.id);
  await decision.waitFor();
  assert.match(await decision.textContent(), /InPost Merchant odrzucił ten zwrot\.Powód: /);
  await page.screenshot({ path: path.join(dir, `returns-decided-rejected-${second}-1024.png`) });
  await page.getByRole("button", { name: "Zamknij jako odrzucony" }).click();
  await page.getByRole("heading", { name: "Zwrot odrzucony" }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-decided-rejected-closed-${second}-1024.png`) });
  await page.setViewportSize({ width: 1280, height: 800 });
  // Closed as decided, the list still shows the platform's decision.
  assert.equal(await listedSettlement(page, dataDir, paidThere.row.id, "Zakończone"), "Zwrócony przez platformę");
  assert.equal(await listedSettlement(page, dataDir, rejectedThere.row.id, "Odrzucone"), "Odrzucony przez platformę");
  await openList(page);
  await setTheme(page, first);
  assert.equal(await listedSettlement(page, dataDir, paidThere.row.id, "Zakończone", path.join(dir, `returns-list-decided-accepted-${first}.png`)), "Zwrócony przez platformę");
  // Both, closed, in the other theme; and a return of the platform's deciding still open.
  for (const [found, heading, name] of [
    [paidThere, "Zwrot przyjęty — rozliczył go InPost Merchant", "accepted-closed"],
    [rejectedThere, "Zwrot odrzucony", "rejected-closed"],
  ]) {
    await page.evaluate((id) => {
      location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
    }, found.row.id);
    await page.getByRole("heading", { name: heading }).waitFor();
    await page.screenshot({ path: path.join(dir, `returns-decided-${name}-${first}.png`) });
  }
  const stillOpen = decided.find((r) => r !== paidThere && r !== rejectedThere && r !== declined && untouched(r));
  if (stillOpen) {
    await page.evaluate((id) => {
      location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
    }, stillOpen.row.id);
    await page.getByRole("heading", { name: /Produkty zamówienia|Rozliczenie klienta/ }).first().waitFor();
    await page.screenshot({ path: path.join(dir, `returns-decided-open-${first}.png`) });
  }

  // 4b. The return whose payment InPost Merchant declined: the settlement offers, and fills in, the
  // amount the platform pays again (its own, the item without the delivery); the whole order is
  // named as more than it pays; one click pays it with one retry, in both themes' screenshots.
  await payDeclinedAgain(page, dir, declined, first, second);

  // Closed returns offer their summary in the list, never "Przyjmij zwrot".
  assert.equal(await listedAction(page, dataDir, rejectable.row.id, "Odrzucone", path.join(dir, `returns-list-closed-${first}.png`)), "Pokaż zwrot");
  assert.equal(await listedAction(page, dataDir, declined.row.id, "Zakończone"), "Pokaż zwrot");
  await setTheme(page, second);
  assert.equal(await listedAction(page, dataDir, refundable.row.id, "Zakończone", path.join(dir, `returns-list-closed-${second}.png`)), "Pokaż zwrot");
  await setTheme(page, first);

  // 5. Every InPost Merchant return reaches an end: received into stock, refunded, or closed as the
  // platform decided; none is left open that cannot be closed.
  for (const { row } of await merchantReturns(page)) {
    const details = await invoke(page, "get_single_return_details", { returnId: row.id });
    if (details.status === "completed" || details.status === "rejected" && details.rejection) continue;
    const units = (item) => Array.from({ length: item.expected }, () => ({ condition: "full", restock: item.warehouseProducts.length === 1, placeId: null }));
    const decidedHere = details.platformDecision;
    if (decidedHere?.kind === "rejected") {
      await invoke(page, "returns_receive", {
        params: { returnId: row.id, items: details.items.map((i) => ({ itemId: i.id, units: [] })), decision: { kind: "reject", code: null, reason: decidedHere.reason ?? "Odrzucony w InPost Merchant" } },
      });
      continue;
    }
    const received = await invoke(page, "returns_receive", { params: { returnId: row.id, items: details.items.map((i) => ({ itemId: i.id, units: units(i) })), decision: { kind: "accept" } } });
    if (received.status === "completed" || decidedHere) continue;
    const currency = received.items[0].price.currency;
    await invoke(page, "returns_refund", {
      params: {
        returnId: row.id,
        method: "api",
        lines: received.items.map((i) => ({ itemId: i.id, amount: { currency, amountMinor: i.price.amountMinor * i.expected } })),
        delivery: received.delivery ?? { currency, amountMinor: 0 },
        note: "",
      },
    });
  }
  await allegroEnds(page, dir, dataDir, first, second);

  const ends = (await merchantReturns(page)).map(({ row, details }) => `${row.id}:${details.status}${details.status === "rejected" && !details.rejection ? " (not closed)" : ""}`);
  assert.ok(ends.length >= 7, `the demo has ${ends.length} InPost Merchant returns`);
  assert.ok(ends.every((e) => /:(completed|rejected)$/.test(e)), `InPost Merchant returns left open: ${ends.join(", ")}`);

  await openList(page);
}

/**
 * The returns Allegro ended itself: a finished one is listed as finished there, not as unsettled,
 * and its receipt takes its goods into stock and keeps it finished, with no refund offered; a
 * rejected one closes as Allegro's rejection, not as one kept only here. In both themes.
 */
async function allegroEnds(page, dir, dataDir, first, second) {
  const completed = await returnsWithDetails(page, "completed");
  const finished = completed.find(({ details }) => details.channel.platform === "allegro" && details.platformDecision?.kind === "finished" && !details.receipt);
  assert.ok(finished, "the demo lacks a return Allegro finished");
  const rejected = (await returnsWithDetails(page, "rejected")).find(({ details }) => details.channel.platform === "allegro" && details.platformDecision?.kind === "rejected");
  assert.ok(rejected, "the demo lacks a return Allegro rejected");
  // No finished return is called unsettled.
  await openList(page);
  await page.getByRole("tab", { name: /^Zakończone/ }).click();
  // The tab's first row, as the page command lists it, shows the tab loaded.
  await page.locator(`[data-return-id="${completed[0]?.row.id ?? finished.row.id}"]`).waitFor();
  // The returns a platform reported (an earlier step keeps a local one without a platform id).
  const reported = new Set(sql(dataDir, "SELECT id FROM customer_returns WHERE external_id IS NOT NULL").split("\n"));
  for (const { row } of completed.filter(({ row }) => reported.has(String(row.id))))
    assert.ok(row.refund !== null || row.platformDecision, `return ${row.id}, completed, is listed with nothing to say why`);
  const unsettled = await page.evaluate((ids) => {
    const rows = [...document.querySelectorAll("[data-return-id]")].filter((r) => ids.includes(r.getAttribute("data-return-id")));
    return rows.filter((r) => r.querySelector("td:nth-child(7)")?.textContent?.includes("Nierozliczony")).map((r) => r.getAttribute("data-return-id"));
  }, [...reported]);
  assert.deepEqual(unsettled, [], "a finished return is listed as unsettled");
  await page.getByRole("tab", { name: /^Zgłoszone/ }).click();
  assert.equal(await listedSettlement(page, dataDir, finished.row.id, "Zakończone", path.join(dir, `returns-list-finished-${first}.png`)), "Zakończony na platformie");

  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, finished.row.id);
  await page.getByRole("heading", { name: "Produkty zamówienia" }).waitFor();
  await page.getByRole("button", { name: "Przejdź do oceny" }).click();
  await assessAll(page, "Pełnowartościowy");
  const decision = page.getByTestId("platform-decision");
  await decision.waitFor();
  assert.match(await decision.textContent(), /Allegro zakończył ten zwrot u siebie\./);
  for (const name of ["Rozlicz teraz", "Odrzuć zwrot", "Zapisz i rozlicz później"]) assert.equal(await page.getByRole("button", { name }).count(), 0, `"${name}" is offered`);
  await page.screenshot({ path: path.join(dir, `returns-finished-${first}.png`) });
  await page.getByRole("button", { name: "Zapisz przyjęcie i zamknij zwrot" }).click();
  await page.getByRole("heading", { name: "Zwrot zakończony na platformie Allegro" }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-finished-closed-${first}.png`) });
  const after = await invoke(page, "get_single_return_details", { returnId: finished.row.id });
  assert.equal(after.status, "completed", "the receipt reopened a return Allegro finished");
  assert.ok(after.receipt, "the goods were not received");

  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, rejected.row.id);
  await page.getByRole("heading", { name: "Zwrot odrzucony" }).waitFor();
  const note = await page.getByTestId("close-settlement").textContent();
  assert.match(note, /Tak zdecydował Allegro; nic nie wysłano do platformy\./);
  assert.doesNotMatch(note, /Zapisane tylko w Vestrano/);
  await page.screenshot({ path: path.join(dir, `returns-allegro-rejected-${first}.png`) });

  // The other theme: both closed, and the list.
  await openList(page);
  await setTheme(page, second);
  for (const [found, heading, name] of [
    [finished, "Zwrot zakończony na platformie Allegro", "finished-closed"],
    [rejected, "Zwrot odrzucony", "allegro-rejected"],
  ]) {
    await page.evaluate((id) => {
      location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
    }, found.row.id);
    await page.getByRole("heading", { name: heading }).waitFor();
    await page.screenshot({ path: path.join(dir, `returns-${name}-${second}.png`) });
  }
  assert.equal(await listedSettlement(page, dataDir, finished.row.id, "Zakończone", path.join(dir, `returns-list-finished-${second}.png`)), "Zakończony na platformie");
  await setTheme(page, first);
}
