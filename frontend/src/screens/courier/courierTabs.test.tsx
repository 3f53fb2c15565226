// The "Wysyłki" and "Podjazdy" tabs against a fake program: filters, the
// cancel flow, label failures, syncs, the pickup's carrier and time choice,
// the order and the planned pickups.
import "../../i18n";
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dayFromToday } from "../../test/clock";
import { FakeTransport, flush, signedInFake } from "../../test/fakeTransport";
import type { PickupSlot, Sender } from "./api";
import { renderCourierScreen } from "./renderCourier";
import type { PickupShipment, SeparateShipment, SeparateShipmentsPage } from "./shipmentsApi";

const row = (id: string, extra: Partial<SeparateShipment> = {}): SeparateShipment => ({
  id,
  createdAt: "2026-12-15T11:00:00Z",
  recipientName: `Odbiorca ${id}`,
  recipientCity: "Kraków",
  channel: { platform: "inpost", account: "demo-inpost" },
  carrier: "inpost",
  serviceName: "inpost_courier_standard",
  masterNumber: null,
  parcels: [{ trackingNumber: `NR${id}`, trackingUrl: null, stage: "sent", hasLabel: true, cancelled: false }],
  status: "sent",
  cancellable: true,
  parcelsCancellable: false,
  ...extra,
});

const page = (rows: SeparateShipment[]): SeparateShipmentsPage => ({ rows, counts: { all: 7, byStatus: { sent: 5, cancelled: 2 } } });

const sender: Sender = { id: "s1", label: "Magazyn", name: "Anna Nowak", company: "Sklep Anny", phone: "600700800", email: "anna@example.test", street: "Krótka 2", postalCode: "00-950", city: "Warszawa", country: "PL" };
const other: Sender = { ...sender, id: "s2", label: "Biuro", company: "Biuro Anny", street: "Długa 9" };

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake();
});
afterEach(cleanup);

function renderTab(tab: "shipments" | "pickups") {
  sessionStorage.setItem("vestrano:roruz-ivudivi:tab:v1", tab);
  return renderCourierScreen();
}

const loads = () => fake.calls.filter((c) => c.cmd === "load_separate_shipments_table").map((c) => c.args.filters);

