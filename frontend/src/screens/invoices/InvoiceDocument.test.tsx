// The printed invoice drawn from previews the program wrote for the test fixtures of its XML readers.
import fs from "node:fs";
import path from "node:path";
import { render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { InvoicePreview } from "./api";
import { InvoiceDocument } from "./InvoiceDocument";

const FIXTURES = path.resolve(__dirname, "../../../../tests/invoice_xml/fixtures/preview");
const preview = (name: string) => JSON.parse(fs.readFileSync(path.join(FIXTURES, name), "utf8")) as InvoicePreview;

describe("invoice document", () => {
  it("draws a correction with its reason, its before-lines marked and the corrected invoice", () => {
    const doc = preview("fa3_correction_invoice.json");
    render(<InvoiceDocument document={doc} type="Kor" />);
    const article = screen.getByTestId("invoice-document");
    expect(within(article).getByText("Faktura korygująca")).toBeTruthy();
    expect(within(article).getByText(doc.number)).toBeTruthy();
    expect(within(article).getByText("Korekta")).toBeTruthy();
    const before = doc.lines.filter((l) => l.before).length;
    expect(before).toBeGreaterThan(0);
    expect(within(article).getAllByText("przed korektą")).toHaveLength(before);
    expect(within(article).getAllByText(/ z dnia /).length).toBe(doc.fa3!.correction!.corrected.length);
  });

  it("names the VAT row by its one rate and shows no payment or notes section when there are none", () => {
    const doc = preview("fa3_small.json");
    render(<InvoiceDocument document={{ ...doc, payment: null, notes: [], extraInfo: [], registries: [] }} type="Vat" />);
    const article = screen.getByTestId("invoice-document");
    expect(within(article).queryByText("Płatność")).toBeNull();
    expect(within(article).queryByText("Uwagi")).toBeNull();
    expect(within(article).getByText("Podsumowanie VAT")).toBeTruthy();
  });

  it("draws a flat-rate farmer's invoice with its refund columns and totals", () => {
    const doc = preview("fa_rr_full.json");
    render(<InvoiceDocument document={doc} type="VatRr" />);
    const article = screen.getByTestId("invoice-document");
    expect(within(article).getByText("Dostawca (rolnik ryczałtowy)")).toBeTruthy();
    expect(within(article).getByText("Stawka zwrotu")).toBeTruthy();
    expect(within(article).getByText("Razem ze zwrotem")).toBeTruthy();
  });

  it("draws the common parts of a PEF document", () => {
    const doc = preview("pef_credit_note.json");
    render(<InvoiceDocument document={doc} type="KorPef" />);
    const article = screen.getByTestId("invoice-document");
    expect(within(article).getByText(doc.number)).toBeTruthy();
    expect(within(article).getAllByText("Do zapłaty").length).toBeGreaterThan(0);
    expect(within(article).getByText("Podsumowanie VAT")).toBeTruthy();
  });

  it("draws a PEF document's line details, gross view, metering points and correction with their labels", () => {
    const doc = preview("pef_full.json");
    const pef = doc.pef!;
    const amount = (value: string) => ({ value, currency: doc.currency });
    const readingValue = (date: string, value: string) => ({ date, quantity: { value, unit: "KWH" }, method: "odczyt" });
    const drawn: InvoicePreview = {
      ...doc,
      pef: {
        ...pef,
        grossView: { method: "brutto od sumy", tax: pef.tax.totals[0] ?? null, lines: [{ ...doc.lines[0], basis: "gross", value: amount("98.40") }] },
        utilities: [
          {
            id: "PPE-590243",
            description: "Sklep",
            address: ["Długa 1", "30-001 Kraków"],
            meters: [{ number: "M-77", readings: [{ type: "całodobowy", previous: readingValue("2026-04-01", "1200"), latest: readingValue("2026-05-01", "1450"), corrected: { value: "250", unit: "KWH" }, fuelMix: [{ code: "WE", name: "wiatr", percentage: "40" }] }] }],
          },
        ],
      },
    };
    render(<InvoiceDocument document={drawn} type="VatPef" />);
    const article = screen.getByTestId("invoice-document");
    const text = article.textContent ?? "";
    // The line details of the first line.
    for (const detail of ["Kod nabywcy: B-11", "Kod sprzedawcy: S-22", "Klasyfikacja: STI 8210", "Kraj pochodzenia: PL", "Kolor: srebrny", "Gwarancja", "stal nierdzewna"]) expect(text).toContain(detail);
    expect(within(article).getByText("Rabaty i opłaty")).toBeTruthy();
    expect(within(article).getAllByRole("columnheader", { name: "Kategoria" }).length).toBeGreaterThan(1);
    // The gross view and the metering points.
    expect(text).toContain("Widok brutto · Metoda obliczeń: brutto od sumy");
    expect(within(article).getByText("Punkty poboru i odczyty liczników")).toBeTruthy();
    expect(text).toContain("Punkt poboru: PPE-590243 · Sklep");
    expect(within(article).getByText("Licznik M-77")).toBeTruthy();
    for (const label of ["Rodzaj odczytu", "Poprzedni odczyt", "Aktualny odczyt", "Zużycie po korekcie"]) expect(within(article).getByText(label)).toBeTruthy();
    expect(text).toContain("Miks paliw: wiatr 40%");
    // The correction block: the corrected document and the difference.
    expect(within(article).getByText("Korekta")).toBeTruthy();
    expect(text).toContain(`${pef.correction!.corrected[0].number} z dnia`);
    expect(within(article).getByText("Różnica")).toBeTruthy();
  });

  it("draws the gross view, metering points and readings of the PEF invoice exactly as the program wrote them", () => {
    // Nothing built by hand: what this record keeps of the native preview is what the page can draw.
    const doc = preview("pef_invoice.json");
    expect(doc.pef?.grossView).toBeTruthy();
    expect(doc.pef?.utilities.length).toBeGreaterThan(0);
    render(<InvoiceDocument document={doc} type="VatPef" />);
    const article = screen.getByTestId("invoice-document");
    const text = article.textContent ?? "";
    expect(text).toContain("Widok brutto · Metoda obliczeń: brutto");
    expect(text).toContain("Energia czynna");
    expect(within(article).getByText("Punkty poboru i odczyty liczników")).toBeTruthy();
    expect(text).toContain("Punkt poboru: PPE-590310600000123456 · Lokal użytkowy, parter");
    expect(text).toContain("ul. Długa 5, 80-831 Gdańsk");
    expect(within(article).getByText("Licznik L-00917")).toBeTruthy();
    expect(text).toContain("Miks paliw: OZE 41,2%, WEGIEL 58,8%");
  });

  // Received documents may number two lines alike: each row shows the details at its own position.
  it.each([
    {
      name: "a farmer's invoice",
      type: "VatRr" as const,
      doc: () => {
        const doc = preview("fa_rr_full.json");
        return { ...doc, lines: doc.lines.map((l) => ({ ...l, no: "1" })), rr: { ...doc.rr!, lineRefund: doc.rr!.lineRefund.map((l, i) => ({ ...l, no: "1", quality: `jakość ${i}` })) } };
      },
      cells: ["jakość 0", "jakość 1"],
    },
    {
      name: "an FA(3) invoice",
      type: "Vat" as const,
      doc: () => {
        const doc = preview("fa3_small.json");
        const fa3 = doc.fa3!;
        const second = { ...fa3.lineTax[0], rate: "8", gtu: "GTU_06" };
        return { ...doc, lines: [doc.lines[0], { ...doc.lines[0], name: "Talerz" }], fa3: { ...fa3, lineTax: [{ ...fa3.lineTax[0], gtu: "GTU_01" }, second] } };
      },
      cells: ["GTU_01", "GTU_06"],
    },
    {
      name: "a PEF invoice",
      type: "VatPef" as const,
      doc: () => {
        const doc = preview("pef_full.json");
        const pef = doc.pef!;
        return { ...doc, lines: doc.lines.map((l) => ({ ...l, no: "7" })), pef: { ...pef, lineTax: pef.lineTax.map((l, i) => ({ ...l, no: "7", origin: `K${i}` })) } };
      },
      cells: ["Kraj pochodzenia: K0", "Kraj pochodzenia: K4"],
    },
  ])("pairs each line of $name with its details by position, not by its number", ({ type, doc, cells }) => {
    const drawn: InvoicePreview = doc();
    render(<InvoiceDocument document={drawn} type={type} />);
    const article = screen.getByTestId("invoice-document");
    // The line rows: their first cell is the one number all lines share.
    const rows = within(article)
      .getAllByRole("row")
      .filter((row) => within(row).queryAllByRole("cell")[0]?.textContent === drawn.lines[0].no);
    expect(rows).toHaveLength(drawn.lines.length);
    const [first, last] = [rows[0].textContent ?? "", rows[rows.length - 1].textContent ?? ""];
    expect(first).toContain(cells[0]);
    expect(first).not.toContain(cells[1]);
    expect(last).toContain(cells[1]);
    expect(last).not.toContain(cells[0]);
  });

  it("draws a PEF credit note's state before the correction", () => {
    const doc = preview("pef_credit_note.json");
    render(<InvoiceDocument document={doc} type="KorPef" />);
    const article = screen.getByTestId("invoice-document");
    expect(within(article).getByText("Przed korektą")).toBeTruthy();
    expect(within(article).getAllByText("Czajnik elektryczny").length).toBeGreaterThan(0);
  });
});
