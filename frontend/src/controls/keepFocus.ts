// Keeping the focus at the place a press's answer leads to while the screen draws that answer.
//
// A press's answer often redraws what it changed: a list reloads, a panel's buttons are disabled
// for good, a row is drawn again. The control that had the focus goes, or can take it no more,
// and the focus falls to the page's body, where a keyboard seller starts again from the top. So
// the place is named once (a function that finds it again in what is drawn now), given the focus,
// and given it again each time the focus falls to the page, until the seller takes a step of
// their own (a press of the pointer that is no later click of a double click, a key other than
// the press's own), or a dialog opens over it.

/** Whether the focus is on no control: the page's body, or the screen's content itself. */
export function focusFell(): boolean {
  const at = document.activeElement;
  return at === null || at === document.body || (at instanceof HTMLElement && at.tagName === "MAIN") || !at.isConnected || (at as HTMLElement).matches(":disabled");
}

const QUIET_KEYS = new Set(["Enter", " ", "Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"]);

let stopCurrent: (() => void) | null = null;

/**
 * Gives the focus to `place()` now and whenever it falls to the page later, until the seller's
 * own next step, the next call, or the returned stop. `place` gives null while the place is not
 * drawn (yet): the focus is then left as it is.
 */
export function keepFocusAt(place: () => HTMLElement | null, options: { now?: boolean } = {}): () => void {
  stopCurrent?.();
  const give = () => {
    const el = place();
    if (el && el.isConnected && !el.matches(":disabled") && el !== document.activeElement) el.focus({ preventScroll: el.tagName === "MAIN" });
  };
  const giveIfFell = () => {
    if (focusFell()) give();
  };
  const watch = new MutationObserver(giveIfFell);
  watch.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["disabled", "hidden", "inert"] });
  const onFocusOut = (event: FocusEvent) => {
    if (event.relatedTarget === null) queueMicrotask(giveIfFell);
  };
  const onKey = (event: KeyboardEvent) => {
    if (!QUIET_KEYS.has(event.key)) stop();
  };
  const onMouse = (event: MouseEvent) => {
    if (event.detail < 2) stop();
  };
  const stop = () => {
    watch.disconnect();
    window.removeEventListener("focusout", onFocusOut, true);
    window.removeEventListener("mousedown", onMouse, true);
    window.removeEventListener("keydown", onKey, true);
    if (stopCurrent === stop) stopCurrent = null;
  };
  window.addEventListener("focusout", onFocusOut, true);
  window.addEventListener("mousedown", onMouse, true);
  window.addEventListener("keydown", onKey, true);
  stopCurrent = stop;
  if (options.now ?? true) give();
  return stop;
}

/** Ends the keeping of the focus (a dialog that opens takes the focus for itself). */
export function stopKeepingFocus(): void {
  stopCurrent?.();
}
