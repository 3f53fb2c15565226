// The invoice list against a fake program: the page request per family and subject, the chosen
// account, the selection actions and the invoice view's actions.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Link, MemoryRouter, Route, Routes } from "react-router";
import { resetSessionForTests, signIn } from "../../api/session";
import { FakeTransport, flush } from "../../test/fakeTransport";
import { setTransport } from "../../transport/transport";
import type { InvoiceDetails } from "./api";
import InvoicesArea from "./InvoicesArea";
import InvoiceDetailsScreen from "./InvoiceDetailsScreen";
import { extraTabs } from "./InvoiceExtras";
import { chosenAccount, invoicesParams, partyLines, selectionActions, DEFAULT_INVOICE_FILTERS, type InvoiceListRow } from "./invoicesList";

function row(id: string, status: InvoiceListRow["status"], extra: Partial<InvoiceListRow> = {}): InvoiceListRow {
  return {
    id,
    invoiceNumber: `FV/${id}`,
    ksefNumber: null,
    status,
    issueDate: "2026-03-01",
    permanentStorageDate: null,
    counterparty: { name: `Firma ${id}`, identifier: "1234563218" },
    seller: { name: "Sprzedawca", identifier: "5252248481" },
    buyer: { name: null, identifier: "1234563218" },
    gross: { amountMinor: 12300, currency: "PLN" },
    vat: { amountMinor: 2300, currency: "PLN" },
    ...extra,
  };
}

let fake: FakeTransport;
beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
  fake.on("get_ksef_notices", () => []);
  fake.on("invoices_sync_status", () => ({ running: false, progress: null, summary: null, error: null }));
  fake.on("send_pending_invoices_status", () => ({ running: false, progress: null, summary: null, error: null }));
});
afterEach(cleanup);

const pageCalls = () => fake.calls.filter((c) => c.cmd === "get_invoices_page");
const lastParams = () => pageCalls().at(-1)!.args.params as Record<string, unknown>;

function renderList() {
  return render(
    <MemoryRouter initialEntries={["/faktury"]}>
      <Routes>
        <Route path="/faktury" element={<InvoicesArea />}>
          <Route path=":invoiceId" element={<p>otwarta faktura</p>} />
        </Route>
      </Routes>
    </MemoryRouter>,
  );
}

describe("invoice list rules", () => {
  it.each([
    [{ family: "farmer", type: "all" }, ["VatRr", "KorVatRr"]],
    [{ family: "public", type: "all" }, ["VatPef", "VatPefSp", "KorPef"]],
    [{ family: "standard", type: "Zal" }, ["Zal"]],
    // A type stored for another family reads as the whole family.
    [{ family: "farmer", type: "Zal" }, ["VatRr", "KorVatRr"]],
  ] as const)("asks for the types of %j", (change, types) => {
    const params = invoicesParams(3, { ...DEFAULT_INVOICE_FILTERS, ...change }, "  FV/1 ", 50);
    expect(params).toEqual({ accountId: 3, subject: "sales", invoiceTypes: types, status: "all", search: "FV/1", pageSize: 50, pageIndex: 0 });
  });

  it("allows sending only drafts and pending invoices, deleting only drafts and editing one", () => {
    expect(selectionActions([{ status: "draft" }, { status: "accepted" }])).toEqual({ edit: false, send: false, deleteDrafts: false });
    expect(selectionActions([{ status: "draft" }, { status: "pending" }])).toEqual({ edit: false, send: true, deleteDrafts: false });
    expect(selectionActions([{ status: "draft" }])).toEqual({ edit: true, send: true, deleteDrafts: true });
    expect(selectionActions([])).toEqual({ edit: false, send: false, deleteDrafts: false });
  });

  it("falls back to the first account when the stored one is gone", () => {
    const accounts = [{ id: 4, nip: "1", status: "CONNECTED" as const }, { id: 9, nip: "2", status: "ERROR" as const }];
    expect(chosenAccount(accounts, 9)?.id).toBe(9);
    expect(chosenAccount(accounts, 77)?.id).toBe(4);
    expect(chosenAccount([], 4)).toBeNull();
  });

  it("shows a party by name, else by identifier", () => {
    expect(partyLines({ name: "ACME", identifier: "123" })).toEqual({ main: "ACME", sub: "123" });
    expect(partyLines({ name: " ", identifier: "123" })).toEqual({ main: "123", sub: null });
    expect(partyLines(null)).toEqual({ main: null, sub: null });
  });
});

