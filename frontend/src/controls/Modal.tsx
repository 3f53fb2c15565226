import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { keepFocusAt, stopKeepingFocus } from "./keepFocus";
import { holdIfJustPressed, installPressGrace, isHeld } from "./pressGrace";

installPressGrace();

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[contenteditable=true]",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

/** The elements of `root` that Tab reaches, in document order. */
export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.hidden && el.getAttribute("aria-hidden") !== "true" && !el.closest("[inert]"));
}

/** A control that can hold the focus no longer (a button disabled while its work runs). */
function isDisabled(el: HTMLElement): boolean {
  return el.matches(":disabled") || el.hidden || el.closest("[inert]") !== null;
}

/**
 * Where each open dialog gives the focus back, by its box. A dialog opened from inside another one
 * that closes as it opens (a choice in a picker leads on to the next dialog) was opened from a
 * control that is gone by the time it closes: the focus then goes back to where the earlier dialog
 * would have given it, and so on outwards.
 */
const returnsFocusTo = new WeakMap<Element, HTMLElement[]>();

function focusChain(opener: HTMLElement | null): HTMLElement[] {
  if (!opener) return [];
  const outer = opener.closest('[role="dialog"][aria-modal="true"]');
  return [opener, ...((outer && returnsFocusTo.get(outer)) ?? [])];
}

// What a control that a dialog would give the focus back to belonged to: the row or section the
// seller was working in.
const PLACE = 'tr, li, [role="row"], [role="listitem"], [role="group"], [role="toolbar"], section, article, form, fieldset';

/** The opener's ancestors, each with its place among its parent's children, up to the body. */
function trailOf(opener: HTMLElement | undefined): { el: Element; index: number }[] {
  const trail: { el: Element; index: number }[] = [];
  for (let el: Element | null = opener ?? null; el && el !== document.body; el = el.parentElement) {
    trail.push({ el, index: el.parentElement ? Array.prototype.indexOf.call(el.parentElement.children, el) : 0 });
  }
  return trail;
}

/** The text a row begins with (its first cell): what tells it from the other rows of its list. */
function leadOf(row: Element): string {
  const first = row instanceof HTMLTableRowElement ? row.cells[0] : row.firstElementChild;
  return (first ?? row).textContent?.trim() ?? "";
}

/**
 * Where the focus goes when the control that opened a dialog is gone or disabled (a repaired
 * account's "Połącz ponownie", the row of a disconnected account): the same place of the page as
 * it is drawn now, its row or section: the control of the same name in the opener's own row, else
 * the row itself. Null when not even its list is left.
 */
function placeOf(trail: { el: Element; index: number }[]): HTMLElement | null {
  const opener = trail[0]?.el;
  const kept = trail.findIndex(({ el }, i) => i > 0 && el.isConnected);
  if (!opener || kept < 0) return null;
  // Down again from the nearest ancestor still drawn, by the same places, as far as they go.
  let at = trail[kept].el;
  for (let i = kept - 1; i > 0; i--) {
    const next = at.children[Math.min(trail[i].index, at.children.length - 1)];
    if (!next) break;
    at = next;
  }
  // The opener's row drawn anew (a repaired account is a new row, sorted elsewhere): the row of the
  // list that begins with the same text. Else what stands where it stood now; where the opener's
  // place is gone with it (a toolbar of a selection the press ended), what stands there.
  const before = trail.find(({ el }) => el.matches(PLACE))?.el;
  const twin =
    before && !before.isConnected
      ? [...trail[kept].el.querySelectorAll<HTMLElement>(before.tagName)].find((el) => el.matches(PLACE) && leadOf(el) !== "" && leadOf(el) === leadOf(before))
      : undefined;
  const main = at.closest("main");
  const place = twin ?? at.closest<HTMLElement>(PLACE) ?? (main && at !== main && at instanceof HTMLElement ? at : null);
  if (!place || place.closest("main") === null) return null;
  // In the opener's own row, the control of its name (drawn again); in the row that took the place
  // of one that is gone, the row itself: its buttons act on another account.
  const own = twin !== undefined || trail.some(({ el }) => el === place);
  const name = (el: Element) => el.getAttribute("aria-label") ?? el.textContent?.trim() ?? "";
  const same = own ? focusableIn(place).find((el) => !isDisabled(el) && name(el) === name(opener)) : undefined;
  if (same) return same;
  if (!place.hasAttribute("tabindex")) place.tabIndex = -1;
  return place;
}

/** Whether `box` is the dialog on top (dialogs opened later come later in the document). */
function onTop(box: HTMLElement): boolean {
  const dialogs = document.querySelectorAll('[role="dialog"][aria-modal="true"]');
  return dialogs.length === 0 || dialogs[dialogs.length - 1] === box;
}

/**
 * A dialog over a dimmed, blurred backdrop; Escape or a press that starts on the backdrop closes it.
 * `wide` gives room to a document shown inside it. Over another dialog, Escape closes the top one only.
 * Opening moves the focus into the dialog (unless a field of it took the focus itself), and so does
 * every later step that takes away or disables the control that had it; Tab and
 * Shift+Tab go round inside the top dialog, and closing gives the focus back to where it was (or,
 * when that control is gone, to where the dialog it lay in would have given it).
 */
