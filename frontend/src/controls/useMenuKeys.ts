import { useEffect, type RefObject } from "react";

const ITEM = '[role="menuitem"], [role="menuitemradio"], [role="menuitemcheckbox"]';

/** The items of `menu` a choice can be made of, in order (a disabled one is passed over). */
function itemsOf(menu: HTMLElement): HTMLElement[] {
  return [...menu.querySelectorAll<HTMLElement>(ITEM)].filter((el) => !el.matches(":disabled") && el.getAttribute("aria-disabled") !== "true");
}

/**
 * The keys of a menu opened from a button, as every desktop's menus take them: opening puts the
 * focus on the first item; Down and Up move to the next and the previous item (round from the
 * last to the first), Home and End to the first and the last; Escape gives the focus back to the
 * button that opened the menu (the caller closes the menu on it). Keys typed into a field inside
 * the menu stay the field's.
 */
export function useMenuKeys(menu: RefObject<HTMLElement | null>, button: RefObject<HTMLElement | null>, open: boolean): void {
  useEffect(() => {
    const box = menu.current;
    if (!open || !box) return;
    itemsOf(box)[0]?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        const opener = button.current;
        const target = opener && !opener.matches("button, [tabindex]") ? opener.querySelector<HTMLElement>("button") : opener;
        if (box.contains(document.activeElement)) target?.focus();
        return;
      }
      if (!(event.target instanceof Element) || !event.target.matches(ITEM)) return;
      const items = itemsOf(box);
      if (items.length === 0) return;
      const at = items.indexOf(event.target as HTMLElement);
      const next =
        event.key === "ArrowDown" ? items[(at + 1) % items.length]
        : event.key === "ArrowUp" ? items[(at - 1 + items.length) % items.length]
        : event.key === "Home" ? items[0]
        : event.key === "End" ? items[items.length - 1]
        : null;
      if (!next) return;
      event.preventDefault();
      next.focus();
    };
    box.addEventListener("keydown", onKey);
    return () => box.removeEventListener("keydown", onKey);
  }, [menu, button, open]);
}
