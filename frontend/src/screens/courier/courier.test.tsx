// The courier screen's new-shipment tab against a fake program: the default
// service, the issues that block a send, the confirmed send with its
// parameters, and the sent state.
import "../../i18n";
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeTransport, flush, signedInFake } from "../../test/fakeTransport";
import type { SendParcelServiceDetails, Sender, ServiceGroup } from "./api";
import { renderCourierScreen } from "./renderCourier";
import { defaultService, newForm, sendParams, shipmentIssues } from "./newShipment";

const sender: Sender = { id: "s1", label: "Magazyn", name: "Anna Nowak", company: "Sklep Anny", phone: "600700800", email: "anna@example.test", street: "Krótka 2", postalCode: "00-950", city: "Warszawa", country: "PL" };

const groups: ServiceGroup[] = [
  { courier: "inpost", services: [
    { id: 1, name: "Kurier standard", price: { amountMinor: 1599, currency: "PLN" } },
    { id: 2, name: "Paczkomat", price: { amountMinor: 1249, currency: "PLN" } },
  ] },
  { courier: "dpd", services: [{ id: 3, name: "DPD Classic", price: null }] },
];

const details: SendParcelServiceDetails = {
  routes: [{ from: "door", to: "door" }, { from: "point", to: "door" }],
  points: "code",
  pickup: "required",
  parcels: { types: ["parcel"], options: [], maxCount: 5, input: { kind: "dimensions" } },
  extras: [],
  texts: { contents: 100, labelText: null, courierInstruction: 50 },
};

describe("new shipment rules", () => {
  it("defaults to the cheapest priced service, else the first", () => {
    expect(defaultService(groups)?.id).toBe(2);
    expect(defaultService([{ courier: "dpd", services: [{ id: 9, name: "A" }, { id: 8, name: "B" }] }])?.id).toBe(9);
    expect(defaultService([])).toBeNull();
  });

  it("lists what blocks a send, in order", () => {
    const form = newForm(undefined);
    expect(shipmentIssues(form, null).map((i) => i.key)).toEqual([
      "sender", "recipient.name", "recipient.street", "recipient.postalCode", "recipient.city", "recipient.phone", "service",
    ]);
    form.sender = sender;
    form.recipient = { name: "Jan", company: "", street: "Długa 1", postalCode: "30-001", city: "Kraków", country: "PL", phone: "600", email: "" };
    form.notes.contents = "x".repeat(120);
    expect(shipmentIssues(form, details)).toEqual([
      { key: "parcel", params: { index: 1 } },
      { key: "pickupSlot" },
      { key: "tooLong.contents", params: { max: 100 } },
    ]);
    // The limits count characters (code points), as the boxes do: an emoji is one.
    for (const [contents, tooLong] of [["😀".repeat(100), false], ["😀".repeat(101), true], ["x".repeat(100), false]] as const) {
      form.notes.contents = contents;
      expect(shipmentIssues(form, details).some((i) => i.key === "tooLong.contents")).toBe(tooLong);
    }
    // A point-to-door route hands the parcel over at a point: no courier visit.
    form.route = { from: "point", to: "door" };
    form.parcels[0] = { ...form.parcels[0], weight: "2", length: "30", width: "20", height: "10" };
    form.notes.contents = "";
    expect(shipmentIssues(form, details)).toEqual([]);
    const params = sendParams(form, { platform: "inpost_shipx", account: "firma" }, 2, details, []);
    expect(params.origin).toEqual({ kind: "point", pointId: "" });
    expect(params.destination).toEqual({ kind: "door", address: { street: "Długa 1", postalCode: "30-001", city: "Kraków", province: null, country: "PL" } });
    expect(params.pickupSlot).toBeNull();
  });
});

