// The demo seller's returns: synchronised from the fake marketplaces, listed, filtered by type and
// searched; one return found by its parcel number and received into stock (its product's quantity
// rises), one refunded through the platform and one rejected with the platform's reason; the list
// and the receive steps shown in both themes.
//
// Returned items reach the warehouse through the offers linked to a product; the offers screen that
// fills the local offer list comes later, so the link of one returned item to a fixture product is
// written into the database here.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { invoke } from "./courier-tabs.mjs";

function sql(dataDir, statement) {
  return execFileSync("sqlite3", ["-cmd", ".timeout 10000", path.join(dataDir, "vestrano.sqlite3"), statement], { encoding: "utf8" }).trim();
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

/** Every unit (or set piece) of the assessment step gets the same condition. */
async function assessAll(page, condition) {
  const buttons = page.getByRole("button", { name: condition, exact: true });
  const count = await buttons.count();
  assert.ok(count > 0, "nothing to assess");
  for (let i = 0; i < count; i++) await buttons.nth(i).click();
  await page.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }).click();
  await page.getByRole("heading", { name: "Rozliczenie klienta" }).waitFor();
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

  // The first synchronisation of the demo seller's returns.
  await page.getByRole("button", { name: "Synchronizuj" }).click();
  await page.getByText(/Synchronizacja zakończona\. Dodano: \d+/).waitFor();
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
  const stocked = open.find(({ row, details }) => row !== rejectable?.row && row !== refundable?.row && details.parcels.length > 0);
  assert.ok(rejectable && refundable && stocked, `the demo lacks returns to receive, refund and reject (${open.length} open)`);

  // 1. Found by its parcel number and received into stock.
  const item = stocked.details.items[0];
  sql(
    dataDir,
    "INSERT INTO warehouse_products (owner_id, name, sku, quantity) SELECT owner_id, 'Zwrot e2e', 'E2E-RET', 5 FROM accounts LIMIT 1; " +
      `INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces) SELECT owner_id, ${Number(stocked.row.id)}, '${item.id.replaceAll("'", "''")}', ` +
      "(SELECT id FROM warehouse_products WHERE sku = 'E2E-RET'), 1 FROM accounts LIMIT 1",
  );
  await page.getByRole("button", { name: "Przyjmij zwrot" }).first().click();
  await page.getByRole("textbox", { name: "Kod przesyłki" }).fill(stocked.details.parcels[0].waybill);
  await page.screenshot({ path: path.join(dir, `returns-receive-lookup-${first}.png`) });
  await page.getByRole("button", { name: "Znajdź zwrot" }).click();
  await page.getByRole("heading", { name: "Produkty zamówienia" }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-receive-items-${first}.png`) });
  await page.getByRole("button", { name: "Przejdź do oceny" }).click();
  await page.getByRole("heading", { name: "Ocena produktów" }).waitFor();
  const units = item.expected;
  const before = Number(sql(dataDir, "SELECT quantity FROM warehouse_products WHERE sku = 'E2E-RET'"));
  const buttons = page.getByRole("button", { name: "Pełnowartościowy", exact: true });
  for (let i = 0; i < (await buttons.count()); i++) await buttons.nth(i).click();
  await page.screenshot({ path: path.join(dir, `returns-receive-assess-${first}.png`) });
  await page.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }).click();
  await page.getByRole("heading", { name: "Rozliczenie klienta" }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-receive-settle-${first}.png`) });
  await page.getByRole("button", { name: /Zapisz i rozlicz później|Przejdź do podsumowania/ }).click();
  await page.getByRole("heading", { name: "Zwrot przyjęty" }).waitFor();
  await page.screenshot({ path: path.join(dir, `returns-receive-closed-${first}.png`) });
  const after = Number(sql(dataDir, "SELECT quantity FROM warehouse_products WHERE sku = 'E2E-RET'"));
  assert.equal(after, before + units, "the received units did not go back to stock");
  await page.getByRole("button", { name: "Zamknij proces" }).click();
  await page.getByTestId("returns-table").waitFor();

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

  // 4. A refund the platform refuses: an InPost Merchant return already settled in the platform's
  // own panel (accepted there with a refund of its own amount) is refunded here with another
  // amount; the closing step says so once, with the reason and what to do next, without the tick.
  const settledThere = [...(await returnsWithDetails(page, "reported")), ...(await returnsWithDetails(page, "received")), ...(await returnsWithDetails(page, "completed"))].find(
    ({ row, details }) =>
      row !== refundable?.row && row !== rejectable?.row && row !== stocked?.row && details.channel.platform === "inpost_merchant" && details.status === "completed" &&
      details.capabilities.refundViaApi && !details.refund && !details.receipt && details.operations.length === 0 && details.items.length > 0,
  );
  assert.ok(settledThere, "the demo lacks an InPost Merchant return settled in the platform's panel");
  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, settledThere.row.id);
  await page.getByRole("heading", { name: "Produkty zamówienia" }).waitFor();
  await page.getByRole("button", { name: "Przejdź do oceny" }).click();
  await assessAll(page, "Pełnowartościowy");
  await page.getByRole("button", { name: "Rozlicz teraz" }).click();
  const refused = page.getByRole("dialog", { name: "Zwrot pieniędzy klientowi" });
  await refused.waitFor();
  await refused.getByRole("button", { name: /^Zwróć .* przez API$/ }).click();
  await page.getByRole("heading", { name: "Zwrot przyjęty, pieniędzy nie zwrócono" }).waitFor();
  const refusal = page.getByTestId("refund-refusal");
  assert.equal(await refusal.count(), 1, "the refusal is not shown once");
  assert.match(await refusal.textContent(), /Powód: Nie udało się zlecić refundu\./);
  assert.ok(!(await page.locator("body").textContent()).includes("err_return_refund_failed"), "a raw code is shown");
  await page.screenshot({ path: path.join(dir, `returns-refund-refused-${second}.png`) });
  await openList(page);
  await setTheme(page, first);
  await page.evaluate((id) => {
    location.hash = `#/zwroty/przyjmij/${encodeURIComponent(id)}`;
  }, settledThere.row.id);
  await page.getByTestId("refund-refusal").first().waitFor();
  await page.screenshot({ path: path.join(dir, `returns-refund-refused-${first}.png`) });

  await openList(page);
}
