// The offer editor against the fake marketplace: a demo Allegro offer opened from the offers list,
// its condition parameter and description changed and sent, and the change read back from the fake
// Allegro after the local copy of the offer's content was dropped; then a new Allegro offer made
// from a product of the fake's catalogue; last, an Erli offer opened while the fake Erli holds its
// delivery price lists, which shows the form's own parts until the marketplace's come. Screenshots
// of the editor in both themes.
//
// Runs after the offers sync step, which stores the fake account's first offers.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { invoke } from "./courier-tabs.mjs";
import { sql } from "./offers-sync.mjs";
import { bothThemes } from "./orders-selection.mjs";
import { waitUntil } from "./waits.mjs";

// The fake's demo category parameter "Stan" and its values (tests/fakes).
const CONDITION_PATH = "parameters.11323";
const USED = "11323_2";
const DESCRIPTION_TEXT = "Zmieniono w edytorze e2e.";

const allFields = (schema) => schema.sections.flatMap((s) => s.fields);
const fieldOf = (schema, path) => allFields(schema).find((f) => f.path === path);
const descriptionText = (schema) =>
  JSON.stringify(allFields(schema).filter((f) => f.control.kind === "description").map((f) => f.control.sections));

async function openList(page) {
  await page.evaluate(() => (window.location.hash = "#/oferty"));
  await page.getByRole("heading", { name: "Oferty", exact: true }).waitFor();
}

/** Syncs one offer by its number through the sync dialog and waits for the run's end. */
async function syncOne(page, externalId) {
  await page.getByRole("button", { name: "Synchronizuj z platformami" }).click();
  const dialog = page.getByRole("dialog", { name: "Synchronizuj z platformami" });
  await dialog.getByRole("radio", { name: "Numery ofert" }).click();
  await dialog.getByRole("radiogroup", { name: "Konto" }).getByRole("radio").filter({ hasText: "Allegro" }).first().click();
  await dialog.getByRole("textbox", { name: "Numery ofert" }).fill(externalId);
  await dialog.getByRole("button", { name: "Synchronizuj", exact: true }).click();
  await dialog.waitFor({ state: "detached" });
  const panel = page.getByTestId("offers-sync-panel");
  await panel.getByText("Synchronizacja zakończona", { exact: true }).waitFor();
  await panel.getByRole("button", { name: "Zamknij" }).click();
  await panel.waitFor({ state: "detached" });
}

async function waitForEditor(page) {
  const editor = page.getByTestId("offer-editor");
  await editor.waitFor();
  // The form's own parts may come first; the form is whole when the marketplace's are in too.
  await page.getByText(/^Wczytywanie (formularza|danych z platformy)/).waitFor({ state: "detached" });
  await page.locator("[data-path]").first().waitFor();
  return editor;
}

/**
 * The fake Erli's fault control (vestrano-fakes --fault-control): "hold" keeps every answer to
 * `request` ("GET /path") back until "release"; "holds" tells which held requests have arrived.
 */
async function erliFaults(erliOrigin, what, request) {
  const reply = await fetch(new URL(`/__faults/${what}`, erliOrigin), request ? { method: "POST", body: JSON.stringify({ request }) } : {});
  const text = await reply.text();
  assert.ok(reply.ok, `the fake Erli's /__faults/${what} answered ${reply.status}: ${text}`);
  return JSON.parse(text);
}

const PRICE_LISTS = "GET /svc/shop-api/delivery/priceLists";
const priceListChoices = (page) =>
  page.locator('[data-path="deliveryPriceList"] select option').evaluateAll((options) => options.map((o) => o.textContent));

/**
 * An Erli offer opened while the fake holds Erli's delivery price lists: the editor shows the
 * form's own fields at once, saying the platform's part is still coming, and the whole form (with
 * the account's price lists to choose from) once the answer is let go.
 */
