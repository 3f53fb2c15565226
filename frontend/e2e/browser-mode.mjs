// The program without a window of its own, as on a machine without a display: the page is an
// ordinary browser tab. A parcel sent from an order's details (with printing, which has no print
// server here), after which the order, its parcel, its history and the courier screen's shipments
// tab agree; the label opened by the page itself; a file backup downloaded and uploaded again; and,
// with a system opener that fails (exit 3, as xdg-open without a display), the help link, and the
// sign-in and account creation completed in a tab the page opens itself. Screenshots in both themes.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { invoke } from "./courier-tabs.mjs";
import { focusComesTo } from "./presses.mjs";
import { WAIT_MS } from "./waits.mjs";

async function setTheme(page, theme) {
  await page.evaluate((t) => localStorage.setItem("vestrano:theme", t), theme);
  await page.reload();
  await page.getByRole("navigation").getByRole("button", { name: "Zamówienia" }).waitFor();
}

/** The command's answer, or null when the program refuses it (an order it cannot send, say). */
async function answerOrNull(page, cmd, args) {
  try {
    return await invoke(page, cmd, args);
  } catch {
    return null;
  }
}

/**
 * An order to be sent whose suggested method is a carrier account's service to a door. Orders
 * without a marketplace number (the seeded order history) cannot be sent and are passed over, as
 * are the first rows, which the orders steps change.
 */
async function orderToSend(page) {
  const list = await invoke(page, "fetch_orders_page_data_by_filters", {
    params: {
      status: "to-ship",
      courier: "all",
      channel: [],
      search: "",
      pageSize: 50,
      pageIndex: 0,
      tableFilters: { price: "None", status: "None", courier: "None", invoiceOnly: false },
    },
  });
  for (const order of list.rows.slice(5)) {
    const options = await answerOrNull(page, "get_order_shipment_options", { orderId: order.id });
    const method = options?.methods.find((m) => m.id === options.suggested);
    if (!method) continue;
    const details = await answerOrNull(page, "get_order_shipment_option_details", { orderId: order.id, methodId: method.id });
    if (details?.route.to === "door" && details.services.length > 0) return order.id;
  }
  throw new Error("no order to be sent to a door through a carrier account");
}

/** "Nadaj i drukuj" from the order's details, then the order, its parcel, history and shipments tab. */
async function sendFromOrderDetails(page, shot, commands) {
  const orderId = await orderToSend(page);
  await page.evaluate((id) => (window.location.hash = `#/zamowienia/${id}`), orderId);
  await page.getByText("Pozycje zamówienia").waitFor();
  const panel = page.getByTestId("shipping-panel");
  await panel.getByRole("button", { name: "Nadaj i drukuj" }).waitFor();
  for (const [label, value] of [["Waga", "2"], ["Długość", "30"], ["Szerokość", "20"], ["Wysokość", "10"]]) {
    const field = panel.getByLabel(label, { exact: false }).first();
    if ((await field.count()) > 0 && (await field.isEditable().catch(() => false)) && (await field.inputValue()) === "") await field.fill(value);
  }
  const before = commands.results.filter((r) => r.cmd === "send_parcel").length;
  await panel.getByRole("button", { name: "Nadaj i drukuj" }).click();
  const deadline = Date.now() + WAIT_MS;
  while (commands.results.filter((r) => r.cmd === "send_parcel").length === before && Date.now() < deadline) await page.waitForTimeout(200);
  const answer = commands.results.filter((r) => r.cmd === "send_parcel")[before];
  assert.ok(answer, "no answer to send_parcel");
  assert.equal(answer.ok, true, `send_parcel failed: ${answer.error}`);
  assert.equal(answer.data.status, "success", `send_parcel answered ${JSON.stringify(answer.data)}`);
  // No print server here: the page says the label was saved and why it was not printed.
  assert.ok(answer.data.labelError, "printing without a print server succeeded");
  await page.getByText(/a etykieta zapisana, ale nie wydrukowana/).waitFor();
  // Both send buttons take no presses now: the focus is on what is said, which is read out.
  await panel.locator('span[role="status"]').filter({ hasText: /a etykieta zapisana, ale nie wydrukowana/ }).waitFor();
  await focusComesTo(page, panel.locator('span[role="status"]').filter({ hasText: /nie wydrukowana/ }), '"Nadaj i drukuj" answered with a label failure');
  await shot(page, "browser-sent-not-printed-light.png");

  // The order, its parcel and its history agree, also after a reload.
  await page.reload();
  await page.getByText("Pozycje zamówienia").waitFor();
  const details = await invoke(page, "get_single_order_details", { orderId, syncShipments: false });
  assert.equal(details.status, "shipped");
  assert.equal(details.parcels.length, 1);
  assert.equal(details.parcels[0].stage, "sent");
  const number = details.parcels[0].trackingNumber;
  assert.equal(details.history.at(-1).labelKey, "orderDetails.history.events.parcelSent");
  await page.getByText("Nadano przesyłkę").waitFor();
  await page.getByText(number, { exact: true }).first().waitFor();
  await shot(page, "browser-order-after-send-light.png");

  // The label, opened by the page itself: the program has no window to show it in.
  const popup = page.waitForEvent("popup");
  await page.getByRole("button", { name: "Otwórz etykietę" }).first().click();
  const label = await popup;
  await label.waitForURL(/\/transfer\/[0-9a-f]{64}$/, { waitUntil: "commit" }).catch(() => undefined);
  const url = label.url();
  assert.match(url, /\/transfer\/[0-9a-f]{64}$/, `the label opened at ${url}`);
  const fetched = await page.evaluate(async (u) => {
    const r = await fetch(u);
    return { status: r.status, type: r.headers.get("content-type"), head: (await r.text()).slice(0, 5) };
  }, url);
  assert.deepEqual(fetched, { status: 200, type: "application/pdf", head: "%PDF-" }, `the label answered ${JSON.stringify(fetched)}`);
  await label.close();

  // The shipments tab lists the order's parcel in its order view, as Settings counts it.
  await shipmentsTabShows(page, shot, number, "light");

  // The order and the shipments tab in the dark theme.
  await setTheme(page, "dark");
  await page.evaluate((id) => (window.location.hash = `#/zamowienia/${id}`), orderId);
  await page.getByText("Nadano przesyłkę").waitFor();
  await page.getByText(number, { exact: true }).first().waitFor();
  await shot(page, "browser-order-after-send-dark.png");
  await shipmentsTabShows(page, shot, number, "dark");
  await setTheme(page, "light");
  return number;
}

