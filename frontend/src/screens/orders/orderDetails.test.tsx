// The order details against a fake program: the customer and invoice data
// edits, the parcels' label actions and the history.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { resetSessionForTests, signIn } from "../../api/session";
import { FakeTransport } from "../../test/fakeTransport";
import { setTransport } from "../../transport/transport";
import type { OrderDetails } from "./api";
import { renderOrderDetails } from "./renderOrderDetails";
import { placeItemCard } from "./ItemHoverCard";
import { StageStepper } from "./OrderDetailsCards";

function order(change: Partial<OrderDetails> = {}): OrderDetails {
  return {
    id: "7",
    channel: { platform: "allegro", account: "sklep" },
    orderedAt: "2026-12-05T10:00:00.000Z",
    status: "to-ship",
    lines: [{ offerId: "17", offerName: "Kubek", imgUrl: null, offerUrl: null, sku: "K-1", quantity: 2, unitPrice: { amountMinor: 4900, currency: "PLN" } }],
    deliveryCost: { amountMinor: 1299, currency: "PLN" },
    customer: {
      name: "Anna Nowak",
      email: "anna@example.test",
      emailLocked: true,
      phone: "500600700",
      delivery: { name: "Anna Nowak", company: null, street: "Długa 5", postalCode: "30-001", city: "Kraków", country: "PL" },
      pickupPoint: { id: "KRA01M", label: "Paczkomat KRA01M — Kraków" },
      deliveryMethod: "InPost Paczkomat",
    },
    payment: { status: "paid", method: "ONLINE", paidAt: null, paidAmount: { amountMinor: 11099, currency: "PLN" }, transactionId: null },
    invoice: null,
    buyerMessage: null,
    history: [{ at: "2026-12-05T10:00:00.000Z", labelKey: "orderDetails.history.events.created", detail: null }],
    parcels: [],
    ...change,
  };
}

let fake: FakeTransport;
beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  fake = new FakeTransport();
  fake.fail("get_order_shipment_options", "err_not_available");
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
});
afterEach(cleanup);

async function show(details: OrderDetails | (() => OrderDetails)) {
  fake.on("get_single_order_details", typeof details === "function" ? details : () => details);
  await renderOrderDetails();
}

const card = (title: string) => screen.getByText(title, { selector: "h2" }).closest("section")!;
const field = (form: HTMLElement, label: string) => within(form).getByLabelText(label) as HTMLInputElement;
const detailsCalls = () => fake.calls.filter((c) => c.cmd === "get_single_order_details");

describe("opening", () => {
  it("gives the focus to the details' heading when what had it went with the list", async () => {
    await show(order());
    expect(document.activeElement?.tagName).toBe("H1");
    expect(document.activeElement?.textContent).toContain("7");
  });
});

