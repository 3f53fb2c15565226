// Selection of the orders list, its bulk actions, the hand-over to the
// courier screen and the items hover list.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import { FakeTransport, signedInFake } from "../../test/fakeTransport";
import type { OrderItemImage, OrderListRow, OrdersPage, ShipmentStatus } from "./api";
import { listRow } from "./testRows";
import { itemCardPlacement, itemsListPlacement } from "./itemsHover";
import OrdersScreen from "./OrdersScreen";
import { OrderItemsPreview } from "./parts";
import { keepShown, markSentOf, pageCheck, runForEach, toggleId, togglePage } from "./selection";

const row = (id: number, status: ShipmentStatus = "to-ship") => listRow(id, { status, markings: [] });

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake();
});
afterEach(cleanup);

describe("selection sets", () => {
  it.each([
    { selected: [], page: ["1", "2"], check: "none", toggled: ["1", "2"] },
    { selected: ["1"], page: ["1", "2"], check: "some", toggled: ["1", "2"] },
    { selected: ["1", "2"], page: ["1", "2"], check: "all", toggled: [] },
    { selected: ["9"], page: ["1"], check: "none", toggled: ["9", "1"] },
  ])("page $page with $selected reads $check and toggles to $toggled", ({ selected, page, check, toggled }) => {
    expect(pageCheck(new Set(selected), page)).toBe(check);
    expect([...togglePage(new Set(selected), page)]).toEqual(toggled);
  });

  it("toggles one id and keeps only ids still shown, returning the same set when nothing left", () => {
    expect([...toggleId(new Set(["1"]), "2")]).toEqual(["1", "2"]);
    expect([...toggleId(new Set(["1", "2"]), "1")]).toEqual(["2"]);
    const same = new Set(["1"]);
    expect(keepShown(same, ["1", "2"])).toBe(same);
    expect([...keepShown(new Set(["1", "3"]), ["1", "2"])]).toEqual(["1"]);
  });
});

describe("bulk runs", () => {
  it("goes on after a failure and sorts each order into done, skipped or failed", async () => {
    const progress: number[] = [];
    const outcome = await runForEach(
      ["a", "b", "c"],
      async (id) => {
        if (id === "b") throw "err_local_database";
        return id === "c" ? "skipped" : "done";
      },
      (n) => progress.push(n),
    );
    expect(outcome).toEqual({ done: ["a"], skipped: ["c"], failed: [{ id: "b", error: "err_local_database" }] });
    expect(progress).toEqual([1, 2, 3]);
  });

  it("marks as sent only orders that have a parcel and are not shipped yet", async () => {
    const parcel = { id: "p", carrier: "inpost", trackingNumber: "1", trackingUrl: null, stage: "created", hasLabel: false };
    const orders: Record<string, { status: string; parcels: unknown[] }> = {
      "1": { status: "to-ship", parcels: [parcel] },
      "2": { status: "to-ship", parcels: [] },
      "3": { status: "shipped", parcels: [parcel] },
    };
    fake.on("get_single_order_details", ({ orderId, syncShipments }) => {
      expect(syncShipments).toBe(false);
      return orders[orderId as string];
    });
    fake.on("mark_as_sent", () => null);
    const outcome = await markSentOf(["1", "2", "3"]);
    expect(outcome.done).toEqual(["1"]);
    expect(outcome.skipped).toEqual(["2", "3"]);
    expect(fake.calls.filter((c) => c.cmd === "mark_as_sent").map((c) => c.args)).toEqual([{ orderId: "1" }]);
  });
});

function renderList(rows: OrderListRow[]) {
  const page: OrdersPage = { rows, total: rows.length, counts: { byStatus: { all: rows.length }, byCourier: {} } };
  fake.on("fetch_orders_page_data_by_filters", () => page);
  render(
    <MemoryRouter initialEntries={["/zamowienia"]}>
      <Routes>
        <Route path="/zamowienia" element={<OrdersScreen />} />
        <Route path="/roruz-ivudivi" element={<p>courier screen</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

describe("orders list selection", () => {
  it("selects the page from the header, changes the status of every selected order and reloads", async () => {
    renderList([row(1), row(2), row(3)]);
    await screen.findByText("Klient 1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz zamówienia na tej stronie" }));
    await screen.findByText("Zaznaczono 3");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz zamówienie 2" }));
    await screen.findByText("Zaznaczono 2");
    expect((screen.getByRole("checkbox", { name: "Zaznacz zamówienia na tej stronie" }) as HTMLInputElement).indeterminate).toBe(true);

    fake.on("set_order_status", () => null);
    const loads = fake.calls.filter((c) => c.cmd === "fetch_orders_page_data_by_filters").length;
    fireEvent.click(screen.getByRole("button", { name: "Zmień status" }));
    const dialog = await screen.findByRole("dialog", { name: "Zmień status zaznaczonych zamówień" });
    fireEvent.click(within(dialog).getByText("Anulowane"));
    await screen.findByText("Zmieniono status 2 zamówień");
    expect(fake.calls.filter((c) => c.cmd === "set_order_status").map((c) => c.args)).toEqual([
      { orderId: "1", status: "cancelled" },
      { orderId: "3", status: "cancelled" },
    ]);
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "fetch_orders_page_data_by_filters").length).toBe(loads + 1));
    // The reload keeps the selection of the same query.
    expect(screen.getByText("Zaznaczono 2")).toBeTruthy();
  });

  it("clears the selection with Escape and when the query changes", async () => {
    renderList([row(1), row(2)]);
    await screen.findByText("Klient 1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz zamówienie 1" }));
    await screen.findByText("Zaznaczono 1");
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect((screen.getByRole("checkbox", { name: "Zaznacz zamówienie 1" }) as HTMLInputElement).checked).toBe(false));

    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz zamówienie 2" }));
    await waitFor(() => expect((screen.getByRole("checkbox", { name: "Zaznacz zamówienie 2" }) as HTMLInputElement).checked).toBe(true));
    fireEvent.click(screen.getByRole("tab", { name: /Wszystkie/ }));
    await waitFor(() => expect((screen.getByRole("checkbox", { name: "Zaznacz zamówienie 2" }) as HTMLInputElement).checked).toBe(false));
  });

  it("hands the sendable selected orders to the courier screen's new-shipment tab", async () => {
    renderList([row(1), row(2, "shipped"), row(3)]);
    await screen.findByText("Klient 1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz zamówienia na tej stronie" }));
    fireEvent.click(await screen.findByRole("button", { name: "Nadaj przesyłki" }));
    await screen.findByText("courier screen");
    expect(JSON.parse(sessionStorage.getItem("vestrano:roruz-ivudivi:orders:v1")!)).toEqual(["1", "3"]);
    expect(sessionStorage.getItem("vestrano:roruz-ivudivi:tab:v1")).toBe("new-shipment");
  });

  it("offers no sending when every selected order is shipped or cancelled", async () => {
    renderList([row(1, "shipped"), row(2, "cancelled")]);
    await screen.findByText("Klient 1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz zamówienia na tej stronie" }));
    const send = await screen.findByRole("button", { name: "Nadaj przesyłki" });
    expect((send as HTMLButtonElement).disabled).toBe(true);
    expect(send.title).toBe("Zaznaczone zamówienia są już wysłane albo anulowane");
  });
});

