// The offers screens against a fake program: the list request and its filters, the selection's
// actions, the dialogs, the panels and the multi-listing screens.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { resetSessionForTests, signIn } from "../../api/session";
import { FakeTransport, flush } from "../../test/fakeTransport";
import { setTransport, TransportError } from "../../transport/transport";
import { offersSyncStore, startOffersSyncListener } from "../../stores/offersSync";
import { offersBulkEditStore } from "../../stores/offersBulkEdit";
import type { GetOffersParams, OfferRow, OffersPageData } from "./api";
import OffersScreen from "./OffersScreen";
import MultiListingSetupPage from "./multiListing/SetupPage";
import MultiListingJobPage from "./multiListing/JobPage";
import MultiListingDraftsPage from "./multiListing/DraftsPage";

const shop = { platform: "allegro", account: "shop" };
const erli = { platform: "erli", account: "e" };

function row(id: number, change: Partial<OfferRow> = {}): OfferRow {
  return {
    id,
    title: `Kubek ${id}`,
    sku: `SKU-${id}`,
    thumbnailUrl: null,
    url: `https://allegro.pl/oferta/${id}`,
    errorMessage: null,
    status: "active",
    price: { amountMinor: 2499, currency: "PLN" },
    quantity: 3,
    vatRate: 23,
    updatedAt: "2026-12-01T10:00:00.000Z",
    channel: shop,
    assetsReady: true,
    ...change,
  };
}

function pageOf(rows: OfferRow[], p: GetOffersParams): OffersPageData {
  return {
    rows: rows.slice(p.pageIndex * p.pageSize, (p.pageIndex + 1) * p.pageSize),
    total: rows.length,
    counts: { byStatus: { all: rows.length, active: rows.length } },
  };
}

// The synchronisation store subscribes once for the life of the page, so one fake serves every test.
const fake = new FakeTransport();
let opId = 900;
const emit = (event: string, data: unknown) => fake.emit(event, { ownerId: 1, operationId: ++opId, data });

function Where() {
  const location = useLocation();
  return <span data-testid="where">{location.pathname}</span>;
}

function renderAt(path: string, state?: unknown) {
  return render(
    <MemoryRouter initialEntries={[{ pathname: path, state }]}>
      <Routes>
        <Route path="/oferty" element={<OffersScreen />}>
          <Route path=":offerId/edycja" element={<p>editor</p>} />
          <Route path="multi-listing/nowy" element={<MultiListingSetupPage />} />
          <Route path="multi-listing/:jobId" element={<MultiListingJobPage />}>
            <Route path=":templateId" element={<MultiListingDraftsPage />} />
          </Route>
        </Route>
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

const listCalls = () => fake.calls.filter((c) => c.cmd === "fetch_offers_page_data_by_filters");
const lastParams = () => listCalls().at(-1)!.args.params as GetOffersParams;

beforeAll(async () => {
  setTransport(fake);
  await startOffersSyncListener();
});

beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  fake.reset();
  resetSessionForTests();
  signIn(1);
  fake.on("offers_load_pending_jobs", () => []);
  fake.on("list_integrations", () => [
    { platform: "allegro", accountName: "shop", status: "CONNECTED" },
    { platform: "erli", accountName: "e", status: "CONNECTED" },
    { platform: "inpost_shipx", accountName: "k", status: "CONNECTED" },
  ]);
  offersSyncStore.getState().dismissOffersSyncJob();
  offersBulkEditStore.getState().dismissOffersBulkEditJob();
});
afterEach(cleanup);

