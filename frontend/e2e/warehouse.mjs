// The demo seller's warehouse: the demo backup imported from the map tab, a product added with a
// photo and linked to an offer, a delivery accepted (twice with one key: one stock change),
// corrected and reverted, the stock event with its pushes to the fake marketplace and a retry of a
// failed push, a yard drawn with the mouse and the keyboard that survives a reload, and the backup
// exported and imported again; screenshots of each screen in both themes.
//
// The offers screen that fills the local offer list comes later, so two active offers of the demo
// Allegro account are written into the database as a fixture: one the fake marketplace knows (its
// push succeeds) and one it does not (its push fails and is retried).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { invoke } from "./courier-tabs.mjs";

// A 2 × 2 PNG picture.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==",
  "base64",
);
const KNOWN_OFFER = "15000000000";
const UNKNOWN_OFFER = "99999999999";

function sql(dataDir, statement) {
  return execFileSync(process.env.VESTRANO_SQL_BIN, [path.join(dataDir, "vestrano.sqlite3"), statement], { encoding: "utf8" }).trim();
}

function seedOffers(dataDir) {
  for (const [external, title, sku] of [
    [KNOWN_OFFER, "Kubek e2e – oferta", "E2E-OK"],
    [UNKNOWN_OFFER, "Kubek e2e – oferta usunięta", "E2E-GONE"],
  ]) {
    sql(
      dataDir,
      "INSERT INTO offers (owner_id, account_id, external_id, title, sku, url, status, price_minor, currency, quantity) " +
        `SELECT owner_id, id, '${external}', '${title}', '${sku}', 'https://allegro.pl/oferta/${external}', 'active', 2499, 'PLN', 4 ` +
        "FROM accounts WHERE platform = 'allegro' ORDER BY id LIMIT 1",
    );
  }
  assert.equal(sql(dataDir, "SELECT count(*) FROM offers WHERE sku LIKE 'E2E-%'"), "2", "the fixture offers were not written");
}

// The command's answer; a failure fails the run.
const ok = (page, cmd, args) => invoke(page, cmd, args);

async function productRow(page, name) {
  const page1 = await ok(page, "warehouse_products_page", { params: { search: name, stock: "all", pageIndex: 0, pageSize: 20 } });
  const row = page1.rows.find((r) => r.name === name);
  assert.ok(row, `no product ${name}`);
  return row;
}

async function openTab(page, name) {
  await page.getByRole("tab", { name, exact: true }).click();
  await page.getByRole("tab", { name, exact: true, selected: true }).waitFor();
}

async function themeOrder(page) {
  const current = await page.evaluate(() => document.documentElement.className);
  return [current, current === "light" ? "dark" : "light"];
}

async function setTheme(page, theme) {
  await page.evaluate((t) => localStorage.setItem("vestrano:theme", t), theme);
  await page.reload();
  // Exactly the screen's title: the notice's title names the warehouse too.
  await page.getByRole("heading", { name: "Magazyn", exact: true }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.className), theme);
}

async function importDemo(page, dir, file, shotName, doneShotName) {
  await page.getByRole("button", { name: "Import / eksport" }).click();
  const dialog = page.getByRole("dialog", { name: "Import i eksport magazynu" });
  await dialog.getByRole("tab", { name: "Import" }).click();
  const chooser = page.waitForEvent("filechooser");
  await dialog.getByRole("button", { name: /Wybierz plik kopii…|\.vestrmagazyn/ }).click();
  const picker = await chooser;
  // The chooser offers only backup files: the file must be one the seller could pick there.
  const accept = (await picker.element().getAttribute("accept")) ?? "";
  assert.ok(accept.split(",").includes(path.extname(file)), `the file chooser (${accept}) does not offer ${path.basename(file)}`);
  await picker.setFiles(file);
  await dialog.getByText("Po imporcie:").waitFor();
  await dialog.getByLabel("Rozumiem, że obecny magazyn zostanie wymazany i mam jego kopię zapasową.").check();
  if (shotName) await page.screenshot({ path: path.join(dir, shotName) });
  // A double click: the first click swaps in the last step and the dialog shrinks under the
  // pointer; the second one, on the backdrop, closes nothing.
  await dialog.getByRole("button", { name: "Zaimportuj i wymaż obecny magazyn" }).dblclick();
  const wait = dialog.getByRole("button", { name: /Poczekaj \d s…/ });
  await wait.waitFor();
  assert.equal(await dialog.count(), 1, "the double click closed the import dialog");
  assert.equal(await wait.isDisabled(), true, "the import can be confirmed during the countdown");
  const confirm = dialog.getByRole("button", { name: "Tak, wymaż i zaimportuj" });
  await confirm.waitFor();
  await confirm.click();
  // The dialog stays and says what came in.
  await dialog.getByText(/Zaimportowano magazyn z pliku: /).waitFor();
  if (doneShotName) await page.screenshot({ path: path.join(dir, doneShotName) });
  await dialog.getByRole("button", { name: "Zamknij" }).last().click();
  await dialog.waitFor({ state: "detached" });
}

