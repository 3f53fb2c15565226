// Pieces the invoice editors share: the sellers list, the totals asked of the program while the
// form changes, the totals card, the preview dialog, the buyer, payment, exemption and line fields.
import { Component, useCallback, useEffect, useState, type ReactNode } from "react";
import { Loader2, Trash2, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { Button } from "../../controls/Button";
import { SectionCard } from "../../controls/cards";
import { Modal } from "../../controls/Modal";
import { Select, Switch, TextInput } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { currentLocale } from "../../i18n";
import { codePoints } from "../../lib/cutText";
import { formatDecimalText } from "../../lib/money";
import {
  deleteInvoiceSeller,
  invoiceDraftTotals,
  listInvoiceSellers,
  previewInvoiceDraft,
  saveInvoiceSeller,
  type DraftTotals,
  type ExemptionBasis,
  type InvoiceDraft,
  type InvoiceSeller,
  type InvoiceSellerInput,
  type InvoiceType,
} from "./api";
import { InvoiceDocument } from "./InvoiceDocument";
import {
  LIMITS,
  PAYMENT_METHODS,
  VAT_RATE_CODES,
  lineValue,
  rateLabel,
  readOssRate,
  readQuantity,
  readUnitPrice,
  type FormBuyer,
  type FormLine,
  type IdKind,
  type InvoiceForm,
  type PaymentMethod,
} from "./rules";

// ---- data ------------------------------------------------------------------------------

/** The invoice sellers: null while loading; save and remove reload the list. */
export function useInvoiceSellers() {
  const [reload, setReload] = useState(0);
  const fetched = useKeyedFetch("sellers", listInvoiceSellers, reload, "invoiceSellers");
  const save = useCallback(async (seller: InvoiceSellerInput) => {
    const saved = await saveInvoiceSeller(seller);
    setReload((r) => r + 1);
    return saved;
  }, []);
  const remove = useCallback(async (id: number) => {
    await deleteInvoiceSeller(id);
    setReload((r) => r + 1);
  }, []);
  return { sellers: fetched.value ?? null, error: fetched.error, save, remove };
}

/** The totals of a request, asked 300 ms after it last changed; shown only while it is current. */
export function useDraftTotals(request: object | null): { totals: DraftTotals | null; calculating: boolean; error: unknown } {
  const key = request ? JSON.stringify(request) : null;
  const [answer, setAnswer] = useState<{ key: string; totals?: DraftTotals; error?: unknown } | null>(null);
  useEffect(() => {
    if (!key) return;
    let live = true;
    const timer = setTimeout(() => {
      invoiceDraftTotals(JSON.parse(key))
        .then((totals) => live && setAnswer({ key, totals }))
        .catch((error: unknown) => live && setAnswer({ key, error }));
    }, 300);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [key]);
  const current = answer && answer.key === key ? answer : null;
  return { totals: current?.totals ?? null, calculating: key !== null && current === null, error: current?.error ?? null };
}

// ---- cards -----------------------------------------------------------------------------

export function ProblemsList(props: { lead: string; items: string[] }) {
  if (props.items.length === 0) return null;
  return (
    <p data-testid="invoice-problems" className="text-sm text-warning-fg">
      {`${props.lead} ${props.items.join(", ")}.`}
    </p>
  );
}

export function TotalsCard(props: { title?: string; currency: string; totals: DraftTotals | null; calculating: boolean; error: unknown }) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const amount = (v: string | null) => (v === null ? "—" : formatDecimalText(v, locale, 2));
  const anyPln = props.totals?.vat.some((r) => r.vatPln !== null) ?? false;
  return (
    <SectionCard level={2} label={props.title ?? t("invoiceForm.totals.title")}>
      {props.error ? (
        <FailureAlert failure={props.error} />
      ) : !props.totals ? (
        <p className="flex items-center gap-2 text-sm text-muted">
          {props.calculating && <Loader2 size={14} className="animate-spin" aria-hidden />}
          {props.calculating ? t("invoiceForm.totals.calculating") : t("invoiceForm.totals.empty")}
        </p>
      ) : (
        <div className="flex flex-col gap-2 text-sm">
          <table className="w-full">
            <thead className="text-xs text-muted">
              <tr>
                <th className="py-1 text-left font-semibold">{t("invoiceForm.totals.rate")}</th>
                <th className="py-1 text-right font-semibold">{t("invoiceForm.totals.net")}</th>
                <th className="py-1 text-right font-semibold">{t("invoiceForm.totals.vat")}</th>
                {anyPln && <th className="py-1 text-right font-semibold">{t("invoiceForm.totals.vatPln")}</th>}
              </tr>
            </thead>
            <tbody>
              {props.totals.vat.map((row) => (
                <tr key={row.group} className="border-t border-line">
                  <td className="py-1 text-body">{t(`invoiceDetails.paper.vatGroups.${row.group}`)}</td>
                  <td className="py-1 text-right tabular-nums">{amount(row.net)}</td>
                  <td className="py-1 text-right tabular-nums">{amount(row.vat)}</td>
                  {anyPln && <td className="py-1 text-right tabular-nums">{amount(row.vatPln)}</td>}
                </tr>
              ))}
            </tbody>
          </table>
          <p className="flex justify-between border-t border-line pt-2 font-bold text-strong">
            <span>{t("invoiceForm.totals.gross")}</span>
            <span className="tabular-nums">{`${amount(props.totals.gross)} ${props.currency}`}</span>
          </p>
        </div>
      )}
    </SectionCard>
  );
}

/** Shows the fallback in place of a document that fails to draw. */
export class DocumentGuard extends Component<{ fallback: ReactNode; children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

export function PreviewDialog(props: { draft: InvoiceDraft; type?: InvoiceType; title?: string; onClose: () => void }) {
  const { t } = useTranslation();
  const fetched = useKeyedFetch(props.draft, previewInvoiceDraft);
  const title = props.title ?? t("invoiceForm.preview.title");
  return (
    <Modal open wide label={title} onClose={props.onClose}>
      <div className="flex max-h-[85vh] flex-col gap-3 overflow-y-auto rounded-2xl border border-line bg-elevated p-5 shadow-xl">
        <div className="flex items-center justify-between gap-3">
          <h2 className="text-lg font-bold text-strong">{title}</h2>
          <Button variant="ghost" size="sm" icon={X} iconPosition="only" aria-label={t("invoiceForm.preview.close")} onClick={props.onClose} />
        </div>
        {fetched.error !== undefined ? (
          <FailureAlert failure={fetched.error} />
        ) : !fetched.value ? (
          <Loader2 size={20} className="animate-spin text-faint" aria-hidden />
        ) : (
          <DocumentGuard fallback={<p className="text-sm text-danger-fg">{t("invoiceForm.preview.failed")}</p>}>
            <InvoiceDocument document={fetched.value} type={props.type ?? "Vat"} />
          </DocumentGuard>
        )}
      </div>
    </Modal>
  );
}

// ---- form sections ---------------------------------------------------------------------------

export function RateSelect(props: {
  value: string;
  onChange: (v: string) => void;
  label?: string;
  "aria-label"?: string;
  extra?: string | null;
  disabled?: boolean;
}) {
  const { t } = useTranslation();
  const codes: string[] = [...VAT_RATE_CODES];
  if (props.extra && !codes.includes(props.extra)) codes.splice(1, 0, props.extra);
  return (
    <Select
      label={props.label}
      aria-label={props["aria-label"]}
      value={props.value}
      disabled={props.disabled}
      onChange={props.onChange}
      options={[{ value: "", label: t("invoiceForm.pickRate"), disabled: true }, ...codes.map((c) => ({ value: c, label: rateLabel(c, t) }))]}
    />
  );
}

export function ExemptionBlock(props: { basis: ExemptionBasis; text: string; onBasis: (b: ExemptionBasis) => void; onText: (v: string) => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-3 rounded-lg border border-line bg-surface-alt p-3">
      <p className="text-sm font-semibold text-strong">{t("invoiceForm.exemption.title")}</p>
      <div className="grid gap-3 sm:grid-cols-2">
        <Select
          label={t("invoiceForm.exemption.basis")}
          value={props.basis}
          onChange={(v) => props.onBasis(v as ExemptionBasis)}
          options={(["act", "directive", "other"] as const).map((b) => ({ value: b, label: t(`invoiceForm.exemption.bases.${b}`) }))}
        />
        <TextInput
          label={t("invoiceForm.exemption.text")}
          placeholder={t("invoiceForm.exemption.placeholder")}
          value={props.text}
          invalid={codePoints(props.text.trim()) > LIMITS.exemption}
          onChange={props.onText}
        />
      </div>
    </div>
  );
}

export function LineFields(props: {
  line: FormLine;
  number: number;
  currency: string;
  onChange: (line: FormLine) => void;
  removeLabel?: string;
  onRemove?: () => void;
  removeDisabled?: boolean;
  extraRate?: string | null;
}) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const { line } = props;
  const set = (patch: Partial<FormLine>) => props.onChange({ ...line, ...patch });
  const value = lineValue(line.quantity, line.unitPrice);
  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-end gap-2">
        <div className="flex-1">
          <TextInput
            label={t("invoiceForm.lines.line", { number: props.number })}
            placeholder={t("invoiceForm.lines.name")}
            value={line.name}
            maxLength={LIMITS.name}
            onChange={(name) => set({ name })}
          />
        </div>
        {props.onRemove && (
          <Button
            variant="ghost"
            icon={Trash2}
            iconPosition="only"
            aria-label={props.removeLabel ?? t("invoiceForm.lines.remove", { number: props.number })}
            title={props.removeLabel ?? t("invoiceForm.lines.remove", { number: props.number })}
            disabled={props.removeDisabled}
            onClick={props.onRemove}
          />
        )}
      </div>
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
        <TextInput
          label={t("invoiceForm.lines.quantity")}
          inputMode="decimal"
          value={line.quantity}
          invalid={line.quantity.trim() !== "" && readQuantity(line.quantity) === null}
          onChange={(quantity) => set({ quantity })}
        />
        <TextInput label={t("invoiceForm.lines.unit")} value={line.unit} onChange={(unit) => set({ unit })} />
        <TextInput
          label={t("invoiceForm.lines.unitPrice")}
          inputMode="decimal"
          value={line.unitPrice}
          invalid={line.unitPrice.trim() !== "" && readUnitPrice(line.unitPrice) === null}
          onChange={(unitPrice) => set({ unitPrice })}
        />
        <Select
          label={t("invoiceForm.lines.basis")}
          value={line.basis}
          onChange={(v) => set({ basis: v as FormLine["basis"] })}
          options={(["gross", "net"] as const).map((b) => ({ value: b, label: t(`invoiceForm.lines.bases.${b}`) }))}
        />
      </div>
      <div className="grid grid-cols-2 items-end gap-3 sm:grid-cols-4">
        <RateSelect label={t("invoiceForm.lines.rate")} value={line.rate} extra={props.extraRate} onChange={(rate) => set({ rate })} />
        {line.rate === "oss" && (
          <TextInput
            label={t("invoiceForm.lines.oss")}
            inputMode="decimal"
            value={line.oss}
            invalid={line.oss.trim() !== "" && readOssRate(line.oss) === null}
            onChange={(oss) => set({ oss })}
          />
        )}
        <div className="text-sm">
          <p className="text-muted">{t("invoiceForm.lines.value")}</p>
          <p data-testid="line-value" className="h-10 leading-10 font-semibold text-strong tabular-nums">
            {value === null ? "—" : `${formatDecimalText(value, locale, 2)} ${props.currency}`}
          </p>
        </div>
      </div>
    </div>
  );
}

