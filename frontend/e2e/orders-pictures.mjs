// The demo seller's Erli and InPost Merchant orders come without item pictures; the synchronisation
// fetches their offers' pictures from the marketplaces, so the orders list shows thumbnails for
// them too. Screenshots of each marketplace's orders in both themes.
import assert from "node:assert/strict";

import { bothThemes } from "./orders-selection.mjs";

const MARKETPLACES = [
  { name: "erli", search: "ERLI" },
  { name: "inpost-merchant", search: "IM" },
];

export async function ordersPictures(page, dir) {
  await page.evaluate(() => (window.location.hash = "#/zamowienia"));
  await page.getByRole("heading", { name: "Zamówienia" }).waitFor({ timeout: 20000 });
  await page.getByRole("tab", { name: /Wszystkie/ }).click();
  const search = page.getByRole("textbox", { name: /Szukaj/ });
  const rows = page.locator("tr[data-order-id]");
  for (const market of MARKETPLACES) {
    await search.fill(market.search);
    await page.waitForFunction(
      (prefix) => {
        const ids = [...document.querySelectorAll("tr[data-order-id] td")].map((td) => td.innerText);
        return ids.length > 0 && ids.some((text) => text.includes(prefix)) && !document.body.innerText.includes("Ładowanie zamówień…");
      },
      market.search,
      { timeout: 15000 },
    );
    const count = await rows.count();
    assert.ok(count > 0, `no ${market.name} orders found`);
    // Every preview of the page holds pictures, and they load.
    const previews = page.getByTestId("order-items-preview");
    await previews.first().locator("img").first().waitFor({ timeout: 10000 });
    const shown = await previews.evaluateAll((all) =>
      all.map((p) => [...p.querySelectorAll("img")].filter((img) => img.complete && img.naturalWidth > 0).length),
    );
    assert.equal(shown.length, count, `${market.name}: one preview per order`);
    assert.ok(shown.every((n) => n > 0), `${market.name}: orders without a picture: ${JSON.stringify(shown)}`);
    await bothThemes(page, dir, `orders-pictures-${market.name}`);
  }
  await search.fill("");
  await page.waitForFunction(() => !document.body.innerText.includes("Ładowanie zamówień…"), null, { timeout: 15000 });
}