describe("offers list", () => {
  it("sends an empty channel list when every supported account is chosen, and asks for nothing when none is", async () => {
    const rows = [row(1), row(2, { channel: erli })];
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf(rows, params as GetOffersParams));
    renderAt("/oferty");
    await screen.findByText("Kubek 2");
    expect(lastParams()).toMatchObject({ status: "active", channel: [], search: "", pageIndex: 0, pageSize: 20, tableFilters: { price: "None", quantity: "None", updatedAt: "None" } });

    fireEvent.click(screen.getByRole("button", { name: /^Kanał sprzedaży/ }));
    await screen.findByText("Wszystkie", { selector: "label" });
    // The shipping account is not an offers account; with nothing chosen yet every account shows chosen.
    expect(screen.queryByText("k")).toBeNull();
    const boxes = () => screen.getAllByRole("checkbox").slice(0, 3) as HTMLInputElement[];
    expect(boxes().map((b) => b.checked)).toEqual([true, true, true]);
    fireEvent.click(boxes()[1]);
    await waitFor(() => expect(lastParams().channel).toEqual([erli]));
    fireEvent.click(boxes()[1]);
    await waitFor(() => expect(boxes().map((b) => b.checked)).toEqual([true, true, true]));
    await waitFor(() => expect(lastParams().channel).toEqual([]));
    fireEvent.click(boxes()[1]);
    await waitFor(() => expect(lastParams().channel).toEqual([erli]));
    const asked = listCalls().length;
    fireEvent.click(boxes()[2]);
    await screen.findByText("Spróbuj innych filtrów");
    expect(screen.getAllByText("Nie wybrano żadnego kanału").length).toBeGreaterThan(0);
    await flush();
    expect(listCalls().length).toBe(asked);
  });

  it("pulls a remembered page past the end back to the last page", async () => {
    sessionStorage.setItem("vestrano:oferty:filters:v4", JSON.stringify({ status: "all", channel: [], channelCleared: false, tableFilters: { price: "None", quantity: "Down", updatedAt: "None" }, pageIndex: 7 }));
    const rows = Array.from({ length: 45 }, (_, i) => row(i + 1));
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf(rows, params as GetOffersParams));
    renderAt("/oferty");
    await screen.findByText("Wyświetlanie 41–45 z 45");
    expect(listCalls()[0].args.params).toMatchObject({ status: "all", pageIndex: 7, tableFilters: { quantity: "Down" } });
    await waitFor(() => expect(lastParams().pageIndex).toBe(2));
  });

  it("applies the search after 300 ms and a sort resets the other columns", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([row(1)], params as GetOffersParams));
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.change(screen.getByRole("textbox", { name: "Szukaj" }), { target: { value: "kub" } });
    await act(() => new Promise((r) => setTimeout(r, 100)));
    expect(lastParams().search).toBe("");
    await waitFor(() => expect(lastParams().search).toBe("kub"));
    fireEvent.click(screen.getByRole("button", { name: "Sortowanie po cenie" }));
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Cena rosnąco" }));
    await waitFor(() => expect(lastParams().tableFilters).toEqual({ price: "Up", quantity: "None", updatedAt: "None" }));
    fireEvent.click(screen.getByRole("button", { name: "Sortowanie po aktualizacji" }));
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Najnowsze" }));
    await waitFor(() => expect(lastParams().tableFilters).toEqual({ price: "None", quantity: "None", updatedAt: "Down" }));
  });

  it("shows the application error when the page fails", async () => {
    fake.fail("fetch_offers_page_data_by_filters", "err_local_database");
    renderAt("/oferty");
    await screen.findByText("Błąd aplikacji");
  });
});