describe("shipments tab", () => {
  it("filters by one status with its count and by the trimmed search", async () => {
    fake.on("load_separate_shipments_table", () => page([row("1")]));
    renderTab("shipments");
    await screen.findByText("Odbiorca 1");
    expect(loads()).toEqual([{ status: [], search: "" }]);
    expect(screen.getByRole("tab", { name: "Wszystkie 7" })).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Doręczona 0" }));
    await waitFor(() => expect(loads()).toContainEqual({ status: ["delivered"], search: "" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Szukaj po numerze, odbiorcy, usłudze" }), { target: { value: "  NR1 " } });
    await waitFor(() => expect(loads().at(-1)).toEqual({ status: ["delivered"], search: "NR1" }));
    expect(screen.getByRole("button", { name: "Synchronizuj" }).getAttribute("title")).toBe(
      "Pobierz status 5 niezakończonych przesyłek i nowe przesyłki z kont kurierskich",
    );
  });

  it("cancels after the inline question and reloads; a refusal is shown under the row", async () => {
    let cancelled = false;
    fake
      .on("load_separate_shipments_table", () => page([row("1", cancelled ? { status: "cancelled", cancellable: false } : {}), row("2")]))
      .on("cancel_separate_shipment", (args) => {
        if (args.shipmentId === "2") return { status: "error", message: "err_shipment_not_cancellable" };
        cancelled = true;
        return { status: "success" };
      });
    renderTab("shipments");
    const first = (await screen.findByText("Odbiorca 1")).closest("tr")!;
    fireEvent.click(within(first).getByRole("button", { name: "Anuluj przesyłkę" }));
    expect(within(first).getByText("Anulować?")).toBeTruthy();
    fireEvent.click(within(first).getByRole("button", { name: "Tak" }));
    await waitFor(() => expect(loads()).toHaveLength(2));
    const again = (await screen.findByText("Odbiorca 1")).closest("tr")!;
    await waitFor(() => expect(within(again).getByText("Anulowana")).toBeTruthy());
    expect(within(again).getByRole("button", { name: "Drukuj etykietę" }).hasAttribute("disabled")).toBe(true);

    const second = screen.getByText("Odbiorca 2").closest("tr")!;
    fireEvent.click(within(second).getByRole("button", { name: "Anuluj przesyłkę" }));
    fireEvent.click(within(second).getByRole("button", { name: "Tak" }));
    expect(await screen.findByText("Tej przesyłki nie można już anulować.")).toBeTruthy();
    expect(within(second).queryByText("Anulować?")).toBeNull();
    expect(loads()).toHaveLength(2);
  });

  it("disables cancelling what the carrier no longer allows and offers parcel cancels only where single parcels may go", async () => {
    const parcels = [
      { trackingNumber: "P1", trackingUrl: null, stage: "sent" as const, hasLabel: true, cancelled: false },
      { trackingNumber: "P2", trackingUrl: null, stage: "sent" as const, hasLabel: false, cancelled: true },
      { trackingNumber: "P3", trackingUrl: null, stage: "sent" as const, hasLabel: false, cancelled: false },
    ];
    fake
      .on("load_separate_shipments_table", () =>
        page([row("1", { cancellable: false }), row("2", { parcels, parcelsCancellable: true }), row("3", { parcels })]),
      )
      .on("cancel_separate_shipment_parcel", () => ({ status: "success" }));
    renderTab("shipments");
    const locked = (await screen.findByText("Odbiorca 1")).closest("tr")!;
    const button = within(locked).getByRole("button", { name: "Anuluj przesyłkę" });
    expect(button.hasAttribute("disabled")).toBe(true);
    expect(button.getAttribute("title")).toBe("Przewoźnik nie pozwala już anulować tej przesyłki");

    const noSingle = screen.getByText("Odbiorca 3").closest("tr")!;
    fireEvent.click(within(noSingle).getByRole("button", { name: "+2 Pokaż wszystkie paczki" }));
    await screen.findByText("P3");
    expect(screen.queryByRole("button", { name: /Anuluj paczkę/ })).toBeNull();

    const several = screen.getByText("Odbiorca 2").closest("tr")!;
    expect(within(several).getByRole("button", { name: "Pokaż etykiety wszystkich paczek w folderze" })).toBeTruthy();
    fireEvent.click(within(several).getByRole("button", { name: "+2 Pokaż wszystkie paczki" }));
    // The cancelled second parcel offers nothing; the first and the third may go.
    await waitFor(() => expect(screen.getAllByRole("button", { name: /Anuluj paczkę/ }).map((b) => b.textContent)).toEqual(["Anuluj paczkę 1", "Anuluj paczkę 3"]));
    fireEvent.click(screen.getByRole("button", { name: "Anuluj paczkę 3" }));
    expect(screen.getByText("Anulować paczkę 3?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Tak" }));
    await waitFor(() => expect(fake.calls.find((c) => c.cmd === "cancel_separate_shipment_parcel")?.args).toEqual({ shipmentId: "2", parcelIndex: 2 }));
  });

  it("shows label and sync failures translated, and a load failure in the table", async () => {
    let fail = false;
    fake
      .on("load_separate_shipments_table", () => {
        if (fail) throw "err_local_database";
        return page([row("1")]);
      })
      .fail("print_separate_shipment_label", "err_label_printer_no_default")
      .on("sync_separate_shipments_table", () => ({ failures: [{ account: "InPost ShipX (demo-paczki)", message: "err_not_available" }] }));
    renderTab("shipments");
    const first = (await screen.findByText("Odbiorca 1")).closest("tr")!;
    fireEvent.click(within(first).getByRole("button", { name: "Drukuj etykietę" }));
    await screen.findByRole("alert");
    expect(fake.calls.find((c) => c.cmd === "print_separate_shipment_label")?.args).toEqual({ shipmentId: "1", parcelIndex: null });

    fail = true;
    fireEvent.click(screen.getByRole("button", { name: "Synchronizuj" }));
    expect(await screen.findByText("InPost ShipX (demo-paczki) — Ta platforma nie obsługuje tej funkcji.")).toBeTruthy();
    await waitFor(() => expect(screen.queryByText("Odbiorca 1")).toBeNull());
    expect(screen.queryByText(/^Zaktualizowano o/)).toBeNull();
  });

  it("shows the shipments without an order by default and the order shipments page by page behind the view choice", async () => {
    // Orders are named by the program's own numbers, as the orders list names them.
    const orderRows = Array.from({ length: 45 }, (_, i) => row(`o${i}`, { orderId: String(118 + i), cancellable: false }));
    fake.on("load_separate_shipments_table", (args) => {
      const orders = args.orders as { pageIndex: number; pageSize: number } | undefined;
      if (!orders) return page([row("1")]);
      const start = orders.pageIndex * orders.pageSize;
      return { rows: orderRows.slice(start, start + orders.pageSize), counts: { all: 45, byStatus: { sent: 45 } }, total: 45 };
    });
    renderTab("shipments");
    await screen.findByText("Odbiorca 1");
    const calls = () => fake.calls.filter((c) => c.cmd === "load_separate_shipments_table").map((c) => c.args);
    expect(calls()).toEqual([{ filters: { status: [], search: "" } }]);
    expect(screen.queryByText(/^Wyświetlanie/)).toBeNull();

    fireEvent.click(screen.getByRole("radio", { name: "Wysyłki zamówień" }));
    await screen.findByText("Odbiorca o0");
    expect(screen.queryByText("Odbiorca 1")).toBeNull();
    expect(calls().at(-1)).toEqual({ filters: { status: [], search: "" }, orders: { pageIndex: 0, pageSize: 20 } });
    expect(screen.getAllByRole("row").filter((r) => r.hasAttribute("data-shipment-id"))).toHaveLength(20);
    expect(screen.getByText("Zamówienie 118")).toBeTruthy();
    expect(screen.getByText("Wyświetlanie 1–20 z 45")).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Wszystkie 45" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Następna strona" }));
    await screen.findByText("Odbiorca o20");
    expect(calls().at(-1)).toEqual({ filters: { status: [], search: "" }, orders: { pageIndex: 1, pageSize: 20 } });
    // Another status starts again from the first page.
    fireEvent.click(screen.getByRole("tab", { name: "Nadana 45" }));
    await waitFor(() => expect(calls().at(-1)).toEqual({ filters: { status: ["sent"], search: "" }, orders: { pageIndex: 0, pageSize: 20 } }));
    await screen.findByText("Odbiorca o0");

    fireEvent.click(screen.getByRole("radio", { name: "Wysyłki osobne" }));
    await screen.findByText("Odbiorca 1");
    expect(calls().at(-1)).toEqual({ filters: { status: ["sent"], search: "" } });
    expect(screen.queryByText(/^Wyświetlanie/)).toBeNull();
  });
});