export function BuyerSection(props: { buyer: FormBuyer; onChange: (b: FormBuyer) => void }) {
  const { t } = useTranslation();
  const b = props.buyer;
  const set = (patch: Partial<FormBuyer>) => props.onChange({ ...b, ...patch });
  return (
    <SectionCard level={2} label={t("invoiceForm.buyer.title")}>
      <div className="grid gap-3 sm:grid-cols-2">
        <div className="sm:col-span-2">
          <TextInput label={t("invoiceForm.buyer.name")} value={b.name} maxLength={LIMITS.buyerName} onChange={(name) => set({ name })} />
        </div>
        <Select
          label={t("invoiceForm.buyer.idKind")}
          value={b.idKind}
          onChange={(v) => set({ idKind: v as IdKind, idValue: v === "none" ? "" : b.idValue })}
          options={(["nip", "vatUe", "other", "none"] as const).map((k) => ({ value: k, label: t(`invoiceForm.buyer.kinds.${k}`) }))}
        />
        <TextInput
          label={t("invoiceForm.buyer.idValue")}
          placeholder={b.idKind === "vatUe" ? "DE123456789" : undefined}
          disabled={b.idKind === "none"}
          value={b.idKind === "none" ? "" : b.idValue}
          onChange={(idValue) => set({ idValue })}
        />
        <div className="sm:col-span-2">
          <TextInput label={t("invoiceForm.buyer.street")} value={b.street} onChange={(street) => set({ street })} />
        </div>
        <TextInput label={t("invoiceForm.buyer.postalCode")} value={b.postalCode} onChange={(postalCode) => set({ postalCode })} />
        <TextInput label={t("invoiceForm.buyer.city")} value={b.city} onChange={(city) => set({ city })} />
        <TextInput label={t("invoiceForm.buyer.country")} value={b.country} maxLength={2} upperCase
          invalid={b.country !== "" && !/^[A-Z]{2}$/.test(b.country)} onChange={(country) => set({ country })} />
      </div>
    </SectionCard>
  );
}

