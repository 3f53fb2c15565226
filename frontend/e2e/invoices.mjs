// The invoices of the demo seller: an invoice seller added in the settings, an invoice issued
// offline from an order's invoice panel, its document view with the QR codes, and a correction
// issued offline, and an invoice made by hand with a product picked from the warehouse and saved as
// a draft; screenshots in both themes.
//
// Two fixtures stand in for KSeF, whose connection comes with the KSeF sending screens: the seller's
// KSeF account with an Offline certificate is written into the database (its key protected the way
// the program protects it), and the issued invoice is marked accepted by KSeF before it is corrected.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { invoke } from "./courier-tabs.mjs";
import { fullBoxRefuses } from "./presses.mjs";
import { syncedOrderRows } from "./seeded.mjs";
import { WAIT_MS } from "./waits.mjs";

const SELLER_NIP = "5252248481";
const BUYER_NIP = "1234563218";
const KSEF_NUMBER = `${SELLER_NIP}-20260101-0A1B2C-3D4E5F-01`;
const WAREHOUSE_PRODUCT = "Kubek ceramiczny 350 ml";
const HAND_INVOICE = "FV/E2E/MAGAZYN/1";

const card = (page, title) => page.locator("section", { has: page.locator("h2, h3", { hasText: new RegExp(`^${title}$`) }) });

function sql(dataDir, statement) {
  return execFileSync(process.env.VESTRANO_SQL_BIN, [path.join(dataDir, "vestrano.sqlite3"), statement], { encoding: "utf8" }).trim();
}

/** The program's protected form of secret bytes: version 1, a 12-byte nonce, AES-256-GCM with "dpapi:v1" as associated data. */
function protect(dataDir, bytes) {
  const key = fs.readFileSync(path.join(dataDir, "keys", "secret-store.key"));
  assert.equal(key.length, 32, "the secret store key");
  const nonce = crypto.randomBytes(12);
  const cipher = crypto.createCipheriv("aes-256-gcm", key, nonce);
  cipher.setAAD(Buffer.from("dpapi:v1"));
  const body = Buffer.concat([cipher.update(bytes), cipher.final()]);
  return Buffer.concat([Buffer.from([1]), nonce, body, cipher.getAuthTag()]);
}

/** A KSeF account of the seller's NIP holding an Offline certificate made here with openssl. */
function seedKsefAccount(dataDir) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vestrano-ksef-"));
  try {
    const crt = path.join(dir, "offline.crt");
    const keyFile = path.join(dir, "offline.key");
    execFileSync("openssl", [
      "req", "-x509", "-nodes", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-keyout", keyFile, "-out", crt,
      "-days", "365", "-subj", "/C=PL/O=Sklep Testowy/CN=Jan Kowalski", "-set_serial", "0x00ff1234",
    ], { stdio: "ignore" });
    const der = execFileSync("openssl", ["x509", "-in", crt, "-outform", "DER"]);
    const key = protect(dataDir, fs.readFileSync(keyFile));
    // As long as the certificate itself: a year from today.
    const expires = new Date(Date.now() + 365 * 86_400_000).toISOString().replace(/\.\d{3}Z$/, "Z");
    sql(
      dataDir,
      "INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, private_key_encrypted, " +
        "private_key_key_id, offline_certificate_der, offline_certificate_serial, offline_certificate_expires_at, " +
        "offline_private_key_encrypted, offline_private_key_key_id) " +
        `SELECT owner_id, nip, x'01', '${expires}', x'02', 'dpapi:v1', x'${der.toString("hex")}', '00FF1234', ` +
        `'${expires}', x'${key.toString("hex")}', 'dpapi:v1' FROM invoice_sellers WHERE nip = '${SELLER_NIP}'`,
    );
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** The page's theme first, then the other. */
export async function themeOrder(page) {
  const current = await page.evaluate(() => document.documentElement.className);
  return [current, current === "light" ? "dark" : "light"];
}

export async function setTheme(page, theme, ready) {
  await page.evaluate((t) => localStorage.setItem("vestrano:theme", t), theme);
  await page.reload();
  await ready.waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.className), theme);
}