describe("new shipment: numbers as typed in Polish", () => {
  const amount = { key: "amount", label: { kind: "raw" as const, text: "Kwota" }, required: true, control: { kind: "number" as const, value: null, min: 0.01, step: 0.01 } };
  const withExtras: SendParcelServiceDetails = { ...details, pickup: null, extras: [{ id: "cod", fields: [amount] }, { id: "insurance", fields: [amount] }] };
  function filled() {
    const form = newForm(sender);
    form.recipient = { name: "Jan", company: "", street: "Długa 1", postalCode: "30-001", city: "Kraków", country: "PL", phone: "600", email: "" };
    form.parcels[0] = { ...form.parcels[0], weight: "0,5", length: "30", width: "20", height: "10" };
    return form;
  }

  // The native side reads number texts with a point: an amount typed with its thousands grouped
  // goes as the amount shown, as on the order's shipping panel, never refused by the carrier's step.
  it("sends the amounts of cash on delivery and insurance as the number texts shown", () => {
    const form = filled();
    form.extras.enabled = ["cod", "insurance"];
    form.extras.values = { cod: { amount: "1 200,50" }, insurance: { amount: "1\u00a0500" } };
    expect(shipmentIssues(form, withExtras)).toEqual([]);
    const params = sendParams(form, { platform: "allegro", account: "sklep" }, 2, withExtras, []);
    expect(params.extras).toEqual([
      { id: "cod", values: { amount: "1200.50" } },
      { id: "insurance", values: { amount: "1500" } },
    ]);
    expect(params.parcels[0]).toMatchObject({ weight: "0.5", length: "30", width: "20", height: "10" });
  });

  // A measure the native side cannot read is marked on the form, never let through to be refused
  // by the carrier's step after the confirmation.
  it.each(["0x10", "1 5", "Infinity"])("takes no parcel weighing %j", (weight) => {
    const form = filled();
    form.parcels[0].weight = weight;
    expect(shipmentIssues(form, withExtras)).toEqual([{ key: "parcel", params: { index: 1 } }]);
  });

  // An amount below the lowest its field takes (Allegro's 0, ShipX's 0.01) is marked on the form
  // before the confirmation: the carrier would refuse it only after it.
  it.each([
    ["Allegro", 0, "-10", true],
    ["Allegro", 0, "-0,01", true],
    ["Allegro", 0, "0", false],
    ["ShipX", 0.01, "0", true],
    ["ShipX", 0.01, "0,01", false],
  ] as const)("%s (lowest %j): an amount typed as %j is an issue: %s", (_carrier, min, typed, refused) => {
    const field = { ...amount, control: { ...amount.control, min } };
    const carrier: SendParcelServiceDetails = { ...withExtras, extras: [{ id: "cod", fields: [field] }, { id: "insurance", fields: [field] }] };
    for (const id of ["cod", "insurance"]) {
      const form = filled();
      form.extras.enabled = [id];
      form.extras.values = { [id]: { amount: typed } };
      expect(shipmentIssues(form, carrier)).toEqual(refused ? [{ key: "extraAmount" }] : []);
    }
  });

  it("takes a pallet weighing 1 000 kg grouped as Polish writes it, and sends its weight as shown", () => {
    const form = filled();
    form.parcels[0].weight = "1 000";
    expect(shipmentIssues(form, withExtras)).toEqual([]);
    expect(sendParams(form, { platform: "allegro", account: "sklep" }, 2, withExtras, []).parcels[0].weight).toBe("1000");
  });
});

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake();
  sessionStorage.setItem("vestrano:roruz-ivudivi:tab:v1", "new-shipment");
  fake
    .on("get_send_parcel_service_account_list", () => [{ platform: "inpost_shipx", account: "firma" }])
    .on("get_send_parcel_service_account_options", () => groups)
    .on("get_send_parcel_service_account_detail_options", () => ({ ...details, pickup: null }))
    .on("get_vestrano_account_senders_data", () => [sender])
    .on("get_parcel_presets", () => []);
});
afterEach(cleanup);

async function fillForm() {
  fireEvent.click(screen.getByRole("button", { name: "Edytuj" }));
  const dialog = await screen.findByRole("dialog");
  for (const [label, value] of [["Imię i nazwisko *", "Jan Kowalski"], ["Ulica i numer *", "Długa 1"], ["Kod pocztowy *", "30-001"], ["Miasto *", "Kraków"], ["Telefon *", "600100200"]]) {
    fireEvent.change(within(dialog).getByLabelText(label), { target: { value } });
  }
  fireEvent.click(within(dialog).getByRole("button", { name: "Zapisz" }));
  for (const [label, value] of [["Waga 1", "2"], ["Dł. 1", "30"], ["Szer. 1", "20"], ["Wys. 1", "10"]]) {
    fireEvent.change(screen.getByLabelText(label), { target: { value } });
  }
}

