// The order details screen across its own life: the invoice panel hidden while the
// invoice data form is open, and a new send operation for each order the route shows.
import "../../i18n";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router";
import { FakeTransport, signedInFake } from "../../test/fakeTransport";
import type { OrderDetails } from "./api";
import OrderDetailsScreen from "./OrderDetailsScreen";

function order(id: string, change: Partial<OrderDetails> = {}): OrderDetails {
  return {
    id,
    channel: { platform: "allegro", account: "sklep" },
    orderedAt: "2026-12-05T10:00:00.000Z",
    status: "to-ship",
    lines: [{ offerId: "17", offerName: "Kubek", imgUrl: null, offerUrl: null, sku: "K-1", quantity: 1, unitPrice: { amountMinor: 4900, currency: "PLN" } }],
    deliveryCost: { amountMinor: 1299, currency: "PLN" },
    customer: {
      name: "Anna Nowak",
      email: "anna@example.test",
      emailLocked: false,
      phone: "500600700",
      delivery: { name: "Anna Nowak", company: null, street: "Długa 5", postalCode: "30-001", city: "Kraków", country: "PL" },
      pickupPoint: null,
      deliveryMethod: "Kurier",
    },
    payment: { status: "paid", method: "ONLINE", paidAt: null, paidAmount: { amountMinor: 6199, currency: "PLN" }, transactionId: null },
    invoice: null,
    buyerMessage: null,
    history: [],
    parcels: [],
    ...change,
  };
}

function Next() {
  const navigate = useNavigate();
  return <button type="button" onClick={() => navigate("/zamowienia/8")}>następne</button>;
}

function renderAt(id: string) {
  return render(
    <MemoryRouter initialEntries={[`/zamowienia/${id}`]}>
      <Routes>
        <Route path="zamowienia/:orderId" element={<><Next /><OrderDetailsScreen /></>} />
      </Routes>
    </MemoryRouter>,
  );
}

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake();
  fake.on("get_single_order_details", (args) => order(String(args.orderId)));
});
afterEach(cleanup);

describe("order details over time", () => {
  it("hides the invoice panel while the invoice data form is open, and shows it again after", async () => {
    const invoice = { company: "Firma", taxId: "5252248481", address: { name: "", company: "Firma", street: "Rynek 1", postalCode: "31-001", city: "Kraków", country: "PL" } };
    fake
      .on("get_single_order_details", (args) => order(String(args.orderId), { invoice }))
      .on("get_order_invoice", () => null)
      .on("list_invoice_sellers", () => [])
      .fail("get_order_shipment_options", "err_not_available");
    renderAt("7");
    const panel = await screen.findByText("Faktura do zamówienia");
    expect(panel.closest("[hidden]")).toBeNull();
    const invoiceCard = screen.getByText("Dane do faktury", { selector: "h2" }).closest("section")!;
    fireEvent.click(within(invoiceCard).getByRole("button", { name: "Edytuj" }));
    expect(screen.getByRole("form", { name: "Dane do faktury" })).toBeTruthy();
    expect(screen.getByText("Faktura do zamówienia").closest("[hidden]")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Anuluj" }));
    expect(screen.getByText("Faktura do zamówienia").closest("[hidden]")).toBeNull();
  });

  it("sends another order's parcel as a new operation when the route moves without a remount", async () => {
    fake
      .on("get_order_shipment_options", () => ({ suggested: "m1", methods: [{ id: "m1", name: "Kurier DPD", logo: null, channel: { platform: "allegro", account: "sklep" } }] }))
      .on("get_order_shipment_option_details", () => ({
        services: [{ id: 7, name: "DPD" }],
        route: { from: "door", to: "door" },
        parcels: { types: ["parcel"], options: [], input: { kind: "dimensions" } },
        extras: [],
        texts: { contents: null, labelText: null, courierInstruction: null },
        estimatedParcel: { length: 10, width: 20, height: 30, weight: 1 },
        defaultParcel: { length: 10, width: 20, height: 30, weight: 1 },
      }))
      .on("get_parcel_presets", () => [])
      // The carrier refuses: the operation stays, as it must for a retry of the same order.
      .on("send_parcel", () => ({ status: "error", message: "err_label_print_rejected" }));
    const sentIds = () => fake.calls.filter((c) => c.cmd === "send_parcel").map((c) => ((c.args.params as { parcels: { id: string }[] }).parcels[0].id));
    renderAt("7");
    fireEvent.click(await screen.findByRole("button", { name: "Nadaj bez druku" }));
    await waitFor(() => expect(sentIds()).toHaveLength(1));
    await waitFor(() => expect((screen.getByRole("button", { name: "Nadaj bez druku" }) as HTMLButtonElement).disabled).toBe(false));
    // A second press within a second is taken as the same press.
    await new Promise((r) => setTimeout(r, 1100));
    fireEvent.click(screen.getByRole("button", { name: "Nadaj bez druku" }));
    await waitFor(() => expect(sentIds()).toHaveLength(2));
    expect(sentIds()[1]).toBe(sentIds()[0]);

    fireEvent.click(screen.getByRole("button", { name: "następne" }));
    await screen.findByText("Zamówienie #8");
    await waitFor(() => expect((screen.getByRole("button", { name: "Nadaj bez druku" }) as HTMLButtonElement).disabled).toBe(false));
    await new Promise((r) => setTimeout(r, 1100));
    fireEvent.click(screen.getByRole("button", { name: "Nadaj bez druku" }));
    await waitFor(() => expect(sentIds()).toHaveLength(3));
    expect(sentIds()[2]).not.toBe(sentIds()[0]);
  });
});
