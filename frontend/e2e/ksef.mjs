// KSeF against the fake: the demo seller's certificate and key replaced on the integrations screen
// (the files uploaded through the page), the invoice list with its operations, sending the pending
// invoices, a new invoice saved as a draft and sent to KSeF online, its state in KSeF and its UPO
// downloaded, and that invoice corrected online; screenshots in both themes.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { setTheme, themeOrder } from "./invoices.mjs";
import { WAIT_MS } from "./waits.mjs";

const SELLER_NIP = "5252248481";

async function bothThemes(page, dir, name, ready, prepare = async () => {}) {
  const themes = await themeOrder(page);
  for (const theme of themes) {
    if (theme !== themes[0]) await setTheme(page, theme, ready);
    await prepare();
    await page.screenshot({ path: path.join(dir, `${name}-${theme}.png`) });
  }
}

async function chooseFile(page, button, file) {
  const chooser = page.waitForEvent("filechooser");
  await button.click();
  await (await chooser).setFiles(file);
}

/** The KSeF account's certificate and key replaced with the demo files: the settings dialog, the form and the backup offer. */
async function replaceCertificate(page, dir, keysDir) {
  await page.evaluate(() => (window.location.hash = "#/integracje"));
  const row = page.locator("tr", { hasText: SELLER_NIP });
  await row.waitFor();
  await bothThemes(page, dir, "ksef-integrations", row);
  await row.getByRole("button", { name: "Ustawienia" }).click();
  const settings = page.getByRole("dialog", { name: "Ustawienia KSeF" });
  await settings.getByText(`NIP: ${SELLER_NIP}`).waitFor();
  await page.screenshot({ path: path.join(dir, `ksef-settings-${(await themeOrder(page))[0]}.png`) });
  await settings.getByRole("button", { name: "Wymień certyfikat i klucz" }).click();

  const form = page.getByRole("dialog", { name: "Wymiana certyfikatu KSeF" });
  await form.waitFor();
  assert.equal(await form.getByLabel("NIP").inputValue(), SELLER_NIP);
  assert.equal(await form.getByLabel("NIP").isDisabled(), true, "the NIP of an update is the account's");
  // One file at a time: each choice shows its name before the next empty field is taken.
  for (const name of ["ksef-demo.crt", "ksef-demo.key", "ksef-demo-offline.crt", "ksef-demo-offline.key"]) {
    await chooseFile(page, form.getByRole("button", { name: "Wybierz plik…" }).first(), path.join(keysDir, name));
    await form.getByRole("button", { name, exact: true }).waitFor();
  }
  await page.screenshot({ path: path.join(dir, `ksef-update-form-${(await themeOrder(page))[0]}.png`) });
  await form.getByRole("button", { name: "Zapisz nowy certyfikat" }).click();
  await form.waitFor({ state: "detached" });

  // Without a backup on the server the program offers one.
  const backup = page.getByRole("dialog", { name: "Kopia certyfikatu KSeF w Vestrano" });
  await backup.waitFor();
  await backup.getByLabel("Hasło kopii").fill("krótkie");
  await backup.getByText("Hasło musi mieć co najmniej 12 znaków.").waitFor();
  assert.equal(await backup.getByRole("button", { name: "Zapisz kopię" }).isDisabled(), true);
  await page.screenshot({ path: path.join(dir, `ksef-backup-${(await themeOrder(page))[0]}.png`) });
  await backup.getByRole("button", { name: "Nie teraz" }).click();
  await row.getByText("Aktywna").waitFor();
  // The focus stays with the account, not on the page body.
  await page.waitForFunction(() => (document.activeElement?.closest("tr[data-integration]") ?? null) !== null, null, { timeout: WAIT_MS });
}

