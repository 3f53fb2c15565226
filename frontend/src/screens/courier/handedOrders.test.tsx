// Orders handed over from the orders list: how an order fills the form, the
// queue, and sending them one after another from the new-shipment tab.
import "../../i18n";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import { FakeTransport, signedInFake } from "../../test/fakeTransport";
import { TransportError } from "../../transport/transport";
import type { OrderDetails } from "../orders/api";
import type { SendParcelServiceDetails, Sender } from "./api";
import CourierScreen from "./CourierScreen";
import { formForOrder, nextWaiting, readHandedOrders } from "./handedOrders";
import { newForm } from "./newShipment";

const KEY = "vestrano:roruz-ivudivi:orders:v1";

function order(id: string, name: string, point: string | null): OrderDetails {
  return {
    id,
    channel: { platform: "allegro", account: "sklep" },
    orderedAt: "2026-12-05T10:00:00.000Z",
    status: "to-ship",
    lines: [],
    deliveryCost: { amountMinor: 0, currency: "PLN" },
    customer: {
      name,
      email: `${id}@example.test`,
      emailLocked: false,
      phone: "600100200",
      delivery: { name, company: null, street: "Długa 1", postalCode: "30-001", city: "Kraków", country: "PL" },
      pickupPoint: point ? { id: point, label: `Paczkomat ${point}` } : null,
      deliveryMethod: "Kurier",
    },
    payment: { status: "paid", method: "online", paidAt: null, paidAmount: { amountMinor: 0, currency: "PLN" }, transactionId: null },
    invoice: null,
    buyerMessage: null,
    history: [],
    parcels: [],
  };
}

describe("handed orders", () => {
  it("fills the recipient from the delivery address and the destination point when there is one", () => {
    const base = newForm(undefined);
    const toDoor = formForOrder(base, order("A1", "Jan Kowalski", null));
    expect(toDoor.recipient).toEqual({ name: "Jan Kowalski", company: "", street: "Długa 1", postalCode: "30-001", city: "Kraków", country: "PL", phone: "600100200", email: "A1@example.test" });
    expect(toDoor.route).toEqual({ from: "door", to: "door" });
    const toPoint = formForOrder(base, order("A2", "Ewa", " KRA01M "));
    expect(toPoint.route).toEqual({ from: "door", to: "point" });
    expect(toPoint.destination.pointId).toBe("KRA01M");
    expect(toPoint.parcels).toBe(base.parcels); // the parcels and their ids stay
  });

  it.each([
    { stored: '["A1","A2"]', read: ["A1", "A2"] },
    { stored: '["A1",7,""]', read: ["A1"] },
    { stored: '{"A1":1}', read: [] },
    { stored: "not json", read: [] },
  ])("reads the stored queue $stored as $read", ({ stored, read }) => {
    sessionStorage.setItem(KEY, stored);
    expect(readHandedOrders()).toEqual(read);
  });

  it("takes the next waiting order after the current one, wrapping to skipped-over ones", () => {
    const list = [
      { id: "A", state: "sent" as const },
      { id: "B", state: "waiting" as const },
      { id: "C", state: "waiting" as const },
    ];
    expect(nextWaiting(list, null)).toBe("B");
    expect(nextWaiting(list, "B")).toBe("C");
    expect(nextWaiting(list, "C")).toBe("B");
    expect(nextWaiting([{ id: "A", state: "sent" }], "A")).toBeNull();
  });
});

