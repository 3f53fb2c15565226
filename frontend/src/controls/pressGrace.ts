// One rule for every press in the window: a press never answers the question it opened.
//
// A double click sends its second click to whatever stands under the pointer once the first one
// has been handled, and a second Enter goes to whatever holds the focus then. When the first press
// puts a confirmation in the same place ("Zamów kuriera" becoming "Potwierdź zamówienie"), gives the
// focus to a new control (a dialog's first button) or gives it back to the opener of a form it
// closes, that control would take the second press as a choice the seller never saw.
//
// So a control that appears, changes its label or is given the focus within PRESS_GRACE_MS of a
// press is brought by that press, and for PRESS_GRACE_MS from then it refuses the presses that
// are the tail of that one: the later clicks of a double (or triple) click, which the browser
// counts in the click's `detail`, and a press made from the keyboard (Enter, Space). A single
// click of the pointer is a new choice and is taken at once. A held Enter (its repeats) presses
// nothing a second time anywhere.
//
// The rule lives in capture listeners on the window, ahead of React's own listeners, and in one
// watch of the page's changes, so that it covers every button, link and menu item, whether drawn
// by `Button` or not.

/**
 * How long a control brought by a press refuses that press's tail. Above the double-click time of
 * the desktops (400–500 ms) and the gap between two quick Enters; below the time a seller needs to
 * read a question and move to its answer.
 */
export const PRESS_GRACE_MS = 500;

/** Monotonic: the wall clock may be set back while the program runs. */
const now = (): number => performance.now();

let lastPressAt = Number.NEGATIVE_INFINITY;
/** Per control brought by a press: from when and until when it refuses that press's tail. */
const held = new WeakMap<Element, { from: number; until: number }>();
// Typing, or moving the focus by hand, is a new step of the seller's own: the presses that follow
// are no tail of an earlier one, and every hold made before it ends.
let releasedAt = Number.NEGATIVE_INFINITY;
function releaseAll(): void {
  releasedAt = now();
}

const PRESSABLE =
  'button, a[href], [role="button"], [role="menuitem"], [role="tab"], [role="option"], [role="switch"], input[type="checkbox"], input[type="radio"], input[type="submit"]';

/** Whether a press was made less than PRESS_GRACE_MS ago. */
export function justPressed(): boolean {
  return now() - lastPressAt < PRESS_GRACE_MS;
}

/**
 * Marks `el` as brought by the press just made, when one was (it appeared, changed or took the
 * focus because of that press). Gives whether it was marked.
 */
export function holdIfJustPressed(el: Element | null): boolean {
  // After typing or a Tab the seller has moved on from that press: nothing is its tail any more.
  if (!el || !justPressed() || releasedAt >= lastPressAt) return false;
  const at = now();
  const before = held.get(el);
  const kept = before !== undefined && before.from > releasedAt && at < before.until;
  held.set(el, { from: kept ? before.from : at, until: at + PRESS_GRACE_MS });
  return true;
}

/** Whether `target` is still within the grace of the press that brought it (its own control's grace). */
export function isHeld(target: EventTarget | null): boolean {
  const inner = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  const el = inner?.closest(PRESSABLE) ?? inner;
  const hold = el ? held.get(el) : undefined;
  return hold !== undefined && hold.from > releasedAt && now() < hold.until;
}

// Set by the key that is pressing a control right now: Enter presses on its key-down, Space on
// its key-up, and the browser's click follows within the same event. Cleared by that click, or by
// the next task should no click come.
let keyPress = false;
function pressingByKey(): void {
  keyPress = true;
  setTimeout(() => (keyPress = false), 0);
}

// Set while a pointer press or a Tab moves the focus itself: the seller chose that control.
let chosenFocus = false;
function focusChosen(): void {
  chosenFocus = true;
  setTimeout(() => (chosenFocus = false), 0);
}

/** Whether this click is the tail of the press that brought its control: refused before React sees it. */
export function isTailOfPress(event: MouseEvent, byKey: boolean): boolean {
  return isHeld(event.target) && (byKey || event.detail >= 2);
}

function onClick(event: MouseEvent): void {
  const byKey = keyPress;
  keyPress = false;
  chosenFocus = false;
  if (isTailOfPress(event, byKey)) {
    // Neither the control's handler nor its default (a form's submit, a link) runs.
    event.preventDefault();
    event.stopImmediatePropagation();
    return;
  }
  lastPressAt = now();
  pressedControl = event.target instanceof Element ? event.target.closest(PRESSABLE) : null;
}

const QUIET_KEYS = new Set(["Enter", " ", "Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"]);