describe("selection actions", () => {
  it("hides Synchronizuj for drafts only and syncs the addresses of the others", async () => {
    const rows = [row(1, { status: "draft", url: null }), row(2, { status: "draft" }), row(3), row(4, { url: null })];
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf(rows, params as GetOffersParams));
    fake.on("offers_sync_by_urls", () => new Promise(() => undefined));
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz ofertę Kubek 1" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz ofertę Kubek 2" }));
    await screen.findByText("Zaznaczono 2");
    expect(screen.queryByRole("button", { name: "Synchronizuj" })).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz ofertę Kubek 3" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz ofertę Kubek 4" }));
    fireEvent.click(await screen.findByRole("button", { name: "Synchronizuj" }));
    await waitFor(() => expect(fake.calls.find((c) => c.cmd === "offers_sync_by_urls")?.args).toEqual({ urls: ["https://allegro.pl/oferta/2", "https://allegro.pl/oferta/3"] }));
  });

  it("removes the selected offers and reloads; a failure stays in the dialog", async () => {
    let rows = [row(1), row(2), row(3)];
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf(rows, params as GetOffersParams));
    fake.fail("offers_delete_offers", "err_local_timeout");
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz ofertę Kubek 1" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz ofertę Kubek 3" }));
    fireEvent.click(await screen.findByRole("button", { name: "Usuń z Vestrano" }));
    const dialog = await screen.findByRole("dialog", { name: "Usunąć z Vestrano?" });
    within(dialog).getByText("2 zaznaczone oferty");
    fireEvent.click(within(dialog).getByRole("button", { name: "Usuń z Vestrano" }));
    await within(dialog).findByRole("alert");
    expect(screen.getByRole("dialog")).toBeTruthy();

    fake.on("offers_delete_offers", ({ ids }) => {
      rows = rows.filter((r) => !(ids as number[]).includes(r.id));
      return null;
    });
    const before = listCalls().length;
    fireEvent.click(within(dialog).getByRole("button", { name: "Usuń z Vestrano" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(fake.calls.filter((c) => c.cmd === "offers_delete_offers").at(-1)?.args).toEqual({ ids: [1, 3] });
    await waitFor(() => expect(listCalls().length).toBe(before + 1));
    await waitFor(() => expect(screen.queryByText("Kubek 1")).toBeNull());
    expect(screen.getByText("Kubek 2")).toBeTruthy();
  });

  it("selects the whole result in pages and acts on all of it", async () => {
    const rows = Array.from({ length: 30 }, (_, i) => row(i + 1));
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf(rows, params as GetOffersParams));
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz oferty na tej stronie" }));
    fireEvent.click(await screen.findByRole("button", { name: "Zaznacz wszystkie 30 ofert" }));
    await screen.findByText(/Zaznaczono wszystkie 30 ofert/);
    expect(lastParams()).toMatchObject({ pageIndex: 0, pageSize: 500 });
    screen.getByText("Zaznaczono 30");
  });

  // The actions act on the rows shown: a new query, or one whose page did not come, leaves none selected.
  it.each([
    { name: "a ticked row, every channel cleared", whole: false, change: "no channel" },
    { name: "the whole result, every channel cleared", whole: true, change: "no channel" },
    { name: "a ticked row, a search whose read fails", whole: false, change: "failing search" },
    { name: "the whole result, a search whose read fails", whole: true, change: "failing search" },
  ])("$name leaves nothing to act on", async ({ whole, change }) => {
    const rows = Array.from({ length: 25 }, (_, i) => row(i + 1, { channel: i % 2 ? erli : shop }));
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => {
      if ((params as GetOffersParams).search !== "") throw "err_local_timeout";
      return pageOf(rows, params as GetOffersParams);
    });
    fake.on("offers_delete_offers", () => null).on("offers_bulk_edit", () => null);
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    if (whole) {
      fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz oferty na tej stronie" }));
      fireEvent.click(await screen.findByRole("button", { name: "Zaznacz wszystkie 25 ofert" }));
      await screen.findByText("Zaznaczono 25");
    } else {
      fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz ofertę Kubek 1" }));
      await screen.findByText("Zaznaczono 1");
    }
    if (change === "no channel") {
      fireEvent.click(screen.getByRole("button", { name: /^Kanał sprzedaży/ }));
      await screen.findByText("Wszystkie", { selector: "label" });
      fireEvent.click(screen.getAllByRole("checkbox")[0]);
      await screen.findByText("Spróbuj innych filtrów");
    } else {
      fireEvent.change(screen.getByRole("textbox", { name: "Szukaj" }), { target: { value: "kub" } });
      await screen.findByRole("alert");
    }
    // The bar fades out once nothing is selected.
    await waitFor(() => expect(screen.queryAllByText(/^Zaznaczono/)).toHaveLength(0));
    expect(screen.queryByRole("button", { name: "Usuń z Vestrano" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Zmiana zbiorcza" })).toBeNull();
  });

  it("while a new search loads, the page shown offers no whole result of it", async () => {
    const rows = Array.from({ length: 25 }, (_, i) => row(i + 1));
    fake.on("fetch_offers_page_data_by_filters", ({ params }) =>
      (params as GetOffersParams).search === "" ? pageOf(rows, params as GetOffersParams) : new Promise(() => undefined),
    );
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.change(screen.getByRole("textbox", { name: "Szukaj" }), { target: { value: "kub" } });
    await waitFor(() => expect(lastParams().search).toBe("kub"));
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz oferty na tej stronie" }));
    await screen.findByText("Zaznaczono 20");
    expect(screen.queryByRole("button", { name: "Zaznacz wszystkie 25 ofert" })).toBeNull();
  });

  it("a bulk edit is confirmed twice, a change withdraws the question, and the list reloads after it", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([row(1), row(2)], params as GetOffersParams));
    fake.on("offers_bulk_edit", () => null);
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz ofertę Kubek 2" }));
    fireEvent.click(await screen.findByRole("button", { name: "Zmiana zbiorcza" }));
    const dialog = await screen.findByRole("dialog", { name: "Zmiana zbiorcza" });
    const confirm = within(dialog).getByRole("button", { name: "Potwierdź" });
    expect((confirm as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText("Zmiana ceny w procentach"), { target: { value: "-10" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Potwierdź" }));
    within(dialog).getByText("Na pewno?");
    fireEvent.click(within(dialog).getByRole("radio", { name: "Końcówka ,99" }));
    expect(within(dialog).queryByText("Na pewno?")).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "Potwierdź" }));
    const before = listCalls().length;
    fireEvent.click(within(dialog).getByRole("button", { name: "Tak, zmień" }));
    await waitFor(() =>
      expect(fake.calls.find((c) => c.cmd === "offers_bulk_edit")?.args).toEqual({
        params: { scope: { kind: "ids", ids: [2] }, edit: { field: "price", mode: "percent", value: -10, rounding: "ending99" } },
      }),
    );
    await waitFor(() => expect(listCalls().length).toBeGreaterThan(before));
    await screen.findByText("Zmiana zbiorcza zakończona");
  });

  it("a bulk edit whose answer the lost connection took is told as not known, not as stopped", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([row(1)], params as GetOffersParams));
    fake.on("offers_bulk_edit", () => {
      throw new TransportError("the connection to the program was lost");
    });
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz ofertę Kubek 1" }));
    fireEvent.click(await screen.findByRole("button", { name: "Zmiana zbiorcza" }));
    const dialog = await screen.findByRole("dialog", { name: "Zmiana zbiorcza" });
    fireEvent.change(within(dialog).getByLabelText("Zmiana ceny w procentach"), { target: { value: "10" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Potwierdź" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Tak, zmień" }));
    await screen.findByText("Nie wiadomo, czy zmiana zbiorcza się skończyła");
    expect(screen.getByText(/zmiana mogła zostać wprowadzona/)).toBeTruthy();
    expect(screen.queryByText("Zmiana zbiorcza przerwana")).toBeNull();
  });

  it("Escape closes an open dialog and keeps the selection", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([row(1)], params as GetOffersParams));
    fake.on("offers_sync_scopes", () => []);
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz ofertę Kubek 1" }));
    fireEvent.click(screen.getByRole("button", { name: "Synchronizuj z platformami" }));
    await screen.findByRole("dialog", { name: "Synchronizuj z platformami" });
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    screen.getByText("Zaznaczono 1");
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(screen.queryByText("Zaznaczono 1")).toBeNull());
  });

  it("a new offer whose command the program lacks shows the failure in the dialog", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([row(1)], params as GetOffersParams));
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.click(screen.getByRole("button", { name: "Nowa oferta" }));
    const dialog = await screen.findByRole("dialog", { name: "Nowa oferta" });
    fireEvent.click(await within(dialog).findByRole("radio", { name: /shop/ }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Edytuj ofertę" }));
    await within(dialog).findByText("Command offers_create not found");
    expect(screen.getByTestId("where").textContent).toBe("/oferty");
  });
});