describe("customer edit", () => {
  it("shows errors only after a save, then replaces the shown customer until restored", async () => {
    await show(order());
    fireEvent.click(within(card("Klient")).getByRole("button", { name: "Edytuj" }));
    const form = screen.getByRole("form", { name: "Klient" });
    screen.getByText("Zmiany trafią na etykietę przesyłki. Zamówienie na Allegro zostaje bez zmian.");
    screen.getByText("Allegro łączy przesyłkę z zamówieniem po adresie e-mail z zamówienia, więc nie można go zmienić.");
    expect(field(form, "E-mail").disabled).toBe(true);

    fireEvent.change(field(form, "Imię i nazwisko"), { target: { value: "  " } });
    fireEvent.change(field(form, "Kod punktu"), { target: { value: "" } });
    expect(within(form).queryByText("Pole wymagane")).toBeNull();
    fireEvent.click(within(form).getByRole("button", { name: "Zapisz" }));
    expect(within(form).getAllByText("Pole wymagane")).toHaveLength(2);

    fireEvent.change(field(form, "Imię i nazwisko"), { target: { value: " Ewa Lis " } });
    fireEvent.change(field(form, "Kod punktu"), { target: { value: "WAW22A" } });
    fireEvent.change(field(form, "Kraj"), { target: { value: "de" } });
    expect(field(form, "Kraj").value).toBe("DE");
    fireEvent.click(within(form).getByRole("button", { name: "Zapisz" }));

    const customer = card("Klient");
    within(customer).getByText("Zmienione do nadania");
    expect(within(customer).getAllByText("Ewa Lis")).toHaveLength(2); // the name and the delivery address's name
    within(customer).getByText("WAW22A");
    within(customer).getByText("DE");
    fireEvent.click(within(customer).getByRole("button", { name: "Przywróć z zamówienia" }));
    within(card("Klient")).getByText("Paczkomat KRA01M — Kraków");
    expect(within(card("Klient")).queryByText("Zmienione do nadania")).toBeNull();
  });

  it("closes on cancel without a change", async () => {
    await show(order());
    fireEvent.click(within(card("Klient")).getByRole("button", { name: "Edytuj" }));
    const form = screen.getByRole("form", { name: "Klient" });
    fireEvent.change(field(form, "Telefon"), { target: { value: "111" } });
    fireEvent.click(within(form).getByRole("button", { name: "Anuluj" }));
    expect(screen.queryByRole("form", { name: "Klient" })).toBeNull();
    within(card("Klient")).getByText("500600700");
    expect(within(card("Klient")).queryByText("Zmienione do nadania")).toBeNull();
  });

  it("is dropped when a status change reloads the order, which skips the shipments sync", async () => {
    let status: OrderDetails["status"] = "to-ship";
    fake.on("set_order_status", (args) => {
      status = args.status as OrderDetails["status"];
      return null;
    });
    await show(() => order({ status }));
    fireEvent.click(within(card("Klient")).getByRole("button", { name: "Edytuj" }));
    fireEvent.change(field(screen.getByRole("form", { name: "Klient" }), "Miasto"), { target: { value: "Tarnów" } });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz" }));
    within(card("Klient")).getByText("30-001 Tarnów");

    fireEvent.click(screen.getByRole("button", { name: "Oznacz jako…" }));
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Wysłane" }));
    await waitFor(() => expect(detailsCalls()).toHaveLength(2));
    expect(detailsCalls().map((c) => c.args.syncShipments)).toEqual([true, false]);
    await waitFor(() => within(card("Klient")).getByText("30-001 Kraków"));
    expect(screen.queryByText("Zmienione do nadania")).toBeNull();
  });
});

describe("a parcel sent from the order", () => {
  it("reloads the order with the shipments' states, so the new parcel shows its stage at once", async () => {
    let parcels: OrderDetails["parcels"] = [];
    fake.on("send_parcel", () => {
      parcels = [{ id: "p-new", carrier: "inpost", trackingNumber: "6200999", trackingUrl: null, stage: "sent", hasLabel: false, labelFetchable: false }];
      return { status: "success" };
    });
    await show(() => order({ parcels }));
    await screen.findByText("Zamówienie nie ma jeszcze przesyłek");
    fireEvent.change(screen.getByLabelText("Numer nadawczy"), { target: { value: "6200999" } });
    fireEvent.click(screen.getByRole("button", { name: "Dodaj przesyłkę" }));
    await waitFor(() => expect(detailsCalls()).toHaveLength(2));
    expect(detailsCalls().map((c) => c.args.syncShipments)).toEqual([true, true]);
    expect(await screen.findByText("6200999")).toBeTruthy();
    expect(screen.getByRole("list", { name: "Nadane" })).toBeTruthy();
  });
});