describe("invoices screen", () => {
  it("asks for the stored account's page, shows seller and buyer for the other role and disables sending with nothing pending", async () => {
    sessionStorage.setItem("vestrano:faktury:account:v1", "9");
    fake.on("list_ksef_accounts", () => [
      { id: 4, nip: "5252248481", status: "CONNECTED" },
      { id: 9, nip: "1234563218", status: "CONNECTED" },
    ]);
    fake.on("get_invoices_page", () => ({ rows: [row("1", "accepted", { ksefNumber: "5252248481-20260301-ABCDEF-123456-01" })], total: 1, pendingCount: 0 }));
    renderList();
    await screen.findByText("FV/1");
    expect(lastParams()).toMatchObject({ accountId: 9, subject: "sales", invoiceTypes: ["Vat", "Zal", "Kor", "Roz", "Upr", "KorZal", "KorRoz"], pageSize: 20 });
    expect(screen.getByRole("columnheader", { name: "Kontrahent" })).toBeTruthy();
    const send = screen.getByRole("button", { name: /Wyślij oczekujące/ });
    expect((send as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Inne" }));
    await waitFor(() => expect(lastParams()).toMatchObject({ subject: "other", pageIndex: 0 }));
    await screen.findByRole("columnheader", { name: "Sprzedawca" });
    expect(screen.getByRole("columnheader", { name: "Nabywca" })).toBeTruthy();
    expect(screen.queryByRole("columnheader", { name: "Kontrahent" })).toBeNull();

    // The types are named in words, the full name as the tooltip.
    const advance = screen.getByRole("button", { name: "Zaliczkowa" });
    expect(advance.getAttribute("title")).toBe("Faktura zaliczkowa");
    expect(screen.queryByRole("button", { name: "Zal" })).toBeNull();

    fireEvent.change(screen.getByRole("combobox", { name: "Grupa faktur" }), { target: { value: "farmer" } });
    await waitFor(() => expect(lastParams()).toMatchObject({ invoiceTypes: ["VatRr", "KorVatRr"] }));
    expect(screen.getByRole("button", { name: "Korekta VAT RR" })).toBeTruthy();
  });

  it("shows the pending badge and starts sending pending invoices for the chosen account", async () => {
    fake.on("list_ksef_accounts", () => [{ id: 4, nip: "5252248481", status: "CONNECTED" }]);
    fake.on("get_invoices_page", () => ({ rows: [row("1", "pending")], total: 1, pendingCount: 3 }));
    fake.on("send_pending_invoices", () => null);
    renderList();
    const send = await screen.findByRole("button", { name: /Wyślij oczekujące/ });
    expect(within(send).getByText("3")).toBeTruthy();
    fireEvent.click(send);
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "send_pending_invoices").map((c) => c.args)).toEqual([{ accountId: 4 }]));
  });

  it("sends chosen drafts, clears the selection and asks for the page again", async () => {
    fake.on("list_ksef_accounts", () => [{ id: 4, nip: "5252248481", status: "CONNECTED" }]);
    fake.on("get_invoices_page", () => ({ rows: [row("1", "draft"), row("2", "accepted")], total: 2, pendingCount: 0 }));
    fake.on("send_selected_invoices", () => null);
    renderList();
    await screen.findByText("FV/1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz fakturę FV/1" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz fakturę FV/2" }));
    await screen.findByText("Zaznaczono: 2");
    expect((screen.getByRole("button", { name: "Wyślij do KSeF" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Usuń szkic" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz fakturę FV/2" }));
    const before = pageCalls().length;
    fireEvent.click(screen.getByRole("button", { name: "Wyślij do KSeF" }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "send_selected_invoices").map((c) => c.args)).toEqual([{ invoiceIds: ["1"] }]));
    await waitFor(() => expect(pageCalls().length).toBeGreaterThan(before));
    await waitFor(() => expect((screen.getByRole("checkbox", { name: "Zaznacz fakturę FV/1" }) as HTMLInputElement).checked).toBe(false));
  });

  it("keeps the dialog open with the failure when deleting drafts fails", async () => {
    fake.on("list_ksef_accounts", () => [{ id: 4, nip: "5252248481", status: "CONNECTED" }]);
    fake.on("get_invoices_page", () => ({ rows: [row("1", "draft")], total: 1, pendingCount: 0 }));
    fake.fail("delete_invoice_drafts", "err_local_database");
    renderList();
    await screen.findByText("FV/1");
    fireEvent.click(screen.getByRole("checkbox", { name: "Zaznacz fakturę FV/1" }));
    fireEvent.click(await screen.findByRole("button", { name: "Usuń szkic" }));
    const dialog = await screen.findByRole("dialog", { name: "Usunąć zaznaczone szkice?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Usuń szkic" }));
    await waitFor(() => expect(within(dialog).getByRole("alert")).toBeTruthy());
    expect(screen.getByRole("dialog", { name: "Usunąć zaznaczone szkice?" })).toBeTruthy();
  });

  it("asks once for each thing it shows when it opens, and once for the page when an open invoice closes", async () => {
    fake.on("list_ksef_accounts", () => [{ id: 4, nip: "5252248481", status: "CONNECTED" }]);
    fake.on("get_invoices_page", () => ({ rows: [row("1", "accepted")], total: 1, pendingCount: 0 }));
    render(
      <MemoryRouter initialEntries={["/faktury/1"]}>
        <Routes>
          <Route path="/faktury" element={<InvoicesArea />}>
            <Route path=":invoiceId" element={<Link to="/faktury">Wróć do listy</Link>} />
          </Route>
        </Routes>
      </MemoryRouter>,
    );
    fireEvent.click(await screen.findByRole("link", { name: "Wróć do listy" }));
    await screen.findByText("FV/1");
    await flush(10);
    await new Promise((r) => setTimeout(r, 50));
    await waitFor(() => expect(fake.commandCounts()).toEqual({ list_ksef_accounts: 1, get_ksef_notices: 1, get_invoices_page: 1 }));

    // Back from another invoice: the page once more, nothing else.
    fireEvent.click(screen.getByText("FV/1"));
    fireEvent.click(await screen.findByRole("link", { name: "Wróć do listy" }));
    await screen.findByText("FV/1");
    await flush(10);
    await new Promise((r) => setTimeout(r, 50));
    await waitFor(() => expect(pageCalls()).toHaveLength(2));
  });

  it("without an account offers the integrations and asks for no page", async () => {
    fake.on("list_ksef_accounts", () => []);
    renderList();
    await screen.findByText(/Nie masz podłączonego konta KSeF/);
    expect(screen.getByRole("button", { name: "Otwórz Integracje" })).toBeTruthy();
    expect(pageCalls()).toEqual([]);
  });

  it("asks a broken account to be connected again", async () => {
    fake.on("list_ksef_accounts", () => [{ id: 4, nip: "5252248481", status: "ERROR" }]);
    fake.on("get_invoices_page", () => ({ rows: [], total: 0, pendingCount: 0 }));
    renderList();
    await screen.findByText(/wymaga ponownego podłączenia/);
    expect(screen.getByText("Brak faktur dla wybranych filtrów.")).toBeTruthy();
  });
});