/** Two connected Allegro accounts of one name, told apart by their integrations, and one offer listed. */
function twoShopsOfOneName() {
  fake.on("list_integrations", () => [
    { id: 5, platform: "allegro", accountName: "sklep", status: "CONNECTED" },
    { id: 9, platform: "allegro", accountName: "sklep", status: "CONNECTED" },
  ]);
  fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([row(1)], params as GetOffersParams));
}

describe("two accounts of one name", () => {
  it("a new offer goes to the account picked, named with its integration", async () => {
    twoShopsOfOneName();
    fake.on("offers_create", () => 77);
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.click(screen.getByRole("button", { name: "Nowa oferta" }));
    const dialog = await screen.findByRole("dialog", { name: "Nowa oferta" });
    const radios = await within(dialog).findAllByRole("radio", { name: /sklep/ });
    expect(radios).toHaveLength(2);
    fireEvent.click(radios[1]);
    expect(radios[1].getAttribute("aria-checked")).toBe("true");
    expect(radios[0].getAttribute("aria-checked")).toBe("false");
    fireEvent.click(within(dialog).getByRole("button", { name: "Edytuj ofertę" }));
    await waitFor(() => expect(fake.calls.find((c) => c.cmd === "offers_create")?.args).toEqual({ account: { platform: "allegro", account: "sklep", integrationId: 9 } }));
  });
});

