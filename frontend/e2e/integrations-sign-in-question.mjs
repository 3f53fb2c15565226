// "Połącz ponownie" on a broken Allegro account that the vendor lists without an identity, signed
// in again as that account in the (stand-in) browser: only the seller can tell that the new
// integration is this account, so the row asks, shown by the screen as it follows the sign-in.
// "Użyj dla tego konta" leaves one working integration of the account in the row, with the focus
// on it. Screenshots of the question and the answered row in both themes; then the two Allegro
// accounts of one prefix told apart at 1024 px.
import { accountsAtNarrowWidth } from "./lists-narrow.mjs";
import { bothThemes } from "./orders-selection.mjs";
import { waitUntil } from "./waits.mjs";

export async function integrationsSignInQuestion(page, dir, vendorUrl) {
  const made = await fetch(new URL("/__faults/unidentified-allegro", vendorUrl), { method: "POST" });
  if (!made.ok) throw new Error(`the fake vendor gave no broken Allegro account: ${made.status}`);
  await page.evaluate(() => (window.location.hash = "#/integracje"));
  await page.getByRole("heading", { name: "Integracje", exact: true }).waitFor();
  await page.getByRole("combobox", { name: "Status" }).selectOption("all");
  await page.getByRole("button", { name: "Odśwież", exact: true }).click();
  const row = page.locator('tr[data-integration^="allegro:"]', { hasText: "demo-allegro-stare" });
  await row.getByRole("button", { name: "Połącz ponownie" }).click();
  await page.getByText("Dokończ w przeglądarce").waitFor();

  // The stand-in browser signs in on its own; the screen follows the sign-in by itself, without
  // "Odśwież listę", until the question stands on the row and the hand-off card is gone.
  const question = page.getByRole("group", { name: "Przyszła nowa integracja konta „demo-allegro-stare”" });
  await question.waitFor();
  await page.getByText("Dokończ w przeglądarce").waitFor({ state: "detached" });
  // Nothing is told as unfinished: the seller did sign in.
  if (await page.getByText(/nie zostało jeszcze dokończone/).isVisible()) throw new Error("a finished sign-in is told as unfinished");
  await question.scrollIntoViewIfNeeded();
  await bothThemes(page, dir, "integrations-sign-in-question");

  await question.getByRole("button", { name: "Użyj dla tego konta" }).click();
  await question.waitFor({ state: "detached" });
  const rows = page.locator('tr[data-integration^="allegro:"]', { hasText: "demo-allegro-stare" });
  await waitUntil("one working row of the account", async () => [await rows.count(), await rows.first().innerText()], ([n, text]) => n === 1 && /Aktywna/.test(text));
  // The focus stays on the row the answer changed, not on the page's body.
  await waitUntil(
    "the focus on the account's row",
    () => page.evaluate(() => document.activeElement?.closest("tr")?.textContent ?? ""),
    (text) => text.includes("demo-allegro-stare"),
  );
  if (await page.getByText("Dokończ w przeglądarce").isVisible()) throw new Error("the hand-off card stands after the answer");
  await bothThemes(page, dir, "integrations-sign-in-answered");
  // Now with two Allegro accounts of one prefix: both told apart in a window 1024 px wide.
  await accountsAtNarrowWidth(page, dir);
}
