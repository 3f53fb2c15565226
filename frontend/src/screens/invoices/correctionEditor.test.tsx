// The correction editor's two ways of issuing: online to KSeF and offline, with the hints about
// the corrected invoice's KSeF account.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import { resetSessionForTests, signIn } from "../../api/session";
import { FakeTransport } from "../../test/fakeTransport";
import { TransportError, setTransport } from "../../transport/transport";
import type { CorrectionSource, InvoiceSeller } from "./api";
import { correctionFormOf, correctionLines } from "./correction";
import { CorrectionScreen } from "./InvoiceEditors";
import { newForm, newInvoiceDraft, newLine } from "./rules";

const SELLER: InvoiceSeller = {
  id: 1,
  nip: "5252248481",
  name: "Sklep Jan",
  street: "ul. Prosta 1",
  postalCode: "00-001",
  city: "Warszawa",
  cashMethod: false,
  ksefConnected: true,
  ksefOffline: true,
};

function source(
  lines = [
    { ...newLine(1), name: "Kubek", unitPrice: "10", rate: "23" },
    { ...newLine(2), name: "Talerz", unitPrice: "5", rate: "8" },
  ],
): CorrectionSource {
  const form = newForm(1, "2026-02-10");
  form.number = "FV/1/02/2026";
  form.buyer = { ...form.buyer, name: "Klient", idValue: "1234563218" };
  form.lines = lines;
  const original = newInvoiceDraft(form, SELLER, { vat: [], gross: "15.00" })!;
  return { accountId: 3, invoiceId: "7", kind: "KOR", corrected: { number: "FV/1/02/2026", issueDate: "2026-02-10", ksefNumber: "K-1" }, original };
}

let fake: FakeTransport;
beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
  fake.on("get_invoice_correction_source", () => source());
  fake.on("list_invoice_sellers", () => [SELLER]);
  fake.on("list_ksef_accounts", () => [{ id: 3, nip: SELLER.nip, status: "CONNECTED" }]);
  fake.on("invoice_draft_totals", () => ({ vat: [{ group: "reduced1", net: "-4.63", vat: "-0.37", vatPln: null }], gross: "-5.00" }));
});
afterEach(cleanup);