const sender: Sender = { id: "s1", label: "Magazyn", name: "Anna Nowak", company: "Sklep Anny", phone: "600700800", email: "anna@example.test", street: "Krótka 2", postalCode: "00-950", city: "Warszawa", country: "PL" };
const details: SendParcelServiceDetails = {
  routes: [{ from: "door", to: "door" }, { from: "door", to: "point" }],
  points: "code",
  pickup: null,
  // Locker sizes: a fresh form's parcel must get one before it can go.
  parcels: { types: ["parcel"], options: [], maxCount: 5, input: { kind: "templates", templates: [{ id: "A", label: "A", limits: { length: 64, width: 38, height: 8, weight: 25 } }, { id: "B", label: "B", limits: { length: 64, width: 38, height: 19, weight: 25 } }] } },
  extras: [],
  texts: { contents: 100, labelText: null, courierInstruction: 50 },
};

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake();
  sessionStorage.setItem("vestrano:roruz-ivudivi:tab:v1", "new-shipment");
  fake
    .on("get_send_parcel_service_account_list", () => [{ platform: "inpost_shipx", account: "firma" }])
    .on("get_send_parcel_service_account_options", () => [{ courier: "inpost", services: [{ id: 2, name: "Kurier", price: null }] }])
    .on("get_send_parcel_service_account_detail_options", () => details)
    .on("get_vestrano_account_senders_data", () => [sender])
    .on("get_parcel_presets", () => [])
    .on("get_single_order_details", ({ orderId }) => (orderId === "A1" ? order("A1", "Jan Kowalski", null) : order("A2", "Ewa Zielińska", null)))
    .on("send_parcel", () => ({ status: "success" }));
});
afterEach(cleanup);

function renderCourier() {
  render(
    <MemoryRouter initialEntries={["/roruz-ivudivi"]}>
      <Routes>
        <Route path="roruz-ivudivi" element={<CourierScreen />} />
      </Routes>
    </MemoryRouter>,
  );
}

async function sendCurrent(answer = "Przesyłka zamówiona") {
  // The send needs the service's details, which may come after the order and the sender are shown.
  await waitFor(() => expect(screen.getByRole("button", { name: "Drzwi → punkt" }).hasAttribute("disabled")).toBe(false));
  fireEvent.change(screen.getByLabelText("Waga 1"), { target: { value: "2" } });
  fireEvent.click(screen.getByRole("button", { name: "Nadaj" }));
  fireEvent.click(await screen.findByRole("button", { name: /Potwierdź nadanie/ }));
  await screen.findByText(answer);
}

