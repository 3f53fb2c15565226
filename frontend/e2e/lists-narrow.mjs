// The list screens in a window 1024 px wide (a small monitor, or the program's window cut down to
// one): each is shown with its rows, photographed in both themes, and measured. In no table does
// the content of a header or of a cell reach outside its cell (headers written over each other,
// a badge under the icons of the next column), and the order numbers are shown whole. A label drawn
// as a box (a badge, a pill: a border or a background of its own) counts with its whole box, not
// only its text, and every row of every list (every tab of a list with status tabs) is measured.
import assert from "node:assert/strict";
import { bothThemes } from "./orders-selection.mjs";

export const NARROW = { width: 1024, height: 768 };

/**
 * The cells of the page's tables whose content reaches outside them. Text that a cell shortens on
 * purpose (with an ellipsis) counts at the width it is shown; everything else at its full size.
 * `whole`: selectors of texts that must not be shortened either.
 */
async function overflows(page, whole) {
  return page.evaluate((whole) => {
    const problems = [];
    // The element (up to the cell itself) that shortens the text with an ellipsis, if any.
    const shortened = (el) => {
      for (let e = el; e; e = e.parentElement) {
        const style = getComputedStyle(e);
        if (style.textOverflow === "ellipsis" && style.overflow !== "visible") return e;
        if (e.tagName === "TD" || e.tagName === "TH") break;
      }
      return null;
    };
    // An element drawn as a box of its own: a badge or pill with a border or a background.
    const boxed = (el) => {
      const style = getComputedStyle(el);
      const bordered = ["Top", "Right", "Bottom", "Left"].some((side) => parseFloat(style[`border${side}Width`]) > 0 && style[`border${side}Style`] !== "none");
      const filled = style.backgroundColor !== "transparent" && !/^rgba\(.*,\s*0\)$/.test(style.backgroundColor);
      return style.display !== "contents" && (bordered || filled);
    };
    // The boxes the cell's content covers: its text runs, pictures, controls and boxed labels.
    const boxes = (cell) => {
      const out = [];
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.nodeType === Node.TEXT_NODE ? node.parentElement : node;
        if (!element || element.closest(".sr-only") || getComputedStyle(element).visibility === "hidden") continue;
        if (node.nodeType === Node.TEXT_NODE) {
          if (!node.textContent.trim()) continue;
          const cut = shortened(element);
          if (cut) out.push(cut.getBoundingClientRect());
          else {
            const range = document.createRange();
            range.selectNodeContents(node);
            out.push(...range.getClientRects());
          }
        } else if (["IMG", "svg", "INPUT", "BUTTON", "SELECT"].includes(element.tagName)) {
          out.push(element.getBoundingClientRect());
        } else if (element !== cell && boxed(element)) {
          out.push(element.getBoundingClientRect());
        }
      }
      return out.filter((r) => r.width > 0 && r.height > 0);
    };
    const name = (cell) => {
      const table = cell.closest("table");
      const header = table?.tHead?.rows[0]?.cells[cell.cellIndex];
      return (header?.innerText || header?.textContent || `column ${cell.cellIndex + 1}`).trim().replace(/\s+/g, " ");
    };
    for (const table of document.querySelectorAll("main table")) {
      if (table.getBoundingClientRect().width === 0) continue;
      // A table wider than the box it scrolls in hides its last columns.
      for (let box = table.parentElement; box && box.tagName !== "MAIN"; box = box.parentElement) {
        if (getComputedStyle(box).overflowX === "visible") continue;
        if (box.scrollWidth > box.clientWidth + 1) problems.push(`a table ${box.scrollWidth} px wide in a box of ${box.clientWidth} px`);
        break;
      }
      const rows = [...(table.tHead?.rows ?? []), ...(table.tBodies[0]?.rows ?? [])];
      for (const row of rows) {
        for (const cell of row.cells) {
          if (cell.colSpan > 1) continue;
          const c = cell.getBoundingClientRect();
          // A button's label that wraps out of its box, or is cut by it.
          for (const button of cell.querySelectorAll("button")) {
            if (button.scrollHeight > button.clientHeight + 1 || button.scrollWidth > button.clientWidth + 1) {
              problems.push(`"${name(cell)}" row ${row.sectionRowIndex + 1}: the button "${button.textContent.trim()}" does not hold its label`);
            }
          }
          for (const b of boxes(cell)) {
            if (b.left < c.left - 1 || b.right > c.right + 1) {
              const where = cell.tagName === "TH" ? "header" : `row ${row.sectionRowIndex + 1}`;
              problems.push(`"${name(cell)}" ${where}: content ${Math.round(b.left)}–${Math.round(b.right)} outside the cell ${Math.round(c.left)}–${Math.round(c.right)}`);
              break;
            }
          }
        }
      }
    }
    for (const selector of whole) {
      if (document.querySelectorAll(selector).length === 0) problems.push(`no ${selector} to measure`);
      for (const el of document.querySelectorAll(selector)) {
        if (el.scrollWidth > el.clientWidth + 1) problems.push(`${selector} "${el.textContent}" is cut (${el.clientWidth} of ${el.scrollWidth} px)`);
      }
    }
    return [...new Set(problems)];
  }, whole);
}

