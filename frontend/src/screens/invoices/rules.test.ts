import { describe, expect, it } from "vitest";
import { isValidNip } from "../../lib/nip";
import type { CorrectionSource, InvoiceSeller } from "./api";
import { correctionActions, correctionChanges, correctionDraft, correctionFormOf, correctionLines, correctionProblems, type CorrectionForm } from "./correction";
import {
  buyerToParty,
  exchangeRateOf,
  exemptionValid,
  formFromDraft,
  formProblems,
  lineToDraft,
  lineValue,
  mergeDraft,
  newForm,
  newInvoiceDraft,
  newLine,
  readOssRate,
  totalsRequest,
  type FormBuyer,
  type InvoiceForm,
} from "./rules";

const SELLER: InvoiceSeller = {
  id: 1,
  nip: "5252248481",
  name: "Sklep",
  street: "ul. Prosta 1",
  postalCode: "00-001",
  city: "Warszawa",
  cashMethod: true,
  ksefConnected: true,
  ksefOffline: true,
};

function filledForm(): InvoiceForm {
  const form = newForm(1, "2026-02-10");
  form.number = "FV/1/02/2026";
  form.buyer = { ...form.buyer, name: "Klient", idValue: "1234563218" };
  form.lines = [{ ...newLine(1), name: "Kubek", unitPrice: "12,30", rate: "23" }];
  return form;
}

describe("exact decimals of a line", () => {
  it.each([
    ["2", "19,99", "39.98"],
    ["0,333", "3", "1.00"],
    ["1", "0", "0.00"],
    ["3", ",5", "1.50"],
    ["1.005", "1", "1.01"],
    ["x", "1", null],
    ["-1", "1", null],
    ["", "1", null],
    // Thousands grouped as Polish writes them, with a space or the locale's no-break space.
    ["1 000", "2,50", "2500.00"],
    ["2", "1\u00a0234,56", "2469.12"],
    ["1 00", "1", null],
  ])("%s × %s is %s", (quantity, price, value) => {
    expect(lineValue(quantity, price)).toBe(value);
  });

  it("refuses a zero or negative quantity and too many fraction digits, allows a zero price", () => {
    const line = { ...newLine(1), name: "A", rate: "23", unitPrice: "0" };
    expect(lineToDraft({ ...line, quantity: "0" }, null)).toBeNull();
    expect(lineToDraft({ ...line, quantity: "-1" }, null)).toBeNull();
    expect(lineToDraft({ ...line, quantity: "1.1234567" }, null)).toBeNull();
    expect(lineToDraft({ ...line, unitPrice: "1.123456789" }, null)).toBeNull();
    expect(lineToDraft(line, null)).toMatchObject({ quantity: "1", unitPrice: "0", value: "0.00", rate: "23", ossRate: null });
  });

  it("an OSS line carries the percent and no rate code", () => {
    const line = { ...newLine(1), name: "A", unitPrice: "10", rate: "oss", oss: "23,5" };
    expect(lineToDraft(line, "4.3")).toMatchObject({ rate: null, ossRate: "23.5", exchangeRate: "4.3" });
    expect(lineToDraft({ ...line, oss: "" }, null)).toBeNull();
  });
});

describe("OSS rates, NIP and the exchange rate", () => {
  it.each([
    ["21,5", "21.5"],
    ["100", "100"],
    [" 8 ", "8"],
    ["0", null],
    ["101", null],
    ["21.555", null],
    ["1000", null],
  ])("OSS %s reads as %s", (text, expected) => {
    expect(readOssRate(text)).toBe(expected);
  });

  it("checks the NIP digit", () => {
    expect(isValidNip("1111111111")).toBe(true);
    expect(isValidNip("1111111112")).toBe(false);
    expect(isValidNip("1234567890")).toBe(false);
  });

  it("needs a rate of at most six places for a foreign currency", () => {
    expect(exchangeRateOf({ currency: "PLN", exchangeRate: "" })).toEqual({ rate: null });
    expect(exchangeRateOf({ currency: "EUR", exchangeRate: "4,312" })).toEqual({ rate: "4.312" });
    expect(exchangeRateOf({ currency: "EUR", exchangeRate: "4.1234567" })).toBeNull();
    expect(exchangeRateOf({ currency: "EUR", exchangeRate: "0" })).toBeNull();
  });
});

describe("buyer", () => {
  const buyer: FormBuyer = { name: "Firma", idKind: "nip", idValue: "PL 123-456-78-90", street: "", postalCode: "", city: "", country: "PL" };
  it("drops PL, spaces and hyphens from a NIP without checking its digit", () => {
    expect(buyerToParty(buyer)).toMatchObject({ taxId: { kind: "nip", value: "1234567890" }, address: null });
  });
  it("needs a city with a street", () => {
    expect(buyerToParty({ ...buyer, street: "Polna 1" })).toBeNull();
    expect(buyerToParty({ ...buyer, street: "Polna 1", city: "Kraków" })).toMatchObject({
      address: { street: "Polna 1", city: "Kraków", postalCode: null, country: "PL" },
    });
  });
  it("reads the other identifier kinds", () => {
    expect(buyerToParty({ ...buyer, idKind: "vatUe", idValue: "de 123456789" })).toMatchObject({ taxId: { kind: "vatUe", country: "DE", value: "123456789" } });
    expect(buyerToParty({ ...buyer, idKind: "other", idValue: "X-1", country: "ua" })).toMatchObject({ taxId: { kind: "other", country: "UA", value: "X1" } });
    expect(buyerToParty({ ...buyer, idKind: "none" })).toMatchObject({ taxId: { kind: "none" } });
    expect(buyerToParty({ ...buyer, idKind: "vatUe", idValue: "DE" })).toBeNull();
  });
});