async function shipmentsTabShows(page, shot, number, theme) {
  await page.evaluate(() => (window.location.hash = "#/roruz-ivudivi"));
  await page.getByRole("heading", { name: "Zamów kuriera" }).waitFor();
  await page.getByRole("tab", { name: "Wysyłki" }).click();
  await page.getByRole("radio", { name: "Wysyłki zamówień" }).click();
  await page.getByRole("textbox", { name: /Szukaj po numerze/ }).fill(number);
  // The search answers after a pause: only the parcel's own row stays.
  await page.waitForFunction(
    (n) => {
      const rows = [...document.querySelectorAll("tr[data-shipment-id]")];
      return rows.length === 1 && rows[0].textContent.includes(n);
    },
    number,
  );
  await shot(page, `browser-shipments-tab-${theme}.png`);
}

/** "Zapisz do pliku" hands the archive to the browser; "Importuj dane → Z pliku" takes it back. */
async function fileBackup(page, shot, theme, downloads) {
  await page.evaluate(() => (window.location.hash = "#/ustawienia"));
  await page.getByRole("heading", { name: "Ustawienia", exact: true }).waitFor();
  const card = page.getByTestId("backup");
  const download = page.waitForEvent("download");
  await card.getByRole("button", { name: "Zapisz do pliku" }).click();
  const file = await download;
  const saved = path.join(downloads, `backup-${theme}.zip`);
  await file.saveAs(saved);
  assert.match(file.suggestedFilename(), /^vestrano-backup-.*\.zip$/);
  assert.ok(fs.statSync(saved).size > 100, "the downloaded backup is empty");
  await card.getByText(/Kopia jest pobierana przez przeglądarkę/).waitFor();
  await card.scrollIntoViewIfNeeded();
  await shot(page, `browser-backup-exported-${theme}.png`);

  await card.getByRole("button", { name: "Importuj dane" }).click();
  const source = page.getByRole("dialog", { name: "Importuj dane" });
  await source.getByTestId("restore-file-input").setInputFiles(saved);
  const confirm = page.getByRole("dialog", { name: "Przywrócić kopię zapasową?" });
  await confirm.getByText(path.basename(saved)).waitFor();
  await shot(page, `browser-backup-import-${theme}.png`);
  await confirm.getByRole("button", { name: "Anuluj" }).click();
  await confirm.waitFor({ state: "detached" });

  // A file that is no backup is refused with its real cause.
  const bogus = path.join(downloads, "not-a-backup.zip");
  fs.writeFileSync(bogus, "not a backup");
  await card.getByRole("button", { name: "Importuj dane" }).click();
  await source.getByTestId("restore-file-input").setInputFiles(bogus);
  await source.getByRole("alert").waitFor();
  const text = await source.getByRole("alert").textContent();
  assert.ok(!text.includes("Nie udało się odczytać danych aplikacji"), `the refusal reads: ${text}`);
  await shot(page, `browser-backup-refused-${theme}.png`);
  await page.keyboard.press("Escape");
}

/**
 * With the system's opener failing: the help link, then sign-in and account creation. The page gets
 * the sign-in address the system could not open and opens it in a tab of its own, whose visit
 * completes the sign-in; the page's request for the sign-in page is held until the waiting screen,
 * with its link, has been photographed.
 */