/** The whole screen: the window is made tall enough for both columns first. */
async function tallShot(page, dir, name, height = 2200) {
  await page.setViewportSize({ width: 1440, height });
  await page.evaluate(() => document.querySelector("main")?.scrollTo({ top: 0 }));
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(dir, name) });
  await page.setViewportSize({ width: 1280, height: 800 });
}

/** The sellers card: a wrong NIP is refused, a valid seller is listed, without and then with its KSeF account. */
async function sellersCard(page, dir, dataDir) {
  const themes = await themeOrder(page);
  await page.evaluate(() => (window.location.hash = "#/ustawienia"));
  const sellers = page.getByTestId("invoice-sellers");
  await sellers.getByText("Nie dodano jeszcze żadnego sprzedawcy.").waitFor();
  await sellers.getByRole("button", { name: "Dodaj sprzedawcę" }).click();
  const form = sellers.getByTestId("invoice-seller-form");
  await form.getByLabel("NIP").fill("123-456-78-90");
  await form.getByLabel("Nazwa firmy").fill("Sklep Testowy sp. z o.o.");
  await form.getByRole("button", { name: "Zapisz" }).click();
  await form.getByText("Nieprawidłowy NIP").waitFor();
  await sellers.scrollIntoViewIfNeeded();
  await page.screenshot({ path: path.join(dir, `invoice-sellers-form-${themes[0]}.png`) });
  await form.getByLabel("NIP").fill(`PL ${SELLER_NIP}`);
  await form.getByRole("button", { name: "Zapisz" }).click();
  await form.getByText("Uzupełnij wszystkie pola").waitFor();
  await form.getByLabel("Ulica i numer").fill("ul. Prosta 1");
  await form.getByLabel("Kod pocztowy").fill("00-001");
  await form.getByLabel("Miejscowość").fill("Warszawa");
  await form.getByRole("button", { name: "Zapisz" }).click();
  await form.waitFor({ state: "detached" });
  await sellers.getByText(`NIP ${SELLER_NIP}`, { exact: false }).waitFor();
  await sellers.getByText("Brak aktywnego konta KSeF o tym NIP-ie").waitFor();

  seedKsefAccount(dataDir);
  for (const theme of themes) {
    await setTheme(page, theme, sellers.getByText("Konto KSeF podłączone"));
    await sellers.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(dir, `invoice-sellers-${theme}.png`) });
  }
}

/** Opens the newest synchronised order, gives it invoice data when it has none, sets the VAT rates and issues the invoice offline. */
async function issueFromOrder(page, dir, commands) {
  const themes = await themeOrder(page);
  await page.evaluate(() => (window.location.hash = "#/zamowienia"));
  const order = syncedOrderRows(page).first();
  await order.waitFor();
  await order.click();
  await page.getByText("Pozycje zamówienia").waitFor();
  const data = card(page, "Dane do faktury");
  const add = data.getByRole("button", { name: "Dodaj dane do faktury" });
  if (await add.isVisible()) {
    await add.click();
    const form = page.getByRole("form", { name: "Dane do faktury" });
    await form.getByLabel("NIP (opcjonalnie)").fill(BUYER_NIP);
    await form.getByLabel("Nazwa firmy").fill("Testowa Hurtownia sp. z o.o.");
    await form.getByRole("button", { name: "Zapisz" }).click();
    await form.waitFor({ state: "detached" });
  }
  const panel = page.getByTestId("order-invoice-panel");
  await panel.getByText("Przed wysłaniem ustaw stawki VAT").waitFor();
  const issue = panel.getByRole("button", { name: "Wystaw offline" });
  assert.equal(await issue.isDisabled(), true, "issuing waits for the VAT rates");
  await panel.scrollIntoViewIfNeeded();
  await page.screenshot({ path: path.join(dir, `order-invoice-panel-${themes[0]}.png`) });

  await panel.getByRole("button", { name: "Ustaw VAT" }).click();
  const dialog = page.getByRole("dialog", { name: "Stawki VAT" });
  const selects = dialog.getByRole("combobox");
  const count = await selects.count();
  assert.ok(count >= 1, "the dialog has a row per product");
  const confirm = dialog.getByRole("button", { name: "Zatwierdź" });
  for (let i = 0; i < count; i++) await selects.nth(i).selectOption("23");
  assert.equal(await confirm.isDisabled(), false);
  await page.screenshot({ path: path.join(dir, `order-invoice-vat-${themes[0]}.png`) });
  await confirm.click();
  await panel.getByText("Stawki VAT zatwierdzone").waitFor();
  await issue.click();
  const sent = await commands.waitFor("send_order_invoice");
  assert.equal(sent.ok, true, `send_order_invoice failed: ${sent.error}`);
  assert.equal(sent.data.status, "pending");
  const shown = page.getByTestId("order-invoice");
  await shown.getByText("Faktura wystawiona").waitFor();
  await shown.getByText(sent.data.number).waitFor();
  for (const theme of themes) {
    if (theme !== themes[0]) await setTheme(page, theme, shown.getByText(sent.data.number));
    await shown.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(dir, `order-invoice-issued-${theme}.png`) });
  }
  await shown.getByRole("button", { name: "Otwórz fakturę" }).click();
  return sent.data;
}

