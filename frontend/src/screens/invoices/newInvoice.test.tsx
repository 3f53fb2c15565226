// The new-invoice editor's lines from the warehouse, its number suggestion and saving its draft.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import { resetSessionForTests, signIn } from "../../api/session";
import { FakeTransport } from "../../test/fakeTransport";
import { setTransport } from "../../transport/transport";
import { NewInvoiceScreen } from "./InvoiceEditors";
import { commonPrice, takesSuggestion, withProductLines } from "./productLines";
import { newLine } from "./rules";

const pln = (amountMinor: number) => ({ amountMinor, currency: "PLN" });

describe("lines from the warehouse", () => {
  it.each([
    [[pln(1000), pln(1200), pln(1200)], "PLN", "12.00"],
    // A tie goes to the price met first.
    [[pln(1500), pln(900), pln(900), pln(1500)], "PLN", "15.00"],
    [[{ amountMinor: 500, currency: "EUR" }, pln(700)], "EUR", "5.00"],
    [[pln(700)], "EUR", ""],
    [[], "PLN", ""],
  ])("the common price of %j in %s", (prices, currency, expected) => {
    expect(commonPrice(prices, currency)).toBe(expected);
  });

  it("replaces the empty lines and appends after the others", () => {
    let key = 10;
    const filled = { ...newLine(1), name: "Usługa", unitPrice: "5" };
    const lines = withProductLines(
      [newLine(0), filled],
      [
        { id: 1, name: "Kubek", sku: "K", ean: null, thumbnailUrl: null },
        { id: 2, name: "Talerz", sku: "T", ean: null, thumbnailUrl: null },
      ],
      [{ productId: 1, offers: [{ offerId: 1, channel: { platform: "allegro", account: "a" }, quantity: 1, price: pln(2999), url: null }] }],
      "PLN",
      () => ++key,
    );
    expect(lines.map((l) => [l.name, l.unitPrice, l.quantity, l.unit, l.basis])).toEqual([
      ["Usługa", "5", "1", "szt.", "gross"],
      ["Kubek", "29.99", "1", "szt.", "gross"],
      ["Talerz", "", "1", "szt.", "gross"],
    ]);
  });

  it("takes a suggestion only into an empty number or the last suggestion", () => {
    expect(takesSuggestion("", null)).toBe(true);
    expect(takesSuggestion("FV/1/2026", "FV/1/2026")).toBe(true);
    expect(takesSuggestion("MOJ/1", "FV/1/2026")).toBe(false);
  });
});

let fake: FakeTransport;
beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
  fake.on("list_invoice_sellers", () => [
    { id: 1, nip: "1111111111", name: "Inna firma", street: "Ul 1", postalCode: "00-001", city: "Kraków", cashMethod: false, ksefConnected: false, ksefOffline: false },
    { id: 2, nip: "5252248481", name: "Sklep Jan", street: "Ul 2", postalCode: "00-002", city: "Warszawa", cashMethod: false, ksefConnected: true, ksefOffline: false },
  ]);
  fake.on("list_ksef_accounts", () => [{ id: 5, nip: "5252248481", status: "CONNECTED" }]);
  fake.on("invoice_draft_totals", () => ({ vat: [], gross: "0" }));
});
afterEach(cleanup);

function renderNewInvoice() {
  render(
    <MemoryRouter initialEntries={["/faktury/nowa"]}>
      <Routes>
        <Route path="/faktury/nowa" element={<NewInvoiceScreen />} />
      </Routes>
    </MemoryRouter>,
  );
}

