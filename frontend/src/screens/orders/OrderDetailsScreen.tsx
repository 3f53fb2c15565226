// The order details screen: lines and totals, parcels with their stage,
// customer, payment, invoice data and history; the manual status change.
import { useCallback, useEffect, useState } from "react";
import { ArrowLeft, Check, Copy, Loader2, Truck } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate, useOutletContext, useParams } from "react-router";
import { carrierLabel, findCarrier } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { SectionCard } from "../../controls/cards";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatDayMonthYearTime } from "../../lib/format";
import { formatMoney } from "../../lib/money";
import { getOrderDetails, PARCEL_STAGES, SHIPMENT_STATUSES, setOrderStatus, type OrderDetails, type ParcelStage } from "./api";
import type { OrdersOutletContext } from "./OrdersScreen";
import { MenuButton, MenuItem, OrderStatusBadge } from "./parts";
import { ShippingPanel } from "./ShippingPanel";

const PAYMENT_TONES = {
  paid: "bg-success/15 text-success-fg",
  unpaid: "bg-warning/15 text-warning-fg",
  cod: "bg-info/15 text-info-fg",
  refunded: "bg-danger/15 text-danger-fg",
} as const;

/** The stages of a parcel, its own marked; the courier screen draws it over fewer stages. */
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
          <li key={stage} className="flex flex-1 flex-col items-center gap-1 text-[10px]">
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
      <span className="text-muted">{props.label}</span>
      <span className={`text-right text-strong ${props.mono ? "font-mono" : ""}`}>{props.value || "—"}</span>
    </div>
  );
}

