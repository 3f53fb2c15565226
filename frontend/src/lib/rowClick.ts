/** Tells whether a click on a table row was meant for the row itself. */
export function isRowClick(event: { target: EventTarget | null }): boolean {
  const target = event.target;
  if (target instanceof Element && target.closest('button, a, input, select, textarea, label, [role="checkbox"]')) {
    return false;
  }
  const selection = typeof window !== "undefined" ? window.getSelection() : null;
  return !(selection && selection.toString().length > 0);
}
