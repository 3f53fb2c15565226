import { describe, expect, it } from "vitest";
import type { InvoiceSeller } from "./api";
import { formatDay, rateText, vatRowName } from "./documentFormat";
import { DELIVERY_KEY, sellerInUse, vatComplete, vatRowKeys, vatSettingsOf } from "./orderInvoice";

const seller = (id: number): InvoiceSeller => ({
  id,
  nip: "5252248481",
  name: `S${id}`,
  street: "",
  postalCode: "",
  city: "",
  cashMethod: false,
  ksefConnected: true,
  ksefOffline: true,
});

describe("order invoice panel rules", () => {
  it("uses the stored seller, else the only one, else none", () => {
    expect(sellerInUse([seller(1)], null)?.id).toBe(1);
    expect(sellerInUse([seller(1), seller(2)], 2)?.id).toBe(2);
    expect(sellerInUse([seller(1), seller(2)], 9)).toBeNull();
    expect(sellerInUse([seller(1)], 9)?.id).toBe(1);
    expect(sellerInUse(null, 1)).toBeNull();
  });

  it("has one row per offer and a delivery row only for a costing delivery", () => {
    const lines = [{ offerId: "A" }, { offerId: "B" }, { offerId: "A" }];
    expect(vatRowKeys(lines, 0)).toEqual(["A", "B"]);
    expect(vatRowKeys(lines, 999)).toEqual(["A", "B", DELIVERY_KEY]);
  });

  it("confirms only valid rows, needs the exemption text for zw and sends OSS with a point", () => {
    const keys = ["A", DELIVERY_KEY];
    const exemption = { basis: "act" as const, text: "   " };
    expect(vatSettingsOf(keys, { A: { rate: "23", oss: "" } }, exemption, false)).toBeNull();
    expect(vatSettingsOf(keys, { A: { rate: "zw", oss: "" }, [DELIVERY_KEY]: { rate: "23", oss: "" } }, exemption, false)).toBeNull();
    expect(vatSettingsOf(["A"], { A: { rate: "oss", oss: "0" } }, exemption, false)).toBeNull();
    expect(vatSettingsOf(["A"], { A: { rate: "oss", oss: "101" } }, exemption, false)).toBeNull();
    const settings = vatSettingsOf(keys, { A: { rate: "oss", oss: "23,5" }, [DELIVERY_KEY]: { rate: "zw", oss: "" } }, { basis: "act", text: " art. 43 " }, true);
    expect(settings).toEqual({
      lines: [{ offerId: "A", rate: "oss", ossPercent: "23.5" }],
      delivery: { rate: "zw", ossPercent: null },
      exemption: { basis: "act", text: "art. 43" },
      splitPayment: true,
    });
  });

  it("counts two lines of one offer as set by one row and wants the delivery when it costs", () => {
    const vat = { lines: [{ offerId: "A", rate: "23", ossPercent: null }], delivery: null, exemption: null, splitPayment: false };
    expect(vatComplete(vat, [{ offerId: "A" }, { offerId: "A" }], 0)).toBe(true);
    expect(vatComplete(vat, [{ offerId: "A" }], 500)).toBe(false);
    expect(vatComplete(vat, [{ offerId: "A" }, { offerId: "B" }], 0)).toBe(false);
    expect(vatComplete(null, [], 0)).toBe(false);
  });
});

describe("printed invoice formats", () => {
  const t = (k: string) => `[${k}]`;
  it("names a basic row by its one rate, else by its group", () => {
    const rate = (r: string) => `VAT ${r}%`;
    expect(vatRowName("basic", ["23", "23"], t, rate)).toBe("VAT 23%");
    expect(vatRowName("basic", ["23", "22"], t, rate)).toBe("[invoiceDetails.paper.vatGroups.basic]");
    expect(vatRowName("exempt", ["zw"], t, rate)).toBe("[invoiceDetails.paper.vatGroups.exempt]");
  });
  it("writes rates and days", () => {
    expect(rateText("23", t, "pl")).toBe("23%");
    expect(rateText("0 WDT", t, "pl")).toBe("[zeroWdt]");
    expect(rateText("zw", t, "pl")).toBe("zw.");
    expect(formatDay("2026-02-01", "pl")).toBe("01.02.2026");
  });
});