describe("new invoice", () => {
  it("lists the problems in order", () => {
    const form = newForm(1, "2026-02-10");
    form.currency = "EUR";
    form.lines[0].rate = "zw";
    expect(formProblems(form, null)).toEqual(["seller", "number", "exchangeRate", "buyer", "lines", "exemption"]);
    expect(formProblems(filledForm(), SELLER)).toEqual([]);
    expect(formProblems({ ...filledForm(), dueDate: "2026-02-30" }, SELLER)).toEqual(["dates"]);
  });

  it("builds the FA(3) draft from the form and the totals", () => {
    const form = { ...filledForm(), supplyDate: "2026-02-09", paymentMethod: "transfer" as const, bankAccount: "PL 61 1090" };
    const request = totalsRequest(form);
    expect(request?.lines).toHaveLength(1);
    const draft = newInvoiceDraft(form, SELLER, { vat: [{ group: "basic", net: "10.00", vat: "2.30", vatPln: null }], gross: "12.30" });
    expect(draft).toMatchObject({
      number: "FV/1/02/2026",
      issuePlace: "Warszawa",
      format: "FA3",
      payment: { method: "transfer", accounts: [{ number: "PL611090" }], due: [] },
      fa3: { kind: "VAT", supply: { kind: "date", date: "2026-02-09" }, gross: "12.30", annotations: { cashMethod: true, exemption: null } },
    });
    expect(newInvoiceDraft(form, SELLER, null)).toBeNull();
  });

  it("reads a stored draft back into the form and keeps what the form does not edit", () => {
    const form = { ...filledForm(), note: "Dziękujemy" };
    const built = newInvoiceDraft(form, SELLER, { vat: [], gross: "12.30" })!;
    const stored = { ...built, registries: [{ fullName: "X", krs: null, regon: null, bdo: null }] };
    ((stored as Record<string, unknown>).fa3 as { lines: Record<string, unknown>[] }).lines[0].codes = { index: "IDX", gtin: null, pkwiu: null, cn: null, pkob: null, uuid: null };
    let key = 10;
    const back = formFromDraft(stored, () => key++)!;
    expect(back.lines[0]).toMatchObject({ key: 10, name: "Kubek", unitPrice: "12.30", rate: "23" });
    expect(back.note).toBe("Dziękujemy");
    const merged = mergeDraft(stored, newInvoiceDraft({ ...back, sellerId: 1 }, SELLER, { vat: [], gross: "12.30" })!);
    expect(merged.registries).toEqual(stored.registries);
    expect((merged.fa3 as { lines: { codes: { index: string } }[] }).lines[0].codes.index).toBe("IDX");
    expect(formFromDraft({ format: "PEF" }, () => 1)).toBeNull();
  });
});

// Each limit counts characters (code points), as its box does: an emoji is one character, though
// two UTF-16 units.
describe("text limits", () => {
  const line = { ...newLine(1), name: "A", rate: "23", unitPrice: "1" };
  const buyer: FormBuyer = { name: "Firma", idKind: "nip", idValue: "1234563218", street: "", postalCode: "", city: "", country: "PL" };
  it.each([
    { field: "line name", max: 512, takes: (text: string) => lineToDraft({ ...line, name: text }, null) !== null },
    { field: "buyer name", max: 512, takes: (text: string) => buyerToParty({ ...buyer, name: text }) !== null },
    { field: "exemption", max: 256, takes: (text: string) => exemptionValid(text) },
    { field: "number", max: 256, takes: (text: string) => !formProblems({ ...filledForm(), number: text }, SELLER).includes("number") },
  ])("$field takes $max characters with emoji, not one more", ({ max, takes }) => {
    const atLimit = "a" + "😀".repeat(max - 1);
    expect(takes(atLimit)).toBe(true);
    expect(takes(atLimit + "b")).toBe(false);
    expect(takes("a".repeat(max + 1))).toBe(false);
  });
});