export function Modal(props: { open: boolean; label: string; onClose: () => void; children: ReactNode; wide?: boolean }) {
  const { open, onClose } = props;
  const box = useRef<HTMLDivElement>(null);
  const backdrop = useRef<HTMLDivElement>(null);
  // The element to give the focus back to, taken while the dialog renders open for the
  // first time: by the time effects run, a field of the dialog may already have taken
  // the focus itself (autoFocus, or a child's own effect).
  const opener = useRef<HTMLElement[]>([]);
  const openerTrail = useRef<{ el: Element; index: number }[]>([]);
  const openedOn = useRef("");
  const shownOpen = useRef(false);
  if (open && !shownOpen.current) {
    opener.current = focusChain(document.activeElement instanceof HTMLElement ? document.activeElement : null);
    openerTrail.current = trailOf(opener.current.at(-1));
    openedOn.current = window.location.hash;
  }
  shownOpen.current = open;
  useEffect(() => {
    if (!open || !box.current) return;
    const dialog = box.current;
    const before = opener.current;
    const trail = openerTrail.current;
    const screen = openedOn.current;
    // The second click of the double click that opened the dialog lands on the backdrop when
    // the dialog is not under the pointer: it must not close what the first click opened.
    holdIfJustPressed(backdrop.current);
    stopKeepingFocus();
    returnsFocusTo.set(dialog, before);
    if (!dialog.contains(document.activeElement)) (focusableIn(dialog)[0] ?? dialog).focus();
    const onTab = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || !onTop(dialog)) return;
      const items = focusableIn(dialog);
      if (items.length === 0) {
        event.preventDefault();
        dialog.focus();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const at = document.activeElement;
      const inside = at instanceof Node && dialog.contains(at);
      if (!inside || (event.shiftKey ? at === first || at === dialog : at === last)) {
        event.preventDefault();
        (event.shiftKey ? last : first).focus();
      }
    };
    document.addEventListener("keydown", onTab);
    // A dialog that goes on to its next step inside the same box (a second confirmation, a result)
    // takes away the control that had the focus, or disables it while it works: the focus would
    // fall to the page behind. It goes to the first control of what the dialog shows now.
    const regain = () => {
      // A press inside that changes what the dialog shows changes its size too, and the dialog
      // centres again: the tail of that press may then fall on the backdrop.
      holdIfJustPressed(backdrop.current);
      const at = document.activeElement;
      if (!onTop(dialog)) return;
      if (at instanceof HTMLElement && at !== document.body && at.isConnected && !isDisabled(at)) return;
      (focusableIn(dialog)[0] ?? dialog).focus();
    };
    const watch = new MutationObserver(regain);
    watch.observe(dialog, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ["disabled", "hidden", "inert", "class", "style"] });
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => holdIfJustPressed(backdrop.current));
    resized?.observe(dialog);
    // The focus never leaves the dialog on top for the page behind (a press on a part of the
    // dialog, or of its backdrop, that takes no focus).
    const keepFocus = (event: FocusEvent) => {
      if (event.relatedTarget !== null || !onTop(dialog)) return;
      queueMicrotask(() => {
        const at = document.activeElement;
        if (dialog.isConnected && onTop(dialog) && (at === null || at === document.body)) (focusableIn(dialog)[0] ?? dialog).focus();
      });
    };
    dialog.addEventListener("focusout", keepFocus);
    return () => {
      watch.disconnect();
      resized?.disconnect();
      dialog.removeEventListener("focusout", keepFocus);
      document.removeEventListener("keydown", onTab);
      // When every control it could go back to is gone or disabled (a repaired account's row is
      // drawn again, its buttons wait for the list), the focus goes to the row or section the
      // opener belonged to, or, with no such place left, to the screen's content rather than
      // falling to the page. Under another dialog still open, that dialog's first control takes it.
      // The place is found again each time the screen redraws under it, until the seller moves on.
      keepFocusAt(() => {
        const dialogs = [...document.querySelectorAll<HTMLElement>('[role="dialog"][aria-modal="true"]')].filter((d) => d !== dialog);
        const under = dialogs.at(-1);
        return (
          before.find((el) => el.isConnected && !isDisabled(el)) ??
          // On another screen by now (the answer led there), the opener's place is none of its places.
          (under ? (focusableIn(under)[0] ?? under) : ((window.location.hash === screen ? placeOf(trail) : null) ?? document.querySelector<HTMLElement>("main[tabindex]")))
        );
      });
    };
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      const dialogs = document.querySelectorAll('[role="dialog"][aria-modal="true"]');
      if (dialogs.length > 0 && dialogs[dialogs.length - 1] !== box.current) return;
      onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open, onClose]);
  if (!open) return null;
  return createPortal(
    <div
      ref={backdrop}
      className="fixed inset-0 z-50 overflow-y-auto bg-shade/60 backdrop-blur-sm"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget && !isHeld(event.currentTarget)) onClose();
      }}
      // The backdrop takes no focus: a press on it held back (the tail of the press that opened
      // or changed the dialog) leaves the focus where it was.
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) event.preventDefault();
      }}
    >
      <div className="pointer-events-none flex min-h-full items-center justify-center p-4">
        <div ref={box} role="dialog" aria-modal="true" aria-label={props.label} tabIndex={-1} className={`pointer-events-auto w-full outline-none ${props.wide ? "max-w-4xl" : "max-w-lg"}`}>
          {props.children}
        </div>
      </div>
    </div>,
    document.body,
  );
}
