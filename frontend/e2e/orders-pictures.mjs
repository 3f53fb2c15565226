// The demo seller's Erli and InPost Merchant orders come without item pictures; the synchronisation
// fetches their offers' pictures from the marketplaces, so the orders list shows thumbnails for
// them too. Screenshots of each marketplace's orders in both themes.
import assert from "node:assert/strict";

import { bothThemes } from "./orders-selection.mjs";
import { SEEDED_CUSTOMER } from "./seeded.mjs";

// The history seeded for the dashboard ("Klient 123") names offers that no marketplace fake knows;
// only the orders synchronised from the fakes are checked. The seeded history runs up to today while
// the fakes' orders keep their own dates, so those are searched for by their marketplace ids.
const SYNCED_IDS = { "demo-erli": "ERLI-240", "demo-inpost-merchant": "IM-1200" };

async function showOnlyChannel(page, account) {
  await page.getByRole("button", { name: "Kanał sprzedaży" }).click();
  const all = page.getByRole("checkbox", { name: "Wszystkie kanały" });
  if (!(await all.isChecked())) await all.check();
  if (account) {
    await all.uncheck();
    await page.getByRole("checkbox", { name: new RegExp(account) }).check();
  }
  await page.keyboard.press("Escape");
}

export async function ordersPictures(page, dir) {
  await page.evaluate(() => (window.location.hash = "#/zamowienia"));
  await page.getByRole("heading", { name: "Zamówienia" }).waitFor();
  await page.getByRole("tab", { name: /Wszystkie/ }).click();
  const rows = page.locator("tr[data-order-id]");
  const search = page.getByRole("textbox", { name: /Szukaj/ });
  for (const account of ["demo-erli", "demo-inpost-merchant"]) {
    await showOnlyChannel(page, account);
    await search.fill(SYNCED_IDS[account]);
    await page.waitForFunction(
      ([name, seeded]) => {
        const shown = [...document.querySelectorAll("tr[data-order-id]")];
        return (
          shown.length > 0 &&
          shown.every((row) => row.innerText.includes(name)) &&
          shown.some((row) => !new RegExp(seeded).test(row.innerText))
        );
      },
      [account, SEEDED_CUSTOMER.source],
    );
    const synced = [];
    for (let i = 0; i < (await rows.count()); i++) {
      if (!SEEDED_CUSTOMER.test(await rows.nth(i).innerText())) synced.push(rows.nth(i));
    }
    assert.ok(synced.length > 0, `${account}: no synchronised orders on the first page`);
    for (const row of synced) {
      const preview = row.getByTestId("order-items-preview");
      await preview.locator("img").first().waitFor();
      const loaded = await preview.evaluate((p) => [...p.querySelectorAll("img")].every((img) => img.complete && img.naturalWidth > 0));
      assert.ok(loaded, `${account}: an order's picture does not load`);
    }
    // The first synchronised order at the top of the view.
    await synced[0].evaluate((row) => row.scrollIntoView({ block: "start" }));
    await page.mouse.move(0, 0);
    await bothThemes(page, dir, `orders-pictures-${account}`);
  }
  await search.fill("");
  await showOnlyChannel(page, null);
}