const shipments: PickupShipment[] = ["30", "10", "20"].map((id) => ({
  shipmentId: id,
  orderId: id === "10" ? "order-10" : "",
  itemImageList: [],
  itemCount: null,
  orderedAt: "",
  customerName: `Klient ${id}`,
  customerCity: "Gdańsk",
  courier: "dpd",
  trackingNumber: `DPD${id}`,
}));
// Pickup times lie ahead of the test's clock: a planned pickup in the past is no longer listed.
let slots: PickupSlot[] = [];
const pickupSlots = (): PickupSlot[] => [
  { id: "a", date: dayFromToday(1), from: "10:00", to: "14:00", fee: { kind: "free" } },
  { id: "b", date: dayFromToday(4), from: "08:00", to: "12:00", fee: { kind: "paid", price: { amountMinor: 1500, currency: "PLN" } } },
];

function pickupFake() {
  const planned: unknown[] = [];
  slots = pickupSlots();
  fake
    .on("sync_separate_shipments_table", () => ({ failures: [] }))
    .on("get_courier_pickup_service_account_list", () => [{ platform: "allegro", account: "sklep" }, { platform: "erli", account: "sklep-erli" }])
    .on("get_courier_pickup_service_account_options", (args) =>
      (args.channel as { platform: string }).platform === "erli"
        ? []
        : [
            { id: 1, name: "Allegro One", courier: "allegro", waiting: 0 },
            { id: 2, name: "DPD", courier: "dpd", waiting: 3 },
            { id: 3, name: "UPS", courier: "ups", waiting: 5 },
          ],
    )
    .on("get_courier_pickup_service_shipments_input", () => ({ mode: "shipments", shipments, orderFields: [] }))
    .on("get_vestrano_account_senders_data", () => [sender, other])
    .on("get_courier_pickup_service_pickup_dates", () => slots)
    .on("load_planned_courier_pickups_table", () => [...planned])
    .on("order_courier_pickup", (args) => {
      const slot = (args.params as { slot: PickupSlot }).slot;
      planned.push({ id: "p1", date: slot.date, from: slot.from, to: slot.to, carrier: "dpd", channel: { platform: "allegro", account: "sklep" }, shipments: 2, fee: slot.fee });
      return null;
    });
}