// Products with photos enough for several progress reports of the export (one per 8 MiB written):
// 40 photos of 1 MiB, stored as the program stores them (a path in the product row).
const PROGRESS_PRODUCTS = 40;
function seedPhotoProducts(dataDir) {
  const folder = path.join(dataDir, "e2e-zdjecia");
  fs.mkdirSync(folder, { recursive: true });
  const values = [];
  for (let i = 0; i < PROGRESS_PRODUCTS; i++) {
    const file = path.join(folder, `zdjecie-${i}.png`);
    const bytes = Buffer.alloc(1 << 20, i);
    PNG.copy(bytes);
    fs.writeFileSync(file, bytes);
    values.push(`('Zdjęcie e2e ${i}', 'E2E-Z${i}', 1, '${file}')`);
  }
  sql(
    dataDir,
    `WITH v(name, sku, q, p) AS (VALUES ${values.join(",")}) ` +
      "INSERT INTO warehouse_products (owner_id, name, sku, quantity, photo_path) " +
      "SELECT (SELECT owner_id FROM accounts ORDER BY id LIMIT 1), name, sku, q, p FROM v",
  );
}

// Holds the program's messages to the page from the export's report past half way until the armed
// hold is released: the page then shows the progress of a run that is still going, however fast.
async function holdExportHalfWay(page) {
  let armed = null;
  await page.routeWebSocket(/\/ws/, (ws) => {
    const server = ws.connectToServer();
    const held = [];
    let holding = false;
    server.onMessage((message) => {
      if (holding) {
        held.push(message);
        return;
      }
      ws.send(message);
      const parsed = JSON.parse(message);
      const data = parsed.t === "event" && parsed.event === "warehouse-backup-progress" ? parsed.payload?.data : null;
      if (armed && data && data.run === "export" && data.products * 2 >= data.productsTotal && data.products < data.productsTotal) {
        const hold = armed;
        armed = null;
        holding = true;
        hold.reached();
        void hold.released.then(() => {
          holding = false;
          for (const m of held.splice(0)) ws.send(m);
        });
      }
    });
  });
  return {
    arm() {
      let reached;
      let release;
      const hold = {
        reachedPromise: new Promise((resolve) => (reached = resolve)),
        released: new Promise((resolve) => (release = resolve)),
      };
      hold.reached = reached;
      armed = hold;
      return { reached: hold.reachedPromise, release };
    },
  };
}

