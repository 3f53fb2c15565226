// The strip above the new-shipment form while orders handed over from the
// orders list are being sent: which order the form holds, the others, and
// the orders passed over because they were already sent or cancelled.
import { Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { useErrorMessage } from "../../errors/errorTable";
import type { HandedOrders } from "./handedOrders";

const STATE_TONES = {
  waiting: "border-line text-muted",
  current: "border-accent bg-accent/10 text-strong",
  sent: "border-success/40 bg-success/10 text-success-fg",
  skipped: "border-line text-faint line-through",
} as const;

export function HandedOrdersBar(props: { handed: HandedOrders; sent: boolean; onNext: () => void }) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const { handed } = props;
  if (!handed.active) return null;
  const index = handed.orders.findIndex((o) => o.id === handed.currentId);
  const moreWaiting = handed.orders.some((o) => o.state === "waiting" && o.id !== handed.currentId);
  return (
    <section aria-label={t("courierOrder.newShipment.orders.title")} className="flex flex-col gap-3 rounded-xl border border-line bg-surface p-4 lg:col-span-2" data-testid="handed-orders">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="flex items-center gap-3">
          <h2 className="font-semibold text-strong">{t("courierOrder.newShipment.orders.title")}</h2>
          {handed.current && (
            <span className="text-sm text-muted">{t("courierOrder.newShipment.orders.position", { index: index + 1, total: handed.orders.length })}</span>
          )}
          {handed.currentId && !handed.order && !handed.loadError && (
            <span className="inline-flex items-center gap-1 text-sm text-muted">
              <Loader2 size={14} className="animate-spin" aria-hidden />
              {t("courierOrder.newShipment.orders.loading")}
            </span>
          )}
        </div>
        <div className="flex gap-2">
          {props.sent && moreWaiting && <Button size="sm" variant="primary" onClick={props.onNext}>{t("courierOrder.newShipment.orders.next")}</Button>}
          {!props.sent && handed.current?.state === "waiting" && (
            <Button size="sm" variant="outline" onClick={handed.skip}>
              {t("courierOrder.newShipment.orders.skip")}
            </Button>
          )}
          <Button size="sm" variant="ghost" onClick={handed.finish}>
            {t("courierOrder.newShipment.orders.finish")}
          </Button>
        </div>
      </div>
      <ul className="flex flex-wrap gap-2">
        {handed.orders.map((o) => {
          const tone = o.id === handed.currentId && o.state === "waiting" ? "current" : o.state;
          return (
            <li key={o.id} data-order-id={o.id} data-state={tone} className={`rounded-full border px-3 py-1 text-xs ${STATE_TONES[tone]}`}>
              <span className="font-semibold">{o.id}</span> · {t(`courierOrder.newShipment.orders.state.${tone}`)}
            </li>
          );
        })}
      </ul>
      {handed.passed.map((p) => (
        <p key={p.id} className="text-sm text-muted" data-passed-order={p.id}>{t(`courierOrder.newShipment.orders.passed.${p.status}`, { id: p.id })}</p>
      ))}
      {handed.loadError !== null && (
        <div className="flex flex-wrap items-center gap-2">
          <p className="text-sm text-danger-fg">{t("courierOrder.newShipment.orders.loadFailed", { id: handed.currentId, message: errorMessage(handed.loadError) })}</p>
          <Button size="sm" variant="outline" onClick={handed.retry}>
            {t("courierOrder.newShipment.orders.retry")}
          </Button>
        </div>
      )}
      {handed.currentId === null && <p className="text-sm text-muted">{t("courierOrder.newShipment.orders.allDone")}</p>}
    </section>
  );
}
