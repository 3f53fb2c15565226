// The offer editor screen against a fake program: every control kind of a form, refreshes and
// their merge, the saves with their payloads and failures, images and the catalogue search.
import { TransportError } from "../../../transport/transport";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { signedInFake, type FakeTransport } from "../../../test/fakeTransport";
import { signIn } from "../../../api/session";
import type { OfferEditorControl, OfferEditorField, OfferEditorSchema } from "./api";
import { keepUncertainCreate, OfferOutcomeNotice, offerOutcomeStore, uncertainCreateStore } from "./outcome";
import OfferEditorScreen from "./OfferEditorScreen";
import { checkServerNow, resetServerMonitorForTests, useServerReachable } from "../../../server/serverMonitor";
import { ServerStatusScreen } from "../../../server/ServerStatusScreen";

const raw = (text: string) => ({ kind: "raw" as const, text });

function field(path: string, control: OfferEditorControl, extra: Partial<OfferEditorField> = {}): OfferEditorField {
  return { path, label: raw(`L:${path}`), state: { status: "optional" }, control, ...extra };
}

const units = [
  { value: "g", label: raw("gramy") },
  { value: "kg", label: raw("kilogramy") },
];

function fixture(change: Partial<OfferEditorSchema> = {}, fields?: OfferEditorField[]): OfferEditorSchema {
  return {
    offerId: 7,
    accountId: 3,
    channel: { platform: "allegro", account: "sklep" },
    externalId: "88001",
    jobId: null,
    templateOfferId: null,
    title: "Kubek biały",
    sku: "K-1",
    thumbnailUrl: null,
    url: null,
    status: "active",
    price: { amountMinor: 1999, currency: "PLN" },
    quantity: 4,
    vatRate: 23,
    assetsReady: true,
    hasImagesListed: null,
    errorMessage: null,
    sections: [
      {
        title: { kind: "key", key: "offerEditor.sections.basics" },
        fields: fields ?? [
          field("title", { kind: "text", value: "Kubek biały", maxLength: 75 }, { label: { kind: "key", key: "offerEditor.fields.title" }, state: { status: "required" } }),
          field("ean", { kind: "text", value: "" }, { state: { status: "required" } }),
          field("quantity", { kind: "number", value: 4 }),
          field("weight", { kind: "numberUnit", value: 250, unit: "g", units }),
          field("category", { kind: "select", value: "1", options: [{ value: "1", label: raw("Kubki") }, { value: "2", label: raw("Talerze") }] }, { refreshes: true }),
          field("condition", { kind: "segmented", value: "new", options: [{ value: "new", label: raw("Nowy") }, { value: "used", label: raw("Używany") }] }),
          field("active", { kind: "boolean", value: true }),
          field("lock", { kind: "readOnly", value: raw("Zablokowane") }),
          field("colours", { kind: "multiSelect", values: ["w"], options: [{ value: "w", label: raw("biały") }, { value: "c", label: raw("czarny") }], maxValues: 2 }),
          field("tree", { kind: "tree", value: "12", nodes: [{ value: "1", label: "Dom", children: [{ value: "12", label: "Kuchnia" }] }] }),
          field("images", { kind: "images", images: [{ id: "a", url: "https://img/a.jpg" }, { id: "b", url: "https://img/b.jpg" }], min: 3, max: 16 }, { state: { status: "required" } }),
          field("manual", { kind: "file", fileName: null, maxSizeBytes: 1024 }),
          field("product.id", { kind: "catalogProduct", value: "p-1", product: { id: "p-1", name: "Kubek katalogowy", eans: ["5901"], category: "Dom › Kuchnia" } }, { refreshes: true }),
          field("description", { kind: "description", sections: [{ slots: [{ kind: "text", blocks: [{ kind: "paragraph", spans: [{ text: "Opis" }] }] }] }], caps: { blocks: ["paragraph"], marks: [], maxChars: 100 } }, { hint: raw("Podpowiedź") }),
        ],
      },
    ],
    ...change,
  };
}

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

function renderEditor(offerId = 7) {
  return render(
    <MemoryRouter initialEntries={[`/oferty/${offerId}/edycja`]}>
      <Routes>
        <Route path="/oferty" element={<p>lista</p>} />
        <Route path="/oferty/:offerId/edycja" element={<OfferEditorScreen />} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const fieldBox = (path: string) => document.querySelector(`[data-path="${path}"]`) as HTMLElement;
const callsOf = (fake: FakeTransport, cmd: string) => fake.calls.filter((c) => c.cmd === cmd);
const controlOf = (schema: OfferEditorSchema, path: string) => schema.sections.flatMap((s) => s.fields).find((f) => f.path === path)!.control;

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake();
  // Kept outside the editor for the page's life: each test starts with none.
  uncertainCreateStore.setState({ byOffer: new Map() });
});

