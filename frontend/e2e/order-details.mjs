// The order details of the demo seller: the customer and invoice data edits
// (validation, save, cancel, restore), with screenshots of the screen and of
// both forms in both themes. The edits belong to the shown order only: a new
// load of the order, here a page reload, shows the order's own data again.
import assert from "node:assert/strict";
import path from "node:path";

import { focusIsNotOnThePage, fullBoxRefuses } from "./presses.mjs";
import { syncedOrderRows } from "./seeded.mjs";

const card = (page, title) => page.locator("section", { has: page.locator("h2, h3", { hasText: new RegExp(`^${title}$`) }) });

async function setTheme(page, theme) {
  await page.evaluate((t) => localStorage.setItem("vestrano:theme", t), theme);
  await page.reload();
  await page.getByText("Pozycje zamówienia").waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.className), theme);
}

/** The whole screen: the window is made tall enough for both columns first. */
async function tallShot(page, dir, name) {
  await page.setViewportSize({ width: 1440, height: 2000 });
  await page.evaluate(() => document.querySelector("main")?.scrollTo({ top: 0 }));
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(dir, name) });
  await page.setViewportSize({ width: 1280, height: 800 });
}

async function formShot(page, form, dir, name) {
  await form.scrollIntoViewIfNeeded();
  await page.screenshot({ path: path.join(dir, name) });
}

/** Edits the customer: a save with an empty name is refused, a valid one replaces the shown data. */
async function editCustomer(page, dir, theme) {
  const customer = card(page, "Klient");
  await customer.getByRole("button", { name: "Edytuj" }).click();
  const form = page.getByRole("form", { name: "Klient" });
  await form.getByText(/^Zmiany trafią na etykietę przesyłki\./).waitFor();
  await formShot(page, form, dir, `order-customer-form-${theme}.png`);

  await form.getByLabel("Imię i nazwisko").fill("");
  await form.getByRole("button", { name: "Zapisz" }).click();
  await form.getByText("Pole wymagane").first().waitFor();
  await formShot(page, form, dir, `order-customer-form-errors-${theme}.png`);

  await form.getByLabel("Imię i nazwisko").fill("Ewa Testowa");
  await form.getByLabel("Telefon").fill("600700800");
  await form.getByLabel("Ulica i numer").fill("Kwiatowa 12/3");
  await form.getByLabel("Miasto").fill("Gdańsk");
  await form.getByLabel("Kraj").fill("pl");
  assert.equal(await form.getByLabel("Kraj").inputValue(), "PL");
  await fullBoxRefuses(page, form.getByLabel("Kraj"), "Kraj", 2);
  await form.getByRole("button", { name: "Zapisz" }).click();
  await form.waitFor({ state: "detached" });
  await customer.getByText("Zmienione do nadania").waitFor();
  await customer.getByText("Kwiatowa 12/3").waitFor();
  await customer.getByText("Gdańsk", { exact: false }).first().waitFor();
  assert.equal(await customer.getByText("Ewa Testowa").count(), 2, "the name and the delivery name");
}

/** Adds or edits the invoice data: a NIP without a company is refused, a valid one is kept as its digits. */
async function editInvoice(page, dir, theme) {
  const invoice = card(page, "Dane do faktury");
  const add = invoice.getByRole("button", { name: "Dodaj dane do faktury" });
  await (await add.isVisible() ? add : invoice.getByRole("button", { name: "Edytuj" })).click();
  const form = page.getByRole("form", { name: "Dane do faktury" });
  await form.getByText(/^Zmiany trafią na wystawianą fakturę\./).waitFor();

  await form.getByLabel("NIP (opcjonalnie)").fill("525-224-84-82");
  await form.getByLabel("Nazwa firmy").fill("");
  await form.getByRole("button", { name: "Zapisz" }).click();
  await form.getByText("Podaj nazwę firmy dla faktury z NIP").waitFor();
  await form.getByText("Nieprawidłowy NIP").waitFor();
  await formShot(page, form, dir, `order-invoice-form-${theme}.png`);

  await form.getByLabel("NIP (opcjonalnie)").fill("525-224-84-81");
  await form.getByLabel("Nazwa firmy").fill("Testowa Hurtownia sp. z o.o.");
  await form.getByLabel("Kraj").fill("pl");
  await form.getByRole("button", { name: "Zapisz" }).click();
  await form.waitFor({ state: "detached" });
  await invoice.getByText("Zmienione do faktury").waitFor();
  await invoice.getByText("5252248481", { exact: true }).waitFor();
  await invoice.getByText("Testowa Hurtownia sp. z o.o.").first().waitFor();
}

/** The card of the first line's picture, and on a very wide window the parcels beside the shipping panel. */
async function itemCard(page, dir, theme) {
  const picture = page.locator("table").first().locator("tbody tr").first().locator("td").first().locator("span").first();
  await picture.hover();
  const tooltip = page.getByRole("tooltip");
  await tooltip.waitFor();
  await page.screenshot({ path: path.join(dir, `order-item-card-${theme}.png`) });
  await page.mouse.move(5, 400);
  await tooltip.waitFor({ state: "detached" });
  if (theme !== "light") return;
  await page.setViewportSize({ width: 2400, height: 1300 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(dir, `order-details-wide-${theme}.png`) });
  await page.setViewportSize({ width: 1280, height: 800 });
}

/** Opens the newest synchronised order of the list, edits it in the page's current theme and in the other, then goes back to the list. */
export async function orderDetailsFlow(page, dir) {
  const start = await page.evaluate(() => document.documentElement.className);
  const other = start === "light" ? "dark" : "light";
  const rows = page.locator("tr[data-order-id]");
  const synced = syncedOrderRows(page).first();
  await synced.waitFor();
  await synced.click();
  await page.getByText("Pozycje zamówienia").waitFor();
  // The row that had the focus is gone with the list: the details' heading holds it.
  await page.waitForFunction(() => document.activeElement?.tagName === "H1", null);
  await focusIsNotOnThePage(page, "opening an order's details");
  const customer = card(page, "Klient");
  const ordered = (await customer.locator("p.text-lg").textContent()).trim();

  for (const theme of [start, other]) {
    if (theme !== start) await setTheme(page, theme);
    await tallShot(page, dir, `order-details-full-${theme}.png`);
    await itemCard(page, dir, theme);
    await editCustomer(page, dir, theme);
    await editInvoice(page, dir, theme);
    await tallShot(page, dir, `order-details-edited-${theme}.png`);
    // Restore drops the edit at once.
    await card(page, "Dane do faktury").getByRole("button", { name: "Przywróć z zamówienia" }).click();
    await card(page, "Dane do faktury").getByText("Zmienione do faktury").waitFor({ state: "detached" });
  }

  // A new load of the order shows the order's own data: the edits were for this view only.
  await page.reload();
  await page.getByText("Pozycje zamówienia").waitFor();
  await customer.locator("p.text-lg").filter({ hasText: ordered }).waitFor();
  assert.equal(await page.getByText("Zmienione do nadania").count(), 0);

  await card(page, "Klient").getByRole("button", { name: "Edytuj" }).click();
  await page.getByRole("form", { name: "Klient" }).getByRole("button", { name: "Anuluj" }).click();
  await page.getByRole("form", { name: "Klient" }).waitFor({ state: "detached" });

  if (other !== start) await setTheme(page, start);
  await page.getByRole("button", { name: "Wróć: Zamówienia" }).click();
  await rows.first().waitFor();
}
