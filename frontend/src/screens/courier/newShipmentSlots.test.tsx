// The new-shipment form's courier visit: slots loaded on demand, a late answer
// of an earlier load dropped, a chosen slot cleared once the slots turn stale
// (the form stays), and the chosen slot sent with the parcel.
import "../../i18n";
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeTransport, flush, signedInFake } from "../../test/fakeTransport";
import type { PickupSlot, SendParcelServiceDetails, Sender, ServiceGroup } from "./api";
import { renderCourierScreen } from "./renderCourier";

const CHANNEL = { platform: "inpost", account: "firma" };
const anna: Sender = { id: "1", label: "Magazyn", name: "Anna Nowak", company: "Sklep Anny", phone: "600700800", email: "anna@example.test", street: "Krótka 2", postalCode: "00-950", city: "Warszawa", country: "PL" };
const groups: ServiceGroup[] = [{ courier: "inpost", services: [{ id: 3, name: "Kurier standard", price: { amountMinor: 1899, currency: "PLN" } }] }];
const courier = (pickup: SendParcelServiceDetails["pickup"]): SendParcelServiceDetails => ({
  routes: [{ from: "door", to: "door" }],
  points: null,
  pickup,
  parcels: { types: ["parcel"], options: [], maxCount: 5, input: { kind: "dimensions" } },
  extras: [],
  texts: { contents: 100, labelText: null, courierInstruction: null },
});
// Fixed dates: the slots come from the carrier, nothing here reads today.
const early: PickupSlot = { id: "early", date: "2031-03-04", from: "09:00", to: "12:00", noExactDate: false, fee: { kind: "free" } };
const late: PickupSlot = { id: "late", date: "2031-03-05", from: "12:00", to: "16:00", noExactDate: false, fee: { kind: "free" } };

let fake: FakeTransport;
// Each slot load waits until the test answers it, so the order of answers is the test's.
let loads: { params: Record<string, unknown>; answer: (slots: PickupSlot[]) => void }[];
beforeEach(() => {
  fake = signedInFake();
  sessionStorage.setItem("vestrano:roruz-ivudivi:tab:v1", "new-shipment");
  loads = [];
  fake
    .on("get_send_parcel_service_account_list", () => [CHANNEL])
    .on("get_send_parcel_service_account_options", () => groups)
    .on("get_send_parcel_service_account_detail_options", () => courier("required"))
    .on("get_send_parcel_service_courier_pickup_dates", (args) => new Promise((answer) => loads.push({ params: args.params as Record<string, unknown>, answer })))
    .on("get_vestrano_account_senders_data", () => [anna])
    .on("get_parcel_presets", () => []);
});
afterEach(cleanup);

const summary = () => screen.getByText("Podsumowanie").closest("section")!;
const handover = () => within(summary()).getByText("Oddanie").nextElementSibling!.textContent;

async function openForm() {
  renderCourierScreen();
  await screen.findByText("Sklep Anny");
  return screen.findByRole("button", { name: "Załaduj terminy" });
}