describe("offer editor form", () => {
  it("draws every control kind of the schema with its value, marks and hints", async () => {
    fake.on("offer_editor_load", () => fixture());
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    // The form's own parts and the whole form are asked for at once.
    expect(callsOf(fake, "offer_editor_load").map((c) => c.args)).toEqual([{ offerId: 7, localOnly: true }, { offerId: 7 }]);
    expect(screen.getByRole("heading", { name: "Podstawowe" })).toBeTruthy();
    expect((screen.getByLabelText("Tytuł oferty") as HTMLInputElement).value).toBe("Kubek biały");
    expect(within(fieldBox("title")).getByText("11 / 75")).toBeTruthy();
    expect(within(fieldBox("ean")).getByText("Wymagane")).toBeTruthy();
    expect((screen.getByLabelText("L:quantity") as HTMLInputElement).value).toBe("4");
    expect((screen.getByLabelText("L:weight") as HTMLInputElement).value).toBe("250");
    expect((within(fieldBox("weight")).getByLabelText("Jednostka") as HTMLSelectElement).value).toBe("g");
    expect((screen.getByLabelText("L:category") as HTMLSelectElement).value).toBe("1");
    expect(within(fieldBox("condition")).getByRole("tab", { name: "Nowy" }).getAttribute("aria-selected")).toBe("true");
    expect(within(fieldBox("active")).getByRole("switch").getAttribute("aria-checked")).toBe("true");
    expect(within(fieldBox("lock")).getByText("Zablokowane")).toBeTruthy();
    expect(within(fieldBox("colours")).getByRole("button", { name: "biały" }).getAttribute("aria-pressed")).toBe("true");
    expect(within(fieldBox("colours")).getByText("Zaznaczono 1 z 2")).toBeTruthy();
    expect(within(fieldBox("tree")).getByText("Dom › Kuchnia")).toBeTruthy();
    // Two images of at least three: still marked, with the main badge on the first.
    expect(within(fieldBox("images")).getAllByTestId("editor-image")).toHaveLength(2);
    expect(within(fieldBox("images")).getByText("Główne")).toBeTruthy();
    expect(within(fieldBox("images")).getByText("Wymagane")).toBeTruthy();
    expect(within(fieldBox("images")).getByText("2 z 16")).toBeTruthy();
    expect(within(fieldBox("manual")).getByText("Nie wybrano pliku")).toBeTruthy();
    expect(within(fieldBox("manual")).getByText("Maksymalnie 1 KiB")).toBeTruthy();
    expect(within(fieldBox("product.id")).getByText("Kubek katalogowy")).toBeTruthy();
    expect(within(fieldBox("product.id")).getByText("podpięty")).toBeTruthy();
    expect((within(fieldBox("description")).getByRole("textbox") as HTMLTextAreaElement).value).toBe("Opis");
    expect(within(fieldBox("description")).getByTestId("description-counter").textContent).toBe("4 / 100");
    expect(within(fieldBox("description")).getByText("Podpowiedź")).toBeTruthy();
    // A listed offer saves a copy, not a draft.
    expect(screen.queryByRole("button", { name: "Zapisz" })).toBeNull();
    expect(screen.getByRole("button", { name: "Zapisz kopię jako szkic" })).toBeTruthy();
  });

  it("shows a field's own error message and the load failure", async () => {
    fake.on("offer_editor_load", () => fixture({}, [field("ean", { kind: "text", value: "1" }, { state: { status: "error", message: raw("Zły EAN") } })]));
    renderEditor();
    expect(await screen.findByText("Zły EAN")).toBeTruthy();
    fake.fail("offer_editor_load", "err_offer_photos_downloading");
    const again = render(
      <MemoryRouter initialEntries={["/oferty/8/edycja"]}>
        <Routes>
          <Route path="/oferty/:offerId/edycja" element={<OfferEditorScreen />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(await within(again.container).findByRole("alert")).toBeTruthy();
    expect(within(again.container).getByRole("alert").textContent).toBe("Zdjęcia oferty jeszcze się pobierają.");
    expect(again.container.querySelector("[data-path]")).toBeNull();
  });

  it("refreshes on a refreshing field with every refreshing value, keeping the seller's touched values", async () => {
    fake.on("offer_editor_load", () => fixture());
    let answer = fixture();
    fake.on("offer_editor_refresh", () => answer);
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.change(screen.getByLabelText("L:weight"), { target: { value: "300" } });
    // Only "refreshes" fields ask; the weight does not.
    expect(callsOf(fake, "offer_editor_refresh")).toHaveLength(0);
    const recomputed = fixture();
    (controlOf(recomputed, "weight") as { value: number; unit: string }).value = 1;
    (controlOf(recomputed, "weight") as { value: number; unit: string }).unit = "kg";
    (controlOf(recomputed, "quantity") as { value: number }).value = 99;
    (controlOf(recomputed, "category") as { value: string }).value = "1";
    answer = recomputed;
    fireEvent.change(screen.getByLabelText("L:category"), { target: { value: "2" } });
    await waitFor(() => expect(callsOf(fake, "offer_editor_refresh")).toHaveLength(1));
    expect(callsOf(fake, "offer_editor_refresh")[0].args).toEqual({ params: { offerId: 7, accountId: 3, path: "category", values: { category: "2", "product.id": "p-1" } } });
    // Touched: weight (value and unit) and category keep the seller's values; untouched quantity takes the new one.
    await waitFor(() => expect((screen.getByLabelText("L:quantity") as HTMLInputElement).value).toBe("99"));
    expect((screen.getByLabelText("L:weight") as HTMLInputElement).value).toBe("300");
    expect((within(fieldBox("weight")).getByLabelText("Jednostka") as HTMLSelectElement).value).toBe("g");
    expect((screen.getByLabelText("L:category") as HTMLSelectElement).value).toBe("2");
  });

  it("drops the answer of a refresh once a newer one started, and shows a refresh failure keeping the values", async () => {
    fake.on("offer_editor_load", () => fixture());
    const answers = [deferred<OfferEditorSchema>(), deferred<OfferEditorSchema>()];
    let n = 0;
    fake.on("offer_editor_refresh", () => answers[n++].promise);
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.change(screen.getByLabelText("L:category"), { target: { value: "2" } });
    expect(await screen.findByText("Przeliczanie pól…")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("L:category"), { target: { value: "1" } });
    await waitFor(() => expect(n).toBe(2));
    const newer = fixture({ title: "Nowszy" });
    const older = fixture({ title: "Starszy" });
    await act(async () => answers[1].resolve(newer));
    await act(async () => answers[0].resolve(older));
    expect(await screen.findByRole("heading", { name: "Nowszy" })).toBeTruthy();
    expect(screen.queryByText("Przeliczanie pól…")).toBeNull();

    fake.fail("offer_editor_refresh", "err_local_timeout");
    fireEvent.change(screen.getByLabelText("L:category"), { target: { value: "2" } });
    expect(await screen.findByRole("alert")).toBeTruthy();
    expect((screen.getByLabelText("L:category") as HTMLSelectElement).value).toBe("2");
  });
});

// A loaded offer whose required fields are filled, so that sending it goes
// past the check that names empty ones.
function sendable(over: Parameters<typeof fixture>[0]) {
  const loaded = fixture(over);
  const fields = loaded.sections[0].fields;
  (fields.find((f) => f.path === "ean")!.control as { value: string }).value = "5901234123457";
  (fields.find((f) => f.path === "images")!.control as { min?: number }).min = 2;
  return loaded;
}

/** The first send waits until the test answers it with a failure; later sends go through. */
function firstSendWaits() {
  const first = { answer: (_failure: string) => {} };
  let sends = 0;
  fake.on("offers_save_and_send", () => {
    sends += 1;
    if (sends === 1) return new Promise((_resolve, reject) => (first.answer = reject));
    return null;
  });
  return first;
}

describe("saving", () => {
  it("names the missing fields before sending, then sends the schema with the typed values and returns to the list", async () => {
    const loaded = fixture();
    const images = loaded.sections[0].fields.find((f) => f.path === "images")!;
    (images.control as { min?: number }).min = 2;
    fake.on("offer_editor_load", () => structuredClone(loaded));
    fake.on("offers_save_and_send", () => null);
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    // Sending names what is missing first: the EAN and a third picture.
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Uzupełnij przed wysłaniem: L:ean.");
    expect(callsOf(fake, "offers_save_and_send")).toHaveLength(0);
    fireEvent.change(within(fieldBox("ean")).getByRole("textbox"), { target: { value: "5901234123457" } });
    fireEvent.change(screen.getByLabelText("Tytuł oferty"), { target: { value: "Kubek czarny" } });
    fireEvent.change(screen.getByLabelText("L:quantity"), { target: { value: "12" } });
    fireEvent.change(within(fieldBox("weight")).getByLabelText("Jednostka"), { target: { value: "kg" } });
    fireEvent.click(within(fieldBox("colours")).getByRole("button", { name: "czarny" }));
    fireEvent.click(within(fieldBox("active")).getByRole("switch"));
    fireEvent.click(within(fieldBox("images")).getAllByRole("button", { name: "Przesuń w prawo" })[0]);
    fireEvent.change(within(fieldBox("description")).getByRole("textbox"), { target: { value: "Linia 1\nLinia 2" } });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty"));
    // The list the editor returns to tells what was done, under the title as edited.
    expect(offerOutcomeStore.getState().outcome).toEqual({ mode: "send", title: "Kubek czarny", platform: "allegro" });
    render(<OfferOutcomeNotice />);
    expect(screen.getByTestId("offer-saved").textContent).toMatch(/^Zapisano ofertę „Kubek czarny” i wysłano ją do Allegro/);
    const sent = callsOf(fake, "offers_save_and_send")[0].args.schema as OfferEditorSchema;
    const expected = fixture();
    expect(sent).toMatchObject({ offerId: 7, accountId: 3, externalId: "88001", sku: "K-1", price: expected.price });
    expect(controlOf(sent, "title")).toMatchObject({ kind: "text", value: "Kubek czarny" });
    expect(controlOf(sent, "quantity")).toEqual({ kind: "number", value: 12 });
    expect(controlOf(sent, "weight")).toEqual({ kind: "numberUnit", value: 250, unit: "kg", units });
    expect(controlOf(sent, "colours")).toMatchObject({ values: ["w", "c"] });
    expect(controlOf(sent, "active")).toEqual({ kind: "boolean", value: false });
    expect((controlOf(sent, "images") as { images: { id: string }[] }).images.map((i) => i.id)).toEqual(["b", "a"]);
    expect(controlOf(sent, "description")).toMatchObject({
      sections: [{ slots: [{ kind: "text", blocks: [{ kind: "paragraph", spans: [{ text: "Linia 1" }] }, { kind: "paragraph", spans: [{ text: "Linia 2" }] }] }] }],
    });
    expect(controlOf(sent, "lock")).toEqual(controlOf(expected, "lock"));
  });

  it("sends an offer whose read-only rows are in state error, as a rejected InPost offer has them", async () => {
    const loaded = sendable({});
    loaded.sections[0].fields.push(
      field("rejectionReasons", { kind: "readOnly", value: raw("Niezgodne zdjęcia") }, {
        label: raw("Powód odrzucenia"),
        state: { status: "error", message: raw("Niezgodne zdjęcia") },
      }),
      field("brand", { kind: "text", value: "Acme" }, { label: raw("Marka"), state: { status: "error", message: raw("Nieznana marka") } }),
    );
    fake.on("offer_editor_load", () => structuredClone(loaded));
    fake.on("offers_save_and_send", () => null);
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    expect(within(fieldBox("rejectionReasons")).getAllByText("Niezgodne zdjęcia").length).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
  });

  it("names a price of 0 as missing before sending a new offer, and sends the typed price", async () => {
    const loaded = sendable({ externalId: null, price: { amountMinor: 0, currency: "PLN" } });
    loaded.sections[0].fields.push(
      field("price", { kind: "numberUnit", value: 0, unit: "PLN", units: [{ value: "PLN", label: raw("PLN") }], min: 0.01, step: 0.01 }, {
        label: { kind: "key", key: "offerEditor.fields.price" },
        state: { status: "required" },
      }),
    );
    fake.on("offer_editor_load", () => structuredClone(loaded));
    fake.on("offers_save_and_send", () => null);
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Uzupełnij przed wysłaniem: Cena.");
    expect(callsOf(fake, "offers_save_and_send")).toHaveLength(0);
    fireEvent.change(within(fieldBox("price")).getByRole("textbox"), { target: { value: "49,90" } });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
    const sent = callsOf(fake, "offers_save_and_send")[0].args.schema as OfferEditorSchema;
    expect(controlOf(sent, "price")).toMatchObject({ kind: "numberUnit", value: 49.9 });
  });

  // The loaded form with a price field in PLN, and a save that succeeds.
  const loadedWithPrice = (loaded: ReturnType<typeof sendable>, value: number) => {
    loaded.sections[0].fields.push(
      field("price", { kind: "numberUnit", value, unit: "PLN", units: [{ value: "PLN", label: raw("PLN") }], min: 0.01, step: 0.01 }, {
        label: { kind: "key", key: "offerEditor.fields.price" },
      }),
    );
    fake.on("offer_editor_load", () => structuredClone(loaded));
    fake.on("offers_save_and_send", () => null);
  };

  it("shows a loaded price with the Polish decimal comma and sends it unchanged", async () => {
    const loaded = sendable({});
    loadedWithPrice(loaded, 36.04);
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    const input = within(fieldBox("price")).getByRole("textbox") as HTMLInputElement;
    expect(input.value).toBe("36,04");
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
    const sent = callsOf(fake, "offers_save_and_send")[0].args.schema as OfferEditorSchema;
    expect(controlOf(sent, "price")).toMatchObject({ kind: "numberUnit", value: 36.04 });
    // Typed with a point it reads the same, and the field keeps what was typed.
    fireEvent.change(input, { target: { value: "12.5" } });
    expect(input.value).toBe("12.5");
  });

  // A Polish seller groups thousands with a space ("1 000,50", or the no-break space the
  // locale formats with): it reads as the number shown. A text that reads as no number at all
  // never leaves the price the field held before: the field is empty and the send asks for it.
  it.each([
    ["1 000,50", 1000.5],
    ["1\u00a0000,50", 1000.5],
    ["12 345", 12345],
  ])("reads a price typed as %j as %s", async (typed, value) => {
    loadedWithPrice(sendable({}), 25);
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.change(within(fieldBox("price")).getByRole("textbox"), { target: { value: typed } });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
    const sent = callsOf(fake, "offers_save_and_send")[0].args.schema as OfferEditorSchema;
    expect(controlOf(sent, "price")).toMatchObject({ value });
  });

  it.each(["1,5,0", "12 zł", "Infinity", "1e400"])("never sends the earlier price for a text %j that reads as no number", async (typed) => {
    const loaded = sendable({});
    loadedWithPrice(loaded, 25);
    loaded.sections[0].fields.at(-1)!.state = { status: "required" };
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    const input = within(fieldBox("price")).getByRole("textbox") as HTMLInputElement;
    fireEvent.change(input, { target: { value: typed } });
    expect(input.value).toBe(typed);
    expect(input.getAttribute("aria-invalid")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Uzupełnij przed wysłaniem: Cena.");
    expect(callsOf(fake, "offers_save_and_send")).toHaveLength(0);
  });

  it("sends the shown status back as loaded, beside a changed price", async () => {
    const loaded = sendable({ status: "on-hold", shownStatus: "on-hold" });
    loadedWithPrice(loaded, 10);
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.change(within(fieldBox("price")).getByRole("textbox"), { target: { value: "12,50" } });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
    const sent = callsOf(fake, "offers_save_and_send")[0].args.schema as OfferEditorSchema;
    expect(controlOf(sent, "price")).toMatchObject({ value: 12.5 });
    expect(sent).toMatchObject({ status: "on-hold", shownStatus: "on-hold" });
  });

  it("keeps the screen and every edit when the save fails, telling why", async () => {
    fake.on("offer_editor_load", () => fixture({ externalId: null }));
    fake.fail("offers_save_draft", "err_offer_write_pending");
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.change(screen.getByLabelText("Tytuł oferty"), { target: { value: "Zmieniony" } });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Platforma wciąż przetwarza zmianę oferty — sprawdź ją za chwilę.");
    expect(screen.getByTestId("where").textContent).toBe("/oferty/7/edycja");
    expect((screen.getByLabelText("Tytuł oferty") as HTMLInputElement).value).toBe("Zmieniony");
    expect(screen.queryByRole("button", { name: "Zapisz kopię jako szkic" })).toBeNull();
  });

  it("offers to link a listing or create again when a lost create cannot be settled", async () => {
    fake.on("offer_editor_load", () => sendable({ externalId: null }));
    let sends = 0;
    fake.on("offers_save_and_send", () => {
      sends += 1;
      if (sends === 1) throw 'err_offer_create_uncertain:{"candidates":["88001","88002"]}';
      return null;
    });
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    expect((await screen.findByRole("alert")).textContent).toContain("Oferta mogła już zostać wystawiona");
    expect(screen.getByRole("button", { name: "Utwórz ponownie" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Połącz z ofertą 88002" }));
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty"));
    const [first, linked] = callsOf(fake, "offers_save_and_send").map((c) => c.args);
    expect(first).toEqual({ schema: expect.objectContaining({ externalId: null }) });
    expect(linked).toEqual({ schema: expect.objectContaining({ externalId: "88002" }) });
  });

  it.each([
    ["the candidates", '{"candidates":["88001","88002"]}'],
    ["the listing another offer of the list holds", '{"candidates":[],"inList":[{"externalId":"88001","offerId":12}]}'],
  ])("creates again only when the seller asks for it, after seeing %s", async (_seen, detail) => {
    fake.on("offer_editor_load", () => sendable({ externalId: null }));
    let sends = 0;
    fake.on("offers_save_and_send", () => {
      sends += 1;
      if (sends === 1) throw `err_offer_create_uncertain:${detail}`;
      return null;
    });
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    expect((await screen.findByRole("alert")).textContent).toContain("a platforma nie potwierdziła, która to oferta");
    fireEvent.click(await screen.findByRole("button", { name: "Utwórz ponownie" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(2));
    expect(callsOf(fake, "offers_save_and_send")[1].args).toEqual({ schema: expect.objectContaining({ externalId: null }), createAgain: true });
  });

  it.each([
    ['{"candidates":[],"reason":"Allegro: 503"}', "nie udało się zapytać platformy, czy ją ma. Allegro: 503. Nic nie wysłano."],
    ['{"candidates":[],"missing":"88001","reason":"Allegro: 404"}', "Oferta 88001, z którą powiązano tę ofertę, nie istnieje na Twoim koncie"],
  ])("offers only a new check when the platform could not say (%s)", async (detail, said) => {
    fake.on("offer_editor_load", () => sendable({ externalId: null }));
    let sends = 0;
    fake.on("offers_save_and_send", () => {
      sends += 1;
      if (sends === 1) throw `err_offer_create_uncertain:${detail}`;
      return null;
    });
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    expect((await screen.findByRole("alert")).textContent).toContain(said);
    expect(screen.queryByRole("button", { name: "Utwórz ponownie" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Sprawdź ponownie" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(2));
    // The check is a plain send: the program asks the platform again before anything is created.
    expect(callsOf(fake, "offers_save_and_send")[1].args).toEqual({ schema: expect.objectContaining({ externalId: null }) });
  });

  // A create whose answer did not come, whichever layer gave up: the program's HTTP client (it
  // answers the uncertain create itself) or the page (the connection to the program went while it
  // waited). Never told as nothing happened; the check asks the platform first.
  it.each([
    ["the platform's answer", 'err_offer_create_uncertain:{"candidates":[],"reason":"err_server_no_answer","unanswered":true}',
      "wystawiona. Platforma nie odpowiedziała na czas. Sprawdź ponownie"],
    ["the page's wait", new TransportError("the connection to the program was lost"), "Brak połączenia z programem Vestrano."],
  ])("tells a create left without %s as maybe listed, with the check", async (_layer, failure, reason) => {
    fake.on("offer_editor_load", () => sendable({ externalId: null }));
    let sends = 0;
    fake.on("offers_save_and_send", () => {
      sends += 1;
      if (sends === 1) throw failure;
      return null;
    });
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    const alert = (await screen.findByRole("alert")).textContent ?? "";
    expect(alert).toMatch(/^Wysyłka mogła dotrzeć do platformy, ale jej odpowiedź nie przyszła, więc oferta mogła już zostać wystawiona\. /);
    expect(alert).not.toContain("Serwer nie odpowiada");
    expect(screen.queryByRole("button", { name: "Utwórz ponownie" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Sprawdź ponownie" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(2));
    expect(alert).toContain(reason);
    expect(callsOf(fake, "offers_save_and_send")[1].args).toEqual({ schema: expect.objectContaining({ externalId: null }) });
  });

  // The answer the program gives when the marketplace could not be asked whether an earlier, cut
  // off send listed the offer.
  const unreachable = 'err_offer_create_uncertain:{"candidates":[],"reason":"err_server_unavailable"}';

  it("says the marketplace could not be asked, in words, and offers only a new check", async () => {
    fake.on("offer_editor_load", () => sendable({ externalId: null }));
    let sends = 0;
    fake.on("offers_save_and_send", () => {
      sends += 1;
      if (sends === 1) throw unreachable;
      return null;
    });
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    const alert = await screen.findByRole("alert");
    // The reason is its own sentence, not a remark in brackets.
    expect(alert.textContent).toContain("nie udało się zapytać platformy, czy ją ma. Serwer nie odpowiada. Spróbuj ponownie za chwilę. Nic nie wysłano.");
    expect(alert.textContent).not.toMatch(/[()]/);
    expect(alert.textContent).not.toContain("err_");
    expect(screen.queryByRole("button", { name: "Utwórz ponownie" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Sprawdź ponownie" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(2));
  });

  it("shows an uncertain create that answered after its editor was closed when the offer opens again", async () => {
    fake.on("offer_editor_load", () => sendable({ externalId: null }));
    let answer: (failure: string) => void = () => {};
    fake.on("offers_save_and_send", () => new Promise((_resolve, reject) => (answer = reject)));
    const first = renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
    // The screen gives way (the server-status screen, a reload) while the send still runs.
    first.unmount();
    await act(async () => answer(unreachable));
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    expect((await screen.findByRole("alert")).textContent).toContain("nie udało się zapytać platformy");
    expect(screen.getByRole("button", { name: "Sprawdź ponownie" })).toBeTruthy();
    // Until the seller answers it: the offer opened a third time shows it still.
    cleanup();
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    expect(screen.getByTestId("offer-uncertain-create").textContent).toContain("nie udało się zapytać platformy");
    expect(screen.getByRole("button", { name: "Sprawdź ponownie" })).toBeTruthy();
  });

  // The walk that lost it: the second send answered uncertain while the page showed the outage
  // screen, the editor opened again and reloaded its form each time the screen came back (four
  // loads), another offer's editor opened and closed between, a field recomputed and failed. The notice and its check stay through all of it, and only on this offer.
  it("keeps an uncertain create's notice and check through outages, form reloads and other editors until the seller answers", async () => {
    fake.on("offer_editor_load", (args) => sendable({ externalId: null, offerId: Number(args.offerId), title: args.offerId === 8 ? "Talerz" : "Kubek biały" }));
    const send = firstSendWaits();
    fake.fail("offer_editor_refresh", "err_server_unavailable");
    const first = renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    // While the create waits, the editor says it waits for the platform, not only a spinner.
    expect((await screen.findByTestId("offer-send-waiting")).textContent).toBe(
      "Wysyłamy ofertę do platformy Allegro i czekamy na jej odpowiedź — to może potrwać do minuty.",
    );
    first.unmount();
    await act(async () => send.answer(unreachable));
    for (let opened = 0; opened < 4; opened += 1) {
      const again = renderEditor();
      await screen.findByRole("heading", { name: "Kubek biały" });
      expect(screen.getByTestId("offer-uncertain-create").textContent).toContain("nie udało się zapytać platformy");
      expect(screen.getByRole("button", { name: "Sprawdź ponownie" })).toBeTruthy();
      again.unmount();
    }
    const other = renderEditor(8);
    await screen.findByRole("heading", { name: "Talerz" });
    expect(screen.queryByTestId("offer-uncertain-create")).toBeNull();
    other.unmount();
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    // A recompute that fails is told beside it; it does not replace it.
    fireEvent.change(screen.getByLabelText("L:category"), { target: { value: "2" } });
    await waitFor(() => expect(screen.getAllByRole("alert")).toHaveLength(2));
    expect(screen.getByTestId("offer-uncertain-create").textContent).toContain("nie udało się zapytać platformy");
    // The seller answers: the check settles it, and the offer opened again shows nothing of it.
    fireEvent.click(screen.getByRole("button", { name: "Sprawdź ponownie" }));
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty"));
    cleanup();
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    expect(screen.queryByRole("button", { name: "Sprawdź ponownie" })).toBeNull();
  });

  // Only a send that goes through settles it: a check refused for another reason (another send of
  // the offer still runs) may not have asked the platform at all.
  // As the shell draws it: the server-status screen takes the whole window while the vendor's
  // server cannot be reached, and the editor comes back, loading its form again, once it can.
  it("after the outage screen, the editor that loads its form again still offers the check of a create answered meanwhile", async () => {
    resetServerMonitorForTests();
    function Gate() {
      return useServerReachable() ? (
        <Routes>
          <Route path="/oferty" element={<p>lista</p>} />
          <Route path="/oferty/:offerId/edycja" element={<OfferEditorScreen />} />
        </Routes>
      ) : (
        <ServerStatusScreen />
      );
    }
    let down = false;
    fake.on("ping_server", () => (down ? "unavailable" : "ok"));
    fake.on("offer_editor_load", () => sendable({ externalId: null }));
    let second: (failure: string) => void = () => {};
    let sends = 0;
    fake.on("offers_save_and_send", () => {
      sends += 1;
      if (sends === 1) throw "err_server_unavailable";
      if (sends === 2) return new Promise((_resolve, reject) => (second = reject));
      return null;
    });
    render(
      <MemoryRouter initialEntries={["/oferty/7/edycja"]}>
        <Gate />
      </MemoryRouter>,
    );
    await screen.findByRole("heading", { name: "Kubek biały" });
    down = true;
    // The first send fails on the vendor's server, which the monitor then finds out of reach once.
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "ping_server")).toHaveLength(1));
    await waitFor(() => expect((screen.getByRole("button", { name: "Zapisz i wyślij" }) as HTMLButtonElement).disabled).toBe(false));
    // The second is on its way when the outage screen takes the window; its answer comes there.
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(2));
    await act(() => checkServerNow());
    expect(screen.queryByTestId("offer-editor")).toBeNull();
    await act(async () => second(unreachable));
    // Back, away again, and back: each time the editor loads its form anew.
    for (let outage = 0; outage < 2; outage += 1) {
      down = false;
      await act(() => checkServerNow());
      await screen.findByRole("heading", { name: "Kubek biały" });
      expect(screen.getByTestId("offer-uncertain-create").textContent).toContain("nie udało się zapytać platformy");
      expect(screen.getByRole("button", { name: "Sprawdź ponownie" })).toBeTruthy();
      if (outage === 1) break;
      down = true;
      await act(() => checkServerNow());
      await act(() => checkServerNow());
      expect(screen.queryByTestId("offer-editor")).toBeNull();
    }
    expect(callsOf(fake, "offer_editor_load").length).toBeGreaterThanOrEqual(6);
    fireEvent.click(screen.getByRole("button", { name: "Sprawdź ponownie" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(3));
    resetServerMonitorForTests();
  });

  it.each([
    ["another failure of the check", () => Promise.reject("err_offer_write_pending"), true],
    ["the check answered uncertain again", () => Promise.reject(unreachable), true],
    ["a check that went through", () => null, false],
  ])("keeps the notice or not after %s", async (_case, check, kept) => {
    fake.on("offer_editor_load", () => sendable({ externalId: null }));
    fake.on("offers_save_and_send", check);
    keepUncertainCreate(7, unreachable, sendable({ externalId: null }));
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Sprawdź ponownie" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
    await waitFor(() => expect(screen.queryByTestId("offer-send-waiting")).toBeNull());
    expect(uncertainCreateStore.getState().byOffer.has(7)).toBe(kept);
    if (kept) expect(screen.getByRole("button", { name: "Sprawdź ponownie" })).toBeTruthy();
  });

  // The editor opened again loads the offer as stored, which may lack what the seller filled in
  // before the send: the check sends the form that was sent, unless the seller changed the form since.
  it.each([
    ["the form that was sent, when nothing was changed since", false, "Wysłany"],
    ["the form shown, once the seller changed it", true, "Poprawiony"],
  ])("checks an uncertain create with %s", async (_case, edited, title) => {
    fake.on("offer_editor_load", () => sendable({ externalId: null, title: "Z bazy" }));
    fake.on("offers_save_and_send", () => null);
    const sent = sendable({ externalId: null, title: "Wysłany" });
    (controlOf(sent, "title") as { value: string }).value = "Wysłany";
    keepUncertainCreate(7, unreachable, sent);
    renderEditor();
    await screen.findByRole("heading", { name: "Z bazy" });
    if (edited) fireEvent.change(screen.getByLabelText("Tytuł oferty"), { target: { value: "Poprawiony" } });
    fireEvent.click(screen.getByRole("button", { name: "Sprawdź ponownie" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
    const schema = callsOf(fake, "offers_save_and_send")[0].args.schema as OfferEditorSchema;
    expect(controlOf(schema, "title")).toMatchObject({ value: title });
  });

  it("forgets uncertain creates when another seller signs in, also one answered after the switch", async () => {
    fake.on("offer_editor_load", () => sendable({ externalId: null }));
    const send = firstSendWaits();
    keepUncertainCreate(8, unreachable, sendable({ externalId: null, offerId: 8 }));
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
    act(() => signIn(2));
    expect(uncertainCreateStore.getState().byOffer.size).toBe(0);
    await act(async () => send.answer(unreachable));
    expect(uncertainCreateStore.getState().byOffer.size).toBe(0);
  });

  it("drops the notice once the offer is linked to its listing some other way (another editor's check, a sync)", async () => {
    fake.on("offer_editor_load", () => sendable({ externalId: "88001" }));
    keepUncertainCreate(7, unreachable, sendable({ externalId: null }));
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    await waitFor(() => expect(screen.queryByTestId("offer-uncertain-create")).toBeNull());
    expect(uncertainCreateStore.getState().byOffer.size).toBe(0);
  });

  it("during an outage shows the uncertain create and its check at once, while the form still loads", async () => {
    let outage = false;
    let finishLoad: (failure: string) => void = () => {};
    fake.on("offer_editor_load", (args: { localOnly?: boolean }) => {
      // During the outage the whole form waits on the marketplace; its own parts are here at once.
      if (outage && !args.localOnly) return new Promise((_resolve, reject) => (finishLoad = reject));
      return sendable({ externalId: null });
    });
    const send = firstSendWaits();
    const first = renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
    first.unmount();
    outage = true;
    await act(async () => send.answer(unreachable));
    renderEditor();
    // At once: the outcome of the send and its one way on, and the form's own parts.
    expect((await screen.findByRole("alert")).textContent).toContain("nie udało się zapytać platformy");
    await screen.findByRole("heading", { name: "Kubek biały" });
    expect(screen.getByRole("status").textContent).toContain("Wczytywanie danych z platformy");
    // Nothing is saved from a form that lacks the marketplace's parts.
    expect((screen.getByRole("button", { name: "Zapisz i wyślij" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Sprawdź ponownie" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(2));
    // The form sent again is the one the first editor sent.
    expect(callsOf(fake, "offers_save_and_send")[1].args.schema).toEqual(callsOf(fake, "offers_save_and_send")[0].args.schema);
    // The check settled it: the editor goes back to the list.
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty"));
    await act(async () => finishLoad("err_server_unavailable"));
  });

  it("keeps the uncertain create's notice when the form then fails to load, and says that too", async () => {
    fake.fail("offer_editor_load", "err_server_unavailable");
    keepUncertainCreate(7, unreachable, sendable({ externalId: null }));
    renderEditor();
    expect(await screen.findByTestId("offer-load-failure")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Sprawdź ponownie" })).toBeTruthy();
    expect(screen.getAllByRole("alert").map((a) => a.textContent).join(" ")).toContain("nie udało się zapytać platformy");
  });

  it("shows why the marketplace rejected the offer, in words, above the form", async () => {
    fake.on("offer_editor_load", () => fixture({ status: "rejected", errorMessage: 'err_inpost_merchant_offer_rejected:{"messages":"Zdjęcie główne zawiera znak wodny"}' }));
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    expect(screen.getByTestId("offer-platform-problem").textContent).toBe(
      "Uwaga platformy przy ostatniej synchronizacji: InPost odrzucił ofertę — Zdjęcie główne zawiera znak wodny",
    );
  });

  it("saves a copy once, then updates that copy as a draft without a marketplace id", async () => {
    fake.on("offer_editor_load", () => fixture());
    fake.on("offer_editor_save_copy", () => 41);
    fake.on("offers_save_draft", () => null);
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz kopię jako szkic" }));
    expect(await screen.findByText("Zapisano kopię jako szkic")).toBeTruthy();
    const update = screen.getByRole("button", { name: "Zaktualizuj kopię szkicu" }) as HTMLButtonElement;
    expect(update.disabled).toBe(true);
    expect(update.title).toBe("Kopia jest aktualna — zmień coś, żeby zapisać ponownie");
    fireEvent.change(screen.getByLabelText("Tytuł oferty"), { target: { value: "Kopia" } });
    expect(update.disabled).toBe(false);
    fireEvent.click(update);
    expect(await screen.findByText("Zaktualizowano kopię szkicu")).toBeTruthy();
    expect(callsOf(fake, "offer_editor_save_copy")).toHaveLength(1);
    const saved = callsOf(fake, "offers_save_draft")[0].args.schema as OfferEditorSchema;
    expect(saved).toMatchObject({ offerId: 41, externalId: null });
    expect(controlOf(saved, "title")).toMatchObject({ value: "Kopia" });
    expect(screen.getByTestId("where").textContent).toBe("/oferty/7/edycja");
  });

  it("refuses to save a description with an empty image slot and marks empty required fields from then on", async () => {
    const caps = { blocks: ["paragraph", "heading", "list"] as const, marks: ["bold"] as const, layouts: [["text"], ["text", "image"]] as const };
    fake.on("offer_editor_load", () =>
      fixture({}, [
        field("ean", { kind: "text", value: "" }, { state: { status: "required" } }),
        field("description", { kind: "description", sections: [{ slots: [{ kind: "text", blocks: [] }, { kind: "image", url: null }] }], caps: structuredClone(caps) as never }),
      ]),
    );
    fake.on("offers_save_and_send", () => null);
    renderEditor();
    await screen.findByRole("heading", { name: "Kubek biały" });
    expect(within(fieldBox("ean")).getByText("Wymagane")).toBeTruthy();
    expect(within(fieldBox("description")).getByRole("button", { name: "Wybierz zdjęcie z galerii" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    expect((await screen.findByRole("alert")).textContent).toBe("W opisie jest kolumna na zdjęcie bez wybranego zdjęcia — wybierz je albo zmień układ sekcji.");
    expect(callsOf(fake, "offers_save_and_send")).toHaveLength(0);
    expect(within(fieldBox("ean")).getByText("Błąd: pole wymagane jest puste")).toBeTruthy();
    // Switching the section to the text-only layout drops the empty slot; the empty required field
    // is named before anything is sent, and once filled the save goes through.
    fireEvent.click(within(fieldBox("description")).getByRole("button", { name: "Układ: tekst" }));
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Uzupełnij przed wysłaniem: L:ean.");
    expect(callsOf(fake, "offers_save_and_send")).toHaveLength(0);
    fireEvent.change(within(fieldBox("ean")).getByRole("textbox"), { target: { value: "5901234123457" } });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i wyślij" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_and_send")).toHaveLength(1));
    const sent = callsOf(fake, "offers_save_and_send")[0].args.schema as OfferEditorSchema;
    expect(controlOf(sent, "description")).toMatchObject({ sections: [{ slots: [{ kind: "text", blocks: [] }] }] });
  });
});

describe("images and catalogue", () => {
  it("imports the source offer's images as the draft opens, tells an import failure and adds picked files", async () => {
    fake.on("offer_editor_load", () =>
      fixture({}, [field("images", { kind: "images", images: [], pending: [{ id: "s1", url: "/tmp/s1.jpg" }, { id: "s2", url: "/tmp/s2.jpg" }], sourceDirectory: "/tmp/job", max: 3 })]),
    );
    fake.on("plugin:dialog|available", () => true);
    fake.on("plugin:dialog|open", () => ["/home/a.jpg"]);
    fake.on("offer_editor_add_images", () => [{ id: "n1", url: "https://img/n1.jpg" }]);
    fake.on("offer_editor_import_images", () => ({ images: [{ id: "s1", url: "https://img/s1.jpg" }], failed: "err_offer_base_photos_pending" }));
    renderEditor();
    expect((await screen.findByRole("alert")).textContent).toBe("Nie udało się przenieść zdjęć: Zdjęcia oferty bazowej jeszcze się pobierają.");
    expect(screen.getAllByTestId("editor-image")).toHaveLength(1);
    expect(screen.queryByText(/z oferty źródłowej/)).toBeNull();
    expect(callsOf(fake, "offer_editor_import_images").map((c) => c.args)).toEqual([{ offerId: 7 }]);
    fireEvent.click(screen.getByRole("button", { name: "Wybierz z pobranych" }));
    await waitFor(() => expect(screen.getAllByTestId("editor-image")).toHaveLength(2));
    expect(callsOf(fake, "plugin:dialog|open")[0].args).toEqual({ title: "Dodaj zdjęcia", multiple: true, filters: [{ name: "Zdjęcia", extensions: ["jpg", "jpeg", "png", "webp"] }], defaultPath: "/tmp/job" });
    expect(callsOf(fake, "offer_editor_add_images")[0].args).toEqual({ offerId: 7, files: ["/home/a.jpg"] });
  });

  it("shows a job draft's pictures without the button, neither saves nor sends while they import, and imports once", async () => {
    fake.on("offer_editor_load", () =>
      fixture({ externalId: null }, [field("images", { kind: "images", images: [], pending: [{ id: "s1", url: "/tmp/s1.jpg" }], max: 3 })]),
    );
    let answer: (value: unknown) => void = () => {};
    fake.on("offer_editor_import_images", () => new Promise((resolve) => (answer = resolve)));
    renderEditor();
    await screen.findByText("Brak zdjęć");
    expect(screen.getByText("1 zdjęcie z oferty źródłowej")).toBeTruthy();
    await waitFor(() => expect((screen.getByRole("button", { name: "Zapisz i wyślij" }) as HTMLButtonElement).disabled).toBe(true));
    expect((screen.getByRole("button", { name: "Zapisz" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole("button", { name: "Importowanie…" })).toBeTruthy();
    answer({ images: [{ id: "s1", url: "https://img/s1.jpg" }], failed: null });
    await waitFor(() => expect((screen.getByRole("button", { name: "Zapisz i wyślij" }) as HTMLButtonElement).disabled).toBe(false));
    expect(screen.getAllByTestId("editor-image")).toHaveLength(1);
    expect(screen.queryByText("Brak zdjęć")).toBeNull();
    expect(screen.queryByText(/z oferty źródłowej/)).toBeNull();
    expect(callsOf(fake, "offer_editor_import_images")).toHaveLength(1);
  });

  it("searches the catalogue from two characters, and a confirmed product recomputes the form", async () => {
    fake.on("offer_editor_load", () => fixture({}, [field("product.id", { kind: "catalogProduct", value: null }, { refreshes: true })]));
    fake.on("offer_editor_catalog_search", ({ query }) =>
      (query as { categoryId: string | null }).categoryId
        ? { products: [{ id: "p-9", name: "Kubek w kategorii" }] }
        : { products: [{ id: "p-2", name: "Kubek 300 ml", eans: ["5901234"], unverified: true }], categories: [{ id: "c1", name: "Kubki", count: 4 }] },
    );
    fake.on("offer_editor_refresh", () => fixture({}, [field("product.id", { kind: "catalogProduct", value: "p-9", product: { id: "p-9", name: "Kubek w kategorii" } }, { refreshes: true })]));
    renderEditor();
    const phrase = await screen.findByLabelText("Szukaj po kodzie EAN (GTIN)");
    expect(screen.getByText("Oferta nie jest podpięta pod produkt z katalogu.")).toBeTruthy();
    fireEvent.change(phrase, { target: { value: " k " } });
    expect((screen.getByRole("button", { name: "Szukaj" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(phrase, { target: { value: " ku " } });
    fireEvent.click(screen.getByRole("button", { name: "Szukaj" }));
    expect(await screen.findByText("Kubek 300 ml")).toBeTruthy();
    expect(callsOf(fake, "offer_editor_catalog_search")[0].args).toEqual({ offerId: 7, query: { phrase: "ku", categoryId: null, page: null } });
    expect(screen.getByText("niezweryfikowany")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Kubki (4)" }));
    await screen.findByText("Kubek w kategorii");
    expect(callsOf(fake, "offer_editor_catalog_search")[1].args).toEqual({ offerId: 7, query: { phrase: "ku", categoryId: "c1", page: null } });
    fireEvent.click(screen.getByText("Kubek w kategorii"));
    fireEvent.click(screen.getByRole("button", { name: "Wypełnij formularz" }));
    await waitFor(() => expect(callsOf(fake, "offer_editor_refresh")).toHaveLength(1));
    expect(callsOf(fake, "offer_editor_refresh")[0].args).toMatchObject({ params: { path: "product.id", values: { "product.id": "p-9" } } });
    expect(await screen.findByText("podpięty")).toBeTruthy();
  });

  // The program fills an empty stored gallery with the product's pictures; pictures the seller
  // added on this screen (not stored yet) stay instead.
  it.each([
    { name: "an untouched empty gallery shows the product's pictures", adds: false, shown: ["https://img/produkt.jpg"] },
    { name: "pictures the seller added stay", adds: true, shown: ["https://img/moje.jpg"] },
  ])("fills the form from a confirmed product: $name", async ({ adds, shown }) => {
    const form = (product: string | null, images: string[]) =>
      fixture({}, [
        field("images", { kind: "images", images: images.map((url) => ({ id: url, url })), min: 1, max: 16 }),
        field("product.id", { kind: "catalogProduct", value: product, ...(product ? { product: { id: product, name: "Kubek z nadrukiem" } } : {}) }, { refreshes: true }),
      ]);
    fake.on("offer_editor_load", () => form(null, []));
    fake.on("offer_editor_catalog_search", () => ({ products: [{ id: "p-9", name: "Kubek z nadrukiem" }] }));
    fake.on("offer_editor_refresh", () => form("p-9", ["https://img/produkt.jpg"]));
    fake.on("plugin:dialog|available", () => true);
    fake.on("plugin:dialog|open", () => ["/home/moje.jpg"]);
    fake.on("offer_editor_add_images", () => [{ id: "m1", url: "https://img/moje.jpg" }]);
    renderEditor();
    await screen.findByText("Brak zdjęć");
    if (adds) {
      fireEvent.click(screen.getByRole("button", { name: "Dodaj zdjęcia" }));
      await waitFor(() => expect(screen.getAllByTestId("editor-image")).toHaveLength(1));
    }
    fireEvent.change(screen.getByLabelText("Szukaj po kodzie EAN (GTIN)"), { target: { value: "kubek" } });
    fireEvent.click(screen.getByRole("button", { name: "Szukaj" }));
    fireEvent.click(await screen.findByText("Kubek z nadrukiem"));
    fireEvent.click(screen.getByRole("button", { name: "Wypełnij formularz" }));
    expect(await screen.findByText("podpięty")).toBeTruthy();
    const gallery = screen.getAllByTestId("editor-image").map((li) => li.querySelector("img")!.getAttribute("src"));
    expect(gallery).toEqual(shown);
  });

  it("sends a correction proposal with the ticked differences and the split EANs", async () => {
    const product = { id: "p-1", name: "Kubek", eans: ["590"], differences: [{ parameterId: "11", name: "Kolor", catalog: "biały", offer: "czarny" }, { parameterId: "12", name: "Pojemność", catalog: "", offer: "300 ml" }] };
    fake.on("offer_editor_load", () => fixture({}, [field("product.id", { kind: "catalogProduct", value: "p-1", product }, { refreshes: true })]));
    fake.on("offer_editor_catalog_propose", () => ({ id: "PR-1", createdAt: "2026-12-18T06:00:00.000Z", state: "rejected", reasons: [{ subject: { kind: "key", key: "offerEditor.catalog.proposalSubject.parameterValue", params: { name: "Kolor", value: "czarny" } }, reason: "Zdjęcie pokazuje biały" }] }));
    renderEditor();
    expect(await screen.findByText("Oferta różni się od katalogu Allegro")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Zgłoś poprawkę produktu" }));
    const form = screen.getByTestId("proposal-form");
    fireEvent.click(within(form).getAllByRole("checkbox")[1]);
    fireEvent.change(within(form).getByLabelText("Kody EAN"), { target: { value: "5901, 5902;5903\n" } });
    fireEvent.click(within(form).getByRole("button", { name: "Wyślij zgłoszenie" }));
    expect(await screen.findByText("Kolor „czarny”: Zdjęcie pokazuje biały")).toBeTruthy();
    expect(callsOf(fake, "offer_editor_catalog_propose")[0].args).toEqual({
      offerId: 7,
      proposal: { productId: "p-1", name: "Kubek", parameterIds: ["11"], eans: ["5901", "5902", "5903"], note: "", notifyByEmail: true },
    });
    expect(screen.queryByTestId("proposal-form")).toBeNull();
  });
});

describe("tree, file and leaving", () => {
  const nodes = [
    { value: "1", label: "Dom", children: [{ value: "11", label: "Kubki" }, { value: "12", label: "Talerze", disabled: true }] },
    { value: "2", label: "Ogród", children: [{ value: "21", label: "Kubły" }] },
  ];

  it("chooses a tree leaf by levels or by a phrase, never a disabled one", async () => {
    fake.on("offer_editor_load", () => fixture({}, [field("category", { kind: "tree", value: null, nodes }, { refreshes: true })]));
    fake.on("offer_editor_refresh", ({ params }) => {
      const value = (params as { values: Record<string, string> }).values.category;
      return fixture({}, [field("category", { kind: "tree", value, nodes }, { refreshes: true })]);
    });
    renderEditor();
    fireEvent.click(await screen.findByRole("button", { name: "L:category" }));
    fireEvent.click(screen.getByRole("button", { name: "Dom" }));
    expect((screen.getByRole("button", { name: "Talerze" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Kubki" }));
    await waitFor(() => expect(callsOf(fake, "offer_editor_refresh")).toHaveLength(1));
    expect(await within(fieldBox("category")).findByText("Dom › Kubki")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "L:category" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Szukaj…" }), { target: { value: "kub" } });
    expect(screen.getByRole("button", { name: /Kubły/ })).toBeTruthy();
    fireEvent.change(screen.getByRole("textbox", { name: "Szukaj…" }), { target: { value: "xyz" } });
    expect(screen.getByText("Nic nie pasuje")).toBeTruthy();
    fireEvent.change(screen.getByRole("textbox", { name: "Szukaj…" }), { target: { value: "kubł" } });
    fireEvent.click(screen.getByRole("button", { name: /Kubły/ }));
    await waitFor(() => expect(callsOf(fake, "offer_editor_refresh")).toHaveLength(2));
    expect(callsOf(fake, "offer_editor_refresh")[1].args).toMatchObject({ params: { path: "category", values: { category: "21" } } });
    expect(screen.queryByRole("textbox", { name: "Szukaj…" })).toBeNull();
  });

  it("keeps a file's name only, refusing one above the limit", async () => {
    fake.on("offer_editor_load", () => fixture({ externalId: null }, [field("manual", { kind: "file", fileName: null, maxSizeBytes: 2048 })]));
    fake.on("offers_save_draft", () => null);
    renderEditor();
    const input = (await screen.findByTestId("editor-file-input")) as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File([new Uint8Array(3000)], "duza.pdf")] } });
    expect(screen.getByRole("alert").textContent).toBe("Plik waży 2,9 KiB, a maksimum to 2 KiB");
    expect(screen.getByText("Nie wybrano pliku")).toBeTruthy();
    fireEvent.change(input, { target: { files: [new File([new Uint8Array(10)], "mala.pdf")] } });
    expect(screen.getByText("mala.pdf")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Zapisz" }));
    await waitFor(() => expect(callsOf(fake, "offers_save_draft")).toHaveLength(1));
    expect(controlOf(callsOf(fake, "offers_save_draft")[0].args.schema as OfferEditorSchema, "manual")).toEqual({ kind: "file", fileName: "mala.pdf", maxSizeBytes: 2048 });
  });

  it("goes back to the drafts of a multi-listing job without saving", async () => {
    fake.on("offer_editor_load", () => fixture());
    render(
      <MemoryRouter initialEntries={["/oferty/multi-listing/5/9/7/edycja"]}>
        <Routes>
          <Route path="/oferty/multi-listing/:jobId/:templateId" element={<p>szkice</p>} />
          <Route path="/oferty/multi-listing/:jobId/:templateId/:offerId/edycja" element={<OfferEditorScreen />} />
        </Routes>
        <Where />
      </MemoryRouter>,
    );
    await screen.findByRole("heading", { name: "Kubek biały" });
    fireEvent.click(screen.getByRole("button", { name: "Wróć do ofert" }));
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty/multi-listing/5/9"));
    expect(fake.commandsCalled()).toEqual(["offer_editor_load", "offer_editor_load"]);
  });
});
