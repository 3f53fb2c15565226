// The new-shipment form's pick-up point ends and its saved senders, against a
// fake program: the point search of the chosen service, the point as sent, and
// adding, changing and deleting senders with the form's sender following them.
import "../../i18n";
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeTransport, flush, signedInFake } from "../../test/fakeTransport";
import type { SendParcelServiceDetails, Sender, ServiceGroup } from "./api";
import { renderCourierScreen } from "./renderCourier";

const CHANNEL = { platform: "inpost", account: "firma" };
const anna: Sender = { id: "1", label: "Magazyn", name: "Anna Nowak", company: "Sklep Anny", phone: "600700800", email: "anna@example.test", street: "Krótka 2", postalCode: "00-950", city: "Warszawa", country: "PL" };
const piotr: Sender = { id: "2", label: "Biuro", name: "Piotr Lis", company: "", phone: "500100200", email: "", street: "Polna 5", postalCode: "31-100", city: "Kraków", country: "PL" };

const groups: ServiceGroup[] = [{ courier: "inpost", services: [{ id: 1, name: "Paczkomat", price: { amountMinor: 1249, currency: "PLN" } }] }];
const locker: SendParcelServiceDetails = {
  routes: [{ from: "door", to: "point" }, { from: "point", to: "point" }],
  points: "search",
  pickup: "separate",
  parcels: { types: ["parcel"], options: [], maxCount: 1, input: { kind: "templates", templates: [{ id: "A", label: "8 × 38 × 64 cm", limits: { length: 64, width: 38, height: 8, weight: 25 } }] } },
  extras: [],
  texts: { contents: null, labelText: 100, courierInstruction: null },
};
const POINT = { id: "KRA01M", label: "KRA01M Długa 1, 30-001 Kraków", lat: 50.06, lng: 19.94 };

let fake: FakeTransport;
let stored: Sender[];
beforeEach(() => {
  fake = signedInFake();
  sessionStorage.setItem("vestrano:roruz-ivudivi:tab:v1", "new-shipment");
  stored = [anna, piotr];
  fake
    .on("get_send_parcel_service_account_list", () => [CHANNEL])
    .on("get_send_parcel_service_account_options", () => groups)
    .on("get_send_parcel_service_account_detail_options", () => locker)
    .on("get_send_parcel_service_points", (args) => (String(args.query).startsWith("KRA") ? [POINT] : []))
    .on("get_vestrano_account_senders_data", () => stored.map((s) => ({ ...s })))
    .on("get_parcel_presets", () => []);
});
afterEach(cleanup);

const senderBlock = () => screen.getByText("Nadawca").closest("section") ?? document.body;

async function openSenders() {
  await screen.findByText("Sklep Anny");
  fireEvent.click(screen.getByRole("button", { name: "Zmień" }));
  return screen.findByRole("dialog", { name: "Zapisani nadawcy" });
}