async function catalogue(page, dir, dataDir) {
  // A product with a photo, uploaded through the page (the program has no window here).
  const photo = path.join(dataDir, "e2e-kubek.png");
  fs.writeFileSync(photo, PNG);
  await openTab(page, "Katalog");
  await page.getByRole("button", { name: "Dodaj produkt" }).first().click();
  const add = page.getByRole("dialog", { name: "Dodaj produkt" });
  await add.getByLabel("Tytuł").fill("Kubek e2e");
  await add.getByLabel("SKU").fill("E2E-1");
  await add.getByLabel("Ilość").fill("5");
  const chooser = page.waitForEvent("filechooser");
  await add.getByRole("button", { name: "Wgraj zdjęcie" }).click();
  await (await chooser).setFiles(photo);
  await add.getByRole("button", { name: "Usuń zdjęcie" }).waitFor();
  await page.screenshot({ path: path.join(dir, "warehouse-add-product.png") });
  await add.getByRole("button", { name: "Dodaj produkt" }).click();
  await add.waitFor({ state: "detached" });
  const created = await productRow(page, "Kubek e2e");
  assert.ok(created.thumbnailUrl && !/^https?:/.test(created.thumbnailUrl), `the photo was not stored: ${created.thumbnailUrl}`);
  await page.getByLabel("Szukaj").first().fill("Kubek e2e");
  const img = page.locator("tbody tr", { hasText: "Kubek e2e" }).locator("img");
  await img.waitFor();
  await page.waitForFunction((el) => el.complete && el.naturalWidth > 0, await img.elementHandle());
  assert.match(await img.getAttribute("src"), /^\/asset\//);

  // Linked to both fixture offers from its settings; the sync switch goes off with the new links.
  await page.getByRole("button", { name: "Ustawienia: Kubek e2e" }).click();
  const settings = page.getByRole("dialog", { name: "Ustawienia produktu" });
  await settings.getByRole("button", { name: "Powiąż z ofertą" }).click();
  const link = page.getByRole("dialog", { name: "Powiąż z ofertą" });
  await link.getByLabel("Szukaj oferty").fill("Kubek");
  await link.getByRole("checkbox", { name: "Kubek e2e – oferta", exact: true }).check();
  await link.getByRole("checkbox", { name: "Kubek e2e – oferta usunięta" }).check();
  await page.screenshot({ path: path.join(dir, "warehouse-link-offers.png") });
  await link.getByRole("button", { name: "Powiąż (2)" }).click();
  await link.waitFor({ state: "detached" });
  const sync = settings.getByRole("switch", { name: "Synchronizuj ilość po zamówieniu" });
  assert.equal(await sync.getAttribute("aria-checked"), "false");
  await sync.click();
  await settings.getByRole("button", { name: "Zapisz" }).click();
  await settings.waitFor({ state: "detached" });
  const linked = await productRow(page, "Kubek e2e");
  assert.deepEqual(linked.offers.map((o) => o.price.amountMinor), [2499, 2499]);
  await page.locator("tbody tr", { hasText: "Kubek e2e" }).getByText("24,99").waitFor();
  await page.getByLabel("Szukaj").first().fill("");
  return linked;
}

async function deliveries(page, dir, product) {
  await openTab(page, "Dostawy");
  await page.getByRole("button", { name: "Nowa dostawa" }).click();
  const dialog = page.getByRole("dialog", { name: "Nowa dostawa" });
  await dialog.getByLabel("Dostawca").fill("Hurtownia e2e");
  await dialog.getByRole("button", { name: "Dodaj produkty" }).click();
  const picker = page.getByRole("dialog", { name: "Produkty w dostawie" });
  await picker.getByLabel("Szukaj").fill("Kubek e2e");
  await picker.locator("label", { hasText: "Kubek e2e" }).getByRole("checkbox").check();
  await picker.getByRole("button", { name: "Zapisz wybór (1)" }).click();
  await dialog.getByLabel("Ilość: Kubek e2e").fill("3");
  await page.screenshot({ path: path.join(dir, "warehouse-delivery-dialog.png") });
  await dialog.getByRole("button", { name: "Przyjmij dostawę" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.equal((await productRow(page, "Kubek e2e")).quantity, product.quantity + 3);

  // The same acceptance twice with one key: one stock change.
  const draft = { date: "2026-12-01", supplier: "Hurtownia klucz", lines: [{ productId: product.id, quantity: 2 }] };
  await ok(page, "warehouse_delivery_accept", { deliveryId: null, draft, idempotencyKey: "e2e-accept-key" });
  await ok(page, "warehouse_delivery_accept", { deliveryId: null, draft, idempotencyKey: "e2e-accept-key" });
  assert.equal((await productRow(page, "Kubek e2e")).quantity, product.quantity + 5, "a repeated key accepted the delivery twice");

  // Corrected to 4 pieces, then reverted.
  await page.getByLabel("Szukaj").first().fill("Hurtownia e2e");
  const row = page.locator("tbody tr", { hasText: "Hurtownia e2e" });
  await row.getByRole("button", { name: "Korekta" }).click();
  const correction = page.getByRole("dialog", { name: "Korekta dostawy" });
  await correction.getByLabel("Ilość: Kubek e2e").fill("4");
  await correction.getByRole("button", { name: "Przyjmij korekcję" }).click();
  await correction.waitFor({ state: "detached" });
  assert.equal((await productRow(page, "Kubek e2e")).quantity, product.quantity + 6);
  await row.getByText("Po korekcji").waitFor();
  await row.getByRole("button", { name: "Cofnij" }).click();
  const revert = page.getByRole("dialog", { name: "Cofnąć dostawę?" });
  await revert.getByText("Dostawa od „Hurtownia e2e”").waitFor();
  await page.screenshot({ path: path.join(dir, "warehouse-revert-dialog.png") });
  await revert.getByRole("button", { name: "Cofnij dostawę" }).click();
  await revert.waitFor({ state: "detached" });
  assert.equal((await productRow(page, "Kubek e2e")).quantity, product.quantity + 2);
  await page.getByRole("radio", { name: "Anulowane" }).click();
  await page.locator("tbody tr", { hasText: "Hurtownia e2e" }).getByText("Cofnięte").waitFor();
  await page.getByRole("radio", { name: "Przyjęte" }).click();
  await page.getByLabel("Szukaj").first().fill("");
}

async function events(page, dir) {
  await openTab(page, "Dziennik zdarzeń");
  // The stock saved from the product's settings goes to its offers at once (deliveries wait for the
  // sync schedule): the known offer takes it, the unknown one fails.
  let latest;
  for (let i = 0; i < 60; i++) {
    const list = await ok(page, "warehouse_events_page", {
      params: { search: "", searchTypes: ["stockSync"], status: "all", sort: "oldest", pageIndex: 0, pageSize: 100 },
    });
    latest = list.rows.find((r) => r.type === "stockSync");
    if (latest && latest.status !== "running") break;
    await page.waitForTimeout(500);
  }
  assert.ok(latest && latest.status === "partial", `the catalogue's push did not end partly: ${JSON.stringify(latest)}`);
  const event = await ok(page, "warehouse_event", { eventId: latest.id });
  const pushes = event.changes.flatMap((c) => c.offers);
  assert.ok(pushes.some((o) => o.status === "success"), `no push reached the marketplace: ${JSON.stringify(pushes)}`);
  assert.ok(pushes.some((o) => o.status === "error"), "the push to the unknown offer did not fail");
  // The deliveries' events wait for the schedule: shown running.
  await page.getByRole("progressbar", { name: "W toku" }).first().waitFor();

  const row = page.locator("tbody tr", { has: page.getByRole("button", { name: "Szczegóły" }) }).last();
  await row.waitFor();
  await page.screenshot({ path: path.join(dir, "warehouse-log.png") });
  // The types' names fold as the search beside them does: typed without its diacritics, the
  // type still finds its events.
  await page.getByLabel("Szukaj").first().fill("SYNCHRONIZACJA STANOW");
  await page.locator("tbody tr", { hasText: "Synchronizacja stanów" }).first().waitFor();
  await page.screenshot({ path: path.join(dir, "warehouse-log-search-without-diacritics.png") });
  await page.getByLabel("Szukaj").first().fill("");
  await row.waitFor();
  await page.evaluate((id) => (window.location.hash = `#/magazyn/zdarzenie/${id}`), latest.id);
  await page.getByText("Dziennik zdarzeń", { exact: true }).waitFor();
  await page.getByRole("heading", { name: "Synchronizacja stanów" }).waitFor();
  await page.getByText("Udało się").first().waitFor();
  await page.getByText("Błąd", { exact: true }).first().waitFor();
  await page.screenshot({ path: path.join(dir, "warehouse-event.png") });

  // A retry of the failed push: it runs, and ends with the offer still failing.
  await page.getByRole("button", { name: "Spróbuj ponownie" }).click();
  await page.getByText(new RegExp(`(zdarzenia|Ponowienie zdarzenia) #${latest.id}`)).first().waitFor();
  await page.getByText(/Nie udało się ponowić|zakończone częściowo|ponowiona pomyślnie/).first().waitFor();
  await page.getByRole("button", { name: "Wróć do: Magazyn" }).click();
  await page.getByRole("tab", { name: "Dziennik zdarzeń", selected: true }).waitFor();
  return latest.id;
}

const box = async (page) => {
  const canvas = page.locator("canvas").first();
  await canvas.waitFor();
  const b = await canvas.boundingBox();
  return { at: (x, y) => [b.x + x, b.y + y] };
};

async function drawYard(page, dir) {
  await openTab(page, "Mapa");
  await page.getByRole("button", { name: "Dodaj podwórko" }).click();
  await page.getByRole("menuitem", { name: "Nowe puste podwórko" }).click();
  await page.getByLabel("Nazwa podwórka").fill("Hala e2e");
  await page.getByRole("button", { name: "Utwórz" }).click();
  await page.getByRole("button", { name: "Hala e2e", pressed: true }).waitFor();
  const canvas = await box(page);

  // Walls: three clicks and Enter.
  await page.getByRole("button", { name: "Ściany" }).click();
  // Clicks apart by more than the double-click window: a double click would end the wall.
  for (const [x, y] of [[60, 60], [460, 60], [460, 240]]) {
    await page.mouse.click(...canvas.at(x, y));
    await page.waitForTimeout(450);
  }
  await page.keyboard.press("Enter");
  // Two racks and a pallet, then a pallet removed again with the keyboard.
  await page.getByRole("button", { name: "Regały" }).click();
  await page.mouse.click(...canvas.at(140, 180));
  await page.mouse.click(...canvas.at(240, 180));
  await page.getByRole("button", { name: "Palety" }).click();
  await page.mouse.click(...canvas.at(380, 330));
  await page.mouse.click(...canvas.at(620, 330));
  await page.getByRole("button", { name: "Wybierz i przesuwaj" }).click();
  await page.waitForTimeout(450);
  await page.mouse.click(...canvas.at(620, 330));
  await page.keyboard.press("Delete");
  // The first pallet dragged by one unit to the right.
  await page.mouse.move(...canvas.at(380, 330));
  await page.mouse.down();
  await page.mouse.move(...canvas.at(400, 330), { steps: 5 });
  await page.mouse.move(...canvas.at(420, 330), { steps: 5 });
  await page.mouse.up();
  // A product placed on it.
  await page.waitForTimeout(450);
  await page.mouse.click(...canvas.at(420, 330));
  await page.getByRole("button", { name: "Edytuj", exact: true }).click();
  const place = page.getByRole("dialog", { name: "P1" });
  await place.getByRole("button", { name: "Powiąż produkty" }).click();
  const picker = page.getByRole("dialog", { name: "Powiąż produkty" });
  await picker.getByLabel("Szukaj").fill("Kubek e2e");
  await picker.locator("label", { hasText: "Kubek e2e" }).getByRole("checkbox").check();
  await picker.getByRole("button", { name: "Zapisz wybór (1)" }).click();
  await place.getByLabel("Poziom: Kubek e2e").selectOption({ label: "Piętro 1" });
  await place.getByRole("button", { name: "Zapisz" }).click();
  await place.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Zajętość" }).click();
  await page.waitForTimeout(1500); // the layout is saved 600 ms after the last change

  const before = await ok(page, "warehouse_map_load");
  const yard = before.yards.find((y) => y.name === "Hala e2e");
  assert.ok(yard, "the drawn yard was not saved");
  const kinds = yard.objects.map((o) => o.kind).sort();
  assert.deepEqual(kinds, ["pallet", "rack", "rack", "wall"], `the saved yard: ${JSON.stringify(yard.objects)}`);
  const pallet = yard.objects.find((o) => o.kind === "pallet");
  assert.equal(pallet.code, "P1");
  assert.equal(pallet.x % 0.5, 0, "the dragged pallet was not snapped");
  assert.ok(before.placements.some((p) => p.placeId === pallet.id && p.level === 0 && p.product.name === "Kubek e2e"), "the product was not placed");
  await page.screenshot({ path: path.join(dir, "warehouse-map-drawn.png") });

  await page.reload();
  await page.getByRole("button", { name: "Hala e2e", pressed: true }).waitFor();
  await page.locator("canvas").first().waitFor();
  const after = await ok(page, "warehouse_map_load");
  assert.deepEqual(after.yards.find((y) => y.name === "Hala e2e"), yard, "the yard changed over the reload");
  return before;
}

// The backup chosen for an import travels to the program as an upload: held on its way for the
// picture, it shows its progress, and "Przerwij" stops it at once, back to choosing, with nothing
// to tell and nothing checked.
async function uploadStopped(page, dir, dialog, file, theme) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  let reached;
  const arrived = new Promise((resolve) => (reached = resolve));
  const hold = async (route) => {
    reached();
    await released;
    await route.abort().catch(() => undefined);
  };
  await page.route("**/transfer/upload", hold);
  const inspected = [];
  const seen = (request) => {
    if (request.url().includes("/transfer/upload")) inspected.push(request.url());
  };
  await dialog.getByRole("tab", { name: "Import" }).click();
  const chooser = page.waitForEvent("filechooser");
  await dialog.getByRole("button", { name: "Wybierz plik kopii…" }).click();
  await (await chooser).setFiles(file);
  await arrived;
  page.on("request", seen);
  await dialog.getByText(/Wysyłanie pliku do programu: .+ z .+/).waitFor();
  assert.equal(await dialog.getByRole("progressbar").count(), 1, "the upload shows no progress bar");
  await page.screenshot({ path: path.join(dir, `warehouse-backup-upload-${theme}.png`) });
  await dialog.getByRole("button", { name: "Przerwij" }).click();
  await dialog.getByRole("progressbar").waitFor({ state: "detached" });
  await dialog.getByRole("button", { name: "Wybierz plik kopii…" }).waitFor();
  assert.equal(await dialog.getByRole("alert").count(), 0, "a stopped upload is told as a failure");
  assert.equal(await dialog.getByText("Po imporcie:").count(), 0, "a stopped upload was checked");
  release();
  page.off("request", seen);
  await page.unroute("**/transfer/upload", hold);
  assert.deepEqual(inspected, [], "the stopped upload was sent again");
  await dialog.getByRole("tab", { name: "Eksport" }).click();
}

async function backupRoundTrip(page, dir, dataDir, map) {
  seedPhotoProducts(dataDir);
  const hold = await holdExportHalfWay(page);
  const themes = await themeOrder(page);
  const file = path.join(dataDir, "e2e-kopia.vestrmagazyn");
  // The export in each theme, held half way for its picture; the last one is imported again.
  for (const theme of [...themes].reverse()) {
    await setTheme(page, theme);
    await openTab(page, "Mapa");
    await page.getByRole("button", { name: "Hala e2e", exact: true }).waitFor();
    await page.getByRole("button", { name: "Import / eksport" }).click();
    const dialog = page.getByRole("dialog", { name: "Import i eksport magazynu" });
    if (theme === themes[0]) await page.screenshot({ path: path.join(dir, "warehouse-backup-export.png") });
    const download = page.waitForEvent("download");
    const held = hold.arm();
    await dialog.getByRole("button", { name: "Eksportuj do pliku" }).click();
    await held.reached;
    await dialog.getByText(/Zapisywanie kopii: \d+ z \d+ produktów/).waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Przerwij" }).isEnabled(), true, "the running export cannot be stopped");
    await page.screenshot({ path: path.join(dir, `warehouse-backup-progress-${theme}.png`) });
    held.release();
    await (await download).saveAs(file);
    await dialog.getByText("Zapisano kopię magazynu.").waitFor();
    await uploadStopped(page, dir, dialog, file, theme);
    await dialog.getByRole("button", { name: "Zamknij" }).last().click();
    await dialog.waitFor({ state: "detached" });
  }
  await importDemo(page, dir, file, "warehouse-backup-import.png", "warehouse-backup-imported.png");
  const back = await ok(page, "warehouse_map_load");
  assert.deepEqual(back.yards.map((y) => y.name), map.yards.map((y) => y.name));
  assert.deepEqual(
    back.yards.map((y) => y.objects.length),
    map.yards.map((y) => y.objects.length),
  );
  await page.getByRole("button", { name: "Hala e2e", exact: true }).waitFor();
  const photos = await ok(page, "warehouse_products_page", { params: { search: "Zdjęcie e2e", stock: "all", pageIndex: 0, pageSize: 50 } });
  assert.equal(photos.rows.length, PROGRESS_PRODUCTS, "the photo products did not come back");
  // The other screens are pictured without the fixture.
  sql(dataDir, "DELETE FROM warehouse_products WHERE sku LIKE 'E2E-Z%'");
}

// What an import overtook, where the seller acted, in each theme: a second window imports the backup
// again while this one shows the map, and the pallet dragged on the map it still shows is told that the
// import replaced the layout (the imported map comes in its place); then while a product's dialog is
// open, and its save is told that the import replaced the product, with the way back to the catalogue.
// The import dialog of that window says beforehand and afterwards that the file holds no offer links.
async function overtakenByImport(page, dir, file) {
  const themes = await themeOrder(page);
  const other = await page.context().newPage();
  await other.goto(page.url().replace(/#.*$/, "#/magazyn"));
  await other.getByRole("heading", { name: "Magazyn" }).waitFor();
  const importThere = async (shotName, doneShotName) => {
    await openTab(other, "Mapa");
    await other.getByRole("button", { name: "Hala e2e", exact: true }).waitFor();
    await importDemo(other, dir, file, shotName, doneShotName);
  };
  for (const theme of themes) {
    await setTheme(page, theme);
    await setTheme(other, theme);
    await openTab(page, "Mapa");
    await page.getByRole("button", { name: "Hala e2e", exact: true }).click();
    await page.getByRole("button", { name: "Hala e2e", pressed: true }).waitFor();
    await page.locator("canvas").first().waitFor();
    await importThere(`warehouse-backup-nolinks-${theme}.png`, `warehouse-backup-imported-nolinks-${theme}.png`);
    // The map this window shows is the one the import replaced: the pallet moved on it is not saved.
    const palletOf = (loaded) => loaded.yards.find((y) => y.name === "Hala e2e").objects.find((o) => o.kind === "pallet");
    const imported = palletOf(await ok(page, "warehouse_map_load"));
    await page.getByRole("button", { name: "Wybierz i przesuwaj" }).click();
    const canvas = await box(page);
    await page.mouse.move(...canvas.at(420, 330));
    await page.mouse.down();
    await page.mouse.move(...canvas.at(460, 330), { steps: 5 });
    await page.mouse.up();
    await page.getByText("Import magazynu zastąpił mapę, zanim zmiany zdążyły się zapisać").waitFor();
    await page.screenshot({ path: path.join(dir, `warehouse-map-overtaken-${theme}.png`) });
    assert.deepEqual(palletOf(await ok(page, "warehouse_map_load")), imported, "the move on the replaced map was saved");

    await openTab(page, "Katalog");
    await page.getByLabel("Szukaj").first().fill("Kubek e2e");
    await page.getByRole("button", { name: "Ustawienia: Kubek e2e" }).click();
    const settings = page.getByRole("dialog", { name: "Ustawienia produktu" });
    await settings.getByRole("button", { name: "Zapisz" }).waitFor();
    await importThere();
    await settings.getByLabel("Tytuł", { exact: true }).fill("Kubek e2e po imporcie");
    await settings.getByRole("button", { name: "Zapisz" }).click();
    const alert = settings.getByRole("alert").filter({ hasText: "Import magazynu zastąpił ten produkt" });
    await alert.waitFor();
    assert.equal(await alert.getByText(/Spróbuj ponownie/).count(), 0, "the answer asks for a retry that cannot succeed");
    assert.equal(await settings.getByRole("button", { name: "Zapisz" }).isDisabled(), true, "the replaced product can be saved again");
    await alert.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(dir, `warehouse-product-overtaken-${theme}.png`) });
    await alert.getByRole("button", { name: "Otwórz katalog ponownie" }).click();
    await settings.waitFor({ state: "detached" });
    await productRow(page, "Kubek e2e");
    await page.getByLabel("Szukaj").first().fill("");
  }
  await other.close();
  await setTheme(page, themes[0]);
}

// An order of the offer whose link the import dropped, taken by the stock sync's next session: it takes
// nothing off stock, and the event log counts and lists it, in each theme, with who sets it right. The
// seller marks the line as set by hand: it leaves the list (pictured in each theme after the mark). The
// order goes again afterwards.
const UNTAKEN_ORDER = "e2e-bez-produktu";
// An order of `units` pieces through the offer whose link the import dropped, as the orders sync stores one.
function orderOfTheOffer(dataDir, external, units) {
  sql(
    dataDir,
    "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, customer_city, amount_minor) " +
      `SELECT owner_id, id, '${external}', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), 'to-ship', 'InPost', 'Anna Nowak', 'Poznań', 4998 ` +
      "FROM accounts WHERE platform = 'allegro' ORDER BY id LIMIT 1; " +
      "INSERT INTO order_items (order_id, offer_id, offer_name, quantity) " +
      `SELECT id, '${KNOWN_OFFER}', 'Kubek e2e – oferta', ${units} FROM orders WHERE external_id = '${external}'`,
  );
}
async function orderThatTookNothing(page, dir, dataDir) {
  await ok(page, "set_warehouse_sync_mode", { mode: "onOrders" });
  orderOfTheOffer(dataDir, UNTAKEN_ORDER, 2);
  let found;
  for (let i = 0; i < 180; i++) {
    found = await ok(page, "warehouse_unlinked_orders");
    if (found.orders.some((o) => o.externalId === UNTAKEN_ORDER)) break;
    await page.waitForTimeout(500);
  }
  assert.ok(found.orders.some((o) => o.externalId === UNTAKEN_ORDER), `the order is not told: ${JSON.stringify(found)}`);
  for (const theme of await themeOrder(page)) {
    await setTheme(page, theme);
    await openTab(page, "Dziennik zdarzeń");
    const notice = page.locator("section", { has: page.getByRole("heading", { name: /ze stanem nierozliczonym po imporcie magazynu/ }) });
    const line = notice.getByRole("listitem").filter({ hasText: UNTAKEN_ORDER }).locator("[data-line]").filter({ hasText: "Kubek e2e – oferta" });
    await line.getByText("do ustawienia ręcznie").waitFor();
    assert.match(await line.locator("span").first().innerText(), /× 2$/, "the line's pieces");
    await line.getByRole("button", { name: /^Oznacz jako ustawione ręcznie: Kubek e2e – oferta/ }).waitFor();
    await page.screenshot({ path: path.join(dir, `warehouse-log-unlinked-${theme}.png`) });
    // The same pieces summed per offer.
    await notice.getByRole("radio", { name: "Sztuki według ofert" }).click();
    await notice.getByRole("row").filter({ hasText: "Kubek e2e – oferta" }).waitFor();
    await page.screenshot({ path: path.join(dir, `warehouse-log-unlinked-offers-${theme}.png`) });
    await notice.getByRole("radio", { name: "Zamówienia" }).click();
    // The Katalog shows the offers the import left without a product, with the way back.
    await openTab(page, "Katalog");
    const filter = page.getByRole("switch", { name: /Oferty bez produktu \(\d+\)/ });
    await filter.click();
    await page.getByRole("columnheader", { name: "Bez produktu od" }).waitFor();
    await page.getByRole("button", { name: /Importuj z ofert: \d+ ofert/ }).waitFor();
    await page.locator("tbody tr").first().waitFor();
    await page.screenshot({ path: path.join(dir, `warehouse-catalog-unlinked-${theme}.png`) });
    await filter.click();
    await page.getByRole("columnheader", { name: "Bez produktu od" }).waitFor({ state: "detached" });
  }
  // The seller took the pieces off by hand and marks the line: it is not listed any more.
  await openTab(page, "Dziennik zdarzeń");
  const listed = page.getByRole("listitem").filter({ hasText: UNTAKEN_ORDER });
  await listed.getByRole("button", { name: /^Oznacz jako ustawione ręcznie: Kubek e2e – oferta/ }).click();
  await listed.waitFor({ state: "detached" });
  const after = await ok(page, "warehouse_unlinked_orders");
  assert.ok(!after.orders.some((o) => o.externalId === UNTAKEN_ORDER), `the marked order is still told: ${JSON.stringify(after)}`);
  for (const theme of await themeOrder(page)) {
    await setTheme(page, theme);
    await openTab(page, "Dziennik zdarzeń");
    await page.locator("tbody tr").first().waitFor();
    await page.screenshot({ path: path.join(dir, `warehouse-log-unlinked-marked-${theme}.png`) });
  }
  await cancelledAfterTheHand(page, dir, dataDir);
}

// Another order of that offer, listed to set by hand and not marked, is cancelled: its line stays and says,
// in the seller's words, to put back a stock set by hand (pictured in each theme); the seller says it was
// never set, and the line leaves the list.
const CANCELLED_ORDER = "e2e-anulowane-po-imporcie";
async function cancelledAfterTheHand(page, dir, dataDir) {
  orderOfTheOffer(dataDir, CANCELLED_ORDER, 3);
  const lineOf = async () => {
    const found = await ok(page, "warehouse_unlinked_orders");
    return found.orders.find((o) => o.externalId === CANCELLED_ORDER)?.lines[0];
  };
  let line;
  for (let i = 0; i < 180 && !line; i++) {
    line = await lineOf();
    if (!line) await page.waitForTimeout(500);
  }
  assert.equal(line?.kind, "notTaken", `the order is not told: ${JSON.stringify(line)}`);
  sql(dataDir, `UPDATE orders SET status = 'cancelled' WHERE external_id = '${CANCELLED_ORDER}'`);
  for (let i = 0; i < 180 && line?.kind !== "undoneByCancel"; i++) {
    await page.waitForTimeout(500);
    line = await lineOf();
  }
  assert.equal(line?.kind, "undoneByCancel", `the cancelled line left the list or says nothing: ${JSON.stringify(line)}`);
  const listed = page.getByRole("listitem").filter({ hasText: CANCELLED_ORDER });
  for (const theme of await themeOrder(page)) {
    await setTheme(page, theme);
    await openTab(page, "Dziennik zdarzeń");
    await listed.getByText(/zamówienie anulowane — jeśli stan był poprawiony ręcznie, przywróć go/).waitFor();
    await listed.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(dir, `warehouse-log-unlinked-cancelled-${theme}.png`) });
  }
  await listed.getByRole("button", { name: /^Nie poprawiano: Kubek e2e – oferta/ }).click();
  await listed.waitFor({ state: "detached" });
  assert.equal(await lineOf(), undefined, "the seller's word leaves the line listed");
  sql(dataDir, `DELETE FROM orders WHERE external_id = '${CANCELLED_ORDER}'`);
}

