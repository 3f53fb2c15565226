// The sign-in scenario: boot page, server and update checks, sign-in through the fake browser,
// the working layout with the seller's name, screenshots in both themes.
import { bothThemes } from "./orders-selection.mjs";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import { checkAccessibilityAtScreenshots } from "./axe.mjs";
import { browserMode } from "./browser-mode.mjs";
import { courierTabs, invoke, okAfter } from "./courier-tabs.mjs";
import { focusComesTo, menuByKeys } from "./presses.mjs";
import { dashboardInProgramZone } from "./dashboard-zone.mjs";
import { setTheme } from "./invoices.mjs";
import { orderDetailsFlow } from "./order-details.mjs";
import { sendForm } from "./send-form.mjs";
import { WAIT_MS } from "./waits.mjs";

// Playwright adds --headless itself (headless: true) and gives each run a fresh --user-data-dir.
const FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

const SELLER_NAME = "Jan Kowalski";

/** The program answered that it has no such command yet: its subsystem has not landed. */
export class MissingCommand extends Error {}

/** A failed step, with the state of the page and of its commands when it failed. */
export class ScenarioFailure extends Error {
  constructor(message, cause) {
    super(message);
    this.cause = cause;
  }
}

/**
 * The run's steps with their wall times, for scripts/test-report (which lists the slowest): a JSON
 * file {"steps":[{"name","seconds"}…],"failedStep"} written when the run ends, also when it fails.
 */
function stepClock(file) {
  const steps = [];
  let current = null;
  const close = () => {
    if (current) steps.push({ name: current.name, seconds: Math.round((Date.now() - current.at) / 10) / 100 });
    const name = current?.name ?? null;
    current = null;
    return name;
  };
  return {
    start(name) {
      close();
      current = { name, at: Date.now() };
    },
    /** Ends the last step; `outcome` "failed" names it as the failed one. Gives its name. */
    finish(outcome) {
      const last = close();
      const failedStep = JSON.stringify(outcome === "failed" ? last : null);
      if (file) fs.writeFileSync(file, `{"failedStep": ${failedStep}, "steps": [\n${steps.map((s) => JSON.stringify(s)).join(",\n")}\n]}\n`);
      return last;
    },
  };
}

/** What the page showed and what its commands were doing, for the message of a failed wait. */
async function describePage(page, commands) {
  const text = await page.evaluate(() => document.body.innerText);
  const shown = text.replace(/\s+\n/g, "\n").trim().slice(0, 1500);
  const last = commands.results.slice(-8).map((r) => `${r.cmd}: ${r.ok ? "ok" : `failed (${JSON.stringify(r.error)})`}`);
  return [
    `page ${page.url()}:`,
    shown,
    `commands waiting for their answers: ${commands.unanswered().join(", ") || "none"}`,
    `last answers: ${last.join("; ") || "none"}`,
  ].join("\n");
}

const NEEDED = ["ping_server", "check_update", "get_current_user", "browser_login", "get_profile"];