/** The issued invoice: its printed document, KSeF data and both QR codes. */
async function documentView(page, dir, invoice) {
  const themes = await themeOrder(page);
  const doc = page.getByTestId("invoice-document");
  await doc.waitFor();
  await page.getByRole("heading", { name: `Faktura ${invoice.number}` }).waitFor();
  await doc.getByText(invoice.number).first().waitFor();
  // The codes are a tab of the extra details, after the sending history.
  await page.getByRole("button", { name: "Kody QR" }).click();
  const qr = page.getByTestId("invoice-qr");
  await qr.getByText("KOD I — weryfikacja faktury").waitFor();
  await qr.getByText("KOD II — weryfikacja certyfikatu wystawcy").waitFor();
  await qr.getByRole("img", { name: "Kod QR: OFFLINE" }).waitFor();
  await qr.getByRole("img", { name: "Kod QR: CERTYFIKAT" }).waitFor();
  assert.equal(await page.getByRole("button", { name: "Wystaw korektę" }).isDisabled(), true, "a pending invoice is not corrected yet");
  await page.getByTestId("correct-why").getByText(/Korektę wystawisz, gdy faktura zostanie wysłana do KSeF/).waitFor();
  for (const theme of themes) {
    if (theme !== themes[0]) await setTheme(page, theme, doc);
    await tallShot(page, dir, `invoice-document-${theme}.png`);
  }
}

async function expectFilled(field) {
  const deadline = Date.now() + WAIT_MS;
  while ((await field.inputValue()) === "" && Date.now() < deadline) await new Promise((r) => setTimeout(r, 200));
  assert.notEqual(await field.inputValue(), "", "the correction's number was not taken from the numbering");
}