function onKeyDown(event: KeyboardEvent): void {
  if (event.key === "Tab") focusChosen();
  if (!QUIET_KEYS.has(event.key)) releaseAll();
  if (event.key !== "Enter") return;
  if (event.repeat) {
    const target = event.target;
    // A held Enter: one press. Fields keep their own Enter (a new line in a text area).
    if (target instanceof Element && target.closest(PRESSABLE)) event.preventDefault();
    return;
  }
  pressingByKey();
}

function onKeyUp(event: KeyboardEvent): void {
  chosenFocus = false;
  if (event.key === " ") pressingByKey();
}

// The control the last press was made on (null when it was made on no control).
let pressedControl: Element | null = null;

const FOCUS_TAKERS = 'a[href], button, input, select, textarea, [contenteditable="true"], [tabindex]';

/** Whether a press on `target` would give the focus to no control: the page, a dialog's box, the screen's content. */
function takesNoControl(target: EventTarget | null): boolean {
  const taker = target instanceof Element ? target.closest(FOCUS_TAKERS) : null;
  return taker === null || (taker.getAttribute("tabindex") === "-1" && !taker.matches(`${PRESSABLE}, input, select, textarea`));
}

// The control the program gave the focus to just after a press, and when.
let handedFocus: { el: Element; at: number } | null = null;

function onFocusIn(event: FocusEvent): void {
  // Only a focus handed over by the program just after a press (a dialog's first control, the
  // opener of a form that closed) is the place a second Enter would fall.
  if (chosenFocus) return;
  const target = event.target;
  if (target instanceof Element && justPressed() && releasedAt < lastPressAt) handedFocus = { el: target, at: now() };
  if (target instanceof Element && target.matches(PRESSABLE)) holdIfJustPressed(target);
}

/**
 * The later clicks of a double click, pressed on the place the first one left (a dialog's
 * backdrop, the text beside a new button, a line the press put above the button), would take the
 * focus the first click gave its control, or had the program hand over, and a keyboard seller
 * would find it on the page's body or its whole content. They leave it where it is.
 */
function onMouseDown(event: MouseEvent): void {
  focusChosen();
  if (event.detail >= 2 && pressedControl && justPressed() && releasedAt < lastPressAt && takesNoControl(event.target)) {
    // The later click of a double click on a control, fallen beside it (the press moved what was
    // there): the default would give the focus to the screen's content as a whole.
    event.preventDefault();
    return;
  }
  const handed = handedFocus;
  if (event.detail < 2 || !handed || handed.el !== document.activeElement) return;
  if (now() - handed.at >= PRESS_GRACE_MS || releasedAt >= handed.at) return;
  if (event.target instanceof Node && handed.el.contains(event.target)) return;
  event.preventDefault();
}

/**
 * Marks what a press just brought into the page or changed in it, whoever drew it: the controls
 * added (and those inside what was added), and a control whose text or name changed.
 */
function onMutations(records: MutationRecord[]): void {
  if (!justPressed()) return;
  for (const record of records) {
    if (record.type === "childList") {
      for (const node of record.addedNodes) {
        if (!(node instanceof Element)) continue;
        if (node.matches(PRESSABLE)) holdIfJustPressed(node);
        for (const inner of node.querySelectorAll(PRESSABLE)) holdIfJustPressed(inner);
      }
    }
    const changed = record.target instanceof Element ? record.target : record.target.parentElement;
    holdIfJustPressed(changed?.closest(PRESSABLE) ?? null);
  }
}

let installed = false;

/** Installs the window's listeners once; `Button` and `Modal` call it, so that any screen has them. */
export function installPressGrace(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  window.addEventListener("click", onClick, true);
  window.addEventListener("keydown", onKeyDown, true);
  window.addEventListener("keyup", onKeyUp, true);
  window.addEventListener("focusin", onFocusIn, true);
  window.addEventListener("input", releaseAll, true);
  window.addEventListener("pointerdown", focusChosen, true);
  window.addEventListener("mousedown", onMouseDown, true);
  const watch = () =>
    new MutationObserver(onMutations).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ["aria-label"] });
  if (document.body) watch();
  else document.addEventListener("DOMContentLoaded", watch, { once: true });
}

/** For tests: forget the last press, as after a quiet moment. */
export function resetPressGraceForTests(): void {
  lastPressAt = Number.NEGATIVE_INFINITY;
  releasedAt = Number.NEGATIVE_INFINITY;
  keyPress = false;
  chosenFocus = false;
  handedFocus = null;
  pressedControl = null;
}