describe("new invoice editor", () => {
  it("uses the seller of the list's account and follows its number suggestion until a number is typed", async () => {
    sessionStorage.setItem("vestrano:faktury:account:v1", "5");
    fake.on("next_invoice_number", ({ issueDate }) => `FV/${String(issueDate).slice(5, 7)}/2026`);
    renderNewInvoice();
    const number = (await screen.findByRole("textbox", { name: "Numer faktury" })) as HTMLInputElement;
    await waitFor(() => expect(number.value).toMatch(/^FV\/\d\d\/2026$/));
    expect(fake.calls.find((c) => c.cmd === "next_invoice_number")!.args).toMatchObject({ accountId: 5 });
    const issueDate = screen.getByLabelText("Data wystawienia") as HTMLInputElement;
    fireEvent.change(issueDate, { target: { value: "2026-11-15" } });
    await waitFor(() => expect(number.value).toBe("FV/11/2026"));
    fireEvent.change(number, { target: { value: "MOJE/1" } });
    fireEvent.change(issueDate, { target: { value: "2026-12-15" } });
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "next_invoice_number" && c.args.issueDate === "2026-12-15")).toBe(true));
    expect(number.value).toBe("MOJE/1");
  });

  it("cannot save without a KSeF account of the seller's NIP and says so", async () => {
    fake.on("list_ksef_accounts", () => [{ id: 5, nip: "9999999999", status: "CONNECTED" }]);
    renderNewInvoice();
    await screen.findByText("Brak konta KSeF o NIP-ie tego sprzedawcy. Podłącz je w Integracjach.");
    expect((screen.getByRole("button", { name: "Zapisz szkic" }) as HTMLButtonElement).disabled).toBe(true);
    expect(fake.calls.some((c) => c.cmd === "next_invoice_number")).toBe(false);
  });

  // Upper-cased before the cut, and cut between the characters the seller sees.
  it.each([
    { field: "Waluta", typed: "ßßß", kept: "SSS", invalid: false },
    { field: "Waluta", typed: "eur", kept: "EUR", invalid: false },
    { field: "Kraj (kod ISO, np. PL)", typed: "ßß", kept: "SS", invalid: false },
    { field: "Kraj (kod ISO, np. PL)", typed: "ﬃ", kept: "FF", invalid: false },
    { field: "Kraj (kod ISO, np. PL)", typed: "de", kept: "DE", invalid: false },
    { field: "Kraj (kod ISO, np. PL)", typed: "🇵🇱", kept: "🇵🇱", invalid: true },
    { field: "Kraj (kod ISO, np. PL)", typed: "👍🏽x", kept: "👍🏽", invalid: true },
  ])("keeps $kept of $typed in the field $field", async ({ field, typed, kept, invalid }) => {
    renderNewInvoice();
    const box = (await screen.findByRole("textbox", { name: field })) as HTMLInputElement;
    fireEvent.change(box, { target: { value: typed } });
    expect(box.value).toBe(kept);
    expect(box.getAttribute("aria-invalid") === "true").toBe(invalid);
  });

  // A line's quantity and unit price read as a Polish seller writes them, thousands grouped by a
  // space; what reads as no number is marked in its field, not only left out of the line's value.
  it.each([
    { quantity: "1 000", unitPrice: "2,50", value: "2500,00 PLN", invalidFields: [] },
    { quantity: "2", unitPrice: "1 234,56", value: "2469,12 PLN", invalidFields: [] },
    { quantity: "1 00", unitPrice: "12 zł", value: "—", invalidFields: ["Ilość", "Cena jednostkowa"] },
    { quantity: "1,1234567", unitPrice: "1", value: "—", invalidFields: ["Ilość"] },
  ])("reads a line of $quantity × $unitPrice as $value", async ({ quantity, unitPrice, value, invalidFields }) => {
    renderNewInvoice();
    const quantityBox = (await screen.findByRole("textbox", { name: "Ilość" })) as HTMLInputElement;
    const priceBox = screen.getByRole("textbox", { name: "Cena jednostkowa" }) as HTMLInputElement;
    fireEvent.change(quantityBox, { target: { value: quantity } });
    fireEvent.change(priceBox, { target: { value: unitPrice } });
    expect(screen.getByTestId("line-value").textContent?.replace(/\s/g, " ")).toBe(value);
    const marked = [["Ilość", quantityBox], ["Cena jednostkowa", priceBox]].filter(([, box]) => (box as HTMLInputElement).getAttribute("aria-invalid") === "true").map(([name]) => name);
    expect(marked).toEqual(invalidFields);
  });
});