/** The invoice list of the account: the pending invoices sent, then a synchronisation. */
async function listAndSendPending(page, dir, commands) {
  await page.evaluate(() => (window.location.hash = "#/faktury"));
  await page.getByRole("heading", { name: "Faktury", exact: true }).waitFor();
  const rows = page.locator("tr[data-invoice-id]");
  await rows.first().waitFor();
  const send = page.getByRole("button", { name: /Wyślij oczekujące/ });
  assert.equal(await send.isDisabled(), false, "the invoices issued offline wait to be sent");
  await bothThemes(page, dir, "invoices-list", rows.first());

  const from = commands.results.length;
  await page.getByRole("button", { name: /Wyślij oczekujące/ }).click();
  const started = await commands.waitFor("send_pending_invoices");
  assert.equal(started.ok, true, `send_pending_invoices failed: ${started.error}`);
  const banner = page.getByText(/Wysłano do KSeF: \d+\.|Nie udało się wysłać: \d+\./).first();
  await banner.waitFor();
  await page.screenshot({ path: path.join(dir, `invoices-sent-pending-${(await themeOrder(page))[0]}.png`) });
  assert.ok(commands.results.slice(from).some((r) => r.cmd === "get_invoices_page"), "the page reloads after the run");

  await page.getByRole("button", { name: "Synchronizuj" }).click();
  await page.getByText(/Synchronizacja zakończona\. Dodano: \d+, zaktualizowano: \d+\./).waitFor();
  await page.screenshot({ path: path.join(dir, `invoices-synced-${(await themeOrder(page))[0]}.png`) });
}

/** A new invoice saved as a draft with the suggested number, then sent from the list's selection. */
async function draftSentOnline(page, dir, commands) {
  await page.getByRole("button", { name: "Nowa faktura" }).click();
  await page.getByRole("heading", { name: "Nowa faktura" }).waitFor();
  const number = page.getByLabel("Numer faktury");
  await page.waitForFunction(() => {
    const input = [...document.querySelectorAll("label")].find((l) => l.textContent?.trim().startsWith("Numer faktury"))?.querySelector("input");
    return Boolean(input && input.value);
  }, null);
  const suggested = await number.inputValue();
  await page.getByLabel("Pozycja 1").fill("Kubek ceramiczny");
  await page.getByLabel("Ilość").fill("2");
  await page.getByLabel("Cena jednostkowa").fill("19,99");
  await page.getByLabel("Stawka VAT").selectOption("23");
  await page.getByLabel("Nazwa nabywcy").fill("Testowa Hurtownia sp. z o.o.");
  await page.getByLabel("Numer", { exact: true }).fill("1234563218");
  await page.getByLabel("Ulica i numer").last().fill("ul. Długa 5");
  await page.getByLabel("Kod pocztowy").last().fill("00-950");
  await page.getByLabel("Miejscowość").last().fill("Warszawa");
  const save = page.getByRole("button", { name: "Zapisz szkic" });
  await page.waitForFunction(() => {
    const b = [...document.querySelectorAll("button")].find((x) => x.textContent?.trim() === "Zapisz szkic");
    return b && !b.disabled;
  }, null);
  await save.click();
  const saved = await commands.waitFor("save_invoice_draft");
  assert.equal(saved.ok, true, `save_invoice_draft failed: ${saved.error}`);

  await page.getByRole("heading", { name: "Faktury", exact: true }).waitFor();
  await page.getByRole("button", { name: "Szkice" }).click();
  const draftRow = page.locator("tr[data-invoice-id]", { hasText: suggested });
  await draftRow.waitFor();
  await draftRow.getByRole("checkbox").check();
  await page.getByText("Zaznaczono: 1").waitFor();
  await page.screenshot({ path: path.join(dir, `invoices-selection-${(await themeOrder(page))[0]}.png`) });
  await page.getByRole("button", { name: "Wyślij do KSeF", exact: true }).click();
  const sent = await commands.waitFor("send_selected_invoices");
  assert.equal(sent.ok, true, `send_selected_invoices failed: ${sent.error}`);
  await page.getByRole("button", { name: "Wszystkie" }).last().click();
  const row = page.locator("tr[data-invoice-id]", { hasText: suggested });
  await row.waitFor();
  return { number: suggested, row };
}