describe("items hover list", () => {
  const items = (n: number): OrderItemImage[] =>
    Array.from({ length: n }, (_, i) => ({ imgUrl: "", offerName: `Produkt ${i + 1}`, count: i + 1, offerId: `O${i + 1}`, offerUrl: i === 0 ? "https://allegro.pl/oferta/1" : " " }));

  it("lists the first 10 of 12 items with the rest counted, and closes 120 ms after the pointer leaves", async () => {
    render(<OrderItemsPreview items={items(12)} itemCount={12} />);
    const square = screen.getByTestId("order-items-preview");
    fireEvent.mouseEnter(square);
    const list = await screen.findByRole("dialog", { name: "Pozycje zamówienia · 12" });
    expect(within(list).getAllByRole("listitem")).toHaveLength(10);
    expect(within(list).getByText("+2 produkty")).toBeTruthy();
    expect(within(list).getByText("×10")).toBeTruthy();
    fireEvent.mouseLeave(square);
    fireEvent.mouseEnter(list); // moving onto the list keeps it open
    await new Promise((r) => setTimeout(r, 200));
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.mouseLeave(list);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("shows the item card with the offer action only for a non-blank address, and a scroll closes everything", async () => {
    render(<OrderItemsPreview items={items(2)} itemCount={3} />);
    fireEvent.mouseEnter(screen.getByTestId("order-items-preview"));
    const list = await screen.findByRole("dialog");
    const images = list.querySelectorAll("li > span:first-child");
    fireEvent.mouseEnter(images[0]);
    expect(await screen.findByRole("button", { name: "Otwórz ofertę" })).toBeTruthy();
    fireEvent.mouseEnter(images[1]);
    await waitFor(() => expect(screen.queryByRole("button", { name: "Otwórz ofertę" })).toBeNull());
    expect(screen.getByText("×2 · O2")).toBeTruthy();
    act(() => {
      window.dispatchEvent(new Event("scroll"));
    });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});

describe("hover placement", () => {
  const viewport = { width: 1280, height: 800 };
  const rect = (left: number, top: number, size = 44) => ({ left, top, right: left + size, bottom: top + size });

  it.each([
    { name: "room below", square: rect(100, 100), shown: 10, cut: true, expected: { left: 100, top: 150, maxHeight: 340 } },
    { name: "little room below, more above", square: rect(100, 600), shown: 10, cut: false, expected: { left: 100, bottom: 206, maxHeight: 340 } },
    { name: "short list fits below", square: rect(100, 600), shown: 1, cut: false, expected: { left: 100, top: 650, maxHeight: 144 } },
    { name: "kept inside the right edge", square: rect(1200, 100), shown: 1, cut: false, expected: { left: 954, top: 150, maxHeight: 340 } },
    { name: "below wins a tie of too little room", square: rect(0, 378), shown: 10, cut: false, expected: { left: 6, top: 428, maxHeight: 340 } },
  ])("items list: $name", ({ square, shown, cut, expected }) => {
    expect(itemsListPlacement(square, viewport, shown, cut)).toEqual(expected);
  });

  it.each([
    { name: "right of the image, top-aligned", image: rect(400, 100, 48), expected: { left: 454, top: 100 } },
    { name: "left when the right is short", image: rect(1040, 100, 48), expected: { left: 810, top: 100 } },
    { name: "above the bottom when it would not fit below", image: rect(400, 600, 48), expected: { left: 454, bottom: 6 } },
  ])("item card: $name", ({ image, expected }) => {
    expect(itemCardPlacement(image, viewport)).toEqual(expected);
  });
});