describe("courier screen: new shipment", () => {
  it("shows the issues first, then sends after the confirmation and shows the sent state", async () => {
    fake.on("send_parcel", () => ({ status: "success" }));
    renderCourierScreen();
    await screen.findAllByText("Paczkomat");
    await screen.findByText("Sklep Anny");
    fireEvent.click(screen.getByRole("button", { name: "Nadaj i drukuj" }));
    expect(await screen.findByText("Podaj imię i nazwisko albo firmę odbiorcy")).toBeTruthy();
    expect(fake.calls.some((c) => c.cmd === "send_parcel")).toBe(false);

    await fillForm();
    fireEvent.click(screen.getByRole("button", { name: "Nadaj i drukuj" }));
    fireEvent.click(await screen.findByRole("button", { name: /Potwierdź i drukuj — 12,49/ }));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "send_parcel")).toBe(true));
    const call = fake.calls.find((c) => c.cmd === "send_parcel")!;
    expect(call.args.print).toBe(true);
    expect(call.args.params).toMatchObject({
      mode: "carrier",
      channel: { platform: "inpost_shipx", account: "firma" },
      serviceId: 2,
      route: { from: "door", to: "door" },
      sender: { id: "s1" },
      recipient: { name: "Jan Kowalski", city: "Kraków" },
      origin: { kind: "door", address: { street: "Krótka 2", city: "Warszawa" } },
      parcels: [{ type: "parcel", weight: "2", length: "30", width: "20", height: "10" }],
      pickupSlot: null,
    });
    expect(await screen.findByText("Przesyłka zamówiona")).toBeTruthy();
    // The confirmation that had the focus is gone: what the card says holds it, read out.
    await waitFor(() => expect(document.activeElement?.getAttribute("role")).toBe("status"));
    expect(document.activeElement?.textContent).toContain("Przejdź do Wysyłek");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do Wysyłek" }));
    await flush();
    expect(sessionStorage.getItem("vestrano:roruz-ivudivi:tab:v1")).toBe("shipments");
  });

  it("offers only the service's routes and keeps the form after the carrier refuses", async () => {
    fake.on("send_parcel", () => ({ status: "error", message: "err_label_print_rejected" }));
    renderCourierScreen();
    await screen.findByText("Sklep Anny");
    await waitFor(() => expect(screen.getByRole("button", { name: "Punkt → drzwi" }).hasAttribute("disabled")).toBe(false));
    expect(screen.getByRole("button", { name: "Punkt → punkt" }).hasAttribute("disabled")).toBe(true);
    await fillForm();
    fireEvent.click(screen.getByRole("button", { name: "Nadaj" }));
    fireEvent.click(await screen.findByRole("button", { name: /Potwierdź nadanie — 12,49/ }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "send_parcel")).toHaveLength(1));
    await flush();
    expect(screen.queryByText("Przesyłka zamówiona")).toBeNull();
    expect((screen.getByLabelText("Waga 1") as HTMLInputElement).value).toBe("2");
  });
});

describe("courier screen: a send whose outcome is unknown", () => {
  const cases: { name: string; answer: () => unknown; held: boolean }[] = [
    { name: "not confirmed by the carrier", answer: () => ({ status: "error", message: "err_shipment_result_unconfirmed" }), held: true },
    { name: "its answer lost", answer: () => { throw new Error("connection lost"); }, held: true },
    { name: "refused", answer: () => ({ status: "error", message: "err_label_print_rejected" }), held: false },
  ];
  it.each(cases)("keeps the parcels as they went only when the send may have reached the carrier: $name", async ({ answer, held }) => {
    fake.on("send_parcel", answer);
    renderCourierScreen();
    await screen.findByText("Sklep Anny");
    await fillForm();
    const add = () => screen.getByRole("button", { name: /Dodaj paczkę/ });
    fireEvent.click(add());
    expect(screen.getByLabelText("Waga 2")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Nadaj" }));
    fireEvent.click(await screen.findByRole("button", { name: /Potwierdź nadanie/ }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "send_parcel")).toHaveLength(1));
    await flush();
    expect(add().hasAttribute("disabled")).toBe(held);
    const removes = screen.getAllByRole("button", { name: /Usuń paczkę/ });
    expect(removes.every((b) => b.hasAttribute("disabled"))).toBe(held);
  });
});

describe("courier screen: commands on opening", () => {
  it("asks for the accounts, the services and each list once", async () => {
    renderCourierScreen();
    await waitFor(() => expect(fake.commandsCalled()).toContain("get_send_parcel_service_account_detail_options"));
    await flush(10);
    await waitFor(() => expect(fake.commandCounts()).toEqual({
      get_send_parcel_service_account_list: 1,
      get_send_parcel_service_account_options: 1,
      get_send_parcel_service_account_detail_options: 1,
      get_vestrano_account_senders_data: 1,
      get_parcel_presets: 1,
    }));
  });
});
