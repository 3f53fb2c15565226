// The invoice's format data: a moment the document writes with its zone is shown
// as a local date and time, other values as they stand.
import "../../i18n";
import { cleanup, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { InvoiceDetails } from "./api";
import { ExtraCard } from "./InvoiceExtras";

const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "Europe/Warsaw";
});
afterAll(() => {
  process.env.TZ = zone;
});
afterEach(cleanup);

const field = (key: string, value: string) => ({ label: { kind: "key" as const, key: `invoiceDetails.info.fields.${key}` }, value });

describe("format data", () => {
  it("shows the creation time in the local zone without the ISO form, and other values unchanged", () => {
    const details = {
      history: [],
      related: [],
      ksef: { invoiceHash: null, correctedInvoiceHash: null },
      qr: [],
      document: {
        format: "FA3",
        info: [{ title: { kind: "text", text: "Nagłówek" }, rows: [field("createdAt", "2026-01-31T09:05:00Z"), field("formCode", "FA (3)"), field("systemInfo", "2026-01-31T09:05")] }],
      },
    } as unknown as InvoiceDetails;
    render(<ExtraCard details={details} />);
    const created = screen.getByText("Data wytworzenia").nextElementSibling!.textContent!;
    expect(created).not.toContain("Z");
    expect(created).not.toContain("T09");
    expect(created).toMatch(/31 sty 2026.*10:05/);
    expect(screen.getByText("FA (3)")).toBeTruthy();
    // Text that only resembles a moment (no zone) stays as the document has it.
    expect(screen.getByText("2026-01-31T09:05")).toBeTruthy();
  });
});