// Every product of the catalogue selected and the removal asked for: the dialog reads the ids the
// selection stands for and asks about that many, and is cancelled, nothing removed.
async function removeAllDialog(page, dir, theme) {
  const before = await ok(page, "warehouse_products_page", { params: { search: "", stock: "all", pageIndex: 0, pageSize: 1 } });
  await page.getByRole("checkbox", { name: "Zaznacz wszystkie na stronie" }).check();
  await page.getByRole("button", { name: /^Zaznacz wszystkie \d+ produkt/ }).click();
  await page.getByText(/^Zaznaczono wszystkie \d+ produkt/).waitFor();
  await page.getByRole("button", { name: "Usuń z Vestrano" }).click();
  const dialog = page.getByRole("dialog", { name: "Usunąć z magazynu?" });
  await dialog.getByText(new RegExp(`^${before.total} zaznacz`)).waitFor();
  await page.screenshot({ path: path.join(dir, `warehouse-remove-all-${theme}.png`) });
  await dialog.getByRole("button", { name: "Anuluj" }).click();
  await dialog.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Wyczyść zaznaczenie" }).click();
  const after = await ok(page, "warehouse_products_page", { params: { search: "", stock: "all", pageIndex: 0, pageSize: 1 } });
  assert.equal(after.total, before.total, "cancelling the removal removed products");
}

