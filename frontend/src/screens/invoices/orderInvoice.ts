// The rules of an order's invoice panel: which seller is in use, the VAT rows of the order, and
// when the VAT settings are complete enough to issue.
import type { ExemptionBasis, InvoiceSeller, OrderInvoiceVat } from "./api";
import { exemptionValid, readOssRate } from "./rules";

/** The stored choice when it is still a seller, else the only seller, else none. */
export function sellerInUse(sellers: InvoiceSeller[] | null, storedId: number | null): InvoiceSeller | null {
  if (!sellers) return null;
  return sellers.find((s) => s.id === storedId) ?? (sellers.length === 1 ? sellers[0] : null);
}

export interface VatRowDraft {
  rate: string;
  oss: string;
}

/** One row per offer (its first line), then the delivery when it costs something. */
export function vatRowKeys(lines: { offerId: string }[], deliveryCostMinor: number): string[] {
  const keys: string[] = [];
  for (const l of lines) if (!keys.includes(l.offerId)) keys.push(l.offerId);
  if (deliveryCostMinor > 0) keys.push(DELIVERY_KEY);
  return keys;
}

/** The delivery row's key; no offer id can be empty. */
export const DELIVERY_KEY = "";

export function rowValid(row: VatRowDraft | undefined): boolean {
  if (!row || row.rate === "") return false;
  return row.rate !== "oss" || readOssRate(row.oss) !== null;
}

/** The settings the dialog stores, or null while a row or the exemption is not valid. */
export function vatSettingsOf(
  keys: string[],
  rows: Record<string, VatRowDraft>,
  exemption: { basis: ExemptionBasis; text: string },
  splitPayment: boolean,
): OrderInvoiceVat | null {
  if (!keys.every((k) => rowValid(rows[k]))) return null;
  const anyExempt = keys.some((k) => rows[k].rate === "zw");
  if (anyExempt && !exemptionValid(exemption.text)) return null;
  const rate = (k: string) => ({ rate: rows[k].rate, ossPercent: rows[k].rate === "oss" ? readOssRate(rows[k].oss) : null });
  return {
    lines: keys.filter((k) => k !== DELIVERY_KEY).map((offerId) => ({ offerId, ...rate(offerId) })),
    delivery: keys.includes(DELIVERY_KEY) ? rate(DELIVERY_KEY) : null,
    exemption: anyExempt ? { basis: exemption.basis, text: exemption.text.trim() } : null,
    splitPayment,
  };
}

/** Every line of the order (by offer) and a costing delivery have a valid setting, and an exempt one its basis. */
export function vatComplete(vat: OrderInvoiceVat | null, lines: { offerId: string }[], deliveryCostMinor: number): boolean {
  if (!vat) return false;
  const valid = (r: { rate: string; ossPercent: string | null }) => r.rate !== "" && (r.rate !== "oss" || (r.ossPercent !== null && readOssRate(r.ossPercent) !== null));
  if (!lines.every((l) => vat.lines.some((v) => v.offerId === l.offerId))) return false;
  if (!vat.lines.every(valid)) return false;
  if (deliveryCostMinor > 0 && (!vat.delivery || !valid(vat.delivery))) return false;
  const all = [...vat.lines, ...(vat.delivery ? [vat.delivery] : [])];
  if (all.some((r) => r.rate === "zw") && !(vat.exemption && exemptionValid(vat.exemption.text))) return false;
  return true;
}

/** The dialog's rows as the confirmed settings left them. */
export function rowsOf(vat: OrderInvoiceVat | null): Record<string, VatRowDraft> {
  const rows: Record<string, VatRowDraft> = {};
  if (!vat) return rows;
  for (const l of vat.lines) rows[l.offerId] = { rate: l.rate, oss: l.ossPercent ?? "" };
  if (vat.delivery) rows[DELIVERY_KEY] = { rate: vat.delivery.rate, oss: vat.delivery.ossPercent ?? "" };
  return rows;
}