async function erliEditorWhileHeld(page, dir, dataDir, erliOrigin) {
  const row = sql(
    dataDir,
    "SELECT o.id FROM offers o JOIN accounts a ON a.id = o.account_id " +
      "WHERE a.platform = 'erli' AND o.status = 'draft' ORDER BY o.id LIMIT 1",
  );
  assert.notEqual(row, "", "no Erli draft to edit (the multi-listing step makes them)");
  await erliFaults(erliOrigin, "hold", PRICE_LISTS);
  try {
    await page.evaluate((id) => (window.location.hash = `#/oferty/${id}/edycja`), Number(row));
    await page.getByTestId("offer-editor").waitFor();
    await waitUntil("the editor's ask for Erli's price lists, held at the fake", async () => (await erliFaults(erliOrigin, "holds"))[PRICE_LISTS]?.arrived);
    // Held: the local parts are in, not the bare loading line.
    await page.getByText(/^Wczytywanie danych z platformy/).waitFor();
    await page.locator('[data-path="deliveryPriceList"]').waitFor();
    assert.equal(await page.getByText(/^Wczytywanie formularza/).count(), 0, "the editor shows only its loading line");
    assert.ok((await page.locator("[data-path]").count()) > 3, "the held editor shows the form's own fields");
    const held = await priceListChoices(page);
    assert.ok(!(held.includes("Cennik standardowy") && held.includes("Gabaryty")), `Erli's price lists came while held: ${held}`);
    assert.deepEqual((await erliFaults(erliOrigin, "holds"))[PRICE_LISTS], { arrived: true }, "the price lists were answered while held");
    await bothThemes(page, dir, "offer-editor-erli-held");
  } finally {
    await erliFaults(erliOrigin, "release", PRICE_LISTS);
  }
  await waitForEditor(page);
  await waitUntil("Erli's price lists in the form", () => priceListChoices(page), (names) => names.includes("Cennik standardowy") && names.includes("Gabaryty"));
}

async function waitForRefresh(page) {
  await page.getByText("Przeliczanie pól…").waitFor({ state: "detached" });
}

// An 8×8 PNG picture.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGOoXPEBK2IYWhIAjwWEQQN7LAYAAAAASUVORK5CYII=",
  "base64",
);

/**
 * A picture added from a file: the page uploads it, the fake image storage keeps it, the fake
 * Allegro copies it to an address on its own picture host, and the page shows the picture from
 * there.
 */
async function addPicture(page, dir) {
  const file = path.join(dir, "..", "e2e-offer-picture.png");
  fs.writeFileSync(file, PNG);
  try {
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Dodaj zdjęcia" }).first().click();
    await (await chooser).setFiles(file);
    const shown = page.locator('[data-testid="editor-image"] img[src*="/offer-images/"]').first();
    await shown.waitFor();
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await shown.elementHandle());
  } finally {
    // Only now: the page reads a chosen file when it uploads it, not when it is chosen.
    fs.rmSync(file, { force: true });
  }
}

/** A picture added from a file, shown wherever the marketplace's form keeps it. */
async function addAnyPicture(page, dir) {
  const file = path.join(dir, "..", "e2e-offer-picture.png");
  fs.writeFileSync(file, PNG);
  try {
    const before = await page.locator('[data-testid="editor-image"] img').count();
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Dodaj zdjęcia" }).first().click();
    await (await chooser).setFiles(file);
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="editor-image"] img').length > n, before);
  } finally {
    fs.rmSync(file, { force: true });
  }
}

/**
 * Fills the fields the editor names as missing: a text or a number (a price, with its unit when
 * none is chosen), else a select's first choice.
 */
async function fillMissing(page) {
  for (let round = 0; round < 3; round++) {
    const boxes = page.locator('[data-path]:has([data-mark="missing"])');
    const count = await boxes.count();
    if (count === 0) return;
    for (let i = 0; i < count; i++) {
      const box = boxes.nth(i);
      const input = box.locator("input:not([type=checkbox]):not([type=file]):not([type=radio]), textarea").first();
      const select = box.locator("select").first();
      const typed = (await input.count()) > 0;
      if (typed) await input.fill((await input.getAttribute("inputmode")) === "decimal" || (await input.getAttribute("type")) === "number" ? "49" : "Demo e2e");
      if ((await select.count()) > 0 && (!typed || (await select.inputValue()) === "")) {
        const value = await select.evaluate((s) => [...s.options].find((o) => o.value && !o.disabled)?.value ?? "");
        if (value) await select.selectOption(value);
      }
    }
    await waitForRefresh(page);
  }
}

