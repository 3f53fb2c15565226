// The presses a seller makes by mistake: a double click, Enter pressed twice quickly. Each takes one
// step: the confirmation that the first press opens never takes the second one.
import assert from "node:assert/strict";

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

/** Asserts the focus is on a control, not on the page's body. */
export async function focusIsNotOnThePage(page, after) {
  const name = await focusedName(page);
  assert.notEqual(name, "(the page)", `after ${after} the focus fell to the page`);
  return name;
}
