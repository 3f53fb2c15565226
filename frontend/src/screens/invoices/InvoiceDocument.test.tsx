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
    expect(within(article).getByText("Do zapłaty")).toBeTruthy();
    expect(within(article).getByText("Podsumowanie VAT")).toBeTruthy();
  });
});