describe("synchronisation", () => {
  it("a dialog with a bad address cannot start; while a run goes on no other starts", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([row(1)], params as GetOffersParams));
    fake.on("offers_sync_scopes", ({ platform }) => (platform === "allegro" ? ["active", "drafts", "ended"] : []));
    renderAt("/oferty");
    await screen.findByText("Kubek 1");
    fireEvent.click(screen.getByRole("button", { name: "Synchronizuj z platformami" }));
    const dialog = await screen.findByRole("dialog", { name: "Synchronizuj z platformami" });
    fireEvent.click(within(dialog).getByRole("radio", { name: "Linki" }));
    fireEvent.change(within(dialog).getByLabelText("Linki do ofert"), { target: { value: "https://allegro.pl/oferta/1\nallegro.pl" } });
    within(dialog).getByText("1 wpis nie jest linkiem, np. allegro.pl");
    expect((within(dialog).getByRole("button", { name: "Synchronizuj" }) as HTMLButtonElement).disabled).toBe(true);

    // By accounts: the last scope of an account stays chosen.
    fireEvent.click(within(dialog).getByRole("radio", { name: "Konta" }));
    fireEvent.click(await within(dialog).findByRole("button", { name: "Które oferty pobrać: shop" }));
    fireEvent.click(within(dialog).getByRole("checkbox", { name: "Aktywne" }));
    fireEvent.click(within(dialog).getByRole("checkbox", { name: "Szkice" }));
    expect((within(dialog).getByRole("checkbox", { name: "Zakończone" }) as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(within(dialog).getByRole("checkbox", { name: "Wszystkie konta" }));
    fake.on("offers_sync_by_accounts", () => new Promise(() => undefined));
    fireEvent.click(within(dialog).getByRole("button", { name: "Synchronizuj" }));
    await waitFor(() =>
      expect(fake.calls.find((c) => c.cmd === "offers_sync_by_accounts")?.args).toEqual({
        accounts: [
          { channel: shop, scopes: ["ended"] },
          { channel: erli, scopes: [] },
        ],
      }),
    );
    await screen.findByText("Synchronizacja ofert z kont");
    fireEvent.click(screen.getByRole("button", { name: "Synchronizuj z platformami" }));
    const again = await screen.findByRole("dialog", { name: "Synchronizuj z platformami" });
    within(again).getByText("Trwa inna synchronizacja — nowa ruszy, gdy ta się skończy.");
    fireEvent.click(within(again).getByRole("checkbox", { name: "Wszystkie konta" }));
    expect((within(again).getByRole("button", { name: "Synchronizuj" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(again).getByRole("button", { name: "Anuluj" }));

    // The end with failures: the partial title and one line per failure; the list reloads.
    const before = listCalls().length;
    emit("offers-sync-end", { added: 2, updated: 1, skipped: 0, failures: [{ account: "allegro:shop", message: "err_local_timeout" }] });
    await screen.findByText("Synchronizacja zakończona z błędami");
    screen.getByText("allegro:shop");
    await waitFor(() => expect(listCalls().length).toBe(before + 1));
  });
});

describe("unfinished work", () => {
  it("resumes a job and a failed discard reloads the list", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([row(1)], params as GetOffersParams));
    fake.on("offers_load_pending_jobs", () => [{ jobId: 7, done: 1, total: 4, updatedAt: "2026-12-01T10:00:00.000Z" }]);
    fake.fail("offers_job_delete", "err_local_database");
    fake.on("offers_job_load", () => []);
    fake.on("offers_job_assets_status", () => ({ jobId: 7, done: 0, total: 0, running: false }));
    renderAt("/oferty");
    await screen.findByText(/Uzupełnione 1 z 4/);
    fireEvent.click(screen.getByRole("button", { name: "Usuń" }));
    fireEvent.click(screen.getByRole("button", { name: "Tak, usuń" }));
    await waitFor(() => expect(fake.commandsCalled().filter((c) => c === "offers_load_pending_jobs")).toHaveLength(2));
    fireEvent.click(await screen.findByRole("button", { name: "Wznów" }));
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty/multi-listing/7"));
  });
});

describe("multi-listing screens", () => {
  it("the setup opened without offers goes back to the list", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([row(1)], params as GetOffersParams));
    renderAt("/oferty/multi-listing/nowy");
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty"));
  });

  it("confirm needs an account and a common field, then the created job opens", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([row(1)], params as GetOffersParams));
    fake.on("offers_job_create", () => 12);
    fake.on("offers_job_load", () => [row(1, { status: null })]);
    fake.on("offers_job_assets_status", () => ({ jobId: 12, done: 1, total: 1, running: false }));
    renderAt("/oferty/multi-listing/nowy", { offers: [row(1), row(5)] });
    fireEvent.click((await screen.findByText("e", { exact: true })).closest("button")!);
    // Only marketplace accounts hold offers: the courier account is not offered.
    expect(screen.queryByText("k", { exact: true })).toBeNull();
    const confirm = screen.getByRole("button", { name: "Wystaw na tych kontach" }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    expect(confirm.title).toBe("Wybierz co najmniej jedno konto i jedno pole wspólne");
    fireEvent.click(screen.getByRole("button", { name: "Stawka VAT" }));
    expect(confirm.disabled).toBe(false);
    fireEvent.click(confirm);
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty/multi-listing/12"));
    expect(fake.calls.find((c) => c.cmd === "offers_job_create")?.args).toEqual({
      params: {
        offerIds: [1, 5],
        commonData: { title: false, description: false, images: false, ean: false, price: false, quantity: false, vatRate: true, sku: false },
        accounts: [erli],
      },
    });
  });

  it("of two accounts of one name the job copies to the one picked, named with its integration", async () => {
    twoShopsOfOneName();
    fake.on("offers_job_create", () => 12);
    fake.on("offers_job_load", () => [row(1, { status: null })]);
    fake.on("offers_job_assets_status", () => ({ jobId: 12, done: 1, total: 1, running: false }));
    renderAt("/oferty/multi-listing/nowy", { offers: [row(1)] });
    const named = await screen.findAllByText("sklep", { exact: true });
    expect(named).toHaveLength(2);
    fireEvent.click(named[1].closest("button")!);
    fireEvent.click(screen.getByRole("button", { name: "Stawka VAT" }));
    fireEvent.click(screen.getByRole("button", { name: "Wystaw na tych kontach" }));
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty/multi-listing/12"));
    const sent = fake.calls.find((c) => c.cmd === "offers_job_create")?.args as { params: { accounts: unknown } } | undefined;
    expect(sent?.params.accounts).toEqual([{ platform: "allegro", account: "sklep", integrationId: 9 }]);
  });

  it("a stalled photo download is restarted on entering and shown until it ends", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([], params as GetOffersParams));
    fake.on("offers_job_load", () => [row(1, { status: null, assetsReady: true }), row(2, { status: null, assetsReady: false })]);
    fake.on("offers_job_assets_status", () => ({ jobId: 3, done: 3, total: 5, running: false }));
    fake.on("offers_job_fetch_assets", () => null);
    renderAt("/oferty/multi-listing/3");
    await screen.findByText("Pobieranie zdjęć: 3 z 5 ofert");
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "offers_job_fetch_assets")).toEqual([{ cmd: "offers_job_fetch_assets", args: { jobId: 3 } }]));
    screen.getByRole("button", { name: "Pokaż szkice oferty: Kubek 1" });
    screen.getByRole("img", { name: "Trwa pobieranie zdjęcia…" });
    emit("offers-job-assets-progress", { jobId: 99, done: 0, total: 9, running: true });
    emit("offers-job-assets-progress", { jobId: 3, done: 4, total: 5, running: true });
    await screen.findByText("Pobieranie zdjęć: 4 z 5 ofert");
  });

  it("a download that ended while the screen opened, after its rows were read, shows the rows as they are now", async () => {
    // The rows are read before the last picture is in; its end event goes out before the screen
    // listens, so only the status read after the listeners are in place tells of the end.
    let ready = false;
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([], params as GetOffersParams));
    fake.on("offers_job_load", () => [row(1, { status: null, assetsReady: ready })]);
    fake.on("offers_job_assets_status", () => {
      ready = true;
      return { jobId: 3, done: 1, total: 1, running: false };
    });
    renderAt("/oferty/multi-listing/3");
    await screen.findByRole("button", { name: "Pokaż szkice oferty: Kubek 1" });
    expect(screen.queryByRole("img", { name: "Trwa pobieranie zdjęcia…" })).toBeNull();
    expect(fake.calls.filter((c) => c.cmd === "offers_job_fetch_assets")).toEqual([]);
  });

  it("a download that ends with pictures missing shows the failure on its rows with a retry, never a spinner", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([], params as GetOffersParams));
    fake.on("offers_job_load", () => [row(1, { status: null, assetsReady: true }), row(2, { status: null, assetsReady: false })]);
    fake.on("offers_job_assets_status", () => ({ jobId: 3, done: 1, total: 2, running: true }));
    fake.on("offers_job_fetch_assets", () => null);
    renderAt("/oferty/multi-listing/3");
    await screen.findByRole("img", { name: "Trwa pobieranie zdjęcia…" });
    emit("offers-job-assets-end", { jobId: 3 });
    const failed = await screen.findByTestId("job-assets-failed");
    expect(failed.textContent).toContain("Nie udało się pobrać zdjęć 1 z 2 ofert");
    expect(screen.queryByRole("img", { name: "Trwa pobieranie zdjęcia…" })).toBeNull();
    screen.getByRole("img", { name: "Nie udało się pobrać zdjęć tej oferty" });
    fireEvent.click(within(failed).getByRole("button", { name: "Ponów" }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "offers_job_fetch_assets")).toHaveLength(1));
    expect(screen.queryByTestId("job-assets-failed")).toBeNull();
    await screen.findByRole("img", { name: "Trwa pobieranie zdjęcia…" });
  });

  it("a drafts route whose template is not a base offer of the job goes back to the job", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([], params as GetOffersParams));
    fake.on("offers_job_load", () => [row(1, { status: null })]);
    fake.on("offers_job_assets_status", () => ({ jobId: 3, done: 1, total: 1, running: false }));
    fake.on("offers_job_listings", () => ({ listings: [], offers: [] }));
    renderAt("/oferty/multi-listing/3/8");
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty/multi-listing/3"));
  });

  it("lists the drafts and only the listings that left the draft state", async () => {
    fake.on("fetch_offers_page_data_by_filters", ({ params }) => pageOf([], params as GetOffersParams));
    fake.on("offers_job_load", () => [row(1, { status: null, title: "Baza" })]);
    fake.on("offers_job_assets_status", () => ({ jobId: 3, done: 1, total: 1, running: false }));
    fake.on("offers_job_listings", () => ({
      listings: [
        { id: 1, channel: erli, state: "draft", listedAt: null, offerId: 20 },
        { id: 2, channel: { platform: "allegro", account: "inne" }, state: "deleted", listedAt: "2026-12-01T10:00:00.000Z", offerId: null },
      ],
      offers: [row(20, { status: "draft", channel: erli, title: "Szkic erli" })],
    }));
    renderAt("/oferty/multi-listing/3/1");
    await screen.findByText("Szkic erli");
    await screen.findByText("Kopiuj ofertę „Baza” na inne konta");
    screen.getByText("Wystawiona na 1 koncie");
    screen.getByText("Allegro · inne");
    screen.getByText("Wystawiona, brak na liście ofert");
    expect(screen.queryByText("Erli · e")).toBeNull();
  });
});