describe("invoice data edit", () => {
  it("adds invoice data from the delivery address: a NIP needs a company, is checked, and is kept as its digits", async () => {
    await show(order());
    const invoiceCard = card("Dane do faktury");
    within(invoiceCard).getByText("Kupujący nie prosi o fakturę");
    fireEvent.click(within(invoiceCard).getByRole("button", { name: "Dodaj dane do faktury" }));
    const form = screen.getByRole("form", { name: "Dane do faktury" });
    screen.getByText("Zmiany trafią na wystawianą fakturę. Dane w zamówieniu na Allegro zostają bez zmian.");
    expect(field(form, "Imię i nazwisko").value).toBe("Anna Nowak");
    expect(field(form, "Nazwa firmy").value).toBe("");
    expect(field(form, "NIP (opcjonalnie)").inputMode).toBe("numeric");

    fireEvent.change(field(form, "NIP (opcjonalnie)"), { target: { value: "525-224-84-82" } });
    fireEvent.click(within(form).getByRole("button", { name: "Zapisz" }));
    within(form).getByText("Podaj nazwę firmy dla faktury z NIP");
    within(form).getByText("Nieprawidłowy NIP");

    fireEvent.change(field(form, "NIP (opcjonalnie)"), { target: { value: "525-224-84-81" } });
    fireEvent.change(field(form, "Nazwa firmy"), { target: { value: "Nowak sp. z o.o." } });
    fireEvent.change(field(form, "Kraj"), { target: { value: "pl" } });
    fireEvent.click(within(form).getByRole("button", { name: "Zapisz" }));

    const shown = card("Dane do faktury");
    within(shown).getByText("Zmienione do faktury");
    within(shown).getByText("5252248481");
    within(shown).getByText("Nowak sp. z o.o."); // once: the company is part of the address
    fireEvent.click(within(shown).getByRole("button", { name: "Przywróć z zamówienia" }));
    within(card("Dane do faktury")).getByText("Kupujący nie prosi o fakturę");
  });

  it("edits the order's invoice data, starting from it; a foreign number is kept as typed", async () => {
    const invoice = { company: "Firma", taxId: "5252248481", address: { name: "", company: "Firma", street: "Rynek 1", postalCode: "31-001", city: "Kraków", country: "PL" } };
    await show(order({ invoice }));
    within(card("Dane do faktury")).getByText("5252248481");
    fireEvent.click(within(card("Dane do faktury")).getByRole("button", { name: "Edytuj" }));
    const form = screen.getByRole("form", { name: "Dane do faktury" });
    expect(field(form, "Ulica i numer").value).toBe("Rynek 1");
    fireEvent.change(field(form, "NIP (opcjonalnie)"), { target: { value: " DE 123 " } });
    fireEvent.change(field(form, "Kraj"), { target: { value: "DE" } });
    fireEvent.click(within(form).getByRole("button", { name: "Zapisz" }));
    within(card("Dane do faktury")).getByText("DE 123");
  });
});