/**
 * The names a seller tells rows apart by (`selector`: the elements that show them, each with the
 * whole text as its title) are shown whole: not cut, and their text is their title.
 */
async function namesWhole(page, selector) {
  return page.evaluate((selector) => {
    const problems = [];
    const shown = [...document.querySelectorAll(selector)];
    if (shown.length === 0) problems.push(`no ${selector} to measure`);
    for (const el of shown) {
      const text = el.innerText.replace(/\s+/g, "").trim();
      const whole = (el.getAttribute("title") ?? "").replace(/\s+/g, "");
      const cut = el.scrollWidth > el.clientWidth + 1 || getComputedStyle(el).textOverflow === "ellipsis";
      if (cut || text !== whole) problems.push(`${selector} "${el.getAttribute("title")}" is shown as "${el.innerText}" (${el.clientWidth} of ${el.scrollWidth} px)`);
    }
    return problems;
  }, selector);
}

/** Per screen: the names read whole on its first view. */
const NAMES = {
  orders: ['td[data-cell="customer"] p[title]', 'td[data-cell="channel"] p[title]'],
  returns: ['[data-cell="product"] p[title]', 'td[data-cell="customer"] p[title]', 'td[data-cell="channel"] p[title]'],
  warehouse: ['td[data-cell="product"] span[data-name]'],
  integrations: ['tr[data-integration] [data-cell="account"]'],
};

/**
 * The integrations at 1024 × 768 with two Allegro accounts of one prefix ("demo-allegro-stare"
 * and "demo-allegro"), one of them broken: both are listed and read whole, so the seller tells
 * them apart. Screenshots "integrations-accounts-1024-<theme>.png".
 */
export async function accountsAtNarrowWidth(page, dir) {
  const before = page.viewportSize();
  await page.setViewportSize(NARROW);
  try {
    await open(page, "#/integracje", page.locator("main table"));
    await page.getByRole("combobox", { name: "Status" }).selectOption("all");
    for (const account of ["demo-allegro-stare", "demo-allegro"]) await page.locator(`[data-cell="account"][title="${account}"]`).first().waitFor();
    const found = [...(await overflows(page, [])), ...(await namesWhole(page, NAMES.integrations[0]))];
    await bothThemes(page, dir, "integrations-accounts-1024");
    assert.deepEqual(found, [], `the accounts do not read whole at 1024 px:\n${found.join("\n")}`);
  } finally {
    await page.setViewportSize(before ?? { width: 1280, height: 800 });
  }
}

/** The catalogue's EAN and change time are read whole on every row, never cut. */
const CATALOG_WHOLE = ['td[data-cell="ean"]', 'td[data-cell="changed"]'];

/** The warehouse catalogue measured and photographed in English, the language switched back after. */
async function catalogInEnglish(page, dir, found) {
  const language = async (name, heading) => {
    await open(page, "#/ustawienia", page.getByRole("button", { name }));
    await page.getByRole("button", { name }).click();
    await page.getByRole("heading", { name: heading, exact: true }).waitFor();
  };
  await language(/English/, "Settings");
  try {
    await open(page, "#/magazyn", page.locator("main table tbody tr td[data-cell]"));
    await page.getByRole("columnheader", { name: "Changed" }).waitFor();
    for (const problem of await overflows(page, CATALOG_WHOLE)) found.push(`warehouse (English): ${problem}`);
    await bothThemes(page, dir, "warehouse-1024-en");
  } finally {
    await language(/Polski/, "Ustawienia");
  }
}

/**
 * The orders of the fakes' Allegro account go by "Allegro Kurier DPD pobranie": among the DPD
 * orders of every status the method is read whole, "pobranie" (cash on delivery) with it. The
 * status tab and the courier chosen before are chosen again after.
 */
