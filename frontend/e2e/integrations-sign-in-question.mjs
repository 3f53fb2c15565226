// "Połącz ponownie" on a broken Allegro account that the vendor lists without an identity, signed
// in again as that account in the (stand-in) browser: only the seller can tell that the new
// integration is this account, so the row asks. "Użyj dla tego konta" leaves one working
// integration of the account in the row. Screenshots of the question in both themes.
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

  // The stand-in browser signs in on its own; each "Odśwież listę" reads what the vendor made.
  const question = page.getByRole("group", { name: "Przyszła nowa integracja konta „demo-allegro-stare”" });
  const refresh = page.getByRole("button", { name: "Odśwież listę" });
  await waitUntil(
    "the question about the sign-in's new integration on the row",
    async () => {
      if (await question.isVisible()) return true;
      if (await refresh.isEnabled()) await refresh.click();
      return question.isVisible();
    },
    Boolean,
    500,
  );
  // Nothing is told as unfinished: the seller did sign in.
  if (await page.getByText(/nie zostało jeszcze dokończone/).isVisible()) throw new Error("a finished sign-in is told as unfinished");
  await question.scrollIntoViewIfNeeded();
  await bothThemes(page, dir, "integrations-sign-in-question");

  await question.getByRole("button", { name: "Użyj dla tego konta" }).click();
  await question.waitFor({ state: "detached" });
  const rows = page.locator('tr[data-integration^="allegro:"]', { hasText: "demo-allegro-stare" });
  await waitUntil("one working row of the account", async () => [await rows.count(), await rows.first().innerText()], ([n, text]) => n === 1 && /Aktywna/.test(text));
  // Now with two Allegro accounts of one prefix: both told apart in a window 1024 px wide.
  await accountsAtNarrowWidth(page, dir);
}
