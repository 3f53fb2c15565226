// The orders whose stock a warehouse import left unsettled: those that took nothing off stock because
// the import left their offers without products, and those applied before the import whose
// cancellation (or its undo) found the offer without a product. Counted and listed beside the stock
// events, every one of them page by page, and their pieces summed per offer, so the seller sets that
// stock right by hand (a product linked later settles nothing of what is listed).
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Link2Off } from "lucide-react";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { platformLabel } from "../../catalog/platforms";
import { Pagination } from "../../controls/Pagination";
import { Segmented } from "../../controls/Segmented";
import { FailureAlert } from "../../errors/FailureAlert";
import { formatDateTime } from "../../lib/format";
import {
  unlinkedOfferPiecesPage,
  unlinkedOrders,
  unlinkedOrdersPage,
  type UnlinkedOfferPieces,
  type UnlinkedOrder,
  type UnlinkedOrderLine,
} from "./api";

const NO_INPUT = {};
const PAGE_SIZES = [10, 20, 50];
type View = "orders" | "offers";

export function UnlinkedOrdersNotice(props: { revision: number }) {
  const { t } = useTranslation();
  const answer = useKeyedFetch(NO_INPUT, unlinkedOrders, props.revision);
  const [view, setView] = useState<View>("orders");
  const [pageSize, setPageSize] = useState(PAGE_SIZES[0]);
  const [pageIndex, setPageIndex] = useState(0);
  const input = { pageIndex, pageSize };
  const orders = useKeyedFetch(view === "orders" ? input : null, unlinkedOrdersPage, props.revision);
  const offers = useKeyedFetch(view === "offers" ? input : null, unlinkedOfferPiecesPage, props.revision);
  const page = view === "orders" ? orders : offers;
  if (answer.error) return <FailureAlert failure={answer.error} />;
  const found = answer.value;
  if (!found || found.total === 0) return null;
  const body = [
    found.pieces > 0 && t("warehouse.unlinked.body", { count: found.pieces }),
    found.piecesNotGivenBack > 0 && t("warehouse.unlinked.bodyNotGivenBack", { count: found.piecesNotGivenBack }),
    t("warehouse.unlinked.fix"),
    found.offersUnlinked > 0 && t("warehouse.unlinked.offers", { count: found.offersUnlinked }),
  ].filter(Boolean);
  return (
    <section aria-labelledby="unlinked-orders-title" className="flex flex-col gap-3 rounded-xl border border-warning/40 bg-warning/10 p-4 text-sm">
      <h2 id="unlinked-orders-title" className="flex items-center gap-2 font-semibold text-strong">
        <Link2Off size={16} className="shrink-0 text-warning-fg" aria-hidden />
        {t("warehouse.unlinked.title", { count: found.total })}
      </h2>
      <p className="text-body">{body.join(" ")}</p>
      <Segmented
        label={t("warehouse.unlinked.view")}
        hideLabel
        value={view}
        options={(["orders", "offers"] as const).map((v) => ({ value: v, label: t(`warehouse.unlinked.views.${v}`) }))}
        onChange={(v) => {
          setView(v);
          setPageIndex(0);
        }}
      />
      {page.error ? (
        <FailureAlert failure={page.error} />
      ) : view === "orders" ? (
        <OrdersList rows={orders.value?.rows ?? []} />
      ) : (
        <OffersTable rows={offers.value?.rows ?? []} />
      )}
      {(page.value?.total ?? 0) > PAGE_SIZES[0] && (
        <Pagination
          total={page.value?.total ?? 0}
          pageSize={pageSize}
          pageSizeOptions={PAGE_SIZES}
          pageIndex={pageIndex}
          onPageIndexChange={setPageIndex}
          onPageSizeChange={(size) => {
            setPageSize(size);
            setPageIndex(0);
          }}
        />
      )}
    </section>
  );
}

function lineText(t: (key: string, options?: Record<string, unknown>) => string, line: UnlinkedOrderLine): string {
  const text = t(line.kind === "notGivenBack" ? "warehouse.unlinked.lineNotGivenBack" : "warehouse.unlinked.line", {
    name: line.name,
    count: line.quantity,
  });
  // An offer without a product is what the notice says of them all; any other cause is named on its line.
  if (!line.reason || line.reason === "unlinked") return text;
  return t("warehouse.unlinked.lineWhy", { line: text, reason: t(`warehouse.unlinked.reasons.${line.reason}`) });
}

function OrdersList({ rows }: { rows: UnlinkedOrder[] }) {
  const { t, i18n } = useTranslation();
  return (
    <ul aria-label={t("warehouse.unlinked.views.orders")} className="flex flex-col divide-y divide-line rounded-lg border border-line bg-surface">
      {rows.map((order) => (
        <li key={order.orderId} className="flex flex-wrap items-baseline gap-x-3 gap-y-1 px-3 py-2">
          <span className="tabular-nums text-muted">{formatDateTime(order.orderedAt, i18n.language) || order.orderedAt}</span>
          <span className="font-medium text-strong">
            {platformLabel(order.platform)} · {order.account} · {order.externalId ?? `#${order.orderId}`}
          </span>
          <span className="text-body">{order.lines.map((line) => lineText(t, line)).join(", ")}</span>
        </li>
      ))}
    </ul>
  );
}

function OffersTable({ rows }: { rows: UnlinkedOfferPieces[] }) {
  const { t } = useTranslation();
  return (
    <div className="overflow-x-auto rounded-lg border border-line bg-surface">
      <table className="w-full min-w-[640px] table-fixed text-sm">
        <thead className="border-b border-line text-left text-xs font-semibold tracking-wide text-muted uppercase">
          <tr>
            <th className="w-[40%] px-3 py-2">{t("warehouse.unlinked.columns.offer")}</th>
            <th className="w-[24%] px-3 py-2">{t("warehouse.unlinked.columns.channel")}</th>
            <th className="w-[12%] px-3 py-2 text-right">{t("warehouse.unlinked.columns.orders")}</th>
            <th className="w-[12%] px-3 py-2 text-right">{t("warehouse.unlinked.columns.notTaken")}</th>
            <th className="w-[12%] px-3 py-2 text-right">{t("warehouse.unlinked.columns.notGivenBack")}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.offerId} className="border-b border-line last:border-0">
              <td className="truncate px-3 py-2 text-strong" title={r.name}>
                {r.name}
              </td>
              <td className="truncate px-3 py-2 text-body">
                {platformLabel(r.platform)} · {r.account}
                {r.externalId ? ` · ${r.externalId}` : ""}
              </td>
              <td className="px-3 py-2 text-right tabular-nums">{r.orders}</td>
              <td className="px-3 py-2 text-right tabular-nums">{r.notTaken}</td>
              <td className="px-3 py-2 text-right tabular-nums">{r.notGivenBack}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