describe("pickups tab", () => {
  it("chooses the first carrier with shipments waiting, loads the times, orders the chosen one and lists it", async () => {
    pickupFake();
    renderTab("pickups");
    await screen.findByText("Klient 30");
    expect(fake.calls.filter((c) => c.cmd === "sync_separate_shipments_table")).toHaveLength(1);
    // Opening the tab asks for each list once, the options after the opening update.
    for (const cmd of ["get_courier_pickup_service_account_list", "get_courier_pickup_service_account_options", "get_courier_pickup_service_shipments_input"])
      expect(fake.commandsCalled().filter((c) => c === cmd), cmd).toHaveLength(1);
    expect(fake.calls.find((c) => c.cmd === "get_courier_pickup_service_shipments_input")?.args).toEqual({ channel: { platform: "allegro", account: "sklep" }, serviceId: 2 });
    expect(screen.getByRole("radio", { name: /DPD/ }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByText("3 przesyłki czekają na odbiór")).toBeTruthy();
    expect(screen.getByText("Brak zaplanowanych podjazdów")).toBeTruthy();

    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz przesyłkę DPD20" }));
    expect(screen.getByText("2 z 3 w zleceniu")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Zamów kuriera" }).hasAttribute("disabled")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Załaduj terminy" }));
    const first = await screen.findByRole("radio", { name: /Bezpłatny/ });
    expect((first as HTMLInputElement).checked).toBe(true);
    const dates = fake.calls.find((c) => c.cmd === "get_courier_pickup_service_pickup_dates")!.args.params as Record<string, unknown>;
    expect(dates.input).toEqual({ mode: "shipments", shipmentIds: ["10", "30"], orderValues: {} });
    expect(dates.address).toEqual({ street: "Krótka 2", postalCode: "00-950", city: "Warszawa", province: null, country: "PL" });

    fireEvent.click(screen.getByRole("radio", { name: /15,00/ }));
    fireEvent.click(screen.getByRole("button", { name: "Zamów kuriera" }));
    expect(screen.getByText("Zamówionego podjazdu nie da się anulować.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Potwierdź i zapłać 15,00/ }));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "order_courier_pickup")).toBe(true));
    const order = fake.calls.find((c) => c.cmd === "order_courier_pickup")!.args.params as Record<string, unknown>;
    expect(order.slot).toEqual(slots[1]);
    expect(order).toMatchObject({ channel: { platform: "allegro", account: "sklep" }, serviceId: 2, sender: { id: "s1" } });
    const list = await screen.findByRole("list", { name: "Zaplanowane podjazdy" });
    expect(within(list).getByText(/08:00–12:00/)).toBeTruthy();
    expect(within(list).getByText(/2 przesyłki · 15,00/)).toBeTruthy();
  });

  // Another tab ordered the pickup first: this tab's order sends nothing and is answered with the
  // pickup's day. The tab then reads its lists again; with nothing else waiting the account shows
  // only its empty card, and the answer is still told above it.
  it.each([
    ["other shipments still wait", true],
    ["nothing else waits", false],
  ])("tells a pickup already ordered for the chosen shipments, with its day, when %s", async (_case, othersWait) => {
    pickupFake();
    let ordered = false;
    fake
      .on("get_courier_pickup_service_account_options", (args) =>
        (args.channel as { platform: string }).platform === "erli" || (ordered && !othersWait) ? [] : [{ id: 2, name: "DPD", courier: "dpd", waiting: ordered ? 1 : 3 }],
      )
      .on("get_courier_pickup_service_shipments_input", () => ({ mode: "shipments", shipments: ordered ? shipments.slice(2) : shipments, orderFields: [] }))
      .on("order_courier_pickup", () => {
        ordered = true;
        // 2099-12-30 is a Wednesday: "na środę", not "na środa".
        return { alreadyOrdered: { date: "2099-12-30", from: "08:00", to: "12:00" } };
      });
    renderTab("pickups");
    await screen.findByText("Klient 30");
    fireEvent.click(screen.getByRole("button", { name: "Załaduj terminy" }));
    await screen.findByRole("radio", { name: /Bezpłatny/ });
    fireEvent.click(screen.getByRole("button", { name: "Zamów kuriera" }));
    fireEvent.click(screen.getByRole("button", { name: "Potwierdź zamówienie" }));
    if (othersWait) await waitFor(() => expect(screen.queryByText("Klient 30")).toBeNull());
    else await screen.findByText("Brak przesyłek czekających na podjazd");
    expect(screen.getByTestId("pickup-already-ordered").textContent).toBe("Podjazd dla tych przesyłek jest już zamówiony na środę, 30 gru, 08:00–12:00.");
    // Told for the account it was asked on: another account's view does not carry it.
    fireEvent.change(screen.getByRole("combobox", { name: "Konto przewoźnika" }), { target: { value: "erli:sklep-erli" } });
    await screen.findByText("Erli nie udostępnia zamawiania kuriera przez API");
    expect(screen.queryByTestId("pickup-already-ordered")).toBeNull();
  });

  it("shows apart the shipments a dispatch order still holds", async () => {
    pickupFake();
    fake.on("get_courier_pickup_service_shipments_input", () => ({
      mode: "shipments",
      shipments,
      orderFields: [],
      held: [
        { shipmentId: "9300001", trackingNumber: "T9300001", dispatchOrder: "700", status: "sent" },
        { shipmentId: "9300002", trackingNumber: "T9300002", dispatchOrder: "810", status: "accepted", outside: true },
      ],
    }));
    renderTab("pickups");
    await screen.findByText("Klient 30");
    expect([...screen.getByTestId("pickup-held").querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "Przesyłka T9300001 jest wciąż w zleceniu odbioru ShipX nr 700 (przekazane kurierowi). Dopóki ShipX go nie zakończy, nowe zlecenie jej nie obejmie — sprawdź to zlecenie na koncie ShipX.",
      "Przesyłka T9300002 jest w zleceniu odbioru ShipX nr 810 (przyjęte), zamówionym poza Vestrano — kurier zabierze ją z tym zleceniem, więc nie czeka na podjazd. Gdy ShipX je anuluje, przesyłka wróci tu po synchronizacji.",
    ]);
    // Neither is among the shipments to tick.
    expect(screen.getByText("3 z 3 w zleceniu")).toBeTruthy();
    expect(screen.queryByRole("checkbox", { name: "Zaznacz przesyłkę T9300002" })).toBeNull();
  });

  it("declares counts for a carrier that asks only for numbers, starting from the waiting count", async () => {
    pickupFake();
    const count = (key: string, label: string) => ({ key, label: { kind: "key", key: `courierOrder.pickupDeclaration.${label}` }, required: true, control: { kind: "number", value: null } });
    fake
      .on("get_courier_pickup_service_account_options", () => [{ id: 7, name: "DHL", courier: "dhl", waiting: 4 }])
      .on("get_courier_pickup_service_shipments_input", () => ({
        mode: "summary",
        declaration: [
          { key: "parcels", label: { kind: "key", key: "courierOrder.pickupDeclaration.parcels" }, toggle: "parcelsOn", fields: [count("parcelCount", "parcelCount")] },
          { key: "pallets", label: { kind: "key", key: "courierOrder.pickupDeclaration.palletsGroup" }, toggle: "palletsOn", fields: [count("palletCount", "palletCount")] },
        ],
        orderFields: [],
      }));
    renderTab("pickups");
    expect(await screen.findByText("W Vestrano czekają 4 przesyłki tego przewoźnika — przewoźnik pyta tylko o liczby, więc możesz doliczyć inne paczki.")).toBeTruthy();
    expect((screen.getByRole("checkbox", { name: "Paczki" }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole("checkbox", { name: "Palety" }) as HTMLInputElement).checked).toBe(false);
    expect((screen.getByLabelText("Liczba paczek *") as HTMLInputElement).value).toBe("4");
    expect(screen.getByText("Paczki: 4")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Załaduj terminy" }));
    await screen.findByRole("radio", { name: /Bezpłatny/ });
    const dates = fake.calls.find((c) => c.cmd === "get_courier_pickup_service_pickup_dates")!.args.params as Record<string, unknown>;
    expect(dates.input).toEqual({ mode: "summary", declaration: { parcelsOn: true, palletsOn: false, parcelCount: "4", palletCount: "" }, orderValues: {} });

    // No group switched on: nothing to collect, so no times.
    fireEvent.click(screen.getByRole("checkbox", { name: "Paczki" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Załaduj ponownie" }).hasAttribute("disabled")).toBe(true));
    expect(screen.getByText("Najpierw wybierz, co kurier ma zabrać.")).toBeTruthy();
  });

  it("makes loaded times stale when the pickup address changes, which disables ordering", async () => {
    pickupFake();
    renderTab("pickups");
    await screen.findByText("Klient 30");
    fireEvent.click(screen.getByRole("button", { name: "Załaduj terminy" }));
    await screen.findByRole("radio", { name: /Bezpłatny/ });
    expect(screen.getByRole("button", { name: "Zamów kuriera" }).hasAttribute("disabled")).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Zmień" }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("radio", { name: /Biuro Anny/ }));
    expect(await screen.findByRole("button", { name: "Załaduj ponownie" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Zamów kuriera" }).hasAttribute("disabled")).toBe(true);
  });

  it("adds a sender that becomes the pickup address, and deleting it empties the address again", async () => {
    pickupFake();
    const saved: Sender[] = [];
    fake
      .on("get_vestrano_account_senders_data", () => [...saved])
      .on("vestrano_account_sender_add", (args) => {
        const added = { ...(args.sender as Sender), id: "new-1" };
        saved.push(added);
        return added;
      })
      .on("vestrano_account_sender_delete", () => {
        saved.length = 0;
        return null;
      });
    renderTab("pickups");
    await screen.findByText("Klient 30");
    expect(screen.getByText("Uzupełnij nadawcę i adres odbioru — od nich zależą terminy.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Zmień" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Dodaj nadawcę" }));
    // An empty form is not stored: each required field says so.
    fireEvent.click(within(dialog).getByRole("button", { name: "Zapisz" }));
    expect(within(dialog).getAllByText("Uzupełnij to pole.")).toHaveLength(5);
    expect(fake.calls.some((c) => c.cmd === "vestrano_account_sender_add")).toBe(false);
    for (const [label, value] of [["Nazwa na liście", "Magazyn"], ["Firma", "Sklep Anny"], ["Ulica i numer *", "Krótka 2"], ["Kod pocztowy *", "00-950"], ["Miasto *", "Warszawa"], ["Telefon *", "600700800"]]) {
      fireEvent.change(within(dialog).getByLabelText(label), { target: { value } });
    }
    fireEvent.click(within(dialog).getByRole("button", { name: "Zapisz" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Załaduj terminy" }).hasAttribute("disabled")).toBe(false));
    expect(fake.calls.find((c) => c.cmd === "vestrano_account_sender_add")?.args.sender).toMatchObject({ id: "", label: "Magazyn", city: "Warszawa" });

    await waitFor(() => expect(within(screen.getByRole("dialog")).getByText("Sklep Anny")).toBeTruthy());
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Usuń: Magazyn" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Usuń" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Załaduj terminy" }).hasAttribute("disabled")).toBe(true));
  });

  // Loads the times and confirms an order on the first one.
  const orderOnFirstSlot = async () => {
    renderTab("pickups");
    await screen.findByText("Klient 30");
    fireEvent.click(screen.getByRole("button", { name: "Załaduj terminy" }));
    await screen.findByRole("radio", { name: /Bezpłatny/ });
    fireEvent.click(screen.getByRole("button", { name: "Zamów kuriera" }));
    fireEvent.click(screen.getByRole("button", { name: "Potwierdź zamówienie" }));
  };

  it("shows an order failure above the bar and keeps the choice", async () => {
    pickupFake();
    fake.fail("order_courier_pickup", "err_pickup_slot_invalid");
    await orderOnFirstSlot();
    expect(await screen.findByText("Wybrany termin odbioru jest niedostępny.")).toBeTruthy();
    expect(fake.calls.filter((c) => c.cmd === "load_planned_courier_pickups_table")).toHaveLength(1);
  });

  it.each([
    ["the carrier still reports as running", 'err_pickup_pending:{"date":"2099-12-31","since":"2026-12-28 08:15"}', /wysłane 2026-12-28 08:15, na 2099-12-31/],
    [
      "the carrier could not be asked about",
      'err_pickup_pending:{"date":"2099-12-31","failure":"err_server_unavailable","since":"2026-12-28 08:15"}',
      /wysłanego 2026-12-28 08:15, na 2099-12-31\): Serwer nie odpowiada/,
    ],
  ])("offers to release the shipments of an earlier order %s", async (_case, failure, told) => {
    pickupFake();
    fake.fail("order_courier_pickup", failure);
    fake.on("release_pending_courier_pickup", () => null);
    await orderOnFirstSlot();
    expect(await screen.findByText(told)).toBeTruthy();
    const order = fake.calls.find((c) => c.cmd === "order_courier_pickup")!.args.params as { input: { shipmentIds: string[] }; channel: unknown };
    fireEvent.click(screen.getByRole("button", { name: "Zwolnij przesyłki" }));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "release_pending_courier_pickup")).toBe(true));
    const release = fake.calls.find((c) => c.cmd === "release_pending_courier_pickup")!.args;
    expect(release).toEqual({ channel: order.channel, shipmentIds: order.input.shipmentIds });
    await waitFor(() => expect(screen.queryByRole("button", { name: "Zwolnij przesyłki" })).toBeNull());
    expect(screen.queryByText(/2026-12-28 08:15/)).toBeNull();
  });

  it("offers no release for an order still running in this program", async () => {
    pickupFake();
    fake.fail("order_courier_pickup", "err_pickup_pending");
    await orderOnFirstSlot();
    expect(await screen.findByText("Zamówienie podjazdu jeszcze trwa.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Zwolnij przesyłki" })).toBeNull();
  });

  it("tells an account without pickup carriers by its platform, and remembers the chosen account", async () => {
    pickupFake();
    renderTab("pickups");
    await screen.findByText("Klient 30");
    fireEvent.change(screen.getByRole("combobox", { name: "Konto przewoźnika" }), { target: { value: "erli:sklep-erli" } });
    expect(await screen.findByText("Erli nie udostępnia zamawiania kuriera przez API")).toBeTruthy();
    expect(sessionStorage.getItem("vestrano:roruz-ivudivi:pickup-account:v1")).toBe("erli:sklep-erli");
  });

  it("of two accounts of one name reads the shipments of the one picked, named with its integration", async () => {
    pickupFake();
    const first = { platform: "allegro", account: "sklep", integrationId: 5 };
    const second = { platform: "allegro", account: "sklep", integrationId: 9 };
    fake.on("get_courier_pickup_service_account_list", () => [first, second]);
    renderTab("pickups");
    await screen.findByText("Klient 30");
    const input = () => fake.calls.filter((c) => c.cmd === "get_courier_pickup_service_shipments_input").at(-1)?.args;
    expect(input()).toEqual({ channel: first, serviceId: 2 });
    fireEvent.change(screen.getByRole("combobox", { name: "Konto przewoźnika" }), { target: { value: "allegro:sklep#9" } });
    await waitFor(() => expect(input()).toEqual({ channel: second, serviceId: 2 }));
    expect(sessionStorage.getItem("vestrano:roruz-ivudivi:pickup-account:v1")).toBe("allegro:sklep#9");
  });

  it("shows the card for no accounts, and a read failure under the account", async () => {
    pickupFake();
    fake.on("get_courier_pickup_service_account_list", () => []);
    renderTab("pickups");
    expect(await screen.findByText("Brak kont do zamawiania podjazdów")).toBeTruthy();
    cleanup();
    pickupFake();
    fake.fail("get_courier_pickup_service_account_options", "err_not_available");
    renderTab("pickups");
    expect(await screen.findByText("Ta platforma nie obsługuje tej funkcji.")).toBeTruthy();
    await flush();
  });

  it("shows the first eight planned pickups and the rest on demand", async () => {
    pickupFake();
    const day = (n: number) => new Date(Date.now() + n * 86_400_000).toISOString().slice(0, 10);
    fake.on("load_planned_courier_pickups_table", () =>
      Array.from({ length: 10 }, (_, i) => ({
        id: `p${i}`, date: day(i + 1), from: "09:00", to: "12:00", carrier: "dpd", channel: { platform: "allegro", account: "sklep" }, shipments: 1,
        fee: i === 0 ? { kind: "paid", price: { amountMinor: 990, currency: "PLN" } } : { kind: "free" },
      })),
    );
    renderTab("pickups");
    const list = await screen.findByRole("list", { name: "Zaplanowane podjazdy" });
    expect(within(list).getAllByRole("listitem")).toHaveLength(8);
    expect(within(list).getAllByRole("listitem")[0].getAttribute("title")).toMatch(/^DPD · Allegro \/ sklep · 1 przesyłka · 9,90\szł$/);
    fireEvent.click(screen.getByRole("button", { name: "Pokaż więcej (2)" }));
    expect(within(list).getAllByRole("listitem")).toHaveLength(10);
    fireEvent.click(screen.getByRole("button", { name: "Zwiń" }));
    expect(within(list).getAllByRole("listitem")).toHaveLength(8);
  });

  it("shows an order still waiting for its carrier and reads the list again until it is known", async () => {
    pickupFake();
    const day = new Date(Date.now() + 2 * 86_400_000).toISOString().slice(0, 10);
    let known = false;
    fake.on("load_planned_courier_pickups_table", () => [
      { id: known ? "5" : "kept-3", date: day, from: "10:00", to: "14:00", carrier: "dpd", channel: { platform: "allegro", account: "sklep" }, shipments: 1,
        fee: { kind: "free" }, ...(known ? {} : { pending: true }) },
    ]);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      renderTab("pickups");
      const list = await screen.findByRole("list", { name: "Zaplanowane podjazdy" });
      expect(within(list).getByText("Czeka na potwierdzenie przewoźnika")).toBeTruthy();
      known = true;
      await act(async () => {
        await vi.advanceTimersByTimeAsync(15_000);
      });
      await waitFor(() => expect(within(list).queryByText("Czeka na potwierdzenie przewoźnika")).toBeNull());
      // Its shipments no longer wait: the list of waiting shipments is read again.
      await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "get_courier_pickup_service_shipments_input").length).toBeGreaterThan(1));
      const reads = fake.calls.filter((c) => c.cmd === "load_planned_courier_pickups_table").length;
      await act(async () => {
        await vi.advanceTimersByTimeAsync(30_000);
      });
      expect(fake.calls.filter((c) => c.cmd === "load_planned_courier_pickups_table")).toHaveLength(reads);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows the pickup address with its sender's label apart from the company", async () => {
    pickupFake();
    renderTab("pickups");
    await screen.findByText("Klient 30");
    const card = screen.getByText("Sklep Anny").parentElement!;
    expect(card.textContent).toBe("Sklep Anny (Magazyn)");
  });

  it("opens an order's details from a waiting shipment", async () => {
    pickupFake();
    renderTab("pickups");
    await screen.findByText("Klient 10");
    fireEvent.click(screen.getByRole("button", { name: "Szczegóły" }));
    expect(await screen.findByText("order details")).toBeTruthy();
  });
});