/**
 * "Zapisz i wyślij": the editor names the required fields still empty before anything is sent
 * (they are then filled), and the list it returns to says the offer was sent.
 */
async function sendAndReturn(page, dir, name) {
  const failed = page.getByTestId("offer-editor").getByRole("alert");
  const back = page.getByRole("heading", { name: "Oferty", exact: true });
  for (let attempt = 0; attempt < 2; attempt++) {
    await page.getByRole("button", { name: "Zapisz i wyślij" }).click();
    await Promise.race([back.waitFor(), failed.waitFor()]);
    if (!(await failed.isVisible())) break;
    const text = await failed.textContent();
    if (attempt > 0 || !text.startsWith("Uzupełnij przed wysłaniem: ")) assert.fail(`the save was refused: ${text}`);
    if (name) await bothThemes(page, dir, `${name}-missing`);
    await fillMissing(page);
  }
  await page.getByTestId("offer-saved").getByText(/i wysłano ją do Allegro/).waitFor();
  // The list with the line that says the offer went: checked for contrast in both themes.
  if (name) await bothThemes(page, dir, `${name}-sent`);
}

export async function offerEditorFlow(page, dir, dataDir, erliOrigin) {
  const row = sql(
    dataDir,
    "SELECT o.id, o.external_id, o.title FROM offers o JOIN accounts a ON a.id = o.account_id " +
      "WHERE a.platform = 'allegro' AND o.external_id LIKE '150%' AND o.status = 'active' ORDER BY o.external_id LIMIT 1",
  );
  assert.notEqual(row, "", "no synced demo Allegro offer to edit (the offers sync step runs first)");
  const [idText, externalId, ...titleParts] = row.split("|");
  const offerId = Number(idText);
  const title = titleParts.join("|");

  // Opened from the list through the selection bar.
  await openList(page);
  await page.getByRole("tab", { name: /Wszystkie statusy/ }).click();
  await page.getByRole("textbox", { name: "Szukaj" }).fill(externalId);
  await page.getByText("Wyświetlanie 1–1 z 1").waitFor();
  await page.getByRole("checkbox", { name: `Zaznacz ofertę ${title}` }).check();
  await page.waitForTimeout(300); // the bar's slide-in
  await page.getByRole("button", { name: "Edytuj ofertę" }).click();
  await waitForEditor(page);
  assert.match(await page.evaluate(() => window.location.hash), new RegExp(`#/oferty/${offerId}/edycja$`));
  // The price as a Polish reader writes it: a decimal comma, never a point.
  const price = await page.locator('[data-path="price"] input').first().inputValue();
  assert.match(price, /^\d+(,\d{1,2})?$/, `the price field shows "${price}"`);

  // The condition parameter and the description's first text column.
  const condition = page.locator(`[data-path="${CONDITION_PATH}"]`);
  await condition.locator("select").first().selectOption(USED);
  await waitForRefresh(page);
  const text = page.locator(".pm-editor").first();
  await text.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type(DESCRIPTION_TEXT);
  await page.getByText(DESCRIPTION_TEXT).waitFor();
  await bothThemes(page, dir, "offer-editor");
  await sendAndReturn(page, dir, null);

  // Read back from the fake: the local content dropped, the offer synced again by its number.
  sql(dataDir, `DELETE FROM offer_details WHERE offer_id = ${offerId}`);
  await syncOne(page, externalId);
  const reloaded = await invoke(page, "offer_editor_load", { offerId });
  const field = fieldOf(reloaded, CONDITION_PATH);
  assert.ok(field, `the reloaded form has no ${CONDITION_PATH}: ${JSON.stringify(allFields(reloaded).map((f) => f.path))}`);
  assert.equal(field.control.value, USED, `the fake kept the condition ${JSON.stringify(field.control)}`);
  assert.ok(descriptionText(reloaded).includes(DESCRIPTION_TEXT), `the fake kept the description ${descriptionText(reloaded)}`);

  // A new Allegro offer from a catalogue product found by name.
  await openList(page);
  await page.getByRole("button", { name: "Nowa oferta" }).click();
  const dialog = page.getByRole("dialog", { name: "Nowa oferta" });
  await dialog.getByRole("radio").filter({ hasText: "Allegro" }).first().click();
  await dialog.getByRole("button", { name: "Edytuj ofertę" }).click();
  await waitForEditor(page);
  const newId = Number(/#\/oferty\/(\d+)\/edycja/.exec(await page.evaluate(() => window.location.hash))?.[1]);
  assert.ok(newId > 0, "the new offer's editor is open");
  const search = page.getByTestId("catalog-search").first();
  await search.getByRole("button", { name: "Produkt nie ma kodu EAN? Szukaj po nazwie" }).click();
  // The catalogue's search takes the phrase in any letter case.
  const phrase = title.split(" ")[0].toLowerCase();
  await search.getByRole("textbox", { name: "Szukaj po nazwie produktu" }).fill(phrase);
  await search.getByRole("button", { name: "Szukaj", exact: true }).click();
  const first = search.locator("li button").first();
  await first.waitFor();
  await bothThemes(page, dir, "offer-editor-catalog");
  // Read before the pick: the list closes once a product is chosen.
  const picked = (await first.textContent()) ?? "";
  await first.click();
  await search.getByRole("button", { name: "Wypełnij formularz" }).click();
  await waitForRefresh(page);
  // The untitled offer takes its title from the product.
  const titleField = page.getByRole("textbox", { name: "Tytuł oferty" }).first();
  const filledTitle = await titleField.inputValue();
  assert.ok(filledTitle !== "" && picked.includes(filledTitle), `the title after "Wypełnij formularz": "${filledTitle}" (picked ${picked})`);
  // Its empty gallery takes the product's picture, which the fake serves.
  const adopted = page.getByTestId("editor-image").locator("img").first();
  await adopted.waitFor();
  assert.ok(!(await adopted.getAttribute("src"))?.includes("/offer-images/"), "the gallery's first picture is the product's");
  await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await adopted.elementHandle());
  await addPicture(page, dir);
  await bothThemes(page, dir, "offer-editor-new");
  await sendAndReturn(page, dir, "offer-editor-new");
  const created = sql(dataDir, `SELECT external_id FROM offers WHERE id = ${newId}`);
  assert.notEqual(created, "", "the new offer got no Allegro number");
  const stored = await invoke(page, "offer_editor_load", { offerId: newId });
  const linked = allFields(stored).find((f) => f.control.kind === "catalogProduct");
  assert.ok(linked && linked.control.value && linked.control.value.startsWith("p-"), `the new offer is linked to a catalogue product: ${JSON.stringify(linked?.control)}`);

  await erliEditorWhileHeld(page, dir, dataDir, erliOrigin);
  await erliCreateUnanswered(page, dir, dataDir, erliOrigin);
}