async function cashOnDeliveryWhole(page, dir, found) {
  const cod = "Allegro Kurier DPD pobranie";
  const tabs = page.getByRole("tab", { selected: true });
  const tabBefore = (await tabs.first().innerText()).replace(/\s*\d+\s*$/, "").trim();
  const couriers = page.getByRole("group", { name: "Kurier" });
  const courierBefore = await couriers.locator('button[aria-pressed="true"]').first().getAttribute("title").catch(() => null);
  await page.getByRole("tab", { name: /^Wszystkie/ }).click();
  await couriers.locator('button[title="DPD"]').click();
  await page.locator('td[data-cell="courier"]').filter({ hasText: /pobranie/ }).first().waitFor();
  await page.waitForTimeout(300); // the columns settle once the rows' pictures are in
  for (const problem of await overflows(page, ['td[data-cell="courier"]'])) found.push(`orders (DPD): ${problem}`);
  const shown = await page.locator('td[data-cell="courier"]').allInnerTexts();
  if (!shown.some((text) => text.replace(/\s+/g, " ").trim() === cod)) found.push(`orders (DPD): "${cod}" is not shown whole (${JSON.stringify(shown.slice(0, 3))})`);
  await bothThemes(page, dir, "orders-1024-cod");
  await page.getByRole("tab", { name: new RegExp(`^${tabBefore}`) }).click();
  await couriers.locator(courierBefore ? `button[title="${courierBefore}"]` : "button").first().click();
}

/** Opens a screen by its route and waits for what shows it loaded. */
async function open(page, hash, ready) {
  // The pointer is moved off the lists first: where an earlier step left it over a row, that row's
  // hover card (a thumbnail's linked offers) would be measured as the row's content.
  await page.mouse.move(0, 0);
  await page.evaluate((h) => (window.location.hash = h), hash);
  await ready.first().waitFor();
  await page.waitForTimeout(300); // the columns settle once the rows' pictures are in
}

/**
 * Every list screen at 1024 × 768: screenshots "<screen>-1024-<theme>.png" in both themes and the
 * overlap check; all screens are measured before the run fails, so one run lists every fault.
 */
export async function listsAtNarrowWidth(page, dir) {
  const before = page.viewportSize();
  await page.setViewportSize(NARROW);
  const found = [];

  const screens = [
    { name: "orders", hash: "#/zamowienia", ready: page.locator("tr[data-order-id]"), whole: ["tr[data-order-id] td:nth-child(2) p.font-semibold", 'td[data-cell="courier"]'] },
    { name: "offers", hash: "#/oferty", ready: page.locator("tr[data-offer-id]") },
    { name: "returns", hash: "#/zwroty", ready: page.locator("main table"), tabs: ["Odebrane", "W ocenie", "Zatwierdzone", "Odrzucone", "Zakończone", "Zgłoszone"] },
    { name: "warehouse", hash: "#/magazyn", ready: page.locator("main table tbody tr td[data-cell]"), whole: CATALOG_WHOLE },
    { name: "invoices", hash: "#/faktury", ready: page.locator("main table") },
    { name: "integrations", hash: "#/integracje", ready: page.locator("main table") },
  ];
  try {
    for (const screen of screens) {
      await open(page, screen.hash, screen.ready);
      for (const problem of await overflows(page, screen.whole ?? [])) found.push(`${screen.name}: ${problem}`);
      for (const selector of NAMES[screen.name] ?? []) for (const problem of await namesWhole(page, selector)) found.push(`${screen.name}: ${problem}`);
      await bothThemes(page, dir, `${screen.name}-1024`);
      if (screen.name === "orders") await cashOnDeliveryWhole(page, dir, found);
      // A list with status tabs shows other rows (and labels) under each.
      for (const tab of screen.tabs ?? []) {
        await page.getByRole("tab", { name: new RegExp(`^${tab}`) }).click();
        await page.getByRole("tab", { name: new RegExp(`^${tab}`), selected: true }).waitFor();
        await page.waitForTimeout(300);
        for (const problem of await overflows(page, screen.whole ?? [])) found.push(`${screen.name} (${tab}): ${problem}`);
      }
    }
    // The catalogue in English: its headers and its change times are other texts.
    await catalogInEnglish(page, dir, found);
    // The courier screen's two lists.
    await open(page, "#/roruz-ivudivi", page.getByRole("heading", { name: "Zamów kuriera" }));
    for (const [tab, name] of [["Wysyłki", "courier-shipments"], ["Podjazdy", "courier-pickups"]]) {
      await page.getByRole("tab", { name: tab }).click();
      await page.getByRole("tab", { name: tab, selected: true }).waitFor();
      // The pickups tab shows its table once a courier account has shipments waiting.
      await page.locator("main table").first().waitFor({ timeout: tab === "Podjazdy" ? 10000 : 30000 }).catch((error) => {
        if (tab !== "Podjazdy") throw error;
      });
      await page.waitForTimeout(300);
      for (const problem of await overflows(page, [])) found.push(`${name}: ${problem}`);
      await bothThemes(page, dir, `${name}-1024`);
    }
  } finally {
    await page.setViewportSize(before ?? { width: 1280, height: 800 });
  }
  assert.deepEqual(found, [], `the lists do not fit 1024 px:\n${found.join("\n")}`);
}