function details(extra: Partial<InvoiceDetails> = {}): InvoiceDetails {
  return {
    id: "7",
    invoiceNumber: "FV/7",
    type: "Vat",
    status: "pending",
    invoicingMode: "online",
    statusMessage: null,
    ksef: {
      ksefNumber: null,
      formCode: "FA (3)",
      issueDate: "2026-03-01",
      invoicingDate: null,
      acquisitionDate: null,
      permanentStorageDate: null,
      net: { value: "100.00", currency: "PLN" },
      vat: { value: "23.00", currency: "PLN" },
      gross: { value: "123.00", currency: "PLN" },
      isSelfInvoicing: false,
      hasAttachment: false,
      invoiceHash: null,
      correctedInvoiceHash: null,
    },
    document: null,
    documentIssue: { kind: "missing", message: null },
    capabilities: { correct: "hidden", xml: "enabled", fetchXml: "hidden", upo: "disabled", send: "enabled", checkStatus: "hidden" },
    history: [],
    related: [],
    qr: [],
    ...extra,
  } as InvoiceDetails;
}

function renderDetails() {
  return render(
    <MemoryRouter initialEntries={["/faktury/7"]}>
      <Routes>
        <Route path="/faktury/:invoiceId" element={<InvoiceDetailsScreen />} />
      </Routes>
    </MemoryRouter>,
  );
}