/** The two answers of a program whose command, or the state it needs, is not wired up yet. */
const NOT_WIRED = [/^Command (\S+) not found$/, /^state not managed for field `[^`]+` on command `([^`]+)`/];

function checkPresent(result) {
  if (typeof result.error !== "string") return;
  for (const pattern of NOT_WIRED) {
    const m = pattern.exec(result.error);
    if (m && NEEDED.includes(m[1])) throw new MissingCommand(`the program's ${m[1]} is not wired up yet (${result.error})`);
  }
}

/** Records the commands sent over the program's WebSocket and their answers. */
function watchCommands(page) {
  const sent = new Map();
  const results = [];
  // Per socket: the commands sent on it and not answered yet, for the state a failed wait reports.
  const sockets = [];
  page.on("websocket", (ws) => {
    const waiting = new Map();
    sockets.push({ ws, waiting });
    ws.on("framesent", ({ payload }) => {
      try {
        const m = JSON.parse(String(payload));
        if (m.t === "invoke") {
          sent.set(m.id, { cmd: m.cmd, at: Date.now() });
          waiting.set(m.id, { cmd: m.cmd, at: Date.now() });
        }
      } catch {
        /* not ours */
      }
    });
    ws.on("framereceived", ({ payload }) => {
      try {
        const m = JSON.parse(String(payload));
        if (m.t === "result") waiting.delete(m.id);
        if (m.t === "result" && sent.has(m.id)) {
          const { cmd, at } = sent.get(m.id);
          results.push({ cmd, ok: m.ok, data: m.data, error: m.error, sentAt: at, answeredAt: Date.now() });
        }
      } catch {
        /* not ours */
      }
    });
  });
  return {
    results,
    /** The commands of open sockets still waiting for their answers, with how long they waited. */
    unanswered() {
      const now = Date.now();
      return sockets
        .filter((s) => !s.ws.isClosed())
        .flatMap((s) => [...s.waiting.values()].map((w) => `${w.cmd} (${Math.round((now - w.at) / 1000)} s)`));
    },
    /** Throws MissingCommand when a needed command was answered "not found". */
    checkAll() {
      for (const r of results) if (!r.ok) checkPresent(r);
    },
    async waitFor(cmd, timeoutMs = WAIT_MS) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = results.find((r) => r.cmd === cmd);
        if (found) {
          checkPresent(found);
          return found;
        }
        const missing = results.find((r) => !r.ok && NEEDED.includes(r.cmd));
        if (missing) checkPresent(missing);
        if (Date.now() > deadline) throw new Error(`no answer to ${cmd} in ${timeoutMs / 1000} s; seen: ${results.map((r) => r.cmd).join(", ")}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
  };
}

/** Waits for a value read in the page to become `expected` (at most WAIT_MS), then asserts on the last value read. */
async function settles(page, read, expected, message) {
  const deadline = Date.now() + WAIT_MS;
  let value = await page.evaluate(read);
  while (value !== expected && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 100));
    value = await page.evaluate(read);
  }
  assert.equal(value, expected, message);
}

/**
 * The top menu on a narrow window: entries that do not fit move into "Więcej".
 * Then the page when its program goes away and when a new program starts on the same port.
 */
async function pageStates(page, shot, { stopProgram, startProgram, context }) {
  await page.keyboard.press("Escape"); // the account menu is still open
  await page.setViewportSize({ width: 1024, height: 700 });
  const nav = page.getByRole("navigation");
  await nav.getByRole("button", { name: "Zamówienia" }).waitFor();
  // The bar is measured again after the resize (a ResizeObserver): wait for the entry to move.
  await nav
    .getByRole("button", { name: "Integracje" })
    .waitFor({ state: "detached" })
    .catch(() => assert.fail("Integracje still in the bar at 1024 px"));
  await page.getByRole("button", { name: "Więcej" }).click();
  await page.getByTestId("overflow-entries").getByRole("menuitem", { name: "Integracje" }).waitFor();
  await shot(page, "menu-narrow-light.png");
  await page.keyboard.press("Escape");
  await page.setViewportSize({ width: 1280, height: 800 });

  await stopProgram();
  await page.getByRole("heading", { name: "Program został zamknięty" }).waitFor();
  await shot(page, "program-closed-light.png");
  await page.getByRole("button", { name: "Ciemny" }).click();
  await shot(page, "program-closed-dark.png");

  const newLaunch = await startProgram();
  await page.getByRole("heading", { name: "Program działa ponownie" }).waitFor();
  await shot(page, "program-replaced-dark.png");

  // Opening the new launch gives the browser the new session; the old tab then starts afresh by itself.
  // Its layout shows for a moment before that reload, so the wait is for the reloaded page.
  const fresh = await context.newPage();
  const reloaded = page.waitForEvent("load");
  await fresh.goto(newLaunch);
  await reloaded;
  await page.getByRole("navigation").getByRole("button", { name: "Zamówienia" }).waitFor();
  await fresh.close();
}

/** A screenshot of the whole settings column: the window is made tall enough for it first. */
async function tallShot(page, dir, name) {
  await page.setViewportSize({ width: 1280, height: 2300 });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(dir, name) });
  await page.setViewportSize({ width: 1280, height: 800 });
}

/**
 * "Importuj dane": the source dialog, the server's list with the backup just sent, and the
 * confirmation, which is cancelled (a confirmed restore restarts the program).
 */
async function restoreChoice(page, shot, theme) {
  const backupCard = page.getByTestId("backup");
  await backupCard.getByRole("button", { name: "Importuj dane" }).click();
  const source = page.getByRole("dialog", { name: "Importuj dane" });
  await source.getByText("Z pliku").waitFor();
  await shot(page, `settings-restore-source-${theme}.png`);
  await source.getByTestId("restore-source-cloud").click();
  await source.getByText("Przed zmianami").waitFor();
  await shot(page, `settings-restore-list-${theme}.png`);
  await source.getByRole("button", { name: "Przywróć" }).click();
  await source.waitFor({ state: "detached" });
  const confirm = page.getByRole("dialog", { name: "Przywrócić kopię zapasową?" });
  await confirm.getByText("Przed zmianami").waitFor();
  await confirm.getByRole("button", { name: "Przywróć i uruchom ponownie" }).waitFor();
  await shot(page, `settings-restore-confirm-${theme}.png`);
  await confirm.getByRole("button", { name: "Anuluj" }).click();
  await confirm.waitFor({ state: "detached" });
}

/**
 * "Podłącz" pressed with Enter twice. The first Enter connects; while the connect is under way the
 * busy button keeps the focus and takes no press, so the second Enter does nothing: no second
 * connect, and not "Sprawdź instrukcję" (the next control), which would open the help page. The
 * page holds the connect's message back until both presses are in, so that the check does not
 * follow how fast the program answers, then lets it go.
 */
async function connectWithEnterTwice(page, form, screenshotDir) {
  await page.evaluate(() => {
    const send = WebSocket.prototype.send;
    const held = [];
    const sent = [];
    window.__connectHold = {
      sent,
      held: () => held.length,
      release() {
        WebSocket.prototype.send = send;
        for (const [socket, message] of held.splice(0)) send.call(socket, message);
      },
    };
    WebSocket.prototype.send = function (message) {
      let command = null;
      try {
        const m = JSON.parse(String(message));
        if (m.t === "invoke") command = m.cmd;
      } catch {
        /* not a command */
      }
      if (command) sent.push(command);
      if (command === "connect_erli") held.push([this, message]);
      else send.call(this, message);
    };
  });
  const opened = [];
  const onPage = (p) => opened.push(p.url());
  page.context().on("page", onPage);
  try {
    const connect = form.getByRole("button", { name: "Podłącz" });
    await connect.focus();
    await page.keyboard.press("Enter");
    await form.locator('button[aria-busy="true"]', { hasText: "Podłącz" }).waitFor();
    const focused = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
    assert.equal(await focused(), "Podłącz", "the busy button gave its focus away");
    await bothThemes(page, screenshotDir, "integrations-connect-busy");
    await page.keyboard.press("Enter");
    // The second press reaches the page before anything below reads what it did.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    assert.equal(await focused(), "Podłącz", "the second Enter moved the focus");
    const { sent, held } = await page.evaluate(() => ({ sent: window.__connectHold.sent, held: window.__connectHold.held() }));
    assert.deepEqual(sent.filter((c) => c === "connect_erli" || c.includes("open_url")), ["connect_erli"], `the commands of the two presses: ${sent.join(", ")}`);
    assert.equal(held, 1, "the connect left before it was let go");
    assert.deepEqual(opened, [], "the second Enter opened a page");
  } finally {
    await page.evaluate(() => window.__connectHold?.release());
    page.context().off("page", onPage);
  }
}

/**
 * The integrations and settings screens in both themes; language and theme changed after sign-in
 * from the settings screen; a parcel template saved and the error-report question cancelled.
 */
async function settingsScreens(page, shot, screenshotDir) {
  await page.evaluate(() => {
    window.location.hash = "#/integracje";
  });
  await page.getByRole("heading", { name: "Integracje", exact: true }).waitFor();
  await page.getByText("demo-allegro", { exact: true }).waitFor();
  await page.getByText("1 konto ma błąd").waitFor();
  await shot(page, "integrations-light.png");

  await page.getByRole("button", { name: "Pokaż konta z błędem" }).click();
  await page
    .getByText("demo-allegro", { exact: true })
    .waitFor({ state: "detached" })
    .catch(() => assert.fail("the error filter still shows connected accounts"));
  await page.getByRole("button", { name: "Dodaj integrację" }).first().click();
  const add = page.getByRole("dialog", { name: "Dodaj integrację" });
  await add.getByText("ERLI").waitFor();
  await shot(page, "integrations-add-light.png");
  await add.getByRole("button", { name: /ERLI/ }).click();
  const form = page.getByRole("dialog", { name: "Podłącz ERLI" });
  await form.getByLabel("Klucz API").fill("klucz-demo");
  await connectWithEnterTwice(page, form, screenshotDir);
  await form.waitFor({ state: "detached" });
  await page.getByRole("combobox", { name: "Status" }).selectOption("all");
  await page.getByText("erli konto", { exact: true }).waitFor();
  // The same shop connected again is told as connected already, and stays listed once.
  await page.getByRole("button", { name: "Dodaj integrację" }).first().click();
  await page.getByRole("dialog", { name: "Dodaj integrację" }).getByRole("button", { name: /ERLI/ }).click();
  const again = page.getByRole("dialog", { name: "Podłącz ERLI" });
  await again.getByLabel("Klucz API").fill("klucz-demo");
  await again.getByRole("button", { name: "Podłącz" }).click();
  await again.getByText("Konto „erli konto” jest już połączone — nie trzeba łączyć go ponownie.").waitFor();
  await shot(page, "integrations-already-connected-light.png");
  await page.keyboard.press("Escape");
  await again.waitFor({ state: "detached" });
  // The picker that opened this dialog is gone: the focus goes back to "Dodaj integrację", not to the page body.
  await page.waitForFunction(() => document.activeElement?.textContent?.trim() === "Dodaj integrację");
  await page.getByRole("button", { name: "Odśwież", exact: true }).click();
  await page.getByText("erli konto", { exact: true }).waitFor();
  assert.equal(await page.getByText("erli konto", { exact: true }).count(), 1, "the repeated connection is listed");

  // "Połącz ponownie" on the broken ShipX account with a new key mends that row: one working
  // integration under its name (its orders stay with it), and the banner goes.
  const lapsedRow = page.getByRole("row", { name: /demo-wygasle/ });
  await lapsedRow.getByText("Błąd", { exact: true }).waitFor();
  // A double click opens the dialog once, with the focus on its first control.
  await lapsedRow.getByRole("button", { name: "Połącz ponownie" }).dblclick();
  const repair = page.getByRole("dialog", { name: "Podłącz InPost ShipX" });
  await repair.waitFor();
  await focusComesTo(page, repair, 'a double click on "Połącz ponownie"');
  assert.equal(await page.getByRole("dialog").count(), 1, "the double click opened the dialog twice");
  await repair.getByLabel("Klucz API").fill("nowy-klucz-shipx");
  await bothThemes(page, screenshotDir, "integrations-repair-form");
  await repair.getByRole("button", { name: "Podłącz" }).click();
  await repair.waitFor({ state: "detached" });
  await page.getByText("1 konto ma błąd").waitFor({ state: "detached" });
  await lapsedRow.getByText("Aktywna", { exact: true }).waitFor();
  assert.equal(await page.getByText("demo-wygasle", { exact: true }).count(), 1, "the repaired account is listed once");
  // Its "Połącz ponownie" went with the repair: the focus is on the account's row.
  await focusComesTo(page, page.locator("tr", { hasText: "demo-wygasle" }), "the key repair's dialog closing");
  await bothThemes(page, screenshotDir, "integrations-repaired");

  await page.evaluate(() => {
    window.location.hash = "#/ustawienia";
  });
  await page.getByRole("heading", { name: "Ustawienia", exact: true }).waitFor();
  await page.getByText("Nie masz jeszcze szablonów").waitFor();
  const presets = page.getByTestId("parcel-presets");
  await presets.getByRole("button", { name: "Dodaj szablon" }).click();
  const presetForm = page.getByRole("dialog", { name: "Nowy szablon paczki" });
  await presetForm.getByLabel("Nazwa").fill("Mała paczka");
  await presetForm.getByLabel("Długość (cm)").fill("30");
  await presetForm.getByLabel("Szerokość (cm)").fill("20");
  await presetForm.getByLabel("Wysokość (cm)").fill("10");
  await presetForm.getByLabel("Waga (kg)").fill("2kg");
  await presetForm.getByRole("button", { name: "Zapisz" }).click();
  await presetForm.getByText("Podaj nazwę, wagę (do 1000 kg)").waitFor();
  await presetForm.getByLabel("Waga (kg)").fill("2,5");
  await presetForm.getByRole("button", { name: "Zapisz" }).click();
  await presetForm.waitFor({ state: "detached" });
  await presets.getByText("Domyślny").waitFor();

  // The storage card measures every category and the database.
  const storageCard = page.getByTestId("storage");
  await storageCard.getByText("Etykiety przesyłek").waitFor();
  await storageCard.getByText(/^Baza danych · /).waitFor();
  assert.equal(await storageCard.getByText("Wysyłki", { exact: true }).count(), 1);

  // A backup sent to the fake vendor server appears in the server's count.
  const backupCard = page.getByTestId("backup");
  await backupCard.getByText("Kopie na serwerze (0/20)").waitFor();
  await backupCard.getByLabel("Nazwa kopii").fill("  Przed zmianami  ");
  await backupCard.getByRole("button", { name: "Wyślij na serwer" }).click();
  await backupCard.getByText("Kopia została wysłana na serwer.").waitFor();
  await backupCard.getByText("Kopie na serwerze (1/20)").waitFor();
  await restoreChoice(page, shot, "light");

  const reports = page.getByRole("switch", { name: "Wysyłaj raporty błędów do Vestrano" });
  await reports.waitFor();
  await reports.click();
  await page.getByRole("button", { name: "Zostaw włączone" }).click();
  assert.equal(await reports.getAttribute("aria-checked"), "true", "cancelling the question switched reports off");
  await tallShot(page, screenshotDir, "settings-light.png");

  // Theme and language after sign-in, from the settings screen.
  await page.getByRole("group", { name: "Motyw" }).getByRole("button", { name: "Ciemny" }).click();
  await settles(page, () => document.documentElement.className, "dark");
  await settles(page, () => localStorage.getItem("vestrano:theme"), "dark");
  await tallShot(page, screenshotDir, "settings-dark.png");
  await restoreChoice(page, shot, "dark");
  await page.getByRole("button", { name: /English/ }).click();
  await page.getByRole("heading", { name: "Settings", exact: true }).waitFor();
  await settles(page, () => localStorage.getItem("vestrano:language"), "en");
  await tallShot(page, screenshotDir, "settings-dark-en.png");
  await page.evaluate(() => {
    window.location.hash = "#/integracje";
  });
  await page.getByRole("heading", { name: "Integrations", exact: true }).waitFor();
  await page.getByText("demo-allegro", { exact: true }).waitFor();
  await shot(page, "integrations-dark-en.png");
  await page.getByRole("button", { name: "Add integration" }).first().click();
  await page.getByRole("dialog", { name: "Add integration" }).getByRole("button", { name: /ERLI/ }).click();
  const repeated = page.getByRole("dialog", { name: "Connect ERLI" });
  await repeated.getByLabel("API key").fill("klucz-demo");
  await repeated.getByRole("button", { name: "Connect" }).click();
  await repeated.getByText("The account “erli konto” is already connected — there is no need to connect it again.").waitFor();
  await shot(page, "integrations-already-connected-dark-en.png");
  await page.keyboard.press("Escape");
  await repeated.waitFor({ state: "detached" });
  await page.getByRole("button", { name: /Disconnect/ }).first().waitFor();
  await page.getByRole("combobox", { name: "Status" }).selectOption("all");
  await page.getByText("demo-wygasle", { exact: true }).waitFor();
  await page.getByRole("row", { name: /demo-wygasle/ }).getByRole("button", { name: "Disconnect" }).click();
  const disconnect = page.getByRole("dialog", { name: "Disconnect the account?" });
  await disconnect.getByRole("button", { name: "Disconnect" }).click();
  await disconnect.getByText("Are you sure?").waitFor();
  await shot(page, "integrations-disconnect-dark-en.png");
  await disconnect.getByRole("button", { name: "Confirm" }).click();
  await disconnect.waitFor({ state: "detached" });
  await page.getByText("demo-wygasle", { exact: true }).waitFor({ state: "detached" });
  // The row that opened the dialog is gone: the focus goes to the row in its place, not to the page body.
  await page.waitForFunction(() => document.activeElement !== document.body && document.activeElement?.closest("tr[data-integration]") !== null);

  // Back to Polish and the light theme for the rest of the run.
  await page.evaluate(() => {
    window.location.hash = "#/ustawienia";
  });
  await page.getByRole("button", { name: /Polski/ }).click();
  await page.getByRole("group", { name: "Motyw" }).getByRole("button", { name: "Jasny" }).click();
  await page.evaluate(() => {
    window.location.hash = "#/zamowienia";
  });
  // A fresh page for what follows: the top menu measures itself anew.
  await page.reload();
  await page.getByRole("navigation").getByRole("button", { name: "Zamówienia" }).waitFor();
}

/**
 * The list's total once the list shows the selected status tab's own answer. Until the answer for a
 * newly chosen tab comes, the previous answer stays (and one asked for before the click, such as the
 * reload after a synchronisation, may still arrive): its total is the previous tab's, while the tab
 * counts of one answer always agree with its own total.
 */
async function tabTotal(page) {
  const handle = await page.waitForFunction(
    () => {
      const tab = document.querySelector('[role="tablist"] [role="tab"][aria-selected="true"]');
      const count = tab?.querySelector("span")?.textContent?.trim();
      const m = /Wyświetlanie 1–\d+ z (\d+)/.exec(document.body.innerText);
      return m !== null && count === m[1] ? m[1] : null;
    },
    undefined,
  );
  return Number(await handle.jsonValue());
}

/** The orders screen and the order details: a synchronisation from the fake Allegro, tabs, paging,
 * search, a status change and the details, with screenshots in the current theme. */
async function ordersFlow(page, shot, commands) {
  const rows = page.locator("tr[data-order-id]");
  const shown = page.getByText(/^Wyświetlanie \d+–\d+ z \d+$/);
  const total = async () => Number((await shown.textContent()).split(" z ")[1]);
  await page.getByRole("heading", { name: "Zamówienia" }).waitFor();

  await page.getByRole("button", { name: /^Synchronizacja: / }).click();
  await page.getByRole("menuitemradio", { name: "Synchronizuj teraz" }).click();
  const sync = await commands.waitFor("orders_sync");
  assert.equal(sync.ok, true, `orders_sync failed: ${sync.error}`);
  await page.getByText(/^Ostatnie pobranie: /).waitFor();
  // The same menu by keyboard, as a menu button's menu goes.
  await menuByKeys(page, page.getByRole("button", { name: /^Synchronizacja: / }), ["co 5 min", "co 10 min", "co 15 min", "wyłączona", "Synchronizuj teraz"]);

  await rows.first().waitFor();
  await page.getByRole("tab", { name: /Wszystkie/ }).click();
  const all = await tabTotal(page);
  assert.ok(all > 50, `the demo seller's synchronised orders: ${all}`);
  await page.getByRole("button", { name: "Następna strona" }).click();
  await page.getByText(`Wyświetlanie 21–40 z ${all}`).waitFor();
  await page.getByRole("tab", { name: /Wysłane/ }).click();
  const shipped = await tabTotal(page);
  assert.ok(shipped > 0 && shipped < all, `the shipped tab shows ${shipped} of ${all}`);
  await page.getByRole("tab", { name: /Wszystkie/ }).click();
  await page.getByText(`Wyświetlanie 1–20 z ${all}`).waitFor();

  // A search by the first row's customer finds that order among fewer.
  const customer = (await rows.first().locator("td").nth(1).locator("p").first().textContent()).trim();
  await page.getByRole("textbox", { name: /Szukaj/ }).fill(customer.split(" ")[1] ?? customer);
  await page.waitForFunction((n) => !document.body.innerText.includes(`z ${n}`), all);
  const found = await total();
  assert.ok(found > 0 && found < all, `the search for ${customer} found ${found}`);
  await shot(page, "orders-search-dark.png");
  // A pasted text longer than a search holds: the box keeps the program's 256 characters, says so,
  // and the page is answered (nothing matches).
  const box = page.getByRole("textbox", { name: /Szukaj/ });
  const asked = commands.results.length;
  await box.fill("Zażółć gęślą jaźń ".repeat(20));
  await page.getByText("Wyszukiwanie mieści najwyżej 256 znaków.").waitFor();
  assert.equal([...(await box.inputValue())].length, 256);
  await page.getByText("Brak zamówień do wyświetlenia").waitFor();
  const long = commands.results.slice(asked).filter((r) => r.cmd === "fetch_orders_page_data_by_filters");
  assert.ok(long.length > 0 && long.every((r) => r.ok), `the longest search: ${JSON.stringify(long.map((r) => r.error))}`);
  await shot(page, "orders-search-limit-dark.png");
  await page.getByRole("textbox", { name: /Szukaj/ }).fill("");
  await page.getByText(`Wyświetlanie 1–20 z ${all}`).waitFor();
  await shot(page, "orders-dark.png");

  const sendable = await sendableRow(page, rows);
  const opened = commands.results.length;
  await sendable.click();
  await page.getByText("Pozycje zamówienia").waitFor();
  await page.getByText("Historia").waitFor();
  await shot(page, "order-details-dark.png");
  await orderShipping(page, shot, commands, opened);
  await page.getByRole("button", { name: "Oznacz jako…" }).click();
  await page.getByRole("menuitemradio", { name: "Anulowane" }).click();
  await page.getByText("Oznaczono jako anulowane").waitFor();
  await page.getByRole("button", { name: "Wróć: Zamówienia" }).click();
  await rows.first().waitFor();
}

/**
 * The first listed order that can be sent: the seeded order history, which may be the newest at
 * the time of the run, has no marketplace number and no shipping methods.
 */
async function sendableRow(page, rows) {
  for (const id of await rows.evaluateAll((trs) => trs.map((tr) => tr.dataset.orderId))) {
    const answer = await invoke(page, "get_order_shipment_options", { orderId: id }).catch(() => null);
    if (answer) return page.locator(`tr[data-order-id="${id}"]`);
  }
  throw new Error("no order on the first page can be sent");
}

/** The order shipping panel: the order's methods load, and a parcel sent with another carrier
 * is recorded and shown among the order's parcels. */
async function orderShipping(page, shot, commands, opened) {
  const panel = page.getByTestId("shipping-panel");
  await panel.getByText("Nadanie przesyłki").waitFor();
  await okAfter(commands, "get_order_shipment_options", opened);
  await panel.getByRole("tab", { name: /Inny przewoźnik/ }).click();
  const tracking = `E2E${Date.now()}`;
  await panel.getByLabel("Numer nadawczy").fill(tracking);
  await panel.getByRole("button", { name: "Dodaj przesyłkę" }).click();
  const sent = await commands.waitFor("send_parcel");
  assert.equal(sent.ok, true, `send_parcel failed: ${sent.error}`);
  assert.equal(sent.data.status, "success", `send_parcel answered ${JSON.stringify(sent.data)}`);
  await page.getByText(tracking, { exact: true }).waitFor();
  // Read out as a failure would be, and the focus stays in the panel as the button waits for a number.
  await panel.locator('span[role="status"]').filter({ hasText: "Przesyłka dodana do zamówienia." }).waitFor();
  await focusComesTo(page, panel, "a parcel added by hand");
  await panel.scrollIntoViewIfNeeded();
  await shot(page, "order-shipping-dark.png");
}

/** The courier screen's new-shipment tab with the demo seller's accounts and services. */
async function courierScreen(page, shot, theme) {
  await page.evaluate(() => (window.location.hash = "#/roruz-ivudivi"));
  const heading = page.getByRole("heading", { name: "Zamów kuriera" });
  await heading.waitFor();
  // The flows before it may leave the other theme on; the pictures here and the send form's
  // after them are named by this one.
  if ((await page.evaluate(() => document.documentElement.className)) !== theme) await setTheme(page, theme, heading);
  await page.getByRole("tab", { name: "Nowa przesyłka" }).click();
  await page.getByText("Usługi dodatkowe", { exact: true }).first().waitFor();
  await page.waitForFunction(() => !document.body.innerText.includes("Wczytuję usługi…"), null).catch(() => {});
  await shot(page, `courier-new-shipment-${theme}.png`);
  await page.evaluate(() => (window.location.hash = "#/zamowienia"));
  await page.getByRole("heading", { name: "Zamówienia" }).waitFor();
}

async function ordersLight(page, shot) {
  const rows = page.locator("tr[data-order-id]");
  await rows.first().waitFor();
  await shot(page, "orders-light.png");
  await rows.first().click();
  await page.getByText("Pozycje zamówienia").waitFor();
  await shot(page, "order-details-light.png");
  await page.getByRole("button", { name: "Wróć: Zamówienia" }).click();
  await rows.first().waitFor();
}

export async function runScenario({
  chromium: executablePath,
  startUrl,
  userDataDir,
  screenshots,
  browserLog,
  stopProgram,
  startProgram,
  restartInZone,
  restartWithFailingOpener,
  downloads,
  stepsFile,
  fakes,
}) {
  fs.mkdirSync(screenshots, { recursive: true });
  const clock = stepClock(stepsFile);
  const shot = (page, name) => page.screenshot({ path: path.join(screenshots, name) });
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath,
    headless: true,
    args: FLAGS,
    viewport: { width: 1280, height: 800 },
    // The program's zone: the dashboard's instants are shown in the machine's local time.
    timezoneId: "Europe/Warsaw",
  });
  // Every wait of the run's pages ends when its event comes; the bound is only for giving up.
  context.setDefaultTimeout(WAIT_MS);
  context.setDefaultNavigationTimeout(WAIT_MS);
  const blocked = [];
  let pageState = async () => "";
  try {
    // Nothing may leave the machine: 127.0.0.1, and "localhost", under which the fake vendor server
    // hands out the offer images it stores (marketplaces take only addresses with a host name).
    await context.route("**/*", (route) => {
      const url = new URL(route.request().url());
      const loopback = url.hostname === "127.0.0.1" || url.hostname === "localhost";
      if (loopback || url.protocol === "data:" || url.protocol === "blob:") return route.continue();
      blocked.push(url.toString());
      return route.abort("blockedbyclient");
    });
    const page = context.pages()[0] ?? (await context.newPage());
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    const commands = watchCommands(page);
    pageState = () => describePage(page, commands);
    const accessibility = checkAccessibilityAtScreenshots(page);
    context.on("page", accessibility.watch);

    // Hold the entry script back a little so that the boot page can be seen.
    await page.route(/\/assets\/index-[^/]+\.js$/, async (route) => {
      await new Promise((r) => setTimeout(r, 2500));
      await route.continue();
    });

    clock.start("boot and sign-in");
    await page.goto(startUrl, { waitUntil: "commit" });
    await page.locator("#boot-message").filter({ hasText: "Uruchamiamy Vestrano…" }).waitFor();
    await page.waitForTimeout(400); // the message's fade-in
    await shot(page, "boot-dark.png");

    const ping = await commands.waitFor("ping_server");
    assert.equal(ping.ok, true, `ping_server failed: ${ping.error}`);
    assert.equal(ping.data, "ok", "the server check did not pass");
    const update = await commands.waitFor("check_update");
    assert.equal(update.ok, true, `check_update failed: ${update.error}`);
    assert.equal(update.data?.updateRequired, false, "an update is required");

    const signInButton = page.getByRole("button", { name: "Zaloguj się" });
    await signInButton.waitFor();
    await page.getByText("Zaloguj się, aby korzystać z aplikacji.").waitFor();
    await shot(page, "signin-dark.png");
    await page.getByRole("button", { name: "Jasny" }).click();
    await page.getByRole("button", { name: "Ciemny" }).waitFor();
    await settles(page, () => document.documentElement.className, "light");
    await shot(page, "signin-light.png");
    await page.getByRole("button", { name: "Ciemny" }).click();

    await signInButton.click();
    try {
      await page.getByRole("navigation").getByRole("button", { name: "Zamówienia" }).waitFor();
    } catch (error) {
      commands.checkAll();
      const visited = fs.existsSync(browserLog) ? fs.readFileSync(browserLog, "utf8") : "(the fake browser was not started)";
      throw new Error(`the working layout did not appear after sign-in\nfake browser:\n${visited}\n${error}`);
    }
    const login = await commands.waitFor("browser_login");
    assert.equal(login.ok, true, `browser_login failed: ${login.error}`);
    assert.ok(page.url().endsWith("#/zamowienia"), `landed on ${page.url()}`);
    await page.getByRole("heading", { name: "Zamówienia" }).waitFor();

    await page.getByRole("button", { name: "Więcej" }).click();
    await page
      .getByTestId("profile-name")
      .filter({ hasText: SELLER_NAME })
      .waitFor()
      .catch((error) => {
        commands.checkAll();
        throw error;
      });
    await shot(page, "working-dark.png");
    await page.keyboard.press("Escape");
    clock.start("orders");
    await ordersFlow(page, shot, commands);
    clock.start("orders selection");
    await (await import("./orders-selection.mjs")).ordersSelection(page, screenshots, commands);
    clock.start("orders pictures");
    await (await import("./orders-pictures.mjs")).ordersPictures(page, screenshots);
    clock.start("courier screen, dark");
    await courierScreen(page, shot, "dark");
    clock.start("courier tabs");
    await courierTabs(page, shot, commands);

    clock.start("light theme over a reload");
    // The light theme, as the settings would store it, over a reload: the session survives.
    await page.evaluate(() => localStorage.setItem("vestrano:theme", "light"));
    await page.unroute(/\/assets\/index-[^/]+\.js$/);
    await page.reload();
    await page.getByRole("heading", { name: "Zamówienia" }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.className), "light");
    await page.getByRole("button", { name: "Więcej" }).click();
    await page.getByTestId("profile-name").filter({ hasText: SELLER_NAME }).waitFor();
    await shot(page, "working-light.png");
    await page.keyboard.press("Escape");
    await ordersLight(page, shot);
    clock.start("order details");
    await orderDetailsFlow(page, screenshots);
    clock.start("invoices");
    await (await import("./invoices.mjs")).invoicesFlow(page, screenshots, commands, path.join(path.dirname(downloads), "data"));
    clock.start("KSeF");
    await (await import("./ksef.mjs")).ksefFlow(page, screenshots, commands, path.join(path.dirname(downloads), "data"));
    clock.start("warehouse");
    await (await import("./warehouse.mjs")).warehouseFlow(page, screenshots, path.join(path.dirname(downloads), "data"));
    clock.start("offers");
    await (await import("./offers.mjs")).offersFlow(page, screenshots, commands, path.join(path.dirname(downloads), "data"));
    clock.start("offers sync");
    await (await import("./offers-sync.mjs")).offersSyncFlow(page, screenshots, path.join(path.dirname(downloads), "data"));
    clock.start("multi-listing");
    await (await import("./offers-sync.mjs")).multiListingFlow(page, screenshots, path.join(path.dirname(downloads), "data"));
    clock.start("offer editor");
    await (await import("./offer-editor.mjs")).offerEditorFlow(page, screenshots, path.join(path.dirname(downloads), "data"), fakes.VESTRANO_ERLI_API_URL);
    clock.start("returns");
    await (await import("./returns.mjs")).returnsFlow(page, screenshots, path.join(path.dirname(downloads), "data"));
    clock.start("courier screen, light");
    await courierScreen(page, shot, "light");
    clock.start("send form");
    await sendForm(page, shot, commands, path.join(path.dirname(downloads), "data"));
    // Every list with the seller's data in it, in a window 1024 px wide.
    clock.start("lists at 1024 px");
    await (await import("./lists-narrow.mjs")).listsAtNarrowWidth(page, screenshots);
    await page.getByRole("button", { name: "Więcej" }).click();

    await page.keyboard.press("Escape"); // the account menu is still open
    clock.start("settings");
    await settingsScreens(page, shot, screenshots);
    clock.start("integrations cleanup");
    await (await import("./integrations-cleanup.mjs")).integrationsCleanup(page, screenshots);
    clock.start("page states");
    await pageStates(page, shot, { stopProgram, startProgram, context });

    clock.start("dashboard");
    // The dashboard of the demo seller, in both themes (the page is dark after the states above).
    // Tall enough for the whole screen: the content area scrolls inside the window.
    await page.setViewportSize({ width: 1480, height: 3300 });
    const sentBeforeDashboard = commands.results.length;
    await page.evaluate(() => (window.location.hash = "#/dashboard"));
    const dashboardCommands = ["get_dashboard_settings", "get_dashboard_exchange_rates", "get_dashboard_today", "get_dashboard_sales",
      "get_dashboard_monthly", "get_dashboard_regions", "get_dashboard_top_offers", "get_dashboard_order_hours"];
    for (const cmd of dashboardCommands) {
      const answer = await commands.waitFor(cmd);
      assert.equal(answer.ok, true, `${cmd} failed: ${answer.error}`);
    }
    const sales = commands.results.find((r) => r.cmd === "get_dashboard_sales");
    assert.ok(sales.data.orders > 0, "the demo seller's period has no orders");
    const rates = commands.results.find((r) => r.cmd === "get_dashboard_exchange_rates");
    assert.equal(rates.data.refreshFailed, false, "the NBP rates were not fetched from the fake");
    await page.getByRole("img", { name: /^Mapa: / }).waitFor();
    await page.getByText("Najlepiej sprzedające się oferty").waitFor();
    await page.waitForTimeout(1000);
    // One request per panel when the screen opens (the order hours serve two panels: today and the period).
    // The panels wait for the rates only a moment: on a busy machine they may ask before new rates
    // come, and the rates then ask them once more.
    const perCommand = {};
    const opened = commands.results.slice(sentBeforeDashboard);
    for (const r of opened) perCommand[r.cmd] = (perCommand[r.cmd] ?? 0) + 1;
    const newRates = opened.find((r) => r.cmd === "get_dashboard_exchange_rates" && r.data?.updated);
    const firstPanel = Math.min(...opened.filter((r) => dashboardCommands.slice(2).includes(r.cmd)).map((r) => r.sentAt));
    const rounds = newRates && newRates.answeredAt > firstPanel ? 2 : 1;
    for (const cmd of dashboardCommands) {
      const most = (cmd === "get_dashboard_order_hours" ? 2 : 1) * (dashboardCommands.slice(2).includes(cmd) ? rounds : 1);
      assert.ok((perCommand[cmd] ?? 0) <= most, `the dashboard sent ${cmd} ${perCommand[cmd]} times (rounds of panels: ${rounds}): ${JSON.stringify(perCommand)}`);
    }
    assert.equal(await page.evaluate(() => document.documentElement.className), "dark");
    await page.screenshot({ path: path.join(screenshots, "dashboard-dark.png"), fullPage: true });
    await page.evaluate(() => localStorage.setItem("vestrano:theme", "light"));
    await page.reload();
    await page.getByRole("img", { name: /^Mapa: / }).waitFor();
    await page.waitForTimeout(1500);
    assert.equal(await page.evaluate(() => document.documentElement.className), "light");
    await page.screenshot({ path: path.join(screenshots, "dashboard-light.png"), fullPage: true });

    // The program in UTC under the browser in Warsaw; then the program without a window of its own.
    clock.start("dashboard in the program's zone");
    await dashboardInProgramZone(context, shot, { restartInZone });
    await page.setViewportSize({ width: 1280, height: 800 });
    clock.start("integrations sign-in question");
    await (await import("./integrations-sign-in-question.mjs")).integrationsSignInQuestion(page, screenshots, fakes.VESTRANO_VENDOR_API_URL);
    clock.start("browser mode");
    await browserMode(page, shot, commands, { restartWithFailingOpener, context, downloads });

    assert.deepEqual(errors, [], "the page threw errors");
    accessibility.finish();
    const notFound = commands.results.filter((r) => !r.ok && /^Command \S+ not found$/.test(String(r.error)));
    assert.deepEqual(notFound.map((r) => r.cmd), [], "the page called commands the program does not have");
    console.log(`e2e: screenshots in ${screenshots}: boot, signin, working, orders, order-details, integrations, settings, menu-narrow, program-closed, program-replaced, dashboard, browser, the lists at 1024 px (*-1024-*)`);
    if (blocked.length > 0) console.log(`e2e: blocked ${blocked.length} request(s) leaving 127.0.0.1: ${blocked.join(", ")}`);
    clock.finish(null);
  } catch (error) {
    const step = clock.finish("failed");
    if (error instanceof MissingCommand) throw error;
    const state = await pageState().catch((e) => `(the page could not be read: ${e.message})`);
    throw new ScenarioFailure(`in the step "${step}": ${error?.stack ?? error}\n${state}`, error);
  } finally {
    await context.close();
  }
}
