// The orders screen and the order details against a fake program: the list
// request, the search delay, the page clamp, and the status menu.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import { resetSessionForTests, signIn } from "../../api/session";
import { FakeTransport, flush } from "../../test/fakeTransport";
import { setTransport } from "../../transport/transport";
import type { OrderDetails, OrdersPage } from "./api";
import { listRow } from "./testRows";
import { renderOrderDetails } from "./renderOrderDetails";
import OrdersScreen from "./OrdersScreen";
import { ordersSyncStore } from "../../stores/ordersSync";

const row = (id: number) => listRow(id);

function pageOf(total: number, pageIndex: number, pageSize: number): OrdersPage {
  const rows = [];
  for (let i = pageIndex * pageSize; i < Math.min(total, (pageIndex + 1) * pageSize); i++) rows.push(row(i + 1));
  return { rows, total, counts: { byStatus: { all: total, "to-ship": total }, byCourier: { inpost: total } } };
}

let fake: FakeTransport;
beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
});
afterEach(cleanup);

const listCalls = () => fake.calls.filter((c) => c.cmd === "fetch_orders_page_data_by_filters");
const lastParams = () => listCalls().at(-1)!.args.params as Record<string, unknown>;

describe("orders screen", () => {
  it("offers only the sales channels, not the carrier or KSeF accounts, and names carriers in its chips", async () => {
    fake.on("fetch_orders_page_data_by_filters", () => pageOf(1, 0, 20));
    fake.on("list_integrations", () => [
      { platform: "allegro", accountName: "sklep", status: "CONNECTED" },
      { platform: "erli", accountName: "butik", status: "CONNECTED" },
      { platform: "inpost", accountName: "firma", status: "CONNECTED" },
      { platform: "dpd", accountName: "kurier", status: "CONNECTED" },
      { platform: "ksef", accountName: "5252248481", status: "CONNECTED" },
    ]);
    render(
      <MemoryRouter>
        <OrdersScreen />
      </MemoryRouter>,
    );
    const chips = await screen.findByRole("group", { name: "Kurier" });
    expect(within(chips).getByRole("button", { name: /InPost/ }).textContent).toContain("InPost");
    fireEvent.click(screen.getByRole("button", { name: /^Kanał sprzedaży:/ }));
    const list = (await screen.findByRole("checkbox", { name: "Wszystkie kanały" })).closest("div") as HTMLElement;
    await waitFor(() => expect(within(list).getAllByRole("checkbox")).toHaveLength(3));
    expect(list.textContent).not.toContain("firma");
    expect(screen.getByRole("button", { name: /^Kanał sprzedaży:/ }).textContent).toBe("Wszystkie kanały");
  });

  it("asks for the to-ship tab first and moves a remembered page past the end to the last page", async () => {
    sessionStorage.setItem(
      "vestrano:zamowienia:filters:v7",
      JSON.stringify({ status: "to-ship", courier: "all", channel: [], channelCleared: false, pageIndex: 5, tableFilters: { price: "None", status: "None", courier: "None", invoiceOnly: false } }),
    );
    fake.on("fetch_orders_page_data_by_filters", ({ params }) => {
      const p = params as { pageIndex: number; pageSize: number };
      return pageOf(45, p.pageIndex, p.pageSize);
    });
    render(
      <MemoryRouter>
        <OrdersScreen />
      </MemoryRouter>,
    );
    await screen.findByText("Wyświetlanie 41–45 z 45");
    // The footer is clamped from the first answer; the clamped request follows it.
    await waitFor(() => expect(lastParams()).toMatchObject({ status: "to-ship", courier: "all", channel: [], search: "", pageSize: 20, pageIndex: 2 }));
    expect(listCalls()[0].args.params).toMatchObject({ pageIndex: 5 });
    expect(screen.getByText("3 / 3")).toBeTruthy();
  });

  it("applies the search 300 ms after the last keystroke and goes back to the first page", async () => {
    fake.on("fetch_orders_page_data_by_filters", ({ params }) => {
      const p = params as { pageIndex: number; pageSize: number };
      return pageOf(60, p.pageIndex, p.pageSize);
    });
    render(
      <MemoryRouter>
        <OrdersScreen />
      </MemoryRouter>,
    );
    await screen.findByText("Wyświetlanie 1–20 z 60");
    fireEvent.click(screen.getByRole("button", { name: "Następna strona" }));
    await screen.findByText("Wyświetlanie 21–40 z 60");
    const before = listCalls().length;
    const box = screen.getByRole("textbox", { name: /Szukaj/ });
    fireEvent.change(box, { target: { value: "ko" } });
    fireEvent.change(box, { target: { value: "kowal" } });
    await act(() => new Promise((r) => setTimeout(r, 150)));
    expect(listCalls().length).toBe(before);
    await waitFor(() => expect(lastParams()).toMatchObject({ search: "kowal", pageIndex: 0 }));
    expect(listCalls().filter((c) => (c.args.params as { search: string }).search === "ko")).toEqual([]);
  });

  it("shows the failure card when the first page fails and resets everything on retry", async () => {
    fake.fail("fetch_orders_page_data_by_filters", "err_local_database");
    render(
      <MemoryRouter>
        <OrdersScreen />
      </MemoryRouter>,
    );
    await screen.findByText("Błąd aplikacji");
    fake.on("fetch_orders_page_data_by_filters", () => pageOf(0, 0, 20));
    fireEvent.click(screen.getByRole("button", { name: "Spróbuj ponownie" }));
    // Never synchronised in this test: the empty list offers the first sync.
    await screen.findByTestId("orders-never-synced");
  });
});