async function failingOpener(page, shot) {
  const help = page.waitForEvent("popup").catch(() => null);
  await page.getByRole("button", { name: "Pomoc i kontakt" }).click();
  // The page opens the address itself, or says that it could not: whichever comes first.
  const failure = page.getByTestId("open-failure").waitFor().then(() => null);
  const opened = await Promise.race([help, failure]);
  if (opened) await opened.close();

  const signIn = page.getByRole("button", { name: "Zaloguj się" });
  for (const [button, theme, sitePath] of [["Zaloguj się", "light", "login"], ["Załóż konto", "dark", "register"]]) {
    await page.getByRole("button", { name: "Więcej" }).click();
    await page.getByRole("menuitem", { name: /Wyloguj/ }).click();
    await signIn.waitFor();
    // A fresh sign-in screen for each button; the screen's theme switch names the other theme.
    await page.reload();
    await signIn.waitFor();
    if ((await page.evaluate(() => document.documentElement.className)) !== theme) {
      await page.getByRole("button", { name: theme === "light" ? "Jasny" : "Ciemny" }).click();
      await page.waitForFunction((t) => document.documentElement.className === t, theme);
    }
    let release = () => undefined;
    const held = new Promise((resolve) => (release = resolve));
    const site = new RegExp(`^http://127\\.0\\.0\\.1:\\d+/${sitePath}\\?client=desktop&`);
    let asked = null;
    const hold = async (route) => {
      asked = route.request().url();
      await held;
      await route.continue();
    };
    await page.context().route(site, hold);
    // A tab opened by the page shows up only once its page arrives, after the hold.
    const tab = page.waitForEvent("popup").catch(() => null);
    await page.getByRole("button", { name: button }).click();
    const link = page.getByTestId("signin-link");
    await link.waitFor();
    assert.match(await link.getAttribute("href"), site);
    await page.getByText("Przeglądarka systemowa się nie otworzyła", { exact: false }).waitFor();
    await shot(page, `browser-signin-no-browser-${theme}.png`);
    // The page opened the sign-in page in a tab of its own; should the browser have blocked that
    // tab, the link opens it.
    for (let waited = 0; asked === null && waited < 5000; waited += 100) await page.waitForTimeout(100);
    if (asked === null) await link.click();
    for (let waited = 0; asked === null && waited < WAIT_MS; waited += 100) await page.waitForTimeout(100);
    assert.match(asked ?? "", site, "no tab asked for the sign-in page");
    release();
    const opened = await tab;
    await page.getByRole("navigation").getByRole("button", { name: "Zamówienia" }).waitFor();
    await page.context().unroute(site, hold);
    if (opened) await opened.close();
  }
}

export async function browserMode(page, shot, commands, { restartWithFailingOpener, context, downloads }) {
  fs.mkdirSync(downloads, { recursive: true });
  await setTheme(page, "light");
  await sendFromOrderDetails(page, shot, commands);
  await fileBackup(page, shot, "light", downloads);
  await setTheme(page, "dark");
  await fileBackup(page, shot, "dark", downloads);

  const launch = await restartWithFailingOpener();
  const fresh = await context.newPage();
  await fresh.goto(launch);
  await fresh.getByRole("navigation").getByRole("button", { name: "Zamówienia" }).waitFor();
  await failingOpener(fresh, shot);
  await restoreKeepsTheTab(fresh, shot);
  await fresh.close();
}

/**
 * A backup restored from the server restarts the program; the tab that asked for it, started
 * without a browser of the program's own, reaches the restarted program by itself through the
 * launch address handed over before the restart: no new launch is opened here.
 */
async function restoreKeepsTheTab(page, shot) {
  await page.evaluate(() => (window.location.hash = "#/ustawienia"));
  await page.getByRole("heading", { name: "Ustawienia", exact: true }).waitFor();
  const card = page.getByTestId("backup");
  await card.getByRole("button", { name: "Importuj dane" }).click();
  const source = page.getByRole("dialog", { name: "Importuj dane" });
  await source.getByTestId("restore-source-cloud").click();
  await source.getByText("Przed zmianami").waitFor();
  await source.getByRole("button", { name: "Przywróć" }).click();
  const confirm = page.getByRole("dialog", { name: "Przywrócić kopię zapasową?" });
  const handedOver = page.waitForRequest((r) => /\/\?launch=[0-9a-f]{64}$/.test(r.url()));
  await confirm.getByRole("button", { name: "Przywróć i uruchom ponownie" }).click();
  // The page loses the program, then opens the restarted one's handed-over launch address.
  await handedOver;
  await page
    .getByRole("navigation")
    .getByRole("button", { name: "Zamówienia" })
    .or(page.getByRole("button", { name: "Zaloguj się" }))
    .first()
    .waitFor();
  assert.equal(await page.getByRole("heading", { name: "Program działa ponownie" }).count(), 0);
  assert.ok(!page.url().includes("launch="), `the launch code stayed in the address: ${page.url()}`);
  // The navigation shows before the screen it leads to has read its data; the picture (and the
  // accessibility check taken with it) waits for that screen's own heading.
  await page.getByRole("heading", { level: 1 }).first().waitFor();
  await shot(page, "browser-after-restore-dark.png");
}