describe("courier screen: handed orders", () => {
  it("sends the handed orders one by one, each for its order, and forgets the sent ones", async () => {
    sessionStorage.setItem(KEY, '["A1","A2"]');
    renderCourier();
    const bar = await screen.findByTestId("handed-orders");
    expect(within(bar).getByText("Zamówienie 1 z 2")).toBeTruthy();
    await screen.findByText("Jan Kowalski");
    await screen.findByText("Sklep Anny");
    await sendCurrent();
    const first = fake.calls.filter((c) => c.cmd === "send_parcel")[0].args.params as Record<string, unknown>;
    expect(first).toMatchObject({ mode: "carrier", orderId: "A1", recipient: { name: "Jan Kowalski", email: "A1@example.test" }, parcels: [{ template: "A", weight: "2" }] });
    expect(JSON.parse(sessionStorage.getItem(KEY)!)).toEqual(["A2"]);
    expect(bar.querySelector('[data-order-id="A1"]')!.getAttribute("data-state")).toBe("sent");

    fireEvent.click(within(bar).getByRole("button", { name: "Następne zamówienie" }));
    await screen.findByText("Ewa Zielińska");
    expect(within(bar).getByText("Zamówienie 2 z 2")).toBeTruthy();
    await sendCurrent();
    const second = fake.calls.filter((c) => c.cmd === "send_parcel")[1].args.params as Record<string, unknown>;
    expect(second).toMatchObject({ orderId: "A2", recipient: { name: "Ewa Zielińska" }, parcels: [{ template: "A", weight: "2" }] });
    // A new form for each order: the retry-safe parcel ids are not reused.
    expect((second.parcels as { id: string }[])[0].id).not.toBe((first.parcels as { id: string }[])[0].id);
    expect(JSON.parse(sessionStorage.getItem(KEY)!)).toEqual([]);
    expect(within(bar).queryByRole("button", { name: "Następne zamówienie" })).toBeNull();

    fireEvent.click(within(bar).getByRole("button", { name: "Zakończ" }));
    await waitFor(() => expect(screen.queryByTestId("handed-orders")).toBeNull());
    expect(sessionStorage.getItem(KEY)).toBeNull();
  });

  it("puts an order's door delivery on the service's own route when the service has no door delivery", async () => {
    sessionStorage.setItem(KEY, '["A1"]');
    // The order comes once the service's details are in.
    let orderReady: () => void = () => {};
    const orderGate = new Promise<void>((resolve) => (orderReady = resolve));
    fake.on("get_send_parcel_service_account_detail_options", () => {
      setTimeout(orderReady, 100);
      return { ...details, routes: [{ from: "door", to: "point" }] };
    });
    fake.on("get_single_order_details", async () => {
      await orderGate;
      return order("A1", "Jan Kowalski", null);
    });
    renderCourier();
    await screen.findByText("Jan Kowalski");
    await waitFor(() => expect(screen.getByRole("button", { name: "Drzwi → punkt" }).getAttribute("aria-pressed")).toBe("true"));
    fireEvent.change(screen.getByLabelText("Waga 1"), { target: { value: "2" } });
    fireEvent.click(screen.getByRole("button", { name: "Nadaj" }));
    expect(await screen.findByText("Wybierz punkt odbioru")).toBeTruthy();
    expect(fake.calls.some((c) => c.cmd === "send_parcel")).toBe(false);
  });

  const parcel = { id: "p1", carrier: "inpost", trackingNumber: "620000000000000000000001", trackingUrl: null, stage: "created" as const, hasLabel: true, labelFetchable: false };
  const shippedA1: OrderDetails = { ...order("A1", "Jan Kowalski", null), status: "shipped", parcels: [parcel] };
  const passedOver = { shows: "Ewa Zielińska", hides: "Jan Kowalski", waiting: ["A2"] };
  it.each([
    { name: "shipped with a parcel is counted as sent", first: shippedA1, lostSend: false, ...passedOver, state: "sent", line: "Pominięto zamówienie A1: jest już wysłane." },
    { name: "cancelled is skipped", first: { ...order("A1", "Jan Kowalski", null), status: "cancelled" as const }, lostSend: false, ...passedOver, state: "skipped", line: "Pominięto zamówienie A1: jest anulowane." },
    { name: "to ship is offered", first: order("A1", "Jan Kowalski", null), lostSend: false, shows: "Jan Kowalski", hides: "Ewa Zielińska", waiting: ["A1", "A2"], state: "current", line: null },
    // A read that fails says nothing about the order: it stays waiting, with the read's error.
    { name: "a failed read stays waiting", first: new TransportError("no connection to the program (get_single_order_details)"), lostSend: false, shows: "Nie udało się wczytać zamówienia A1: Brak połączenia z programem Vestrano.", hides: "Ewa Zielińska", waiting: ["A1", "A2"], state: "current", line: null },
    // The program sent and recorded it, but the answer was lost; after a remount its details say so.
    { name: "sent before a lost answer is not offered again", first: shippedA1, lostSend: true, ...passedOver, state: "sent", line: "Pominięto zamówienie A1: jest już wysłane." },
  ])("a handed order loaded as $name", async ({ first, lostSend, shows, hides, waiting, state, line }) => {
    sessionStorage.setItem(KEY, '["A1","A2"]');
    const answerA2 = () => order("A2", "Ewa Zielińska", null);
    if (lostSend) {
      fake.on("get_single_order_details", ({ orderId }) => (orderId === "A1" ? order("A1", "Jan Kowalski", null) : answerA2()));
      fake.fail("send_parcel", new TransportError("the connection to the program was lost"));
      renderCourier();
      await screen.findByText("Jan Kowalski");
      await screen.findByText("Sklep Anny");
      await sendCurrent("Brak połączenia z programem Vestrano.");
      cleanup();
    }
    fake.on("get_single_order_details", ({ orderId }) => {
      if (orderId !== "A1") return answerA2();
      if (first instanceof Error) throw first;
      return first;
    });
    renderCourier();
    const bar = await screen.findByTestId("handed-orders");
    await screen.findByText(shows);
    expect(screen.queryByText(hides)).toBeNull();
    expect(bar.querySelector('[data-order-id="A1"]')!.getAttribute("data-state")).toBe(state);
    expect(JSON.parse(sessionStorage.getItem(KEY) ?? '["A1","A2"]')).toEqual(waiting);
    if (line) expect(within(bar).getByText(line)).toBeTruthy();
    else expect(bar.querySelector("[data-passed-order]")).toBeNull();
    // The only send is the one whose answer was lost.
    expect(fake.calls.filter((c) => c.cmd === "send_parcel")).toHaveLength(lostSend ? 1 : 0);
  });

  it("sends nothing for a buyer typed by hand while the current order's read has failed, and sends for the order after a retry", async () => {
    sessionStorage.setItem(KEY, '["A1","A2"]');
    let reads = 0;
    fake.on("get_single_order_details", ({ orderId }) => {
      if (orderId !== "A1") return order("A2", "Ewa Zielińska", null);
      if (++reads === 1) throw new TransportError("no connection to the program (get_single_order_details)");
      return order("A1", "Jan Kowalski", null);
    });
    renderCourier();
    const bar = await screen.findByTestId("handed-orders");
    await within(bar).findByText(/Nie udało się wczytać zamówienia A1/);
    await waitFor(() => expect(screen.getByRole("button", { name: "Drzwi → punkt" }).hasAttribute("disabled")).toBe(false));
    await screen.findByText("Sklep Anny");
    // The seller types a buyer by hand: the form is complete, yet the order is still current and waiting.
    fireEvent.click(screen.getByRole("button", { name: "Edytuj" }));
    const dialog = await screen.findByRole("dialog", { name: "Dane odbiorcy" });
    for (const [label, value] of [["Imię i nazwisko *", "Ręczny Odbiorca"], ["Ulica i numer *", "Długa 1"], ["Kod pocztowy *", "30-001"], ["Miasto *", "Kraków"], ["Telefon *", "600100200"]]) {
      fireEvent.change(within(dialog).getByLabelText(label), { target: { value } });
    }
    fireEvent.click(within(dialog).getByRole("button", { name: "Zapisz" }));
    fireEvent.change(screen.getByLabelText("Waga 1"), { target: { value: "2" } });
    for (const name of ["Nadaj", "Nadaj i drukuj"]) {
      const button = screen.getByRole("button", { name });
      expect(button.hasAttribute("disabled")).toBe(true);
      fireEvent.click(button);
    }
    expect(screen.queryByRole("button", { name: /Potwierdź nadanie/ })).toBeNull();
    expect(screen.getByText("Nadasz przesyłkę, gdy wczytają się dane zamówienia A1. Możesz też je pominąć.")).toBeTruthy();
    expect(fake.calls.filter((c) => c.cmd === "send_parcel")).toHaveLength(0);
    expect(bar.querySelector('[data-order-id="A1"]')!.getAttribute("data-state")).toBe("current");

    // The bar reads the order again; its parcel then goes out for it.
    fireEvent.click(within(bar).getByRole("button", { name: "Spróbuj ponownie" }));
    await screen.findByText("Jan Kowalski");
    await sendCurrent();
    const sent = fake.calls.filter((c) => c.cmd === "send_parcel");
    expect(sent).toHaveLength(1);
    expect(sent[0].args.params).toMatchObject({ orderId: "A1", recipient: { name: "Jan Kowalski" } });
    expect(JSON.parse(sessionStorage.getItem(KEY)!)).toEqual(["A2"]);
  });

  it("skips an order that cannot be loaded and sends nothing for it", async () => {
    sessionStorage.setItem(KEY, '["GONE","A2"]');
    fake.on("get_single_order_details", ({ orderId }) => {
      if (orderId === "GONE") throw "err_order_not_found";
      return order("A2", "Ewa Zielińska", null);
    });
    renderCourier();
    const bar = await screen.findByTestId("handed-orders");
    await within(bar).findByText(/Nie udało się wczytać zamówienia GONE/);
    fireEvent.click(within(bar).getByRole("button", { name: "Pomiń" }));
    await screen.findByText("Ewa Zielińska");
    expect(JSON.parse(sessionStorage.getItem(KEY)!)).toEqual(["A2"]);
    expect(bar.querySelector('[data-order-id="GONE"]')!.getAttribute("data-state")).toBe("skipped");
  });
});