async function screenshots(page, dir, eventId) {
  const themes = await themeOrder(page);
  for (const theme of themes) {
    await setTheme(page, theme);
    for (const [tab, name] of [
      ["Katalog", "catalog"],
      ["Dostawy", "deliveries"],
      ["Dziennik zdarzeń", "log"],
      ["Mapa", "map"],
    ]) {
      await openTab(page, tab);
      if (tab === "Mapa") await page.locator("canvas").first().waitFor();
      else await page.locator("tbody tr").first().waitFor();
      await page.waitForTimeout(500);
      await page.screenshot({ path: path.join(dir, `warehouse-${name}-${theme}.png`) });
      if (tab === "Katalog") await removeAllDialog(page, dir, theme);
    }
    await page.evaluate((id) => (window.location.hash = `#/magazyn/zdarzenie/${id}`), eventId);
    await page.getByText("Dziennik zdarzeń", { exact: true }).waitFor();
    await page.waitForTimeout(500);
    await page.screenshot({ path: path.join(dir, `warehouse-event-${theme}.png`) });
    await page.getByRole("button", { name: "Wróć do: Magazyn" }).click();
  }
  await setTheme(page, themes[0]);
  await openTab(page, "Katalog");
}

export async function warehouseFlow(page, dir, dataDir) {
  seedOffers(dataDir);
  // The fakes write the demo warehouse into the data folder when they are given one, else beside their keys.
  const demo = [path.join(dataDir, "demo-magazyn.vestrmagazyn"), path.join(path.dirname(dataDir), "keys", "demo-magazyn.vestrmagazyn")].find((f) => fs.existsSync(f));
  assert.ok(demo, "the fakes wrote no demo warehouse");
  await page.evaluate(() => (window.location.hash = "#/magazyn"));
  await page.getByRole("heading", { name: "Magazyn" }).waitFor();
  await openTab(page, "Mapa");
  await page.getByRole("button", { name: "Podwórko 1", exact: true }).waitFor();
  await importDemo(page, dir, demo);
  const product = await catalogue(page, dir, dataDir);
  await deliveries(page, dir, product);
  const eventId = await events(page, dir);
  const map = await drawYard(page, dir);
  await backupRoundTrip(page, dir, dataDir, map);
  await overtakenByImport(page, dir, path.join(dataDir, "e2e-kopia.vestrmagazyn"));
  await orderThatTookNothing(page, dir, dataDir);
  await screenshots(page, dir, eventId);
  sql(dataDir, `DELETE FROM orders WHERE external_id = '${UNTAKEN_ORDER}'`);
}