describe("correction", () => {
  const original = newInvoiceDraft(
    { ...filledForm(), buyer: { ...filledForm().buyer, city: "Kraków", street: "Polna 1" }, lines: [
      { ...newLine(1), name: "Kubek", unitPrice: "10", rate: "23" },
      { ...newLine(2), name: "Talerz", unitPrice: "5", rate: "8" },
    ] },
    SELLER,
    { vat: [], gross: "15.00" },
  )!;
  const source = (kind: CorrectionSource["kind"]): CorrectionSource => ({
    accountId: 3,
    invoiceId: "7",
    kind,
    corrected: { number: "FV/1/02/2026", issueDate: "2026-02-10", ksefNumber: "K-1" },
    original,
  });

  function start(kind: CorrectionSource["kind"] = "KOR"): { form: CorrectionForm; buyer: FormBuyer } {
    let key = 1_000_001;
    const form = correctionFormOf(source(kind), () => key++, "2026-03-01");
    return { form: { ...form, number: "FK/1", reason: "zwrot" }, buyer: { ...form.buyer } };
  }

  it("changing nothing is a problem", () => {
    const { form, buyer } = start();
    expect(correctionProblems(form, SELLER, buyer)).toEqual(["noChange"]);
    expect(correctionChanges({ ...form, buyer: { ...form.buyer, idValue: "123-456-32-18" } }, buyer)).toBe(false);
    expect(correctionChanges({ ...form, buyer: { ...form.buyer, city: "Gdańsk" } }, buyer)).toBe(true);
  });

  // The lines start as the invoice stored them ("10", "1"): the same number typed as Polish writes
  // it changes nothing, so the correction still has nothing to correct.
  it("the same quantity and price typed with a decimal comma is no change", () => {
    const { form, buyer } = start();
    const retyped = { ...form, lines: form.lines.map((l, i) => (i === 0 ? { ...l, quantity: "1,000", unitPrice: "10,00" } : l)) };
    expect(correctionProblems(retyped, SELLER, buyer)).toEqual(["noChange"]);
    const changed = { ...form, lines: form.lines.map((l, i) => (i === 0 ? { ...l, unitPrice: "10,01" } : l)) };
    expect(correctionProblems(changed, SELLER, buyer)).toEqual([]);
  });

  it("its number takes 256 characters with emoji, not one more", () => {
    const { form, buyer } = start();
    const changed = { ...form, removedKeys: [form.lines[1].key] };
    const number = "F" + "😀".repeat(255);
    expect(correctionProblems({ ...changed, number }, SELLER, buyer)).toEqual([]);
    expect(correctionProblems({ ...changed, number: number + "b" }, SELLER, buyer)).toEqual(["number"]);
  });

  it("removing a line is a change and its before-line stays", () => {
    const { form, buyer } = start();
    const removed = { ...form, removedKeys: [form.lines[1].key] };
    expect(correctionProblems(removed, SELLER, buyer)).toEqual([]);
    const lines = correctionLines(removed)!;
    expect(lines.map((l) => [l.name, l.before])).toEqual([
      ["Kubek", true],
      ["Talerz", true],
      ["Kubek", false],
    ]);
  });

  it("carries the corrected invoice, the former buyer and the gross before by kind", () => {
    const { form, buyer } = start("KOR_ZAL");
    const changed = { ...form, buyer: { ...form.buyer, city: "Gdańsk" } };
    const draft = correctionDraft(changed, source("KOR_ZAL"), SELLER, { vat: [], gross: "0.00" }, buyer)!;
    const correction = (draft.fa3 as { correction: Record<string, unknown>; kind: string }).correction;
    expect((draft.fa3 as { kind: string }).kind).toBe("KOR_ZAL");
    expect(correction).toMatchObject({ reason: "zwrot", effect: 2, corrected: [source("KOR").corrected], totalBefore: "15.00" });
    expect(correction.buyersBefore).toEqual([original.buyer]);
    const kor = correctionDraft({ ...form, removedKeys: [form.lines[0].key] }, source("KOR"), SELLER, { vat: [], gross: "0.00" }, buyer)!;
    expect((kor.fa3 as { correction: { totalBefore: unknown; buyersBefore: unknown[] } }).correction).toMatchObject({ totalBefore: null, buyersBefore: [] });
  });
});

describe("issuing a correction", () => {
  const connected = [{ id: 3, nip: SELLER.nip, status: "CONNECTED" as const }];
  const broken = [{ id: 3, nip: SELLER.nip, status: "ERROR" as const }];
  const noCertificate = { ...SELLER, ksefOffline: false };
  const noKsef = { ...SELLER, ksefConnected: false };
  it.each([
    ["a draft, a connected account and a full seller", true, connected, SELLER, true, true, []],
    ["no draft yet", false, connected, SELLER, false, false, []],
    ["accounts still loading", true, undefined, SELLER, false, false, []],
    ["the corrected invoice's account gone", true, [{ ...connected[0], id: 4 }], SELLER, false, false, ["accountMissing"]],
    ["an account that needs connecting again", true, broken, SELLER, false, true, ["accountError"]],
    ["a seller without an Offline certificate", true, connected, noCertificate, true, false, ["noOffline"]],
    ["a seller without KSeF", true, connected, noKsef, false, true, []],
    ["no seller on the list", true, connected, null, false, false, []],
  ] as const)("%s", (_name, hasDraft, accounts, seller, online, offline, notices) => {
    expect(correctionActions(hasDraft, accounts, 3, seller)).toEqual({ online, offline, notices });
  });
});