export default function OrderDetailsScreen() {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const navigate = useNavigate();
  const { orderId = "" } = useParams();
  const context = useOutletContext<OrdersOutletContext | undefined>();
  const locale = currentLocale();
  const [order, setOrder] = useState<OrderDetails | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const [reload, setReload] = useState(0);
  const [localReload, setLocalReload] = useState<string | null>(null);
  const [statusBusy, setStatusBusy] = useState(false);
  const [statusError, setStatusError] = useState<unknown>(null);
  const [showOlder, setShowOlder] = useState(false);
  // The parcel id of every carrier send from this screen: a retry after a
  // failure, a time-out or a failed label is the same operation.
  const [operationId, setOperationId] = useState(() => crypto.randomUUID());

  useEffect(() => {
    let live = true;
    setFailure(null);
    if (localReload !== orderId) {
      setOrder((o) => (o && o.id === orderId ? o : null));
      document.querySelector("main")?.scrollTo?.({ top: 0 });
    }
    getOrderDetails(orderId, localReload !== orderId)
      .then((o) => live && setOrder(o))
      .catch((e) => live && setFailure(e));
    return () => {
      live = false;
    };
  }, [orderId, reload, localReload]);

  const reloadHere = useCallback(() => {
    setLocalReload(orderId);
    setReload((r) => r + 1);
    context?.onOrderChanged();
  }, [orderId, context]);

  const backLabel = t(context?.backLabelKey ?? "orders.title");
  const header = (
    <div className="flex items-start gap-3">
      <Button variant="ghost" icon={ArrowLeft} iconPosition="only" aria-label={t("orderDetails.back", { page: backLabel })} onClick={() => navigate("..")} />
      <div className="flex-1">
        <p className="text-xs text-muted">{backLabel}</p>
        <h1 className="flex items-center gap-3 text-2xl font-bold text-strong">
          {t("orderDetails.title", { id: orderId })}
          {order && <OrderStatusBadge status={order.status} />}
        </h1>
        {order && (
          <p className="mt-1 flex items-center gap-2 text-sm text-muted">
            <PlatformLogo platform={order.channel.platform} size={18} />
            {order.channel.account} · {formatDayMonthYearTime(order.orderedAt, locale)}
          </p>
        )}
      </div>
      {order && (
        <div className="flex flex-col items-end gap-1">
          <MenuButton
            label={t("orderDetails.markAs")}
            align="right"
            className="rounded-lg border border-line bg-surface"
            button={() => (
              <span className="flex h-8 items-center gap-2 px-2 text-sm text-strong" title={t("orderDetails.markAsHint")}>
                {statusBusy && <Loader2 size={14} className="animate-spin" aria-hidden />}
                {t("orderDetails.markAs")}
              </span>
            )}
          >
            {(close) => (
              <>
                {SHIPMENT_STATUSES.map((s) => (
                  <MenuItem
                    key={s}
                    checked={order.status === s}
                    disabled={statusBusy}
                    onSelect={() => {
                      close();
                      if (s === order.status) return;
                      setStatusBusy(true);
                      setStatusError(null);
                      setOrderStatus(order.id, s)
                        .then(reloadHere)
                        .catch(setStatusError)
                        .finally(() => setStatusBusy(false));
                    }}
                  >
                    {t(`orders.table.status.${s}`)}
                  </MenuItem>
                ))}
                <p className="max-w-60 px-3 py-1.5 text-xs text-muted">{t("orderDetails.markAsHint")}</p>
              </>
            )}
          </MenuButton>
          {statusError != null && <p className="text-xs text-danger-fg">{errorMessage(statusError)}</p>}
        </div>
      )}
    </div>
  );

  if (!order) {
    return (
      <div className="flex flex-col gap-4 p-6">
        {header}
        <div className="flex flex-col items-center gap-3 rounded-xl border border-line bg-surface p-12 text-muted">
          {failure ? (
            <>
              <p className="text-danger-fg">{errorMessage(failure)}</p>
              <Button onClick={() => setReload((r) => r + 1)}>{t("orderDetails.retry")}</Button>
            </>
          ) : (
            <Loader2 size={24} className="animate-spin" aria-label={t("orders.loading")} />
          )}
        </div>
      </div>
    );
  }

  const subtotal = order.lines.reduce((sum, l) => sum + l.unitPrice.amountMinor * l.quantity, 0);
  const currency = order.deliveryCost.currency;
  const money = (amountMinor: number) => formatMoney({ amountMinor, currency }, locale);
  const history = [...order.history].reverse();
  const shownHistory = showOlder ? history : history.slice(0, 4);
  const address = (a: OrderDetails["customer"]["delivery"]) => (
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

  return (
    <div className="flex flex-col gap-4 p-6">
      {header}
      <div className="grid gap-4 xl:grid-cols-[1fr_24rem]">
        <div className="flex min-w-0 flex-col gap-4">
          <SectionCard label={t("orderDetails.lines.title")}>
            <table className="w-full text-sm">
              <thead className="text-left text-xs text-muted">
                <tr>
                  <th className="py-1">{t("orderDetails.lines.product")}</th>
                  <th>{t("orderDetails.lines.sku")}</th>
                  <th className="text-right">{t("orderDetails.lines.quantity")}</th>
                  <th className="text-right">{t("orderDetails.lines.price")}</th>
                  <th className="text-right">{t("orderDetails.lines.sum")}</th>
                </tr>
              </thead>
              <tbody>
                {order.lines.map((l, n) => (
                  <tr key={n} className="border-t border-line">
                    <td className="py-2">
                      <div className="flex items-center gap-3">
                        {l.imgUrl ? (
                          <img src={l.imgUrl} alt="" className="h-10 w-10 rounded-md object-cover" />
                        ) : (
                          <span className="h-10 w-10 rounded-md bg-sunken" />
                        )}
                        <span className="text-strong">{l.offerName}</span>
                      </div>
                    </td>
                    <td className="font-mono text-xs">{l.sku ?? "—"}</td>
                    <td className="text-right tabular-nums">{l.quantity}</td>
                    <td className="text-right tabular-nums">{formatMoney(l.unitPrice, locale)}</td>
                    <td className="text-right font-semibold tabular-nums">{money(l.unitPrice.amountMinor * l.quantity)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            <div className="mt-3 ml-auto flex max-w-xs flex-col gap-1 border-t border-line pt-3">
              <Row label={t("orderDetails.lines.subtotal")} value={money(subtotal)} />
              <Row label={t("orderDetails.lines.delivery")} value={formatMoney(order.deliveryCost, locale)} />
              <div className="flex justify-between text-base font-bold text-strong">
                <span>{t("orderDetails.lines.total")}</span>
                <span>{money(subtotal + order.deliveryCost.amountMinor)}</span>
              </div>
            </div>
          </SectionCard>

          <SectionCard label={t("orderDetails.parcels.title")}>
            {order.parcels.length === 0 ? (
              <p className="py-6 text-center text-sm text-muted">{t("orderDetails.parcels.empty")}</p>
            ) : (
              <table className="w-full text-sm">
                <thead className="text-left text-xs text-muted">
                  <tr>
                    <th className="py-1">{t("orderDetails.parcels.carrier")}</th>
                    <th>{t("orderDetails.parcels.number")}</th>
                    <th className="w-1/2">{t("orderDetails.parcels.status")}</th>
                  </tr>
                </thead>
                <tbody>
                  {order.parcels.map((p) => {
                    const logo = findCarrier(p.carrier)?.logo;
                    return (
                      <tr key={p.id} className="border-t border-line">
                        <td className="py-2">
                          <span className="flex items-center gap-2">
                            {logo ? <img src={logo} alt="" className="h-8 w-8 object-contain" /> : <Truck size={20} aria-hidden />}
                            {carrierLabel(p.carrier, t)}
                          </span>
                        </td>
                        <td>
                          <span className="font-mono">{p.trackingNumber}</span>
                          <Button size="sm" variant="ghost" icon={Copy} iconPosition="only" aria-label={t("orderDetails.parcels.copy")} onClick={() => void navigator.clipboard?.writeText(p.trackingNumber)} />
                        </td>
                        <td>
                          <StageStepper stage={p.stage} />
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
            <ShippingPanel
              order={order}
              total={{ amountMinor: subtotal + order.deliveryCost.amountMinor, currency: order.deliveryCost.currency }}
              operationId={operationId}
              onOperationDone={() => setOperationId(crypto.randomUUID())}
              onReload={reloadHere}
            />
          </SectionCard>
        </div>

        <div className="flex flex-col gap-4">
          {order.buyerMessage && (
            <SectionCard label={t("orderDetails.buyerMessage")}>
              <p className="text-sm whitespace-pre-line text-body">{order.buyerMessage}</p>
            </SectionCard>
          )}
          <SectionCard label={t("orderDetails.customer.title")}>
            <p className="text-lg font-semibold text-strong">{order.customer.name}</p>
            {order.customer.email && <p className="text-sm text-body">{order.customer.email}</p>}
            {order.customer.phone && <p className="text-sm text-body">{order.customer.phone}</p>}
            <p className="mt-3 text-xs font-semibold text-muted uppercase">{t("orderDetails.customer.deliveryAddress")}</p>
            {address(order.customer.delivery)}
            <div className="mt-3 flex flex-col gap-1">
              <Row label={t("orderDetails.customer.deliveryMethod")} value={order.customer.deliveryMethod} />
              {order.customer.pickupPoint && <Row label={t("orderDetails.customer.pickupPoint")} value={order.customer.pickupPoint.label} />}
            </div>
          </SectionCard>
          <SectionCard
            label={t("orderDetails.payment.title")}
            action={
              <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${PAYMENT_TONES[order.payment.status]}`}>
                {t(`orderDetails.payment.status.${order.payment.status}`)}
              </span>
            }
          >
            <div className="flex flex-col gap-1">
              <Row label={t("orderDetails.payment.method")} value={order.payment.method} />
              <Row label={t("orderDetails.payment.paidAt")} value={order.payment.paidAt ? formatDayMonthYearTime(order.payment.paidAt, locale) : null} />
              <Row label={t("orderDetails.payment.paid")} value={formatMoney(order.payment.paidAmount, locale)} />
              <Row label={t("orderDetails.payment.transactionId")} value={order.payment.transactionId} mono />
            </div>
          </SectionCard>
          <SectionCard label={t("orderDetails.invoice.title")}>
            {order.invoice ? (
              <>
                {order.invoice.taxId && (
                  <p className="text-sm">
                    {t("orderDetails.invoice.taxId")}: <span className="font-mono">{order.invoice.taxId}</span>
                  </p>
                )}
                {address(order.invoice.address)}
              </>
            ) : (
              <p className="text-sm text-muted">{t("orderDetails.invoice.none")}</p>
            )}
          </SectionCard>
          <SectionCard label={t("orderDetails.history.title")}>
            {history.length === 0 ? (
              <p className="text-sm text-muted">{t("orderDetails.history.empty")}</p>
            ) : (
              <ol className="flex flex-col gap-3">
                {shownHistory.map((h, n) => (
                  <li key={n} className="flex gap-3">
                    <span className={`mt-1.5 h-2.5 w-2.5 shrink-0 rounded-full ${n === 0 ? "bg-accent" : "border border-line-strong"}`} />
                    <div>
                      <p className="text-sm text-strong">{t(h.labelKey)}</p>
                      <p className="text-xs text-muted">
                        {formatDayMonthYearTime(h.at, locale)}
                        {h.detail ? ` · ${h.detail}` : ""}
                      </p>
                    </div>
                  </li>
                ))}
              </ol>
            )}
            {history.length > 4 && (
              <Button size="sm" variant="ghost" onClick={() => setShowOlder(!showOlder)}>
                {showOlder ? t("orderDetails.history.collapse") : t("orderDetails.history.showOlder", { count: history.length - 4 })}
              </Button>
            )}
          </SectionCard>
        </div>
      </div>
    </div>
  );
}
