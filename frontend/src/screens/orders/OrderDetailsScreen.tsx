// The order details screen: the header with the manual status change, and the
// cards of the order. The edited customer and invoice data live only while the
// order is shown: every load of the order drops them.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ArrowLeft, Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate, useOutletContext, useParams } from "react-router";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { Button } from "../../controls/Button";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatDayMonthYearTime } from "../../lib/format";
import { getOrderDetails, SHIPMENT_STATUSES, setOrderStatus, type OrderCustomer, type OrderDetails, type OrderInvoiceData } from "./api";
import { CustomerCard, HistoryCard, InvoiceDataCard, LinesCard, ParcelsCard, PaymentCard } from "./OrderDetailsCards";
import { CustomerEditForm, InvoiceDataForm } from "./OrderEditForms";
import type { OrdersOutletContext } from "./OrdersScreen";
import { MenuButton, MenuItem, OrderStatusBadge } from "./parts";
import { ShippingPanel } from "./ShippingPanel";
import { OrderInvoicePanel } from "../invoices/OrderInvoicePanel";

/** A local edit, valid only for the loaded order it was made on. */
interface Edit<T> {
  of: OrderDetails;
  value: T;
}

function editOf<T>(edit: Edit<T> | null, order: OrderDetails | undefined): T | undefined {
  return edit && order && edit.of === order ? edit.value : undefined;
}

