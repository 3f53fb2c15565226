/** Tells whether a click on a table row was meant for the row itself. */
export function isRowClick(event: { target: EventTarget | null }): boolean {
  const target = event.target;
  if (target instanceof Element && target.closest('button, a, input, select, textarea, label, [role="checkbox"]')) {
    return false;
  }
  const selection = typeof window !== "undefined" ? window.getSelection() : null;
  return !(selection && selection.toString().length > 0);
}

/** What makes a table row open its item: a click on the row itself, and Enter while the row has the focus. */
export function openRowProps(open: () => void) {
  return {
    tabIndex: 0,
    onClick: (event: { target: EventTarget | null }) => {
      if (isRowClick(event)) open();
    },
    onKeyDown: (event: { key: string; target: EventTarget | null; currentTarget: EventTarget | null; preventDefault: () => void }) => {
      if (event.key === "Enter" && event.target === event.currentTarget) {
        event.preventDefault();
        open();
      }
    },
  };
}
