// The order shipping panel against a fake program: the suggested method, the
// carrier send with its parameters and operation id, the label failure, and
// the manual parcel.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import "../../i18n";
import { resetSessionForTests, signIn } from "../../api/session";
import { FakeTransport, flush } from "../../test/fakeTransport";
import { setTransport } from "../../transport/transport";
import type { OrderDetails } from "./api";
import type { OrderShipmentOptionDetails } from "./shippingApi";
import { ShippingPanel } from "./ShippingPanel";

function order(changes: Partial<OrderDetails> = {}): OrderDetails {
  return {
    id: "41",
    channel: { platform: "allegro", account: "sklep" },
    orderedAt: "2026-12-05T10:00:00.000Z",
    status: "to-ship",
    lines: [],
    deliveryCost: { amountMinor: 1099, currency: "PLN" },
    customer: {
      name: "Jan Kowalski",
      email: "jan@example.test",
      emailLocked: false,
      phone: "600100200",
      delivery: { name: "Jan Kowalski", company: null, street: "Długa 1", postalCode: "30-001", city: "Kraków", country: "PL" },
      pickupPoint: { id: "KRA01M", label: "KRA01M" },
      deliveryMethod: "Paczkomat",
    },
    payment: { status: "cod", method: "Pobranie", paidAt: null, paidAmount: { amountMinor: 0, currency: "PLN" }, transactionId: null },
    invoice: null,
    buyerMessage: null,
    history: [],
    parcels: [],
    ...changes,
  };
}

const details: OrderShipmentOptionDetails = {
  services: [{ id: 7, name: "Paczkomat 24/7" }],
  route: { from: "door", to: "point" },
  parcels: {
    types: ["parcel"],
    options: [],
    input: {
      kind: "templates",
      templates: [
        { id: "A", label: "8 × 38 × 64 cm", limits: { length: 8, width: 38, height: 64, weight: 25 } },
        { id: "B", label: "19 × 38 × 64 cm", limits: { length: 19, width: 38, height: 64, weight: 25 } },
      ],
    },
  },
  extras: [{ id: "cod", fields: [{ key: "amount", label: { kind: "raw", text: "Kwota" }, required: true, control: { kind: "number", value: null } }] }],
  texts: { contents: null, labelText: 50, courierInstruction: null },
  estimatedParcel: { length: 10, width: 30, height: 20, weight: 1 },
  defaultParcel: { length: 20, width: 30, height: 10, weight: 1 },
};

let fake: FakeTransport;
let reloads = 0;
let done = 0;
beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
  reloads = 0;
  done = 0;
  fake
    .on("get_order_shipment_options", () => ({
      suggested: "m1",
      methods: [{ id: "m1", name: "InPost Paczkomat", logo: null, channel: { platform: "allegro", account: "sklep" } }],
    }))
    .on("get_order_shipment_option_details", () => details)
    .on("get_parcel_presets", () => []);
});
afterEach(cleanup);

function renderPanel(o: OrderDetails, operationId = "op-1") {
  return render(
    <ShippingPanel
      order={o}
      total={{ amountMinor: 5999, currency: "PLN" }}
      operationId={operationId}
      onOperationDone={() => done++}
      onReload={() => reloads++}
    />,
  );
}

const sends = () => fake.calls.filter((c) => c.cmd === "send_parcel");