export default function OrderDetailsScreen() {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const navigate = useNavigate();
  const { orderId = "" } = useParams();
  const context = useOutletContext<OrdersOutletContext | undefined>();
  const locale = currentLocale();
  const [reload, setReload] = useState(0);
  // The order whose reload an action on this screen asked for: that load skips the shipments sync.
  const [localReload, setLocalReload] = useState<{ of: string } | null>(null);
  // The parcel id of every carrier send from this screen: a retry after a
  // failure, a time-out or a failed label is the same operation.
  const [operationId, setOperationId] = useState(() => crypto.randomUUID());
  const [shownId, setShownId] = useState(orderId);
  if (shownId !== orderId) {
    setShownId(orderId);
    setLocalReload(null);
    // Another order is another operation, also when the route keeps this screen mounted.
    setOperationId(crypto.randomUUID());
  }
  const syncShipments = localReload?.of !== orderId;
  const fetched = useKeyedFetch(orderId, (id: string) => getOrderDetails(id, syncShipments), reload);
  const order = fetched.value;
  const failure = fetched.error;

  const [statusBusy, setStatusBusy] = useState(false);
  const [statusError, setStatusError] = useState<unknown>(null);
  const [customerEdit, setCustomerEdit] = useState<Edit<OrderCustomer> | null>(null);
  const [invoiceEdit, setInvoiceEdit] = useState<Edit<OrderInvoiceData> | null>(null);
  const [customerFormOf, setCustomerFormOf] = useState<OrderDetails | null>(null);
  const [invoiceFormOf, setInvoiceFormOf] = useState<OrderDetails | null>(null);

  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    document.querySelector("main")?.scrollTo?.({ top: 0 });
    // Opening the details takes away the row or button that had the focus: it goes to the
    // details' heading instead of falling to the page.
    const at = document.activeElement;
    if (!at || at === document.body || !at.isConnected) heading.current?.focus({ preventScroll: true });
  }, [orderId]);

  const reloadHere = useCallback(() => {
    setLocalReload({ of: orderId });
    setReload((r) => r + 1);
    context?.onOrderChanged();
  }, [orderId, context]);

  // After a parcel is sent or recorded the carrier's side has moved: the reload asks for the
  // shipments' states too, so the parcel's stage is not shown stale until the next visit.
  const reloadSynced = useCallback(() => {
    setLocalReload(null);
    setReload((r) => r + 1);
    context?.onOrderChanged();
  }, [context]);

  const editedCustomer = editOf(customerEdit, order);
  const editedInvoice = editOf(invoiceEdit, order);
  const customer = editedCustomer ?? order?.customer;
  // The shipping panel sends the customer as edited here.
  const shippingOrder = useMemo(() => (order && editedCustomer ? { ...order, customer: editedCustomer } : order), [order, editedCustomer]);

  const backLabel = t(context?.backLabelKey ?? "orders.title");
  const header = (
    <div className="flex items-start gap-3">
      <Button variant="ghost" icon={ArrowLeft} iconPosition="only" aria-label={t("orderDetails.back", { page: backLabel })} onClick={() => navigate("..")} />
      <div className="flex-1">
        <p className="text-xs text-muted">{backLabel}</p>
        <h1 ref={heading} tabIndex={-1} className="flex items-center gap-3 text-2xl font-bold text-strong outline-none">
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
            disabled={statusBusy}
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
              <Button onClick={() => {
                  setLocalReload(null);
                  setReload((r) => r + 1);
                }}>{t("orderDetails.retry")}</Button>
            </>
          ) : (
            <Loader2 size={24} className="animate-spin" aria-label={t("orders.loading")} />
          )}
        </div>
      </div>
    );
  }

  const platform = order.channel.platform;
  const invoice = editedInvoice ?? order.invoice;
  const subtotal = order.lines.reduce((sum, l) => sum + l.unitPrice.amountMinor * l.quantity, 0);
  const customerForm = customerFormOf === order && customer && (
    <CustomerEditForm
      customer={customer}
      platform={platform}
      onCancel={() => setCustomerFormOf(null)}
      onSave={(value) => {
        setCustomerEdit({ of: order, value });
        setCustomerFormOf(null);
      }}
    />
  );
  const invoiceForm = invoiceFormOf === order && (
    <InvoiceDataForm
      current={invoice}
      delivery={customer?.delivery ?? null}
      platform={platform}
      onCancel={() => setInvoiceFormOf(null)}
      onSave={(value) => {
        setInvoiceEdit({ of: order, value });
        setInvoiceFormOf(null);
      }}
    />
  );

  return (
    <div className="flex flex-col gap-4 p-6">
      {header}
      <div className="grid gap-4 xl:grid-cols-[minmax(0,1fr)_24rem]">
        <div className="flex min-w-0 flex-col gap-4">
          <LinesCard order={order} />
          <ParcelsCard
            order={order}
            panel={
              <ShippingPanel
                order={shippingOrder ?? order}
                total={{ amountMinor: subtotal + order.deliveryCost.amountMinor, currency: order.deliveryCost.currency }}
                operationId={operationId}
                onOperationDone={() => setOperationId(crypto.randomUUID())}
                onReload={reloadSynced}
              />
            }
          />
        </div>

        <div className="flex min-w-0 flex-col gap-4">
          {order.buyerMessage && order.buyerMessage.trim() !== "" && (
            <section className="rounded-xl border border-line bg-surface p-4">
              <h2 className="mb-3 text-xs font-semibold tracking-wide text-muted uppercase">{t("orderDetails.buyerMessage")}</h2>
              <p className="text-sm whitespace-pre-line text-body">{order.buyerMessage}</p>
            </section>
          )}
          <CustomerCard
            customer={customer ?? order.customer}
            edited={editedCustomer !== undefined}
            onEdit={() => setCustomerFormOf(order)}
            onRestore={() => setCustomerEdit(null)}
            form={customerForm || null}
          />
          <PaymentCard payment={order.payment} />
          <InvoiceDataCard
            invoice={invoice}
            edited={editedInvoice !== undefined}
            onEdit={() => setInvoiceFormOf(order)}
            onRestore={() => setInvoiceEdit(null)}
            form={invoiceForm || null}
          />
          {/* Kept while the invoice data form is open, but hidden: nothing is issued with the data being changed. */}
          {invoice && (
            <div hidden={invoiceForm ? true : undefined} className="contents">
              <OrderInvoicePanel order={order} buyer={invoice} onReload={reloadHere} />
            </div>
          )}
          <HistoryCard key={order.id} history={order.history} />
        </div>
      </div>
    </div>
  );
}