export function PaymentSection<F extends InvoiceForm>(props: { form: F; onChange: (f: F) => void }) {
  const { t } = useTranslation();
  const f = props.form;
  const set = (patch: Partial<InvoiceForm>) => props.onChange({ ...f, ...patch });
  return (
    <SectionCard level={2} label={t("invoiceForm.payment.title")}>
      <div className="grid gap-3 sm:grid-cols-2">
        <Select
          label={t("invoiceForm.payment.method")}
          value={f.paymentMethod}
          onChange={(v) => set({ paymentMethod: v as PaymentMethod })}
          options={PAYMENT_METHODS.map((m) => ({ value: m, label: t(`invoiceForm.payment.methods.${m === "" ? "none" : m}`) }))}
        />
        <TextInput label={t("invoiceForm.payment.bankAccount")} value={f.bankAccount} onChange={(bankAccount) => set({ bankAccount })} />
        <TextInput label={t("invoiceForm.payment.paidDate")} type="date" value={f.paidDate} onChange={(paidDate) => set({ paidDate })} />
        <TextInput label={t("invoiceForm.payment.dueDate")} type="date" value={f.dueDate} onChange={(dueDate) => set({ dueDate })} />
        <div className="sm:col-span-2">
          <TextInput label={t("invoiceForm.payment.note")} value={f.note} onChange={(note) => set({ note })} />
        </div>
        <div className="flex items-center justify-between gap-3 sm:col-span-2">
          <span className="text-sm text-body">{t("invoiceForm.payment.splitPayment")}</span>
          <Switch label={t("invoiceForm.payment.splitPayment")} checked={f.splitPayment} onChange={(splitPayment) => set({ splitPayment })} />
        </div>
      </div>
    </SectionCard>
  );
}

/** The sellers as select options "name · NIP nip". */
export function sellerOptions(sellers: InvoiceSeller[], t: (key: string, params?: Record<string, string>) => string) {
  return sellers.map((s) => ({ value: String(s.id), label: t("invoiceNew.sellerOption", { name: s.name, nip: s.nip }) }));
}