function details(status: OrderDetails["status"]): OrderDetails {
  return {
    id: "7",
    channel: { platform: "allegro", account: "sklep" },
    orderedAt: "2026-12-05T10:00:00.000Z",
    status,
    lines: [{ offerId: "17", offerName: "Kubek", imgUrl: null, offerUrl: null, sku: "K-1", quantity: 2, unitPrice: { amountMinor: 4900, currency: "PLN" } }],
    deliveryCost: { amountMinor: 1299, currency: "PLN" },
    customer: {
      name: "Anna Nowak",
      email: null,
      emailLocked: false,
      phone: null,
      delivery: { name: "Anna Nowak", company: null, street: "Długa 5", postalCode: "30-001", city: "Kraków", country: "PL" },
      pickupPoint: null,
      deliveryMethod: "InPost",
    },
    payment: { status: "paid", method: "ONLINE", paidAt: null, paidAmount: { amountMinor: 11099, currency: "PLN" }, transactionId: null },
    invoice: null,
    buyerMessage: null,
    history: [{ at: "2026-12-05T10:00:00.000Z", labelKey: "orderDetails.history.events.created", detail: null }],
    parcels: [],
  };
}

describe("order details screen", () => {
  it("changes the status, reloads without syncing shipments, and makes no call for the current status", async () => {
    let status: OrderDetails["status"] = "to-ship";
    fake.on("get_single_order_details", () => details(status));
    fake.on("set_order_status", (args) => {
      status = args.status as OrderDetails["status"];
      return null;
    });
    await renderOrderDetails();
    expect(screen.getAllByText("98,00 zł").length).toBe(2); // the line total of two, and the subtotal
    expect(fake.calls.find((c) => c.cmd === "get_single_order_details")!.args).toEqual({ orderId: "7", syncShipments: true });

    fireEvent.click(screen.getByRole("button", { name: "Oznacz jako…" }));
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Do wysłania" }));
    await flush();
    expect(fake.commandsCalled()).not.toContain("set_order_status");

    fireEvent.click(screen.getByRole("button", { name: "Oznacz jako…" }));
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Anulowane" }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "get_single_order_details").length).toBe(2));
    expect(fake.calls.find((c) => c.cmd === "set_order_status")!.args).toEqual({ orderId: "7", status: "cancelled" });
    expect(fake.calls.filter((c) => c.cmd === "get_single_order_details")[1].args).toEqual({ orderId: "7", syncShipments: false });
  });
});

describe("orders list never synchronised", () => {
  const empty: OrdersPage = { rows: [], total: 0, counts: { byStatus: {}, byCourier: {} } };
  const renderList = () =>
    render(
      <MemoryRouter>
        <OrdersScreen />
      </MemoryRouter>,
    );

  it("asks for its first page once when the last sync's time arrives after it, and again when a sync ends", async () => {
    ordersSyncStore.setState({ lastSyncAt: null, isRunning: false });
    fake.on("fetch_orders_page_data_by_filters", () => empty);
    renderList();
    await screen.findByTestId("orders-never-synced");
    // The start-up status read tells of an earlier sync: nothing to reload for.
    act(() => ordersSyncStore.setState({ lastSyncAt: "2026-12-17T08:00:00.000Z" }));
    await flush();
    expect(listCalls()).toHaveLength(1);
    act(() => ordersSyncStore.setState((s) => ({ syncsEnded: s.syncsEnded + 1 })));
    await waitFor(() => expect(listCalls()).toHaveLength(2));
    ordersSyncStore.setState({ lastSyncAt: null });
  });

  it("offers the first sync in plain view and starts it", async () => {
    ordersSyncStore.setState({ lastSyncAt: null, isRunning: false });
    fake.on("fetch_orders_page_data_by_filters", () => empty).on("orders_sync", () => new Promise(() => {}));
    renderList();
    const notice = await screen.findByTestId("orders-never-synced");
    expect(notice.textContent).toContain("Zamówienia nie zostały jeszcze pobrane");
    fireEvent.click(within(notice).getByRole("button", { name: "Synchronizuj teraz" }));
    await waitFor(() => expect(fake.commandsCalled()).toContain("orders_sync"));
    ordersSyncStore.setState({ isRunning: false, phase: null });
  });

  it("says only that the list is empty once a sync has run", async () => {
    ordersSyncStore.setState({ lastSyncAt: "2026-12-17T08:00:00.000Z", isRunning: false });
    fake.on("fetch_orders_page_data_by_filters", () => empty);
    renderList();
    await screen.findByText("Brak zamówień do wyświetlenia");
    expect(screen.queryByTestId("orders-never-synced")).toBeNull();
    ordersSyncStore.setState({ lastSyncAt: null });
  });
});

describe("orders list keyboard", () => {
  it("opens an order with Enter on its focused row, but not from the row's checkbox", async () => {
    fake.on("fetch_orders_page_data_by_filters", () => pageOf(2, 0, 20));
    render(
      <MemoryRouter initialEntries={["/zamowienia"]}>
        <Routes>
          <Route path="zamowienia" element={<OrdersScreen />}>
            <Route path=":orderId" element={<p>details of the order</p>} />
          </Route>
        </Routes>
      </MemoryRouter>,
    );
    const firstRow = await waitFor(() => {
      const rowEl = document.querySelector<HTMLTableRowElement>('tr[data-order-id]');
      expect(rowEl).not.toBeNull();
      return rowEl!;
    });
    expect(firstRow.tabIndex).toBe(0);
    const box = within(firstRow).getByRole("checkbox");
    fireEvent.keyDown(box, { key: "Enter" });
    expect(screen.queryByText("details of the order")).toBeNull();
    firstRow.focus();
    fireEvent.keyDown(firstRow, { key: "Enter" });
    expect(await screen.findByText("details of the order")).toBeTruthy();
  });
});