/** KSeF's acceptance stands in here; then a correction that removes a line is issued offline. */
async function correction(page, dir, dataDir, invoice, commands) {
  const themes = await themeOrder(page);
  sql(
    dataDir,
    `UPDATE ksef_invoice SET status = 'accepted', ksef_number = '${KSEF_NUMBER}', ` +
      `permanent_storage_date = '2026-01-01T10:00:00Z', settled_at = '2026-01-01T10:00:00Z' WHERE id = ${Number(invoice.invoiceId)}`,
  );
  await page.reload();
  const correct = page.getByRole("button", { name: "Wystaw korektę" });
  await correct.waitFor();
  await page.getByText(KSEF_NUMBER).first().waitFor();
  await correct.click();
  await page.getByRole("heading", { name: "Korekta faktury" }).waitFor();
  const problems = page.getByTestId("invoice-problems");
  await problems.getByText(/korekta nic nie zmienia/).waitFor();

  // The number comes from the numbering, as for an invoice; the lines keep their rates.
  const number = page.getByLabel("Numer faktury korygującej");
  await expectFilled(number);
  await page.getByLabel("Numer faktury korygującej").fill(`FK/1/${invoice.number}`);
  await page.getByLabel("Przyczyna korekty").fill("Zwrot towaru");
  const lines = page.getByTestId("correction-line");
  for (const rate of await lines.getByLabel("Stawka VAT").all()) assert.notEqual(await rate.inputValue(), "", "a corrected line lost its VAT rate");
  // A whole returned line: its quantity goes to 0 (the line may also be removed, as below).
  await lines.first().getByLabel("Ilość").fill("0");
  await problems.waitFor({ state: "detached" });
  await lines.first().getByLabel("Ilość").fill("1");
  await lines.first().getByRole("button", { name: /^Usuń pozycję 1/ }).click();
  await lines.first().getByText("Pozycja usunięta w korekcie — w całości zwrócona.").waitFor();
  await problems.waitFor({ state: "detached" });
  const totals = card(page, "Różnica po korekcie");
  await totals.getByText("Należność ogółem").waitFor();
  const totalsAnswer = commands.results.filter((r) => r.cmd === "invoice_draft_totals").at(-1);
  assert.equal(totalsAnswer?.ok, true, `invoice_draft_totals failed: ${totalsAnswer?.error}`);
  assert.ok(totalsAnswer.data.gross.startsWith("-"), `a removed line lowers the amount due (${totalsAnswer.data.gross})`);
  for (const theme of themes) {
    if (theme !== themes[0]) await setTheme(page, theme, page.getByRole("heading", { name: "Korekta faktury" }));
    if (theme !== themes[0]) {
      // The reload starts the form again.
      await page.getByLabel("Numer faktury korygującej").fill(`FK/1/${invoice.number}`);
      await page.getByLabel("Przyczyna korekty").fill("Zwrot towaru");
      await lines.first().getByRole("button", { name: /^Usuń pozycję 1/ }).click();
      await totals.getByText("Należność ogółem").waitFor();
    }
    await tallShot(page, dir, `invoice-correction-${theme}.png`, 2600);
  }

  await page.getByRole("button", { name: "Podgląd" }).click();
  const preview = page.getByRole("dialog", { name: "Podgląd korekty" });
  await preview.getByTestId("invoice-document").getByText("przed korektą").first().waitFor();
  await page.screenshot({ path: path.join(dir, `invoice-correction-preview-${themes.at(-1)}.png`) });
  await preview.getByRole("button", { name: "Zamknij podgląd" }).click();

  await page.getByRole("button", { name: "Wystaw korektę offline" }).click();
  const issued = await commands.waitFor("issue_invoice_offline");
  assert.equal(issued.ok, true, `issue_invoice_offline failed: ${issued.error}`);
  await page.getByRole("heading", { name: `Faktura FK/1/${invoice.number}` }).waitFor();
  await page.getByTestId("invoice-document").getByText("Korekta", { exact: true }).waitFor();
  await tallShot(page, dir, `invoice-correction-issued-${themes.at(-1)}.png`);
}

/**
 * One of the demo seller's products put into the warehouse through the program's command (the
 * warehouse steps import the whole demo warehouse later, which replaces it).
 */
async function seedWarehouse(page) {
  await invoke(page, "warehouse_product_create", {
    product: { name: WAREHOUSE_PRODUCT, sku: "DEMO-001", ean: "5901234123457", quantity: 48, photo: null },
  });
  const found = await invoke(page, "warehouse_products_search", { params: { search: WAREHOUSE_PRODUCT, pageIndex: 0, pageSize: 10 } });
  assert.ok(found.rows.some((r) => r.name === WAREHOUSE_PRODUCT), `the warehouse has no ${WAREHOUSE_PRODUCT}`);
}

/**
 * A new invoice by hand: its first line picked from the warehouse (it takes the place of the empty
 * line), a second line typed, the buyer, and the totals from the program.
 */