describe("parcels", () => {
  const parcel = (id: string, hasLabel: boolean, labelFetchable = false) => ({ id, carrier: "inpost", trackingNumber: `TN-${id}`, trackingUrl: null, stage: "sent" as const, hasLabel, labelFetchable });

  it("offers label actions only for parcels with a label; a print disables every print button and its failure shows", async () => {
    let finishPrint: (error: unknown) => void = () => undefined;
    fake.on("print_parcel_label", () => new Promise((_, reject) => (finishPrint = reject)));
    fake.on("open_parcel_label", () => null);
    await show(order({ parcels: [parcel("a", true), parcel("b", true), parcel("c", false)] }));
    const prints = screen.getAllByRole("button", { name: "Drukuj etykietę" });
    expect(prints).toHaveLength(2);
    expect(screen.getAllByRole("button", { name: "Otwórz etykietę" })).toHaveLength(2);

    fireEvent.click(prints[0]);
    expect(fake.calls.find((c) => c.cmd === "print_parcel_label")!.args).toEqual({ parcelId: "a" });
    // The printing one is busy (it keeps the focus, so it is not disabled), the other disabled.
    const standing = () => screen.getAllByRole("button", { name: "Drukuj etykietę" }).map((b) => ((b as HTMLButtonElement).disabled ? "disabled" : b.getAttribute("aria-busy") === "true" ? "busy" : "ready"));
    await waitFor(() => expect(standing()).toEqual(["busy", "disabled"]));
    finishPrint("Drukarka niedostępna");
    await screen.findByText("Drukarka niedostępna");
    expect(standing()).toEqual(["ready", "ready"]);

    fireEvent.click(screen.getAllByRole("button", { name: "Otwórz etykietę" })[1]);
    expect(fake.calls.find((c) => c.cmd === "open_parcel_label")!.args).toEqual({ parcelId: "b" });
    await waitFor(() => expect(screen.queryByText("Drukarka niedostępna")).toBeNull());
  });

  it("offers the label of a parcel whose file is missing but whose carrier gives it again; opening asks for it", async () => {
    fake.on("open_parcel_label", () => null);
    await show(order({ parcels: [parcel("lost", false, true), parcel("none", false)] }));
    const rows = screen.getAllByRole("row").filter((r) => r.textContent?.includes("TN-"));
    expect(within(rows.find((r) => r.textContent!.includes("TN-lost"))!).queryByRole("button", { name: "Drukuj etykietę" })).toBeTruthy();
    expect(within(rows.find((r) => r.textContent!.includes("TN-none"))!).queryByRole("button", { name: "Otwórz etykietę" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Otwórz etykietę" }));
    expect(fake.calls.find((c) => c.cmd === "open_parcel_label")!.args).toEqual({ parcelId: "lost" });
  });

  it("shows the empty text without parcels, and the stepper of a sent parcel", async () => {
    await show(order());
    screen.getByText("Zamówienie nie ma jeszcze przesyłek");
    cleanup();
    await show(order({ parcels: [parcel("a", false)] }));
    expect(screen.getByRole("list", { name: "Nadane" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Drukuj etykietę" })).toBeNull();
  });
});

describe("parcel stage stepper", () => {
  it.each([
    ["created", 0, 0],
    ["sent", 1, 1],
    ["delivered", 5, null],
  ] as const)("%s: %i done, current step %s", (stage, done, current) => {
    render(<StageStepper stage={stage} />);
    const steps = within(screen.getByRole("list")).getAllByRole("listitem");
    expect(steps.filter((li) => li.querySelector("svg.lucide-check"))).toHaveLength(done);
    expect(steps.findIndex((li) => li.querySelector("span.font-bold"))).toBe(current ?? -1);
  });
});

describe("history", () => {
  it("shows the newest four of seven and offers the three older ones", async () => {
    const keys = ["created", "paid", "parcelCreated", "parcelSent", "markedShipped", "markedUnpaid", "markedToShip"];
    const history = keys.map((k, n) => ({ at: `2026-12-0${n + 1}T10:00:00.000Z`, labelKey: `orderDetails.history.events.${k}`, detail: n === 6 ? "ręcznie" : null }));
    await show(order({ history }));
    const historyCard = card("Historia");
    expect(within(historyCard).getAllByRole("listitem").map((li) => li.querySelector("p")!.textContent)).toEqual([
      "Oznaczono jako do wysłania",
      "Oznaczono jako nieopłacone",
      "Oznaczono jako wysłane",
      "Nadano przesyłkę",
    ]);
    within(historyCard).getByText(/ · ręcznie$/);
    fireEvent.click(within(historyCard).getByRole("button", { name: "Pokaż starsze (3)" }));
    expect(within(historyCard).getAllByRole("listitem")).toHaveLength(7);
    fireEvent.click(within(historyCard).getByRole("button", { name: "Zwiń" }));
    expect(within(historyCard).getAllByRole("listitem")).toHaveLength(4);
  });
});

describe("history of parcels", () => {
  it("names the carrier of a parcel event by its label, not its code", async () => {
    const history = [
      { at: "2026-12-01T10:00:00.000Z", labelKey: "orderDetails.history.events.parcelCreated", detail: "inpost · 680000000000000000000301" },
      { at: "2026-12-02T10:00:00.000Z", labelKey: "orderDetails.history.events.parcelSent", detail: "kurier z sąsiedztwa · 12" },
    ];
    await show(order({ history }));
    const historyCard = card("Historia");
    within(historyCard).getByText(/ · InPost · 680000000000000000000301$/);
    within(historyCard).getByText(/ · kurier z sąsiedztwa · 12$/);
    expect(within(historyCard).queryByText(/inpost/)).toBeNull();
  });
});

describe("item card placement", () => {
  const viewport = { width: 1280, height: 800 };
  it.each([
    ["right of the picture, level with its top", { left: 100, right: 140, top: 200, bottom: 240 }, { left: 146, top: 200 }],
    ["left when the right has no room", { left: 1100, right: 1140, top: 200, bottom: 240 }, { left: 870, top: 200 }],
    ["ends 6 px above the bottom when 306 px do not fit below", { left: 100, right: 140, top: 600, bottom: 640 }, { left: 146, top: 494 }],
    ["kept 6 px inside on the left", { left: 200, right: 1100, top: 10, bottom: 50 }, { left: 6, top: 10 }],
  ])("%s", (_name, anchor, place) => {
    expect(placeItemCard(anchor, viewport)).toEqual(place);
  });
});