describe("new shipment: pick-up point", () => {
  it("finds the point through the chosen service, shows its label and sends its id", async () => {
    fake.on("send_parcel", () => ({ status: "success" }));
    renderCourierScreen();
    await screen.findByText("Sklep Anny");
    // The locker service offers no door-to-door route: the form moves to the first offered one.
    await waitFor(() => expect(screen.getByRole("button", { name: "Drzwi → punkt" }).getAttribute("aria-pressed")).toBe("true"));
    const field = screen.getByLabelText("Punkt odbioru *") as HTMLInputElement;
    expect(field.placeholder).toBe("Szukaj po kodzie, ulicy lub mieście");

    // Nothing chosen yet: the send lists the missing point.
    fireEvent.click(screen.getByRole("button", { name: "Nadaj" }));
    expect(await screen.findByText("Wybierz punkt odbioru")).toBeTruthy();
    expect(field.getAttribute("aria-invalid")).toBe("true");

    fireEvent.change(field, { target: { value: "KRA" } });
    fireEvent.click(await screen.findByRole("button", { name: /KRA01M/ }));
    expect(field.value).toBe(POINT.label);
    const query = fake.calls.find((c) => c.cmd === "get_send_parcel_service_points")!;
    expect(query.args).toEqual({ channel: CHANNEL, serviceId: 1, query: "KRA", area: null });
    expect(screen.queryByText("Wybierz punkt odbioru")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Edytuj" }));
    const dialog = await screen.findByRole("dialog", { name: "Dane odbiorcy" });
    for (const [label, value] of [["Imię i nazwisko *", "Jan Kowalski"], ["Ulica i numer *", "Długa 1"], ["Kod pocztowy *", "30-001"], ["Miasto *", "Kraków"], ["Telefon *", "600100200"], ["E-mail *", "jan@example.test"]]) {
      fireEvent.change(within(dialog).getByLabelText(label), { target: { value } });
    }
    fireEvent.click(within(dialog).getByRole("button", { name: "Zapisz" }));
    fireEvent.change(screen.getByLabelText("Waga 1"), { target: { value: "2" } });
    fireEvent.click(screen.getByRole("button", { name: "Nadaj" }));
    fireEvent.click(await screen.findByRole("button", { name: /Potwierdź nadanie/ }));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "send_parcel")).toBe(true));
    const params = fake.calls.find((c) => c.cmd === "send_parcel")!.args.params as Record<string, unknown>;
    expect(params.route).toEqual({ from: "door", to: "point" });
    expect(params.destination).toEqual({ kind: "point", pointId: "KRA01M" });
    expect(params.origin).toMatchObject({ kind: "door", address: { street: "Krótka 2" } });
  });

  it("takes a typed code without suggestions and leaves the optional drop-off point empty", async () => {
    fake.on("get_send_parcel_service_account_detail_options", () => ({ ...locker, points: null }));
    renderCourierScreen();
    await screen.findByText("Sklep Anny");
    // The route buttons are enabled once the service's details have arrived.
    const route = await screen.findByRole("button", { name: "Punkt → punkt" });
    await waitFor(() => expect(route.hasAttribute("disabled")).toBe(false));
    fireEvent.click(route);
    const origin = (await screen.findByLabelText("Punkt nadania (opcjonalnie)")) as HTMLInputElement;
    const destination = (await screen.findByLabelText("Punkt odbioru *")) as HTMLInputElement;
    // A service without a point source takes typed codes, with no map and no suggestions.
    expect(destination.placeholder).toBe("Kod punktu, np. PL-12345");
    expect(screen.queryByRole("button", { name: "Mapa" })).toBeNull();
    fireEvent.change(destination, { target: { value: "  WAW12M " } });
    await flush();
    expect(destination.value).toBe("  WAW12M ");
    expect(origin.value).toBe("");
    expect(fake.calls.some((c) => c.cmd === "get_send_parcel_service_points")).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Nadaj" }));
    expect(await screen.findByText("Podaj imię i nazwisko albo firmę odbiorcy")).toBeTruthy();
    expect(screen.queryByText("Wybierz punkt odbioru")).toBeNull();
  });
});

describe("new shipment: two accounts of one name", () => {
  it("asks for the services of the account picked, named with its integration, and remembers it", async () => {
    const first = { ...CHANNEL, integrationId: 11 };
    const second = { ...CHANNEL, integrationId: 12 };
    fake.on("get_send_parcel_service_account_list", () => [first, second]);
    renderCourierScreen();
    const account = (await screen.findByLabelText("Integracja")) as HTMLSelectElement;
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "get_send_parcel_service_account_options")).toBe(true));
    expect(fake.calls.filter((c) => c.cmd === "get_send_parcel_service_account_options").at(-1)?.args).toEqual({ channel: first });
    expect([...account.options].filter((o) => !o.disabled).map((o) => o.value)).toEqual(["inpost:firma#11", "inpost:firma#12"]);

    fireEvent.change(account, { target: { value: "inpost:firma#12" } });
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "get_send_parcel_service_account_options").at(-1)?.args).toEqual({ channel: second }));
    expect(account.value).toBe("inpost:firma#12");
    expect(localStorage.getItem("vestrano:roruz-ivudivi:shipment-account:v1")).toBe("inpost:firma#12");
  });
});