describe("invoice view actions", () => {
  it("sends once for two quick presses and then reloads the details", async () => {
    let release: () => void = () => {};
    fake.on("get_invoice_details", () => details());
    fake.on("send_invoice", () => new Promise<null>((resolve) => (release = () => resolve(null))));
    renderDetails();
    const send = await screen.findByRole("button", { name: "Wyślij do KSeF" });
    fireEvent.click(send);
    fireEvent.click(send);
    const loads = fake.calls.filter((c) => c.cmd === "get_invoice_details").length;
    await act(async () => release());
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "get_invoice_details").length).toBeGreaterThan(loads));
    expect(fake.calls.filter((c) => c.cmd === "send_invoice")).toHaveLength(1);
  });

  it("greys out a disabled UPO with its reason and leaves out a hidden one", async () => {
    fake.on("get_invoice_details", () => details());
    const { unmount } = renderDetails();
    const upo = await screen.findByRole("button", { name: "Pobierz UPO" });
    expect((upo as HTMLButtonElement).disabled).toBe(true);
    expect(upo.closest("[title]")?.getAttribute("title")).toMatch(/tylko dla faktur wysłanych z Vestrano/);
    unmount();
    fake.on("get_invoice_details", () => details({ capabilities: { correct: "hidden", xml: "enabled", fetchXml: "hidden", upo: "hidden", send: "hidden", checkStatus: "hidden" } }));
    renderDetails();
    await screen.findByRole("button", { name: "Pobierz XML" });
    expect(screen.queryByRole("button", { name: "Pobierz UPO" })).toBeNull();
  });

  it("shows a failed action under the buttons", async () => {
    fake.on("get_invoice_details", () => details({ capabilities: { correct: "hidden", xml: "hidden", fetchXml: "hidden", upo: "hidden", send: "hidden", checkStatus: "enabled" } }));
    fake.fail("check_invoice_status", "err_server_unavailable");
    renderDetails();
    fireEvent.click(await screen.findByRole("button", { name: "Sprawdź stan w KSeF" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toMatch(/Serwer nie odpowiada/);
    // The failure sits under the action buttons, in the same card.
    expect(alert.parentElement?.contains(screen.getByRole("button", { name: "Sprawdź stan w KSeF" }))).toBe(true);
  });

  it("reads the invoice again after a check that failed, so that its state is the one the program now holds", async () => {
    const processing = details({ status: "processing", capabilities: { correct: "hidden", xml: "hidden", fetchXml: "hidden", upo: "hidden", send: "hidden", checkStatus: "enabled" } });
    let stored = processing;
    fake.on("get_invoice_details", () => stored);
    fake.on("check_invoice_status", () => {
      // The issue never reached KSeF: the program put the invoice back among the pending ones.
      stored = details({ status: "pending", statusMessage: "err_invoice_issue_cut_off" });
      throw "err_invoice_issue_cut_off";
    });
    renderDetails();
    fireEvent.click(await screen.findByRole("button", { name: "Sprawdź stan w KSeF" }));
    await screen.findByRole("button", { name: "Wyślij do KSeF" });
    expect(screen.getAllByText("Oczekuje na wysłanie").length).toBeGreaterThan(0);
    expect(screen.queryByText("Przetwarzana przez KSeF")).toBeNull();
    expect(screen.getAllByText(/Wystawianie faktury przerwano, zanim trafiła do KSeF/).length).toBeGreaterThan(0);
  });

  it("opens the extra card on the QR codes when there is no history", () => {
    const qr = [{ kind: "invoice" as const, url: "https://qr/1", svg: "<svg/>", label: "OFFLINE" }];
    expect(extraTabs(details({ qr }))).toEqual(["qr"]);
    expect(extraTabs(details({ qr, history: [{ kind: "created", at: "2026-03-01T10:00:00Z", message: null }] }))).toEqual(["history", "qr"]);
  });
});