/** The sent invoice: its state checked in KSeF, accepted, and its UPO downloaded through the page. */
async function statusAndUpo(page, dir, commands, invoice, downloads) {
  await invoice.row.click();
  await page.getByRole("heading", { name: new RegExp(`^Faktura ${invoice.number.replace(/[/.]/g, "\\$&")}`) }).waitFor();
  const check = page.getByRole("button", { name: "Sprawdź stan w KSeF" });
  for (let i = 0; i < 10 && !(await page.getByText("Przyjęta", { exact: true }).first().isVisible()); i++) {
    if (await check.isVisible()) {
      await check.click();
      await commands.waitFor("check_invoice_status");
    }
    await page.waitForTimeout(500);
  }
  await page.getByText("Przyjęta", { exact: true }).first().waitFor();
  const upo = page.getByRole("button", { name: "Pobierz UPO" });
  await page.waitForFunction(() => {
    const b = [...document.querySelectorAll("button")].find((x) => x.textContent?.trim() === "Pobierz UPO");
    return b && !b.disabled;
  }, null);
  const download = page.waitForEvent("download");
  await upo.click();
  const file = await download;
  fs.mkdirSync(downloads, { recursive: true });
  const saved = path.join(downloads, file.suggestedFilename());
  await file.saveAs(saved);
  const text = fs.readFileSync(saved, "utf8");
  assert.ok(text.includes("<"), "the UPO is an XML document");
  assert.ok(file.suggestedFilename().startsWith("UPO_"), `the UPO's name: ${file.suggestedFilename()}`);
  const heading = page.getByRole("heading", { name: /^Faktura / });
  const themes = await themeOrder(page);
  for (const theme of themes) {
    if (theme !== themes[0]) await setTheme(page, theme, page.getByRole("button", { name: "Pobierz UPO" }));
    await page.setViewportSize({ width: 1440, height: 2000 });
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(dir, `invoice-accepted-${theme}.png`) });
    await page.setViewportSize({ width: 1280, height: 800 });
  }
  await heading.waitFor();
}

/** The accepted invoice corrected online: one mug less, issued straight to KSeF and opened as the new invoice. */
async function correctionOnline(page, dir, commands, invoice) {
  const number = `FK/E2E/ONLINE/${invoice.number}`;
  const heading = page.getByRole("heading", { name: "Korekta faktury" });
  const fill = async () => {
    await heading.waitFor();
    await page.getByLabel("Numer faktury korygującej").fill(number);
    await page.getByLabel("Przyczyna korekty").fill("Zwrot jednej sztuki");
    await page.getByTestId("correction-line").first().getByLabel("Ilość").fill("1");
    await page.getByTestId("invoice-problems").waitFor({ state: "detached" });
    await page.waitForFunction(() => {
      const b = [...document.querySelectorAll("button")].find((x) => x.textContent?.trim() === "Wystaw korektę i wyślij do KSeF");
      return b && !b.disabled;
    }, null);
  };
  await page.getByRole("button", { name: "Wystaw korektę" }).click();
  const themes = await themeOrder(page);
  for (const theme of themes) {
    if (theme !== themes[0]) await setTheme(page, theme, heading);
    await fill();
    await page.setViewportSize({ width: 1440, height: 2600 });
    await page.evaluate(() => document.querySelector("main")?.scrollTo({ top: 0 }));
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(dir, `invoice-correction-online-${theme}.png`) });
    await page.setViewportSize({ width: 1280, height: 800 });
  }
  const from = commands.results.length;
  await page.getByRole("button", { name: "Wystaw korektę i wyślij do KSeF" }).click();
  await page.getByRole("heading", { name: new RegExp(`^Faktura ${number.replace(/[/.]/g, "\\$&")}`) }).waitFor();
  const issued = commands.results.slice(from).find((r) => r.cmd === "issue_invoice_online");
  assert.equal(issued?.ok, true, `issue_invoice_online failed: ${issued?.error}`);
  assert.equal(commands.results.slice(from).some((r) => r.cmd === "issue_invoice_offline"), false, "the online button issues online");
  await page.getByTestId("invoice-document").getByText("Korekta", { exact: true }).waitFor();
  await page.setViewportSize({ width: 1440, height: 2000 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(dir, `invoice-correction-online-issued-${themes.at(-1)}.png`) });
  await page.setViewportSize({ width: 1280, height: 800 });
}

export async function ksefFlow(page, dir, commands, dataDir) {
  const start = await page.evaluate(() => document.documentElement.className);
  await replaceCertificate(page, dir, path.join(path.dirname(dataDir), "keys"));
  await listAndSendPending(page, dir, commands);
  const invoice = await draftSentOnline(page, dir, commands);
  await statusAndUpo(page, dir, commands, invoice, path.join(path.dirname(dataDir), "downloads"));
  await correctionOnline(page, dir, commands, invoice);
  await page.evaluate((t) => localStorage.setItem("vestrano:theme", t), start);
  await page.evaluate(() => (window.location.hash = "#/zamowienia"));
  await page.reload();
  await page.getByRole("heading", { name: "Zamówienia" }).waitFor();
}
