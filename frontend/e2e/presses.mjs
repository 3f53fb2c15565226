// The presses a seller makes by mistake: a double click, Enter pressed twice quickly. Each takes one
// step: the confirmation that the first press opens never takes the second one.
import assert from "node:assert/strict";
import { waitUntil } from "./waits.mjs";

const ENTER = { key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13 };

/**
 * Enter twice on the focused control, as a quick hand presses it. The four key events go to the
 * browser at once and it handles them in order, so the second Enter comes right after the first
 * one has been handled, however busy the machine (two presses sent one after the other from here
 * could be far apart on a loaded machine).
 */
export async function enterTwice(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const down = () => cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...ENTER, text: "\r", unmodifiedText: "\r" });
    const up = () => cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...ENTER });
    await Promise.all([down(), up(), down(), up()]);
  } finally {
    await cdp.detach();
  }
}

/**
 * Moves the focus to `control` as a keyboard user does, with Tab (from the control before it and
 * back), so that a press that follows is the seller's own step, not the tail of an earlier one.
 */
export async function tabTo(page, control) {
  await control.focus();
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  const there = await control.evaluate((el) => el === document.activeElement);
  assert.ok(there, "Tab did not come back to the control");
}

/** The accessible name of the focused element (its label, or text). */
export function focusedName(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "(the page)";
    const label = el.getAttribute("aria-label") || el.labels?.[0]?.textContent || el.textContent || el.tagName;
    return label.trim().replace(/\s+/g, " ");
  });
}

/** Whether the focus is on the page itself: its body, or the screen's content as a whole. */
const onThePage = (page) => page.evaluate(() => !document.activeElement || document.activeElement === document.body || document.activeElement.tagName === "MAIN");

/**
 * Asserts the focus is on a place of the page, not on its body or its whole content: at once when
 * it already is, else once the screen has drawn the answer that moves it (what the focus is given
 * after an answer comes with the answer's redraw).
 */
export async function focusIsNotOnThePage(page, after) {
  await waitUntil(`the focus to leave the page after ${after}`, async () => !(await onThePage(page))).catch(() => undefined);
  const name = await focusedName(page);
  assert.ok(!(await onThePage(page)), `after ${after} the focus fell to the page (${name})`);
  return name;
}

/** Waits for the focus to come inside `place` (a locator), failing with where it is instead. */
export async function focusComesTo(page, place, after) {
  const inside = () => place.first().evaluate((el) => el.contains(document.activeElement)).catch(() => false);
  await waitUntil(`the focus in its place after ${after}`, inside).catch(() => undefined);
  assert.ok(await inside(), `after ${after} the focus is on ${await focusedName(page)}, not in its place`);
}

const FAMILY = ["\u{1F468}", "\u200D", "\u{1F469}", "\u200D", "\u{1F467}"];

/**
 * A box at its length, as the seller types into it: a letter at its start, and a combining mark
 * at its end, are refused (the text and the caret stay); a family emoji typed code point by code
 * point never leaves half a character, nor a joiner in a full box. The box holds its text again after.
 */
export async function fullBoxRefuses(page, box, what, max) {
  const held = await box.inputValue();
  assert.equal([...held].length, max, `${what} is not full ("${held}")`);
  await box.focus();
  await page.keyboard.press("Home");
  await page.keyboard.type("e");
  assert.equal(await box.inputValue(), held, `${what}: a letter typed at the start of the full box changed it`);
  assert.deepEqual(await box.evaluate((el) => [el.selectionStart, el.selectionEnd]), [0, 0], `${what}: the caret moved`);
  await page.keyboard.press("End");
  await page.keyboard.insertText("\u0301");
  assert.equal(await box.inputValue(), held, `${what}: a combining mark after the full box changed it`);
  await box.fill("");
  for (const point of FAMILY) {
    await page.keyboard.insertText(point);
    const text = await box.inputValue();
    // A joiner may wait for the next part while there is room for it, never in a full box.
    const full = [...text].length >= max;
    assert.ok(!(full && text.endsWith("\u200D")) && !/\p{Cs}/u.test(text) && [...text].length <= max, `${what} holds half a character: ${JSON.stringify(text)}`);
  }
  assert.ok(!(await box.inputValue()).endsWith("\u200D"), `${what} keeps a lone joiner`);
  await box.fill(held);
}

/**
 * A menu button's menu by keyboard: Enter opens it on its first item, the arrows, Home and End go
 * through the items (`items`: their names in order, the disabled ones left out), Escape closes it
 * and gives the focus back to the button.
 */
export async function menuByKeys(page, button, items) {
  await tabTo(page, button);
  await page.keyboard.press("Enter");
  await page.getByRole("menu").waitFor();
  const at = async () => (await focusedName(page)).replace("✓", "").trim();
  await waitUntil("the menu's first item to take the focus", async () => (await at()) === items[0]);
  const path = [["ArrowDown", 1], ["ArrowDown", 2], ["End", items.length - 1], ["ArrowDown", 0], ["ArrowUp", items.length - 1], ["Home", 0], ["ArrowUp", items.length - 1]];
  for (const [key, index] of path) {
    await page.keyboard.press(key);
    assert.equal(await at(), items[index], `${key} in the menu`);
  }
  await page.keyboard.press("Escape");
  await page.getByRole("menu").waitFor({ state: "detached" });
  assert.ok(await button.evaluate((el) => el === document.activeElement), `Escape left the focus on ${await focusedName(page)}`);
}