describe("order shipping panel", () => {
  it("opens on the suggested method and sends the order's parcel with cash on delivery", async () => {
    fake.on("send_parcel", () => ({ status: "success" }));
    renderPanel(order());
    await screen.findByText("Paczkomat 24/7");
    expect(screen.getByRole("tab", { selected: true }).textContent).toContain("InPost Paczkomat");
    expect((screen.getByLabelText("Pobranie") as HTMLInputElement).checked).toBe(true);
    // Written as every other amount of the screen is, with a comma; sent as a number text.
    expect((screen.getByLabelText(/Kwota/) as HTMLInputElement).value).toBe("59,99");
    expect(screen.getByRole("button", { name: /Gabaryt B/ }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Nadaj i drukuj" }));
    await waitFor(() => expect(sends()).toHaveLength(1));
    await flush();
    const { params, print } = sends()[0].args as { params: Record<string, unknown>; print: boolean };
    expect(print).toBe(true);
    expect(params).toMatchObject({
      mode: "carrier",
      channel: { platform: "allegro", account: "sklep" },
      serviceId: 7,
      route: { from: "door", to: "point" },
      destination: { kind: "point", pointId: "KRA01M" },
      parcels: [{ id: "op-1", type: "parcel", template: "B", length: "10", width: "30", height: "20", weight: "1", nonStandard: false }],
      extras: [{ id: "cod", values: { amount: "59.99" } }],
      recipient: { name: "Jan Kowalski", company: "", phone: "600100200", email: "jan@example.test", city: "Kraków" },
      pickupSlot: null,
      orderId: "41",
    });
    expect(params).not.toHaveProperty("sender");
    // The panel ends the send after the answer: wait for that, not for a number of ticks.
    await waitFor(() => expect(done).toBe(1));
    expect(reloads).toBe(1);
    // The success is read out in the same live region as a failure.
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Przesyłka nadana."));
  });

  it("prefills the order's estimated weight as the seller writes it, with a comma", async () => {
    fake.on("get_order_shipment_option_details", () => ({ ...details, estimatedParcel: { ...details.estimatedParcel, weight: 0.5 } }));
    renderPanel(order());
    await screen.findByText("Paczkomat 24/7");
    expect((screen.getByLabelText("Waga (kg)") as HTMLInputElement).value).toBe("0,5");
  });

  it.each([
    ["without a sender", "err_shipment_sender_missing", /Nadawców dodasz w Zamów kuriera → Nowa przesyłka → Nadawca → Zmień → Dodaj nadawcę/],
    [
      "from a sender without its address",
      'err_shipment_sender_incomplete:{"field":["street","postalCode"]}',
      /^Dane nadawcy są niepełne — brakuje: ulica i numer, kod pocztowy\. Uzupełnij je w Zamów kuriera → Nowa przesyłka → Nadawca → Zmień\. Nic nie zostało wysłane\.$/,
    ],
  ])("a send %s says what to fill in where senders are kept and links there", async (_case, refusal, said) => {
    fake.fail("send_parcel", refusal);
    renderPanel(order());
    await screen.findByText("Paczkomat 24/7");
    fireEvent.click(screen.getByRole("button", { name: "Nadaj bez druku" }));
    expect(await screen.findByText(said)).toBeTruthy();
    expect(screen.getByRole("link", { name: "Przejdź do nadawców (Zamów kuriera)" }).getAttribute("href")).toBe("#/roruz-ivudivi");
  });

  it("takes the amounts of cash on delivery and insurance as typed in Polish and sends them as number texts", async () => {
    const amount = (text: string) => ({ key: "amount", label: { kind: "raw" as const, text }, required: true, control: { kind: "number" as const, value: null, min: 0.01, step: 0.01 } });
    fake
      .on("get_order_shipment_option_details", () => ({ ...details, extras: [{ id: "cod", fields: [amount("Kwota pobrania")] }, { id: "insurance", fields: [amount("Kwota ubezpieczenia")] }] }))
      .on("send_parcel", () => ({ status: "success" }));
    renderPanel(order());
    await screen.findByText("Paczkomat 24/7");
    fireEvent.click(screen.getByLabelText("Ubezpieczenie"));
    const cod = screen.getByLabelText(/Kwota pobrania/) as HTMLInputElement;
    const insurance = screen.getByLabelText(/Kwota ubezpieczenia/) as HTMLInputElement;
    expect([cod.value, insurance.value]).toEqual(["59,99", "59,99"]);
    fireEvent.change(cod, { target: { value: "12,50" } });
    fireEvent.change(insurance, { target: { value: " 1 200,5 " } });
    expect([cod.value, insurance.value]).toEqual(["12,50", " 1 200,5 "]);
    fireEvent.click(screen.getByRole("button", { name: "Nadaj bez druku" }));
    await waitFor(() => expect(sends()).toHaveLength(1));
    const { params } = sends()[0].args as { params: { extras: unknown } };
    expect(params.extras).toEqual([
      { id: "cod", values: { amount: "12.50" } },
      { id: "insurance", values: { amount: "1200.5" } },
    ]);
  });

  it("keeps the operation after a failed label and blocks both send buttons", async () => {
    let answer: (value: unknown) => void = () => undefined;
    fake.on("send_parcel", () => new Promise((resolve) => (answer = resolve)));
    renderPanel(order());
    const plain = await screen.findByRole("button", { name: "Nadaj bez druku" });
    plain.focus();
    fireEvent.click(plain);
    await waitFor(() => expect(sends()).toHaveLength(1));
    // While it works the pressed button keeps the focus and shows it; the other one waits.
    expect(plain.getAttribute("aria-busy")).toBe("true");
    expect(document.activeElement).toBe(plain);
    expect((screen.getByRole("button", { name: "Nadaj i drukuj" }) as HTMLButtonElement).disabled).toBe(true);
    answer({ status: "success", labelError: "err_label_printer_no_default" });
    await waitFor(() => expect(reloads).toBe(1));
    expect(done).toBe(0);
    expect((screen.getByRole("button", { name: "Nadaj bez druku" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Nadaj i drukuj" }) as HTMLButtonElement).disabled).toBe(true);
    // What happened is read out, and the focus goes there rather than to the page.
    const said = screen.getByRole("status");
    expect(said.textContent).not.toBe("");
    await waitFor(() => expect(document.activeElement).toBe(said));
  });

  it("gives the focus back to the pressed button when the answer's redraw drops it to the page", async () => {
    fake.on("send_parcel", () => ({ status: "error", message: "err_label_print_rejected" }));
    renderPanel(order());
    const plain = await screen.findByRole("button", { name: "Nadaj bez druku" });
    plain.focus();
    fireEvent.click(plain);
    await waitFor(() => expect(screen.getByRole("status").textContent).not.toBe(""));
    plain.blur();
    await waitFor(() => expect(document.activeElement).toBe(plain));
    // A step of the seller's own ends it: the focus then stays where the seller put it.
    fireEvent.keyDown(plain, { key: "Tab" });
    plain.blur();
    await flush();
    expect(document.activeElement).toBe(document.body);
  });

  it("shows the carrier's refusal and leaves the form as it was", async () => {
    fake.on("send_parcel", () => ({ status: "error", message: "err_label_print_rejected" }));
    renderPanel(order());
    fireEvent.click(await screen.findByRole("button", { name: "Nadaj bez druku" }));
    await waitFor(() => expect(sends()).toHaveLength(1));
    await waitFor(() => expect((screen.getByRole("button", { name: "Nadaj bez druku" }) as HTMLButtonElement).disabled).toBe(false));
    expect(reloads).toBe(0);
  });

  it("offers to release a previous send the carrier could not confirm, naming it, and sends with that consent", async () => {
    const detail = {
      carrier: "inpost",
      key: "4f1c2d7e-0b9a-4c55-9e1f-7d2b8a6c3e10",
      startedAt: "2026-12-17T10:00:00.000Z",
      recipient: "Jan Kowalski",
      parcels: [{ id: "p-1", type: "parcel", template: "B", weight: "1,5", length: "40", width: "30", height: "20", nonStandard: false }],
    };
    const answers = [{ status: "error", message: `err_shipment_previous_unconfirmed:${JSON.stringify(detail)}` }, { status: "success" }];
    fake.on("send_parcel", () => answers.shift());
    renderPanel(order());
    fireEvent.click(await screen.findByRole("button", { name: "Nadaj i drukuj" }));
    const release = await screen.findByRole("button", { name: "Nie ma jej u przewoźnika — zwolnij i nadaj" });
    expect(sends()[0].args).not.toHaveProperty("releaseUnconfirmed");
    expect(screen.getByText(/Sprawdź w panelu przewoźnika/)).toBeTruthy();
    expect(screen.getByText("Numer referencyjny w ShipX (external_customer_id)")).toBeTruthy();
    expect(screen.getByText(detail.key)).toBeTruthy();
    expect(screen.getByText("Jan Kowalski")).toBeTruthy();
    expect(screen.getByText("gabaryt B, 1,5 kg")).toBeTruthy();
    expect(screen.getByText(new Date(detail.startedAt).toLocaleString("pl", { dateStyle: "short", timeStyle: "medium" }))).toBeTruthy();
    fireEvent.click(release);
    await waitFor(() => expect(sends()).toHaveLength(2));
    expect(sends()[1].args).toMatchObject({ print: false, releaseUnconfirmed: true });
    await waitFor(() => expect(done).toBe(1));
    expect(screen.queryByRole("button", { name: "Nie ma jej u przewoźnika — zwolnij i nadaj" })).toBeNull();
  });

  it("offers no release while the previous send is under way and cannot be named", async () => {
    fake.on("send_parcel", () => ({ status: "error", message: "err_shipment_previous_unconfirmed" }));
    renderPanel(order());
    fireEvent.click(await screen.findByRole("button", { name: "Nadaj i drukuj" }));
    await waitFor(() => expect(sends()).toHaveLength(1));
    expect(await screen.findByText(/Poprzednie nadanie może już istnieć u przewoźnika/)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Nie ma jej u przewoźnika — zwolnij i nadaj" })).toBeNull();
  });

  it("says that another send of the order runs and shows its outcome when it ends", async () => {
    const running = 'err_shipment_send_running:{"operation":"[42,[\\"p-1\\"]]"}';
    fake.on("send_parcel", () => ({ status: "error", message: running }));
    const outcomes = [{ running: true, result: null }, { running: false, result: { status: "success" } }];
    fake.on("get_shipment_send_outcome", () => outcomes.shift());
    renderPanel(order());
    fireEvent.click(await screen.findByRole("button", { name: "Nadaj i drukuj" }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "get_shipment_send_outcome")).toHaveLength(2));
    expect(fake.calls.find((c) => c.cmd === "get_shipment_send_outcome")!.args).toEqual({ operationId: '[42,["p-1"]]' });
    expect(await screen.findByText(/Tamto nadanie tego zamówienia się udało/)).toBeTruthy();
    await waitFor(() => expect(reloads).toBe(1));
    expect(sends()).toHaveLength(1);
  });

  it("shows why another send of the order failed", async () => {
    fake.on("send_parcel", () => ({ status: "error", message: 'err_shipment_send_running:{"operation":"op"}' }));
    fake.on("get_shipment_send_outcome", () => ({ running: false, result: { status: "error", message: "err_shipx_organization" } }));
    renderPanel(order());
    fireEvent.click(await screen.findByRole("button", { name: "Nadaj i drukuj" }));
    expect(await screen.findByText(/Tamto nadanie tego zamówienia się nie udało: /)).toBeTruthy();
    expect(reloads).toBe(0);
  });

  // The other send's carrier did not confirm it, or its outcome could not be read: the parcel may be
  // at the carrier, so it is told as not known, and the order is read again, never told as failed.
  it.each([
    ["its carrier did not confirm it", () => ({ running: false, result: { status: "error", message: "err_shipment_result_unconfirmed" } }), /Nie udało się potwierdzić wyniku nadania/, 1],
    ["its outcome could not be read", () => Promise.reject("err_local_timeout"), /Odczyt danych trwa zbyt długo/, 0],
  ])("tells another send of the order as not known when %s", async (_case, outcome, reason, reloaded) => {
    fake.on("send_parcel", () => ({ status: "error", message: 'err_shipment_send_running:{"operation":"op"}' }));
    fake.on("get_shipment_send_outcome", outcome);
    renderPanel(order());
    fireEvent.click(await screen.findByRole("button", { name: "Nadaj i drukuj" }));
    const said = await screen.findByText(/Nie wiadomo, jak skończyło się tamto nadanie tego zamówienia: /);
    expect(said.textContent).toMatch(reason);
    expect(screen.queryByText(/się nie udało/)).toBeNull();
    await waitFor(() => expect(reloads).toBe(reloaded));
    expect(sends()).toHaveLength(1);
  });

  it("records a parcel sent elsewhere; marking needs a parcel", async () => {
    fake.on("get_order_shipment_options", () => ({ suggested: null, methods: [] }));
    fake.on("send_parcel", () => ({ status: "success" }));
    renderPanel(order());
    await waitFor(() => expect(screen.getByRole("tab", { selected: true }).textContent).toContain("Inny przewoźnik"));
    expect((screen.getByRole("button", { name: "Oznacz jako wysłane" }) as HTMLButtonElement).disabled).toBe(true);
    const add = screen.getByRole("button", { name: "Dodaj przesyłkę" });
    expect((add as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Numer nadawczy"), { target: { value: "  620011  " } });
    fireEvent.click(add);
    await waitFor(() => expect(sends()).toHaveLength(1));
    expect(sends()[0].args).toEqual({ params: { mode: "manual", orderId: "41", courier: "inpost", trackingNumber: "620011" }, print: false });
    await waitFor(() => expect(reloads).toBe(1));
  });
});