describe("new shipment: saved senders", () => {
  it("adds a sender, which becomes the form's sender, after the label is given", async () => {
    fake.on("vestrano_account_sender_add", (args) => {
      const added = { ...(args.sender as Sender), id: "7" };
      stored = [...stored, added];
      return added;
    });
    renderCourierScreen();
    const dialog = await openSenders();
    fireEvent.click(within(dialog).getByRole("button", { name: "Dodaj nadawcę" }));
    const form = within(dialog).getByRole("form", { name: "Dane nadawcy" });
    const save = within(form).getByRole("button", { name: "Zapisz" });
    for (const [label, value] of [["Imię i nazwisko", "Ewa Wrona"], ["Ulica i numer *", "Lipowa 3"], ["Kod pocztowy *", "80-001"], ["Miasto *", "Gdańsk"], ["Telefon *", "700800900"]]) {
      fireEvent.change(within(form).getByLabelText(label), { target: { value } });
    }
    // The country is a code: upper-cased as typed, two characters at most.
    const country = within(form).getByLabelText("Kraj") as HTMLInputElement;
    fireEvent.change(country, { target: { value: "pl" } });
    expect(country.value).toBe("PL");
    // A name of spaces is no name: the save is refused at the field, which takes the focus.
    const name = within(form).getByLabelText("Nazwa na liście");
    fireEvent.change(name, { target: { value: "   " } });
    fireEvent.click(save);
    await waitFor(() => expect(document.activeElement).toBe(name));
    expect(name.getAttribute("aria-invalid")).toBe("true");
    expect(document.getElementById(name.getAttribute("aria-describedby")!)!.textContent).toBe("Uzupełnij to pole.");
    expect(fake.calls.some((c) => c.cmd === "vestrano_account_sender_add")).toBe(false);
    fireEvent.change(name, { target: { value: "Hala" } });
    expect(name.hasAttribute("aria-invalid")).toBe(false);
    fireEvent.click(save);

    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "vestrano_account_sender_add")).toBe(true));
    const call = fake.calls.find((c) => c.cmd === "vestrano_account_sender_add")!;
    expect(call.args.sender).toMatchObject({ id: "", label: "Hala", name: "Ewa Wrona", company: "", street: "Lipowa 3", city: "Gdańsk", country: "PL" });
    // The list is read again and the new sender is the form's.
    await within(dialog).findByText("Ewa Wrona");
    expect(fake.calls.filter((c) => c.cmd === "get_vestrano_account_senders_data")).toHaveLength(2);
    expect(within(dialog).queryByRole("form")).toBeNull();
    const radios = within(dialog).getAllByRole("radio") as HTMLInputElement[];
    expect(radios.map((r) => r.checked)).toEqual([false, false, true]);
    expect(within(senderBlock()).getByText("Hala")).toBeTruthy();
  });

  it("refuses to store a sender without the fields marked with a star, at each of them", async () => {
    fake.on("vestrano_account_sender_edit", () => null);
    renderCourierScreen();
    const dialog = await openSenders();
    fireEvent.click(within(dialog).getByRole("button", { name: "Edytuj: Biuro" }));
    const form = within(dialog).getByRole("form", { name: "Dane nadawcy" });
    for (const label of ["Ulica i numer *", "Kod pocztowy *", "Miasto *", "Telefon *"]) fireEvent.change(within(form).getByLabelText(label), { target: { value: " " } });
    fireEvent.click(within(form).getByRole("button", { name: "Zapisz" }));
    const street = within(form).getByLabelText("Ulica i numer *");
    await waitFor(() => expect(document.activeElement).toBe(street));
    const invalid = within(form).getAllByRole("textbox").filter((input) => input.getAttribute("aria-invalid") === "true");
    expect(invalid.map((input) => input.closest("label")!.querySelector("span")!.textContent)).toEqual(["Ulica i numer *", "Kod pocztowy *", "Miasto *", "Telefon *"]);
    expect(within(form).getAllByText("Uzupełnij to pole.")).toHaveLength(4);
    expect(fake.calls.some((c) => c.cmd === "vestrano_account_sender_edit")).toBe(false);
    // Filled in again, a field loses its message; the others keep theirs.
    fireEvent.change(street, { target: { value: "Polna 5" } });
    expect(within(form).getAllByText("Uzupełnij to pole.")).toHaveLength(3);
  });

  it("refuses a sender with neither a company nor a name, at both fields, until one of them is filled in", async () => {
    fake.on("vestrano_account_sender_edit", () => null);
    renderCourierScreen();
    const dialog = await openSenders();
    fireEvent.click(within(dialog).getByRole("button", { name: "Edytuj: Biuro" }));
    const form = within(dialog).getByRole("form", { name: "Dane nadawcy" });
    const company = within(form).getByLabelText("Firma");
    const name = within(form).getByLabelText("Imię i nazwisko");
    fireEvent.change(company, { target: { value: " " } });
    fireEvent.change(name, { target: { value: "" } });
    fireEvent.click(within(form).getByRole("button", { name: "Zapisz" }));
    await waitFor(() => expect(document.activeElement).toBe(company));
    const text = "Podaj firmę albo imię i nazwisko — wystarczy jedno z nich.";
    for (const input of [company, name]) {
      expect(input.getAttribute("aria-invalid")).toBe("true");
      expect(document.getElementById(input.getAttribute("aria-describedby")!)!.textContent).toBe(text);
    }
    expect(fake.calls.some((c) => c.cmd === "vestrano_account_sender_edit")).toBe(false);
    fireEvent.change(name, { target: { value: "Ewa Wrona" } });
    expect(within(form).queryByText(text)).toBeNull();
    fireEvent.click(within(form).getByRole("button", { name: "Zapisz" }));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "vestrano_account_sender_edit")).toBe(true));
  });

  it("shows the program's refusal of a blank field at that field", async () => {
    fake.fail("vestrano_account_sender_edit", 'err_sender_field_required:{"field":["phone"]}');
    renderCourierScreen();
    const dialog = await openSenders();
    fireEvent.click(within(dialog).getByRole("button", { name: "Edytuj: Biuro" }));
    const form = within(dialog).getByRole("form", { name: "Dane nadawcy" });
    fireEvent.click(within(form).getByRole("button", { name: "Zapisz" }));
    const phone = within(form).getByLabelText("Telefon *");
    await waitFor(() => expect(document.activeElement).toBe(phone));
    expect(phone.getAttribute("aria-invalid")).toBe("true");
    expect((await within(dialog).findByRole("alert")).textContent).toBe("Uzupełnij wymagane pola nadawcy: telefon.");
  });

  it("edits the form's sender in place and deleting it leaves the form without a sender", async () => {
    fake
      .on("vestrano_account_sender_edit", (args) => {
        const sender = args.sender as Sender;
        stored = stored.map((s) => (s.id === sender.id ? sender : s));
        return null;
      })
      .on("vestrano_account_sender_delete", (args) => {
        stored = stored.filter((s) => s.id !== args.senderId);
        return null;
      });
    renderCourierScreen();
    let dialog = await openSenders();
    fireEvent.click(within(dialog).getByRole("button", { name: "Edytuj: Magazyn" }));
    const form = within(dialog).getByRole("form", { name: "Dane nadawcy" });
    expect((within(form).getByLabelText("Nazwa na liście") as HTMLInputElement).value).toBe("Magazyn");
    fireEvent.change(within(form).getByLabelText("Firma"), { target: { value: "Sklep Anny i Syn" } });
    fireEvent.click(within(form).getByRole("button", { name: "Zapisz" }));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "vestrano_account_sender_edit")).toBe(true));
    expect(fake.calls.find((c) => c.cmd === "vestrano_account_sender_edit")!.args.sender).toMatchObject({ id: "1", label: "Magazyn", company: "Sklep Anny i Syn" });
    await waitFor(() => expect(within(senderBlock()).getByText("Sklep Anny i Syn")).toBeTruthy());

    // Deleting asks first; "Anuluj" keeps the sender.
    fireEvent.click(within(dialog).getByRole("button", { name: "Usuń: Magazyn" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Anuluj" }));
    expect(fake.calls.some((c) => c.cmd === "vestrano_account_sender_delete")).toBe(false);
    fireEvent.click(within(dialog).getByRole("button", { name: "Usuń: Magazyn" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Usuń" }));
    await waitFor(() => expect(within(dialog).queryByText("Sklep Anny i Syn")).toBeNull());
    expect(fake.calls.find((c) => c.cmd === "vestrano_account_sender_delete")!.args).toEqual({ senderId: "1" });
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(within(senderBlock()).queryByText(/Sklep Anny/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Nadaj" }));
    expect(await screen.findByText("Uzupełnij dane nadawcy")).toBeTruthy();

    // Choosing a line makes it the form's sender and closes the dialog.
    dialog = await (async () => {
      fireEvent.click(screen.getByRole("button", { name: "Zmień" }));
      return screen.findByRole("dialog", { name: "Zapisani nadawcy" });
    })();
    fireEvent.click(within(dialog).getByRole("radio"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(within(senderBlock()).getByText("Piotr Lis")).toBeTruthy();
  });

  it("shows a failed action in the sender block and changes nothing else", async () => {
    fake.fail("vestrano_account_sender_delete", "err_sender_not_found");
    renderCourierScreen();
    const dialog = await openSenders();
    fireEvent.click(within(dialog).getByRole("button", { name: "Usuń: Magazyn" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Usuń" }));
    const alert = await within(dialog).findByRole("alert");
    expect(alert.textContent).not.toBe("");
    expect(alert.textContent).not.toContain("err_");
    expect(fake.calls.filter((c) => c.cmd === "get_vestrano_account_senders_data")).toHaveLength(1);
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(within(senderBlock()).getByText(alert.textContent!)).toBeTruthy();
    expect(within(senderBlock()).getByText("Sklep Anny")).toBeTruthy();
  });
});

describe("new shipment: parcel presets against size templates", () => {
  const small = { id: 1, name: "Mała", isDefault: false, weight: 2, length: 30, width: 20, height: 5 };
  const huge = { id: 2, name: "Wielka", isDefault: false, weight: 2, length: 100, width: 80, height: 60 };
  const sizes: SendParcelServiceDetails = {
    ...locker,
    parcels: {
      ...locker.parcels,
      input: {
        kind: "templates",
        templates: [
          { id: "A", label: "Gabaryt A", limits: { length: 64, width: 38, height: 8, weight: 25 } },
          { id: "B", label: "Gabaryt B", limits: { length: 64, width: 38, height: 19, weight: 25 } },
        ],
      },
    },
  };
  const warning = "Paczka 1 nie mieści się w żadnym gabarycie — wybierz go ręcznie.";

  it("remembers a preset that fits no template and warns until a template is chosen by hand", async () => {
    fake.on("get_send_parcel_service_account_detail_options", () => sizes).on("get_parcel_presets", () => [small, huge]);
    renderCourierScreen();
    const preset = (await screen.findByLabelText("Szablon 1")) as HTMLSelectElement;
    const size = (await screen.findByLabelText("Gabaryt 1")) as HTMLSelectElement;

    fireEvent.change(preset, { target: { value: "1" } });
    await waitFor(() => expect(size.value).toBe("A"));
    expect(screen.queryByText(warning)).toBeNull();

    // Nothing holds the big preset: its values are written, the size stays, the pick is kept and named.
    fireEvent.change(preset, { target: { value: "2" } });
    expect(await screen.findByText(warning)).toBeTruthy();
    expect(preset.value).toBe("2");
    expect(size.value).toBe("A");
    expect((screen.getByLabelText("Waga 1") as HTMLInputElement).value).toBe("2");

    fireEvent.change(size, { target: { value: "B" } });
    await waitFor(() => expect(screen.queryByText(warning)).toBeNull());
    expect(size.value).toBe("B");
  });

  // A preset's measures are written as the form writes numbers, with the Polish decimal comma.
  it("writes a picked preset's measures with the decimal comma", async () => {
    fake.on("get_send_parcel_service_account_detail_options", () => sizes).on("get_parcel_presets", () => [{ ...small, weight: 0.5 }]);
    renderCourierScreen();
    const preset = (await screen.findByLabelText("Szablon 1")) as HTMLSelectElement;
    fireEvent.change(preset, { target: { value: "1" } });
    await waitFor(() => expect((screen.getByLabelText("Waga 1") as HTMLInputElement).value).toBe("0,5"));
    expect(preset.value).toBe("1");
  });

  // The program lists the presets default first, then by bytes ("Łódź" after "Zwykła"); the choice
  // lists them by name as Polish orders names, as the order's shipping panel does.
  it("lists the presets by name in the Polish order", async () => {
    const named = (id: number, name: string, isDefault = false) => ({ ...small, id, name, isDefault });
    fake
      .on("get_send_parcel_service_account_detail_options", () => sizes)
      .on("get_parcel_presets", () => [named(1, "Zwykła", true), named(2, "Duża"), named(3, "Mała"), named(5, "Ąbc"), named(4, "Łódź")]);
    renderCourierScreen();
    const preset = (await screen.findByLabelText("Szablon 1")) as HTMLSelectElement;
    expect([...preset.options].map((o) => o.textContent)).toEqual(["—", "Ąbc", "Duża", "Łódź", "Mała", "Zwykła"]);
  });
});
