// The cards of the order details screen: lines, parcels with their labels,
// customer, payment, invoice data and history.
import { useState, type ReactNode } from "react";
import { Check, Copy, ExternalLink, FileText, Pencil, Printer, Truck, Undo2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { PrinterSettingsLink } from "../../errors/PrinterSettingsLink";
import { carrierLabel, findCarrier, serviceLabel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { SectionCard } from "../../controls/cards";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatDayMonthYearTime } from "../../lib/format";
import { formatMoney } from "../../lib/money";
import { isRowClick } from "../../lib/rowClick";
import { openExternal } from "../../shell/appearance";
import { openLabelPages } from "../../shell/openFailure";
import { openParcelLabel, PARCEL_STAGES, printParcelLabel, type OrderAddress, type OrderCustomer, type OrderDetails, type OrderInvoiceData, type ParcelStage } from "./api";
import { ItemPicture } from "./ItemHoverCard";

const PAYMENT_TONES = {
  paid: "bg-success/15 text-success-fg",
  unpaid: "bg-warning/15 text-warning-fg",
  cod: "bg-info/15 text-info-fg",
  refunded: "bg-danger/15 text-danger-fg",
} as const;

/** Shown before the history's older events are revealed. */
const HISTORY_SHOWN = 4;

/** A row of equal steps, one per stage, labelled with the current stage. */
export function StageStepper(props: { stage: ParcelStage; stages?: readonly ParcelStage[] }) {
  const { t } = useTranslation();
  const stages = props.stages ?? PARCEL_STAGES;
  const i = stages.indexOf(props.stage);
  const delivered = props.stage === "delivered";
  return (
    <ol className="flex w-full" aria-label={t(`orderDetails.parcels.stage.${props.stage}`)}>
      {stages.map((stage, n) => {
        const done = n < i || delivered;
        const current = n === i && !delivered;
        return (
          <li key={stage} className="flex flex-1 flex-col items-center gap-1 text-center text-[10px]">
            <span className="flex w-full items-center">
              <span className={`h-0.5 flex-1 ${n === 0 ? "invisible" : n <= i ? "bg-success" : "bg-line"}`} />
              <span
                className={`flex h-4 w-4 items-center justify-center rounded-full ${done ? "bg-success text-on-accent" : current ? "border-2 border-accent" : "border border-line-strong"}`}
              >
                {done ? <Check size={10} aria-hidden /> : current ? <span className="h-1.5 w-1.5 rounded-full bg-accent" /> : null}
              </span>
              <span className={`h-0.5 flex-1 ${n === stages.length - 1 ? "invisible" : n < i ? "bg-success" : "bg-line"}`} />
            </span>
            <span className={current ? "font-bold text-accent-fg" : "text-muted"}>{t(`orderDetails.parcels.stage.${stage}`)}</span>
          </li>
        );
      })}
    </ol>
  );
}

function Row(props: { label: string; value: string | null | undefined; mono?: boolean }) {
  return (
    <div className="flex justify-between gap-3 text-sm">
      <span className="shrink-0 whitespace-nowrap text-muted">{props.label}</span>
      <span className={`text-right break-all text-strong ${props.mono ? "font-mono" : ""}`}>{props.value || "—"}</span>
    </div>
  );
}

function AddressBlock(props: { address: OrderAddress }) {
  const a = props.address;
  return (
    <div className="text-sm text-body">
      <p>{a.name}</p>
      {a.company && <p>{a.company}</p>}
      <p>{a.street}</p>
      <p>
        {a.postalCode} {a.city}
      </p>
      <p>{a.country}</p>
    </div>
  );
}

/** "Changed for …" with the action that drops the local edit. */
function EditedBanner(props: { text: string; restore: string; onRestore: () => void }) {
  return (
    <div className="mb-3 flex items-center justify-between gap-2 rounded-lg bg-warning/15 px-3 py-2 text-xs text-warning-fg">
      <span className="min-w-0 font-semibold">{props.text}</span>
      <Button size="sm" variant="ghost" icon={Undo2} className="shrink-0 whitespace-nowrap" onClick={props.onRestore}>
        {props.restore}
      </Button>
    </div>
  );
}

function EditAction(props: { label: string; onClick: () => void }) {
  return (
    <Button size="sm" variant="ghost" icon={Pencil} onClick={props.onClick}>
      {props.label}
    </Button>
  );
}

export function LinesCard(props: { order: OrderDetails }) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const { order } = props;
  const currency = order.deliveryCost.currency;
  const money = (amountMinor: number) => formatMoney({ amountMinor, currency }, locale);
  const subtotal = order.lines.reduce((sum, l) => sum + l.unitPrice.amountMinor * l.quantity, 0);
  return (
    <SectionCard level={2} label={t("orderDetails.lines.title")}>
      <div className="overflow-x-auto">
        <table className="w-full text-sm">
          <thead className="text-left text-xs text-muted">
            <tr>
              <th className="py-1 font-medium">{t("orderDetails.lines.product")}</th>
              <th className="px-2 font-medium">{t("orderDetails.lines.sku")}</th>
              <th className="px-2 text-right font-medium">{t("orderDetails.lines.quantity")}</th>
              <th className="px-2 text-right font-medium">{t("orderDetails.lines.price")}</th>
              <th className="pl-2 text-right font-medium">{t("orderDetails.lines.sum")}</th>
            </tr>
          </thead>
          <tbody>
            {order.lines.map((l, n) => {
              const offerUrl = l.offerUrl?.trim() ? l.offerUrl : null;
              return (
                <tr
                  key={n}
                  className={`border-t border-line ${offerUrl ? "cursor-pointer hover:bg-hover" : ""}`}
                  onClick={offerUrl ? (e) => isRowClick(e) && void openExternal(offerUrl) : undefined}
                >
                  <td className="py-2">
                    <div className="flex items-center gap-3">
                      <ItemPicture imgUrl={l.imgUrl} name={l.offerName} offerUrl={offerUrl} />
                      <div className="min-w-0">
                        <p className="text-strong">{l.offerName}</p>
                        {offerUrl && (
                          <button
                            type="button"
                            className="inline-flex items-center gap-1 text-xs text-accent-label hover:underline"
                            onClick={() => void openExternal(offerUrl)}
                          >
                            <ExternalLink size={12} aria-hidden />
                            {t("orderDetails.lines.openOffer")}
                          </button>
                        )}
                      </div>
                    </div>
                  </td>
                  <td className="px-2 font-mono text-xs">{l.sku ?? "—"}</td>
                  <td className="px-2 text-right tabular-nums">{l.quantity}</td>
                  <td className="px-2 text-right whitespace-nowrap tabular-nums">{formatMoney(l.unitPrice, locale)}</td>
                  <td className="pl-2 text-right font-semibold whitespace-nowrap tabular-nums">{money(l.unitPrice.amountMinor * l.quantity)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <div className="mt-3 ml-auto flex max-w-xs flex-col gap-1 border-t border-line pt-3">
        <Row label={t("orderDetails.lines.subtotal")} value={money(subtotal)} />
        <Row label={t("orderDetails.lines.delivery")} value={formatMoney(order.deliveryCost, locale)} />
        <div className="flex justify-between text-base font-bold text-strong">
          <span>{t("orderDetails.lines.total")}</span>
          <span>{money(subtotal + order.deliveryCost.amountMinor)}</span>
        </div>
      </div>
    </SectionCard>
  );
}

/** The parcels table beside the shipping panel when the card is at least 1400 px wide, else above it. */
export function ParcelsCard(props: { order: OrderDetails; panel: ReactNode }) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const [printing, setPrinting] = useState<string | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const { parcels } = props.order;

  const openLabel = (id: string) => {
    setFailure(null);
    openParcelLabel(id).then(openLabelPages).catch(setFailure);
  };
  const printLabel = (id: string) => {
    setFailure(null);
    setPrinting(id);
    printParcelLabel(id)
      .catch(setFailure)
      .finally(() => setPrinting(null));
  };

  const table =
    parcels.length === 0 ? (
      <p className="py-6 text-center text-sm text-muted">{t("orderDetails.parcels.empty")}</p>
    ) : (
      <div className="overflow-x-auto">
        <table className="w-full text-sm">
          <thead className="text-left text-xs text-muted">
            <tr>
              <th className="py-1 font-medium">{t("orderDetails.parcels.carrier")}</th>
              <th className="px-2 font-medium">{t("orderDetails.parcels.number")}</th>
              <th className="min-w-72 px-2 font-medium">{t("orderDetails.parcels.status")}</th>
              <th className="pl-2 font-medium">{t("orderDetails.parcels.actions")}</th>
            </tr>
          </thead>
          <tbody>
            {parcels.map((p) => {
              const logo = findCarrier(p.carrier)?.logo;
              return (
                <tr key={p.id} className="border-t border-line">
                  <td className="py-2">
                    <span className="flex items-center gap-2">
                      <span className="flex size-8 shrink-0 items-center justify-center">
                        {logo ? <img src={logo} alt="" className="size-8 object-contain" /> : <Truck size={20} aria-hidden />}
                      </span>
                      {carrierLabel(p.carrier, t)}
                    </span>
                  </td>
                  <td className="px-2">
                    <span className="flex items-center gap-1">
                      <span className="font-mono text-xs break-all">{p.trackingNumber}</span>
                      <Button
                        size="sm"
                        variant="ghost"
                        icon={Copy}
                        iconPosition="only"
                        aria-label={t("orderDetails.parcels.copy")}
                        title={t("orderDetails.parcels.copy")}
                        onClick={() => void navigator.clipboard?.writeText(p.trackingNumber)}
                      />
                      {p.trackingUrl && (
                        <Button
                          size="sm"
                          variant="ghost"
                          icon={ExternalLink}
                          iconPosition="only"
                          aria-label={t("orderDetails.parcels.track")}
                          title={t("orderDetails.parcels.track")}
                          onClick={() => void openExternal(p.trackingUrl!)}
                        />
                      )}
                    </span>
                  </td>
                  <td className="px-2">
                    <StageStepper stage={p.stage} />
                  </td>
                  <td className="pl-2">
                    {(p.hasLabel || p.labelFetchable) && (
                      <span className="flex gap-1">
                        <Button
                          size="sm"
                          variant="ghost"
                          icon={FileText}
                          iconPosition="only"
                          aria-label={t("orderDetails.parcels.openLabel")}
                          title={t("orderDetails.parcels.openLabel")}
                          onClick={() => openLabel(p.id)}
                        />
                        <Button
                          size="sm"
                          variant="ghost"
                          icon={Printer}
                          iconPosition="only"
                          aria-label={t("orderDetails.parcels.printLabel")}
                          title={t("orderDetails.parcels.printLabel")}
                          isLoading={printing === p.id}
                          disabled={printing !== null}
                          onClick={() => printLabel(p.id)}
                        />
                      </span>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    );

  return (
    <SectionCard level={2} label={t("orderDetails.parcels.title")}>
      <div className="@container">
        <div className="flex flex-col gap-4 @min-[1400px]:flex-row @min-[1400px]:items-start">
          <div className="min-w-0 @min-[1400px]:w-[53rem] @min-[1400px]:shrink-0">
            {table}
            {failure != null && <p className="mt-2 text-sm text-danger-fg">{errorMessage(failure)}</p>}
            <PrinterSettingsLink failure={failure} />
          </div>
          <div className="min-w-0 flex-1">{props.panel}</div>
        </div>
      </div>
    </SectionCard>
  );
}

export function CustomerCard(props: { customer: OrderCustomer; edited: boolean; onEdit: () => void; onRestore: () => void; form: ReactNode }) {
  const { t } = useTranslation();
  const c = props.customer;
  return (
    <SectionCard level={2} label={t("orderDetails.customer.title")} action={props.form ? undefined : <EditAction label={t("orderDetails.customer.edit")} onClick={props.onEdit} />}>
      {props.form ?? (
        <>
          {props.edited && <EditedBanner text={t("orderDetails.customer.edited")} restore={t("orderDetails.customer.restore")} onRestore={props.onRestore} />}
          <p className="text-lg font-semibold break-words text-strong">{c.name}</p>
          {c.email && <p className="text-sm break-all text-body">{c.email}</p>}
          {c.phone && <p className="text-sm text-body">{c.phone}</p>}
          <p className="mt-3 mb-1 text-xs font-semibold text-muted uppercase">{t("orderDetails.customer.deliveryAddress")}</p>
          <AddressBlock address={c.delivery} />
          <div className="mt-3 flex flex-col gap-1">
            <Row label={t("orderDetails.customer.deliveryMethod")} value={c.deliveryMethod ? serviceLabel(c.deliveryMethod) : c.deliveryMethod} />
            {c.pickupPoint && <Row label={t("orderDetails.customer.pickupPoint")} value={c.pickupPoint.label} />}
          </div>
        </>
      )}
    </SectionCard>
  );
}

/** A payment method as the platform names it (BLIK_CODE, CASH_ON_DELIVERY…), in words where the catalogue has them. */
function paymentMethodText(t: TFunction, method: string | null): string | null {
  if (!method) return method;
  return /^[A-Z][A-Z0-9_]*$/.test(method) ? t(`orderDetails.payment.methods.${method}`, { defaultValue: method }) : method;
}

export function PaymentCard(props: { payment: OrderDetails["payment"] }) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const p = props.payment;
  return (
    <SectionCard level={2}
      label={t("orderDetails.payment.title")}
      action={<span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${PAYMENT_TONES[p.status]}`}>{t(`orderDetails.payment.status.${p.status}`)}</span>}
    >
      <div className="flex flex-col gap-1">
        <Row label={t("orderDetails.payment.method")} value={paymentMethodText(t, p.method)} />
        <Row label={t("orderDetails.payment.paidAt")} value={p.paidAt ? formatDayMonthYearTime(p.paidAt, locale) : null} />
        <Row label={t("orderDetails.payment.paid")} value={formatMoney(p.paidAmount, locale)} />
        <Row label={t("orderDetails.payment.transactionId")} value={p.transactionId} mono />
      </div>
    </SectionCard>
  );
}

export function InvoiceDataCard(props: { invoice: OrderInvoiceData | null; edited: boolean; onEdit: () => void; onRestore: () => void; form: ReactNode }) {
  const { t } = useTranslation();
  const invoice = props.invoice;
  return (
    <SectionCard level={2} label={t("orderDetails.invoice.title")} action={props.form || !invoice ? undefined : <EditAction label={t("orderDetails.invoice.edit")} onClick={props.onEdit} />}>
      {props.form ??
        (invoice ? (
          <>
            {props.edited && <EditedBanner text={t("orderDetails.invoice.edited")} restore={t("orderDetails.invoice.restore")} onRestore={props.onRestore} />}
            {invoice.taxId && (
              <p className="text-sm text-body">
                {t("orderDetails.invoice.taxId")}: <span className="font-mono">{invoice.taxId}</span>
              </p>
            )}
            <div className={invoice.taxId ? "mt-2" : ""}>
              <AddressBlock address={invoice.address} />
            </div>
          </>
        ) : (
          <div className="flex flex-col items-start gap-3">
            <p className="text-sm text-muted">{t("orderDetails.invoice.none")}</p>
            <Button size="sm" variant="outline" icon={FileText} onClick={props.onEdit}>
              {t("orderDetails.invoice.add")}
            </Button>
          </div>
        ))}
    </SectionCard>
  );
}

/** A parcel event's detail names its carrier by code first ("inpost · 6800…"): shown by the carrier's label. */
function historyDetail(detail: string, t: (key: string) => string): string {
  const cut = detail.indexOf(" · ");
  const head = cut < 0 ? detail : detail.slice(0, cut);
  if (!findCarrier(head.trim().toLowerCase())) return detail;
  return carrierLabel(head, t) + (cut < 0 ? "" : detail.slice(cut));
}

export function HistoryCard(props: { history: OrderDetails["history"] }) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const [showOlder, setShowOlder] = useState(false);
  const history = [...props.history].reverse();
  const shown = showOlder ? history : history.slice(0, HISTORY_SHOWN);
  return (
    <SectionCard level={2} label={t("orderDetails.history.title")}>
      {history.length === 0 ? (
        <p className="text-sm text-muted">{t("orderDetails.history.empty")}</p>
      ) : (
        <ol className="flex flex-col">
          {shown.map((h, n) => (
            <li key={n} className="relative flex gap-3 pb-4">
              <span
                aria-hidden
                className={`absolute top-4 bottom-0 left-[4.5px] w-px ${n === shown.length - 1 ? "bg-gradient-to-b from-line-strong to-transparent" : "bg-line-strong"}`}
              />
              <span className={`relative mt-1.5 h-2.5 w-2.5 shrink-0 rounded-full ${n === 0 ? "bg-accent" : "border border-line-strong bg-surface"}`} />
              <div>
                <p className="text-sm text-strong">{t(h.labelKey)}</p>
                <p className="text-xs text-muted">
                  {formatDayMonthYearTime(h.at, locale)}
                  {h.detail ? ` · ${historyDetail(h.detail, t)}` : ""}
                </p>
              </div>
            </li>
          ))}
        </ol>
      )}
      {history.length > HISTORY_SHOWN && (
        <Button size="sm" variant="ghost" onClick={() => setShowOlder(!showOlder)}>
          {showOlder ? t("orderDetails.history.collapse") : t("orderDetails.history.showOlder", { count: history.length - HISTORY_SHOWN })}
        </Button>
      )}
    </SectionCard>
  );
}