async function fillNewInvoice(page, dir, theme) {
  await page.evaluate(() => (window.location.hash = "#/faktury/nowa"));
  await page.getByRole("heading", { name: "Nowa faktura" }).waitFor();
  // The currency's box at its length ("PLN") refuses a letter as a box with a limit of its own does.
  const currency = page.getByRole("textbox", { name: "Waluta", exact: true });
  await page.waitForFunction(() => [...document.querySelectorAll("label")].some((l) => l.textContent?.trim() === "Waluta" && l.querySelector("input")?.value === "PLN"));
  await fullBoxRefuses(page, currency, "Waluta", 3);
  await page.getByRole("button", { name: "Z magazynu" }).click();
  const picker = page.getByRole("dialog", { name: "Pozycje z magazynu" });
  await picker.getByLabel("Szukaj").fill(WAREHOUSE_PRODUCT);
  const product = picker.locator("label", { hasText: WAREHOUSE_PRODUCT });
  await product.waitFor();
  await product.getByRole("checkbox").check();
  await page.screenshot({ path: path.join(dir, `invoice-new-picker-${theme}.png`) });
  await picker.getByRole("button", { name: "Zapisz wybór (1)" }).click();
  await picker.waitFor({ state: "detached" });
  const first = page.getByLabel("Pozycja 1");
  await page.waitForFunction((name) => {
    const input = [...document.querySelectorAll("label")].find((l) => l.textContent?.trim().startsWith("Pozycja 1"))?.querySelector("input");
    return input?.value === name;
  }, WAREHOUSE_PRODUCT);
  assert.equal(await page.getByLabel("Pozycja 2").count(), 0, "the product took the place of the empty line");
  assert.equal(await page.getByLabel("Jednostka").first().inputValue(), "szt.");
  assert.equal(await page.getByLabel("Ilość").first().inputValue(), "1");
  // Its linked offers give the price; the demo product has none, so it is typed.
  if ((await page.getByLabel("Cena jednostkowa").first().inputValue()) === "") await page.getByLabel("Cena jednostkowa").first().fill("29,99");
  await page.getByLabel("Stawka VAT").first().selectOption("23");
  assert.equal(await first.inputValue(), WAREHOUSE_PRODUCT);

  await page.getByRole("button", { name: "Dodaj pozycję" }).click();
  await page.getByLabel("Pozycja 2").fill("Kubek ceramiczny");
  await page.getByLabel("Ilość").nth(1).fill("2");
  await page.getByLabel("Cena jednostkowa").nth(1).fill("19,99");
  await page.getByLabel("Stawka VAT").nth(1).selectOption("23");
  await page.getByTestId("line-value").getByText(/39,98/).waitFor();
  await page.getByLabel("Numer faktury").fill(HAND_INVOICE);
  await page.getByLabel("Nazwa nabywcy").fill("Testowa Hurtownia sp. z o.o.");
  await page.getByLabel("Numer", { exact: true }).fill(BUYER_NIP);
  await page.getByLabel("Ulica i numer").last().fill("ul. Długa 5");
  await page.getByLabel("Kod pocztowy").last().fill("00-950");
  await page.getByLabel("Miejscowość").last().fill("Warszawa");
  await card(page, "Podsumowanie").getByText("Należność ogółem").waitFor();
  // 29.99 + 2 × 19.99, gross.
  await card(page, "Podsumowanie").getByText(/69,97/).first().waitFor();
  await tallShot(page, dir, `invoice-new-${theme}.png`);
}

/** The hand-made invoice in both themes, then saved as a draft and found among the drafts of the list. */
async function newInvoice(page, dir, commands) {
  await seedWarehouse(page);
  const themes = await themeOrder(page);
  for (const theme of themes) {
    if (theme !== themes[0]) await setTheme(page, theme, page.getByRole("heading", { name: "Nowa faktura" }));
    await fillNewInvoice(page, dir, theme);
  }
  const save = page.getByRole("button", { name: "Zapisz szkic" });
  await page.waitForFunction(() => {
    const b = [...document.querySelectorAll("button")].find((x) => x.textContent?.trim() === "Zapisz szkic");
    return b && !b.disabled;
  }, null);
  const from = commands.results.length;
  await save.click();
  await page.getByRole("heading", { name: "Faktury", exact: true }).waitFor();
  const saved = commands.results.slice(from).find((r) => r.cmd === "save_invoice_draft");
  assert.equal(saved?.ok, true, `save_invoice_draft failed: ${saved?.error}`);
  await page.getByRole("button", { name: "Szkice" }).click();
  await page.locator("tr[data-invoice-id]", { hasText: HAND_INVOICE }).waitFor();
  await page.screenshot({ path: path.join(dir, `invoices-hand-draft-${themes.at(-1)}.png`) });
}

export async function invoicesFlow(page, dir, commands, dataDir) {
  const start = await page.evaluate(() => document.documentElement.className);
  await sellersCard(page, dir, dataDir);
  const invoice = await issueFromOrder(page, dir, commands);
  await documentView(page, dir, invoice);
  await correction(page, dir, dataDir, invoice, commands);
  await newInvoice(page, dir, commands);
  await page.evaluate((t) => localStorage.setItem("vestrano:theme", t), start);
  await page.evaluate(() => (window.location.hash = "#/zamowienia"));
  await page.reload();
  await page.getByRole("heading", { name: "Zamówienia" }).waitFor();
}
