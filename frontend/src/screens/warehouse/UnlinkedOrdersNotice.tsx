// The orders that took nothing off stock because a warehouse import left their offers without
// products: counted and listed beside the stock events, so the seller sets that stock right by
// hand (a product linked later takes nothing for them).
import { useTranslation } from "react-i18next";
import { Link2Off } from "lucide-react";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { platformLabel } from "../../catalog/platforms";
import { FailureAlert } from "../../errors/FailureAlert";
import { formatDateTime } from "../../lib/format";
import { unlinkedOrders } from "./api";

const NO_INPUT = {};

export function UnlinkedOrdersNotice(props: { revision: number }) {
  const { t, i18n } = useTranslation();
  const answer = useKeyedFetch(NO_INPUT, unlinkedOrders, props.revision);
  if (answer.error) return <FailureAlert failure={answer.error} />;
  const found = answer.value;
  if (!found || found.total === 0) return null;
  const more = found.total - found.orders.length;
  return (
    <section aria-labelledby="unlinked-orders-title" className="flex flex-col gap-2 rounded-xl border border-warning/40 bg-warning/10 p-4 text-sm">
      <h2 id="unlinked-orders-title" className="flex items-center gap-2 font-semibold text-strong">
        <Link2Off size={16} className="shrink-0 text-warning-fg" aria-hidden />
        {t("warehouse.unlinked.title", { count: found.total })}
      </h2>
      <p className="text-body">
        {t("warehouse.unlinked.body", { count: found.pieces })}{" "}
        {found.offersUnlinked > 0 && t("warehouse.unlinked.offers", { count: found.offersUnlinked })}
      </p>
      <ul className="flex flex-col divide-y divide-line rounded-lg border border-line bg-surface">
        {found.orders.map((order) => (
          <li key={order.orderId} className="flex flex-wrap items-baseline gap-x-3 gap-y-1 px-3 py-2">
            <span className="tabular-nums text-muted">{formatDateTime(order.orderedAt, i18n.language) || order.orderedAt}</span>
            <span className="font-medium text-strong">
              {platformLabel(order.platform)} · {order.account} · {order.externalId ?? `#${order.orderId}`}
            </span>
            <span className="text-body">
              {order.lines.map((line) => t("warehouse.unlinked.line", { name: line.name, count: line.quantity })).join(", ")}
            </span>
          </li>
        ))}
      </ul>
      {more > 0 && <p className="text-xs text-muted">{t("warehouse.unlinked.more", { count: more })}</p>}
    </section>
  );
}