describe("new shipment: courier visit", () => {
  it("counts only the latest slot load, even when an earlier one answers after it", async () => {
    fireEvent.click(await openForm());
    await waitFor(() => expect(loads).toHaveLength(1));
    // The contents change the slot key; a second load starts for the new one.
    fireEvent.change(screen.getByLabelText(/^Opis zawartości/), { target: { value: "Książki" } });
    fireEvent.click(await screen.findByRole("button", { name: "Załaduj terminy" }));
    await waitFor(() => expect(loads).toHaveLength(2));
    expect((loads[1].params.notes as Record<string, unknown>).contents).toBe("Książki");

    loads[1].answer([late]);
    expect(await screen.findByRole("radio", { name: /16:00/ })).toBeTruthy();
    loads[0].answer([early]);
    await flush();
    expect(screen.queryByRole("radio", { name: /09:00/ })).toBeNull();
    expect(screen.getAllByRole("radio")).toHaveLength(1);
    expect(screen.queryByRole("button", { name: "Załaduj ponownie" })).toBeNull();
  });

  it.each([
    ["a parcel is added", () => fireEvent.click(screen.getByRole("button", { name: "Dodaj paczkę" }))],
    ["the contents are typed", () => fireEvent.change(screen.getByLabelText(/^Opis zawartości/), { target: { value: "Kubki" } })],
  ])("clears the chosen slot when %s, keeping the form", async (_name, change) => {
    fireEvent.click(await openForm());
    await waitFor(() => expect(loads).toHaveLength(1));
    loads[0].answer([early, late]);
    fireEvent.click(await screen.findByRole("radio", { name: /16:00/ }));
    expect(handover()).toMatch(/^Kurier: .*12:00–16:00$/);

    fireEvent.change(screen.getByLabelText("Waga 1"), { target: { value: "3" } });
    change();
    // The slots are stale: no slot is offered or named, and the form is still there.
    expect(await screen.findByRole("button", { name: "Załaduj ponownie" })).toBeTruthy();
    expect(screen.getByText("Zmieniły się dane przesyłki — terminy mogą być inne, pobierz je ponownie.")).toBeTruthy();
    expect(screen.queryByText("Coś poszło nie tak")).toBeNull();
    expect(handover()).toBe("—");
    expect((screen.getByLabelText("Waga 1") as HTMLInputElement).value).toBe("3");

    // Loaded again, the slots come back with none chosen, and the send asks for one.
    fireEvent.click(screen.getByRole("button", { name: "Załaduj ponownie" }));
    await waitFor(() => expect(loads).toHaveLength(2));
    loads[1].answer([early, late]);
    const radios = await screen.findAllByRole("radio");
    expect(radios.map((r) => (r as HTMLInputElement).checked)).toEqual([false, false]);
    fireEvent.click(screen.getByRole("button", { name: "Nadaj" }));
    expect(await screen.findByText("Wybierz termin przyjazdu kuriera")).toBeTruthy();
  });

  it("sends the chosen slot and its date, and asks for slots only on demand under an optional visit", async () => {
    fake.on("get_send_parcel_service_account_detail_options", () => courier("optional")).on("send_parcel", () => ({ status: "success" }));
    renderCourierScreen();
    await screen.findByText("Sklep Anny");
    expect(await screen.findByText("Paczkę zostawisz w punkcie przewoźnika.")).toBeTruthy();
    expect(fake.calls.some((c) => c.cmd === "get_send_parcel_service_courier_pickup_dates")).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Edytuj" }));
    const dialog = await screen.findByRole("dialog", { name: "Dane odbiorcy" });
    for (const [label, value] of [["Imię i nazwisko *", "Jan Kowalski"], ["Ulica i numer *", "Długa 1"], ["Kod pocztowy *", "30-001"], ["Miasto *", "Kraków"], ["Telefon *", "600100200"]]) {
      fireEvent.change(within(dialog).getByLabelText(label), { target: { value } });
    }
    fireEvent.click(within(dialog).getByRole("button", { name: "Zapisz" }));
    for (const [label, value] of [["Waga 1", "2"], ["Dł. 1", "30"], ["Szer. 1", "20"], ["Wys. 1", "10"]]) fireEvent.change(screen.getByLabelText(label), { target: { value } });
    // The delivery address is part of the slot key: the slots are asked for once it is typed.
    fireEvent.click(screen.getByRole("button", { name: "Zamów przyjazd kuriera" }));
    await waitFor(() => expect(loads).toHaveLength(1));
    expect(loads[0].params).toMatchObject({ channel: CHANNEL, serviceId: 3, route: { from: "door", to: "door" }, parcelCount: 1 });
    loads[0].answer([early, late]);
    fireEvent.click(await screen.findByRole("radio", { name: /09:00/ }));

    fireEvent.click(screen.getByRole("button", { name: "Nadaj" }));
    fireEvent.click(await screen.findByRole("button", { name: /Potwierdź nadanie/ }));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "send_parcel")).toBe(true));
    const params = fake.calls.find((c) => c.cmd === "send_parcel")!.args.params as Record<string, unknown>;
    expect(params.pickupSlot).toEqual(early);
    expect(params.shipDate).toBe("2031-03-04");
  });
});
