// The invoice of one order, under its invoice data: the seller and the VAT rates, then a draft for
// KSeF or an invoice issued at once offline; once an invoice exists, the invoice and a link to it.
import { useState } from "react";
import { Check, CircleAlert, FileText } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Select, Switch, TextInput } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { currentLocale } from "../../i18n";
import { formatMoney } from "../../lib/money";
import { StorageKeys } from "../../lib/storage";
import { usePersistentState } from "../../lib/usePersistentState";
import type { OrderDetails, OrderInvoiceData } from "../orders/api";
import { getOrderInvoice, sendOrderInvoice, type ExemptionBasis, type InvoiceStatus, type OrderInvoiceRef, type OrderInvoiceVat } from "./api";
import { ExemptionBlock, RateSelect, useInvoiceSellers } from "./formParts";
import { DELIVERY_KEY, rowsOf, rowValid, sellerInUse, vatComplete, vatRowKeys, vatSettingsOf, type VatRowDraft } from "./orderInvoice";
import { readOssRate } from "./rules";

const REPEAT_GUARD_MS = 2000;

export const STATUS_TONES: Record<InvoiceStatus, string> = {
  draft: "text-faint",
  pending: "text-warning-fg",
  processing: "text-info-fg",
  rejected: "text-danger-fg",
  accepted: "text-success-fg",
};