/**
 * "Zapisz i wyślij" on the Erli draft open in the editor while the fake Erli, slow, holds its answer
 * to the create past the program's time limit for it: the product is made at Erli, the answer never
 * comes, and the editor says the offer may already be listed, with "Sprawdź ponownie" — never that
 * nothing happened. Once Erli answers again, the check links the one product and nothing is listed
 * twice.
 */
async function erliCreateUnanswered(page, dir, dataDir, erliOrigin) {
  const offerId = Number(/#\/oferty\/(\d+)\/edycja/.exec(await page.evaluate(() => window.location.hash))?.[1]);
  assert.ok(offerId > 0, "the Erli draft's editor is open");
  // Erli names a product by its SKU: a draft without one gets one here.
  let sku = sql(dataDir, `SELECT trim(coalesce(sku, '')) FROM offers WHERE id = ${offerId}`);
  if (sku === "") {
    sku = `E2E-NIEODP-${offerId}`;
    await page.locator('[data-path="sku"] input').first().fill(sku);
    await waitForRefresh(page);
  }
  const create = `POST /svc/shop-api/products/${sku}`;
  await erliFaults(erliOrigin, "hold", create);
  const failed = page.getByTestId("offer-editor").getByRole("alert");
  let waitedInWords = false;
  const waitLine = page.getByTestId("offer-send-waiting");
  const watchWait = async () => {
    try {
      await waitLine.getByText(/^Wysyłamy ofertę do platformy .+ i czekamy na jej odpowiedź — to może potrwać do minuty\.$/).waitFor({ timeout: 60_000 });
      waitedInWords = true;
      await bothThemes(page, dir, "offer-editor-erli-waiting");
    } catch {
      /* told below */
    }
  };
  const watching = watchWait();
  try {
    for (let attempt = 0; attempt < 3; attempt++) {
      await page.getByRole("button", { name: "Zapisz i wyślij" }).click();
      await failed.waitFor({ timeout: 90_000 });
      const text = (await failed.textContent()) ?? "";
      if (attempt < 2 && text.startsWith("Uzupełnij przed wysłaniem: ")) {
        if (text.includes("Zdjęcia")) await addAnyPicture(page, dir);
        await fillMissing(page);
        continue;
      }
      assert.match(text, /^Wysyłka mogła dotrzeć do platformy, ale jej odpowiedź nie przyszła/, `the unanswered create was told as: ${text}`);
      break;
    }
    // While the create waited the editor said so in words (its answer took the program's whole
    // time limit), not with a spinner alone.
    await watching;
    assert.ok(waitedInWords, "the editor showed only a spinner while the create waited for Erli");
    assert.deepEqual((await erliFaults(erliOrigin, "holds"))[create], { arrived: true }, "the create reached the fake Erli");
    await page.getByRole("button", { name: "Sprawdź ponownie" }).waitFor();
    await bothThemes(page, dir, "offer-editor-erli-unanswered");
  } finally {
    await erliFaults(erliOrigin, "release", create);
  }
  // The seller looks elsewhere meanwhile: the offers list, another offer's editor, then this
  // editor again, which loads its form anew. The notice and its check are still there.
  const other = Number(
    sql(
      dataDir,
      "SELECT o.id FROM offers o JOIN accounts a ON a.id = o.account_id " +
        "WHERE a.platform = 'allegro' AND o.external_id LIKE '150%' AND o.status = 'active' ORDER BY o.external_id LIMIT 1",
    ),
  );
  assert.ok(other > 0 && other !== offerId, "no other offer to open meanwhile");
  await openList(page);
  await page.evaluate((id) => (window.location.hash = `#/oferty/${id}/edycja`), other);
  await waitForEditor(page);
  assert.equal(await page.getByTestId("offer-uncertain-create").count(), 0, "another offer's editor shows this offer's uncertain create");
  await page.evaluate((id) => (window.location.hash = `#/oferty/${id}/edycja`), offerId);
  await waitForEditor(page);
  await page.getByTestId("offer-uncertain-create").getByText(/^Wysyłka mogła dotrzeć do platformy/).waitFor();
  await page.getByRole("button", { name: "Sprawdź ponownie" }).waitFor();
  await bothThemes(page, dir, "offer-editor-erli-unanswered-reopened");
  assert.equal(sql(dataDir, `SELECT coalesce(external_id, '') FROM offers WHERE id = ${offerId}`), "", "the offer was linked before the check");
  await page.getByRole("button", { name: "Sprawdź ponownie" }).click();
  await page.getByTestId("offer-saved").waitFor({ timeout: 90_000 });
  const linked = sql(dataDir, `SELECT external_id FROM offers WHERE id = ${offerId}`);
  assert.equal(linked, sku, "the check linked the product the unanswered create made");
}
