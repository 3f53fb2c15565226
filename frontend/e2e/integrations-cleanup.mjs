// Disconnecting a marketplace account and asking to remove its offers: the
// vendor server disconnects it, its offers are removed here, the dialog closes
// and the account leaves the list. Screenshots of the confirmation in both themes.
import assert from "node:assert/strict";
import { bothThemes } from "./orders-selection.mjs";
import { enterTwice, focusComesTo, focusIsNotOnThePage, tabTo } from "./presses.mjs";

export async function integrationsCleanup(page, dir) {
  await page.evaluate(() => (window.location.hash = "#/integracje"));
  await page.getByRole("heading", { name: "Integracje", exact: true }).waitFor();
  await page.getByRole("combobox", { name: "Status" }).selectOption("all");
  await page.getByText("erli konto", { exact: true }).waitFor();
  // A double click on "Odłącz" opens its question, and the second click closes nothing.
  await page.getByRole("row", { name: /erli konto/ }).getByRole("button", { name: "Odłącz" }).dblclick();
  const dialog = page.getByRole("dialog", { name: "Odłączyć konto?" });
  await dialog.waitFor();
  await focusComesTo(page, dialog, 'a double click on "Odłącz"');
  await dialog.getByRole("button", { name: "Anuluj" }).click();
  await dialog.waitFor({ state: "detached" });
  await focusComesTo(page, page.getByRole("row", { name: /erli konto/ }).getByRole("button", { name: "Odłącz" }), "the disconnection cancelled");
  // Enter twice: the question opens and stays, and its own buttons take no second Enter.
  await tabTo(page, page.getByRole("row", { name: /erli konto/ }).getByRole("button", { name: "Odłącz" }));
  await enterTwice(page);
  await dialog.waitFor();
  await dialog.getByRole("button", { name: "Odłącz" }).waitFor();
  assert.equal(await dialog.getByText("Czy na pewno?").count(), 0, "the second Enter answered the question");
  await dialog.getByRole("button", { name: "Odłącz" }).click();
  await dialog.getByText("Czy na pewno?").waitFor();
  await dialog.getByRole("checkbox", { name: /Usuń też oferty tego konta/ }).check();
  await bothThemes(page, dir, "integrations-disconnect-confirm");
  await dialog.getByRole("button", { name: "Zatwierdź" }).click();
  await dialog.waitFor({ state: "detached" });
  await page.getByText("erli konto", { exact: true }).waitFor({ state: "detached" });
  // The account's row is gone with its button: the focus is on the row that took its place.
  await focusComesTo(page, page.locator("main table"), "the account disconnected");
  await focusIsNotOnThePage(page, "the account disconnected");
}
