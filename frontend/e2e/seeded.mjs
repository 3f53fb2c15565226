// The dashboard's history is seeded straight into the database: its orders
// ("Klient 123") carry no e-mail, telephone or known offers, and run up to
// the minute the run starts, so one of them may head the orders list. Flows
// that work on an order the marketplaces sent open one of those instead.
export const SEEDED_CUSTOMER = /\bKlient \d+\n/;

/** The orders list's rows of orders synchronised from the fakes, newest first. */
export function syncedOrderRows(page) {
  // The row's text runs its cells together ("2534Klient 25668"), so the name has no word boundary before it.
  return page.locator("tr[data-order-id]").filter({ hasNotText: /Klient \d+/ });
}