function renderCorrection() {
  render(
    <MemoryRouter initialEntries={["/faktury/korekta/7"]}>
      <Routes>
        <Route path="/faktury/korekta/:invoiceId" element={<CorrectionScreen />} />
        <Route path="/faktury/:invoiceId" element={<p>otwarta faktura</p>} />
        <Route path="/faktury" element={<p>lista faktur</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

async function fillRemovingTheSecondLine() {
  fireEvent.change(await screen.findByRole("textbox", { name: "Numer faktury korygującej" }), { target: { value: "FK/1/03/2026" } });
  fireEvent.change(screen.getByRole("textbox", { name: "Przyczyna korekty" }), { target: { value: "zwrot" } });
  fireEvent.click(screen.getByRole("button", { name: "Usuń pozycję 2 (zwrot całości)" }));
}

describe("correction editor", () => {
  it("issues online with the corrected invoice's account and opens the new invoice", async () => {
    let answer: (id: string) => void = () => undefined;
    fake.on("issue_invoice_online", () => new Promise<string>((resolve) => (answer = resolve)));
    renderCorrection();
    await fillRemovingTheSecondLine();
    const online = screen.getByRole("button", { name: "Wystaw korektę i wyślij do KSeF" }) as HTMLButtonElement;
    await waitFor(() => expect(online.disabled).toBe(false));
    fireEvent.click(online);
    fireEvent.click(online);
    // While it runs neither way of issuing can be pressed.
    await waitFor(() => expect((screen.getByRole("button", { name: "Wystaw korektę offline" }) as HTMLButtonElement).disabled).toBe(true));
    const calls = fake.calls.filter((c) => c.cmd === "issue_invoice_online");
    expect(calls).toHaveLength(1);
    expect(calls[0].args.accountId).toBe(3);
    const fa3 = (calls[0].args.draft as { fa3: { kind: string; lines: { name: string; before: boolean }[] } }).fa3;
    expect(fa3.kind).toBe("KOR");
    expect(fa3.lines.map((l) => [l.name, l.before])).toEqual([
      ["Kubek", true],
      ["Talerz", true],
      ["Kubek", false],
    ]);
    expect(fake.calls.some((c) => c.cmd === "issue_invoice_offline")).toBe(false);
    answer("12");
    await screen.findByText("otwarta faktura");
  });

  it("says the account needs connecting again and leaves only the offline issue", async () => {
    fake.on("list_ksef_accounts", () => [{ id: 3, nip: SELLER.nip, status: "ERROR" }]);
    fake.on("issue_invoice_offline", () => "13");
    renderCorrection();
    await fillRemovingTheSecondLine();
    await screen.findByText("Konto KSeF faktury korygowanej wymaga ponownego podłączenia w Integracjach, zanim wyślesz korektę.");
    const offline = screen.getByRole("button", { name: "Wystaw korektę offline" }) as HTMLButtonElement;
    await waitFor(() => expect(offline.disabled).toBe(false));
    expect((screen.getByRole("button", { name: "Wystaw korektę i wyślij do KSeF" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(offline);
    await screen.findByText("otwarta faktura");
    expect(fake.calls.find((c) => c.cmd === "issue_invoice_offline")!.args.accountId).toBe(3);
  });

  it("says the corrected invoice's account is gone and issues nothing", async () => {
    fake.on("list_ksef_accounts", () => []);
    renderCorrection();
    await fillRemovingTheSecondLine();
    await screen.findByText("Konto KSeF faktury korygowanej nie jest już podłączone. Podłącz je ponownie w Integracjach.");
    expect((screen.getByRole("button", { name: "Wystaw korektę i wyślij do KSeF" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Wystaw korektę offline" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("corrects a whole returned line to a quantity of 0, keeping the lines' rates, under the number from the numbering", async () => {
    fake.on("next_invoice_number", () => "FV/5/03/2026");
    fake.on("issue_invoice_offline", () => "14");
    renderCorrection();
    const number = (await screen.findByRole("textbox", { name: "Numer faktury korygującej" })) as HTMLInputElement;
    await waitFor(() => expect(number.value).toBe("FV/5/03/2026"));
    expect(fake.calls.find((c) => c.cmd === "next_invoice_number")?.args).toMatchObject({ accountId: 3 });
    const rates = screen.getAllByRole("combobox", { name: "Stawka VAT" }) as HTMLSelectElement[];
    expect(rates.map((r) => r.value)).toEqual(["23", "8"]);
    fireEvent.change(screen.getByRole("textbox", { name: "Przyczyna korekty" }), { target: { value: "zwrot" } });
    fireEvent.change(screen.getAllByRole("textbox", { name: "Ilość" })[1], { target: { value: "0" } });
    await waitFor(() => expect(screen.queryByTestId("invoice-problems")).toBeNull());
    const offline = screen.getByRole("button", { name: "Wystaw korektę offline" }) as HTMLButtonElement;
    await waitFor(() => expect(offline.disabled).toBe(false));
    fireEvent.click(offline);
    await screen.findByText("otwarta faktura");
    const draft = fake.calls.find((c) => c.cmd === "issue_invoice_offline")!.args.draft as { number: string; fa3: { lines: { name: string; quantity: string; rate: string; before: boolean }[] } };
    expect(draft.number).toBe("FV/5/03/2026");
    expect(draft.fa3.lines.filter((l) => !l.before).map((l) => [l.name, l.quantity, l.rate])).toEqual([
      ["Kubek", "1", "23"],
      ["Talerz", "0", "8"],
    ]);
  });

  // Two lines of the corrected invoice are alike to the letter: the one the seller changes is corrected, and the other
  // goes out as it stood, each after its own line as it was.
  it("corrects one of two identical lines and leaves the other as it stood", async () => {
    const cup = { name: "Kubek", quantity: "2", unitPrice: "10", rate: "23" };
    const twoCups = source([{ ...newLine(1), ...cup }, { ...newLine(2), ...cup }]);
    fake.on("get_invoice_correction_source", () => twoCups);
    fake.on("issue_invoice_offline", () => "15");
    renderCorrection();
    fireEvent.change(await screen.findByRole("textbox", { name: "Numer faktury korygującej" }), { target: { value: "FK/2/03/2026" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Przyczyna korekty" }), { target: { value: "zwrot" } });
    const quantities = screen.getAllByRole("textbox", { name: "Ilość" }) as HTMLInputElement[];
    expect(quantities.map((q) => q.value)).toEqual(["2", "2"]);
    fireEvent.change(quantities[1], { target: { value: "1" } });
    expect((screen.getAllByRole("textbox", { name: "Ilość" }) as HTMLInputElement[]).map((q) => q.value)).toEqual(["2", "1"]);
    const offline = screen.getByRole("button", { name: "Wystaw korektę offline" }) as HTMLButtonElement;
    await waitFor(() => expect(offline.disabled).toBe(false));
    fireEvent.click(offline);
    await screen.findByText("otwarta faktura");
    const draft = fake.calls.find((c) => c.cmd === "issue_invoice_offline")!.args.draft as { fa3: { lines: { name: string; quantity: string; before: boolean }[] } };
    expect(draft.fa3.lines.map((l) => [l.name, l.quantity, l.before])).toEqual([
      ["Kubek", "2", true],
      ["Kubek", "2", true],
      ["Kubek", "2", false],
      ["Kubek", "1", false],
    ]);
  });

  it("a new line of 0 pieces is still incomplete", () => {
    const form = { ...correctionFormOf(source(), (() => { let k = 1; return () => k++; })(), "2026-03-01") };
    const added = { ...newLine(99), name: "Gratis", unitPrice: "1", rate: "23", quantity: "0" };
    expect(correctionLines({ ...form, lines: [...form.lines, added] })).toBeNull();
    expect(correctionLines({ ...form, lines: form.lines.map((l, i) => (i === 0 ? { ...l, quantity: "0" } : l)) })).not.toBeNull();
  });

  it("shows the translated failure and lets the seller try again", async () => {
    fake.fail("issue_invoice_online", "err_invoice_number_taken");
    renderCorrection();
    await fillRemovingTheSecondLine();
    const online = screen.getByRole("button", { name: "Wystaw korektę i wyślij do KSeF" }) as HTMLButtonElement;
    await waitFor(() => expect(online.disabled).toBe(false));
    fireEvent.click(online);
    await screen.findByText("Faktura o tym numerze już istnieje.");
    await waitFor(() => expect(online.disabled).toBe(false));
    expect(screen.getByRole("textbox", { name: "Numer faktury korygującej" })).toHaveProperty("value", "FK/1/03/2026");
  });

  // After these the correction may already be in KSeF (or is, with only its local record missing):
  // the pending invoices' sending settles it, and a second issue would make a second correction.
  it.each([
    ["KSeF did not confirm the upload", "err_invoice_send_unconfirmed", "Nie wiadomo, czy faktura dotarła do KSeF."],
    ["sent but not recorded", "err_invoice_sent_not_saved", "Faktura trafiła do KSeF, ale nie udało się zapisać jej w aplikacji."],
    ["the answer was lost with the connection", new TransportError("the connection to the program was lost"), "Brak połączenia z programem Vestrano."],
  ])("after an issue whose outcome is not known (%s) offers the invoices list, never a second issue", async (_case, failure, said) => {
    fake.fail("issue_invoice_online", failure);
    renderCorrection();
    await fillRemovingTheSecondLine();
    const online = screen.getByRole("button", { name: "Wystaw korektę i wyślij do KSeF" }) as HTMLButtonElement;
    const offline = screen.getByRole("button", { name: "Wystaw korektę offline" }) as HTMLButtonElement;
    await waitFor(() => expect(online.disabled).toBe(false));
    fireEvent.click(online);
    await screen.findByText((text) => text.startsWith(said));
    await waitFor(() => expect(online.disabled).toBe(true));
    expect(offline.disabled).toBe(true);
    // A new number does not make it another invoice either.
    fireEvent.change(screen.getByRole("textbox", { name: "Numer faktury korygującej" }), { target: { value: "FK/2/03/2026" } });
    fireEvent.click(online);
    fireEvent.click(offline);
    expect(fake.calls.filter((c) => c.cmd === "issue_invoice_online" || c.cmd === "issue_invoice_offline")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do listy faktur" }));
    await screen.findByText("lista faktur");
  });
});
