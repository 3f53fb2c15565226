// A row of the orders list as the program writes it, for the screens' tests.
import type { OrderListRow } from "./api";

export function listRow(id: number, change: Partial<OrderListRow> = {}): OrderListRow {
  return {
    itemImageList: [{ imgUrl: "", offerName: "Kubek", count: 1, offerId: "17", offerUrl: "" }],
    id: String(id),
    orderedAt: "2026-12-05T10:00:00.000Z",
    thumbnailUrl: null,
    itemCount: 1,
    customerName: `Klient ${id}`,
    customerCity: "Kraków",
    channel: { platform: "allegro", account: "sklep" },
    courier: "InPost Paczkomat",
    status: "to-ship",
    markings: [
      { kind: "payment", active: true },
      { kind: "shipping", active: false },
      { kind: "document", active: false },
    ],
    amount: { amountMinor: 4900, currency: "PLN" },
    ...change,
  };
}