function VatDialog(props: {
  order: OrderDetails;
  current: OrderInvoiceVat | null;
  onConfirm: (vat: OrderInvoiceVat) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const { order } = props;
  const keys = vatRowKeys(order.lines, order.deliveryCost.amountMinor);
  const [rows, setRows] = useState<Record<string, VatRowDraft>>(() => rowsOf(props.current));
  const [basis, setBasis] = useState<ExemptionBasis>(props.current?.exemption?.basis ?? "act");
  const [text, setText] = useState(props.current?.exemption?.text ?? "");
  const [split, setSplit] = useState(props.current?.splitPayment ?? false);
  const settings = vatSettingsOf(keys, rows, { basis, text }, split);
  const anyExempt = keys.some((k) => rows[k]?.rate === "zw");
  const currency = order.deliveryCost.currency;
  const row = (key: string, name: string, detail: string) => {
    const value = rows[key] ?? { rate: "", oss: "" };
    return (
      <div key={key || "delivery"} className="flex flex-col gap-2 border-b border-line pb-3">
        <div className="flex flex-wrap items-end justify-between gap-3">
          <div className="min-w-0 flex-1 text-sm">
            <p className="font-medium text-strong">{name}</p>
            <p className="text-xs text-muted">{detail}</p>
          </div>
          <div className="w-56">
            <RateSelect aria-label={t("orderDetails.invoice.vat.rateFor", { name })} value={value.rate} onChange={(rate) => setRows({ ...rows, [key]: { ...value, rate } })} />
          </div>
        </div>
        {value.rate === "oss" && (
          <div className="flex items-end gap-2 self-end">
            <div className="w-40">
              <TextInput
                label={t("orderDetails.invoice.vat.ossRate")}
                inputMode="decimal"
                value={value.oss}
                invalid={value.oss.trim() !== "" && readOssRate(value.oss) === null}
                onChange={(oss) => setRows({ ...rows, [key]: { ...value, oss } })}
              />
            </div>
            <span className="pb-2 text-sm text-muted">%</span>
          </div>
        )}
      </div>
    );
  };
  return (
    <Modal open label={t("orderDetails.invoice.vat.title")} onClose={props.onClose}>
      <div className="flex max-h-[85vh] flex-col gap-3 overflow-y-auto rounded-2xl border border-line bg-elevated p-5 shadow-xl">
        <h2 className="text-lg font-bold text-strong">{t("orderDetails.invoice.vat.title")}</h2>
        <p className="text-sm text-muted">{t("orderDetails.invoice.vat.hint")}</p>
        {currency !== "PLN" && <p className="text-sm text-info-fg">{t("orderDetails.invoice.vat.foreignCurrency", { currency })}</p>}
        {keys.map((key) => {
          if (key === DELIVERY_KEY) return row(key, t("orderDetails.invoice.vat.delivery"), formatMoney(order.deliveryCost, locale));
          const line = order.lines.find((l) => l.offerId === key)!;
          const detail = [line.sku, `${line.quantity} × ${formatMoney(line.unitPrice, locale)}`].filter(Boolean).join(" · ");
          return row(key, line.offerName, detail);
        })}
        {anyExempt && <ExemptionBlock basis={basis} text={text} onBasis={setBasis} onText={setText} />}
        <div className="flex items-center justify-between gap-3">
          <span className="text-sm text-body">{t("invoiceForm.payment.splitPayment")}</span>
          <Switch label={t("invoiceForm.payment.splitPayment")} checked={split} onChange={setSplit} />
        </div>
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={props.onClose}>
            {t("orderDetails.invoice.vat.cancel")}
          </Button>
          <Button
            variant="primary"
            disabled={!settings || !keys.every((k) => rowValid(rows[k]))}
            onClick={() => {
              if (settings) props.onConfirm(settings);
            }}
          >
            {t("orderDetails.invoice.vat.confirm")}
          </Button>
        </div>
      </div>
    </Modal>
  );
}

function ShownInvoice(props: { invoice: OrderInvoiceRef }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { invoice } = props;
  return (
    <div data-testid="order-invoice" className="flex flex-col gap-2 text-sm">
      <p className="text-xs font-semibold tracking-wide text-muted uppercase">
        {t(invoice.status === "draft" ? "orderDetails.invoice.panel.draftTitle" : "orderDetails.invoice.panel.issuedTitle")}
      </p>
      <p className="text-base font-semibold text-strong">{invoice.number}</p>
      <p className={`font-medium ${STATUS_TONES[invoice.status]}`}>{t(`invoices.table.status.${invoice.status}`)}</p>
      {(invoice.status === "pending" || invoice.status === "draft") && <p className="text-xs text-muted">{t("orderDetails.invoice.panel.localHint")}</p>}
      {invoice.ksefNumber && <p className="font-mono text-xs text-body">{invoice.ksefNumber}</p>}
      <div>
        <Button size="sm" variant="outline" icon={FileText} onClick={() => navigate(`/faktury/${encodeURIComponent(invoice.invoiceId)}`)}>
          {t("orderDetails.invoice.panel.open")}
        </Button>
      </div>
    </div>
  );
}

export function OrderInvoicePanel(props: { order: OrderDetails; buyer: OrderInvoiceData; onReload: () => void }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { order } = props;
  const [reload, setReload] = useState(0);
  const fetched = useKeyedFetch(order.id, getOrderInvoice, reload);
  const [issued, setIssued] = useState<{ of: string; invoice: OrderInvoiceRef } | null>(null);
  const { sellers, error: sellersError } = useInvoiceSellers();
  const [storedSeller, setStoredSeller] = usePersistentState<number | null>(StorageKeys.ordersInvoiceSeller, null);
  const [vat, setVat] = useState<{ of: string; value: OrderInvoiceVat } | null>(null);
  const [dialog, setDialog] = useState(false);
  const [sending, setSending] = useState<"online" | "offline" | null>(null);
  const [sendError, setSendError] = useState<unknown>(null);

  const seller = sellerInUse(sellers, storedSeller);
  const settings = vat?.of === order.id ? vat.value : null;
  const complete = vatComplete(settings, order.lines, order.deliveryCost.amountMinor);
  const invoice = (issued?.of === order.id ? issued.invoice : null) ?? fetched.value ?? null;

  const send = async (mode: "online" | "offline") => {
    if (sending || !seller || !settings) return;
    setSending(mode);
    setSendError(null);
    const b = props.buyer;
    try {
      const answer = await sendOrderInvoice({
        orderId: order.id,
        sellerId: seller.id,
        buyer: {
          taxId: b.taxId,
          company: b.company,
          address: { name: b.address.name, street: b.address.street, postalCode: b.address.postalCode, city: b.address.city, country: b.address.country },
        },
        vat: settings,
        mode,
      });
      setIssued({ of: order.id, invoice: answer });
      props.onReload();
    } catch (failure) {
      setSendError(failure);
      setReload((r) => r + 1);
    } finally {
      setSending(null);
    }
  };

  if (invoice && invoice.status !== "rejected") {
    return (
      <section className="rounded-xl border border-line bg-surface p-4">
        <ShownInvoice invoice={invoice} />
      </section>
    );
  }

  const offlineReady = !!seller?.ksefOffline;
  const failure = sendError ?? fetched.error ?? sellersError;
  return (
    <section data-testid="order-invoice-panel" className="flex flex-col gap-3 rounded-xl border border-line bg-surface p-4">
      <h2 className="text-xs font-semibold tracking-wide text-muted uppercase">{t("orderDetails.invoice.panel.title")}</h2>
      {invoice?.status === "rejected" && (
        <div role="alert" className="flex flex-col gap-2 rounded-lg border border-danger/40 bg-danger/10 p-3 text-sm text-danger-fg">
          <p>{t("orderDetails.invoice.panel.rejected", { number: invoice.number })}</p>
          <div>
            <Button size="sm" variant="outline" onClick={() => navigate(`/faktury/${encodeURIComponent(invoice.invoiceId)}`)}>
              {t("orderDetails.invoice.panel.open")}
            </Button>
          </div>
        </div>
      )}
      {order.status === "cancelled" && <p className="text-sm text-warning-fg">{t("orderDetails.invoice.panel.cancelled")}</p>}
      {sellers?.length === 0 ? (
        <p className="text-sm text-muted">
          {t("orderDetails.invoice.panel.noSellers")}{" "}
          <button type="button" className="font-medium text-accent-label underline" onClick={() => navigate("/ustawienia")}>
            {t("orderDetails.invoice.panel.addInSettings")}
          </button>
        </p>
      ) : (
        <Select
          label={t("orderDetails.invoice.panel.seller")}
          value={seller ? String(seller.id) : ""}
          disabled={sellers === null || sending !== null}
          onChange={(v) => setStoredSeller(Number(v))}
          options={[
            { value: "", label: t("orderDetails.invoice.panel.pickSeller"), disabled: true },
            ...(sellers ?? []).map((s) => ({ value: String(s.id), label: `${s.name} · ${s.nip}` })),
          ]}
        />
      )}
      {seller && !seller.ksefConnected && <p className="text-sm text-warning-fg">{t("orderDetails.invoice.panel.noKsef")}</p>}
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span className={`flex items-center gap-1.5 text-sm ${complete ? "text-success-fg" : "text-muted"}`}>
          {complete ? <Check size={14} aria-hidden /> : <CircleAlert size={14} aria-hidden />}
          {t(complete ? "orderDetails.invoice.panel.vatReady" : "orderDetails.invoice.panel.vatMissing")}
        </span>
        <Button size="sm" variant="outline" disabled={sending !== null} onClick={() => setDialog(true)}>
          {t(complete ? "orderDetails.invoice.panel.changeVat" : "orderDetails.invoice.panel.setVat")}
        </Button>
      </div>
      <div className="flex flex-wrap gap-2">
        <Button size="sm" variant="outline" isLoading={sending === "online"} cooldownMs={REPEAT_GUARD_MS} disabled={!complete || !seller || sending !== null} onClick={() => void send("online")}>
          {t("orderDetails.invoice.panel.createDraft")}
        </Button>
        <span title={seller && !offlineReady ? t("orderDetails.invoice.panel.noOfflineCertificate") : t("orderDetails.invoice.panel.offlineHint")}>
          <Button
            size="sm"
            variant="primary"
            isLoading={sending === "offline"}
            cooldownMs={REPEAT_GUARD_MS}
            disabled={!complete || !seller || !offlineReady || sending !== null}
            onClick={() => void send("offline")}
          >
            {t("orderDetails.invoice.panel.issueOffline")}
          </Button>
        </span>
      </div>
      <FailureAlert failure={failure ?? null} />
      {dialog && (
        <VatDialog
          order={order}
          current={settings}
          onClose={() => setDialog(false)}
          onConfirm={(value) => {
            setVat({ of: order.id, value });
            setDialog(false);
          }}
        />
      )}
    </section>
  );
}
