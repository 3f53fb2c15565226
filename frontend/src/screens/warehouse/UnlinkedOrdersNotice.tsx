// The orders whose stock a warehouse import left unsettled: those that took nothing off stock because
// the import left their offers without products, and those applied before the import whose
// cancellation (or its undo) found the offer without a product. Counted and listed beside the stock
// events, every one of them page by page, and their pieces summed per offer. Each line names its
// products and who moves them: the program, when its offer is linked to the one product that stands
// for the one taken, or the seller by hand, who marks the line once it is set (the program then
// leaves those pieces alone, and a later change of the order is listed again). A line the seller was
// asked to set stays until the seller's word: where the order's later change undid what was asked, it
// says what a hand that set the stock must put back, and the seller answers set back or never set; where
// the order's items changed since the seller's hand set (or was asked to set) the line, it says both
// counts and the difference to correct, product by product where it names them. A mark that comes
// after the program settled the line is told here, with what the program moved.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, Link2Off } from "lucide-react";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { platformLabel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { Pagination } from "../../controls/Pagination";
import { Segmented } from "../../controls/Segmented";
import { FailureAlert } from "../../errors/FailureAlert";
import { formatDateTime } from "../../lib/format";
import {
  markUnlinkedLine,
  unlinkedOfferPiecesPage,
  unlinkedOrders,
  unlinkedOrdersPage,
  type UnlinkedOfferPieces,
  type UnlinkedOrder,
  type UnlinkedOrderLine,
  type UnsettledMarkAnswer,
} from "./api";
import { lastPageIndex } from "./rules";

const NO_INPUT = {};
const PAGE_SIZES = [10, 20, 50];
type View = "orders" | "offers";

export function UnlinkedOrdersNotice(props: { revision: number }) {
  const { t } = useTranslation();
  const [view, setView] = useState<View>("orders");
  const [pageSize, setPageSize] = useState(PAGE_SIZES[0]);
  const [pageIndex, setPageIndex] = useState(0);
  // A mark changes what is listed: everything is read again after it.
  const [marks, setMarks] = useState(0);
  // What a mark that marked nothing was told, kept where the seller pressed until the next mark.
  const [told, setTold] = useState<string | null>(null);
  const reload = props.revision * 1000 + marks;
  const input = { pageIndex, pageSize };
  const orders = useKeyedFetch(view === "orders" ? input : null, unlinkedOrdersPage, reload);
  const offers = useKeyedFetch(view === "offers" ? input : null, unlinkedOfferPiecesPage, reload);
  const answer = useKeyedFetch(NO_INPUT, unlinkedOrders, reload);
  const page = view === "orders" ? orders : offers;
  // A page past the end (its orders marked or settled since) moves to the last one.
  useEffect(() => {
    if (!page.value || page.value.rows.length > 0) return;
    const last = lastPageIndex(page.value.total, pageSize);
    if (pageIndex > last) setPageIndex(last);
  }, [page.value]); // eslint-disable-line react-hooks/exhaustive-deps
  if (answer.error) return <FailureAlert failure={answer.error} />;
  const found = answer.value;
  if ((!found || found.total === 0) && told === null) return null;
  const listed = found ?? { total: 0, pieces: 0, piecesNotGivenBack: 0, offersUnlinked: 0 };
  const body = [
    listed.pieces > 0 && t("warehouse.unlinked.body", { count: listed.pieces }),
    listed.piecesNotGivenBack > 0 && t("warehouse.unlinked.bodyNotGivenBack", { count: listed.piecesNotGivenBack }),
    t("warehouse.unlinked.fix"),
    listed.offersUnlinked > 0 && t("warehouse.unlinked.offers", { count: listed.offersUnlinked }),
  ].filter(Boolean);
  const marked = (answer: UnsettledMarkAnswer | null) => {
    setTold(answer === null || answer.marked ? null : lateText(t, answer));
    setMarks((n) => n + 1);
  };
  return (
    <section aria-labelledby="unlinked-orders-title" className="flex flex-col gap-3 rounded-xl border border-warning/40 bg-warning/10 p-4 text-sm">
      <h2 id="unlinked-orders-title" className="flex items-center gap-2 font-semibold text-strong">
        <Link2Off size={16} className="shrink-0 text-warning-fg" aria-hidden />
        {t("warehouse.unlinked.title", { count: listed.total })}
      </h2>
      <p className="text-body">{body.join(" ")}</p>
      {told !== null && (
        <p role="status" className="rounded-lg border border-line bg-surface px-3 py-2 font-medium text-warning-fg">
          {told}
        </p>
      )}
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
        <OrdersList rows={orders.value?.rows ?? []} onMarked={marked} />
      ) : (
        <OffersTable rows={offers.value?.rows ?? []} />
      )}
      {((page.value?.total ?? 0) > PAGE_SIZES[0] || pageIndex > 0) && (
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

type T = (key: string, options?: Record<string, unknown>) => string;

const UNDONE = new Set(["undoneByCancel", "undoneByRestore"]);
const EDITED = new Set(["editedByOrder", "editedAfterMark"]);
// The lines of what the seller was asked to do, which the seller may answer that the stock was never set.
const ASKED = new Set(["undoneByCancel", "undoneByRestore", "editedByOrder"]);

// A mark that marked nothing: the program settled the line first (what it moved), or the line changed since it was shown.
function lateText(t: T, answer: UnsettledMarkAnswer): string {
  const settled = answer.settled;
  if (!settled) return t("warehouse.unlinked.changed");
  return t("warehouse.unlinked.late", {
    product: settled.sku ? t("warehouse.unlinked.productNamed", { name: settled.name, sku: settled.sku }) : settled.name,
    count: settled.pieces,
    moved: t(`warehouse.unlinked.lateMoved.${settled.givenBack ? "back" : "off"}`),
    id: settled.eventId,
  });
}

function productText(t: T, p: { name: string; sku: string; pieces: number }): string {
  return p.sku
    ? t("warehouse.unlinked.product", { name: p.name, sku: p.sku, count: p.pieces })
    : t("warehouse.unlinked.line", { name: p.name, count: p.pieces });
}

// A line its order's edit changed: both counts and the difference, each product's where the line names them.
function editedText(t: T, line: UnlinkedOrderLine): string {
  const before = line.before ?? line.quantity;
  const products = line.products ?? [];
  // Fewer pieces now: the difference goes back on stock; more: it is taken off.
  const back = line.quantity < before;
  const counts = { line: line.name, before, after: line.quantity, count: Math.abs(line.quantity - before) };
  if (products.length === 0) return t(`warehouse.unlinked.${line.kind}.${back ? "back" : "off"}`, counts);
  return t(`warehouse.unlinked.${line.kind}.${back ? "productsBack" : "productsOff"}`, {
    ...counts,
    products: products.map((p) => productText(t, p)).join(", "),
  });
}

function lineText(t: T, line: UnlinkedOrderLine): string {
  if (EDITED.has(line.kind)) return editedText(t, line);
  const products = line.products ?? [];
  const what =
    line.reason === "offerUnits"
      ? t("warehouse.unlinked.lineUnits", { name: line.name, count: line.quantity })
      : products.length === 0
        ? t("warehouse.unlinked.line", { name: line.name, count: line.quantity })
        : t("warehouse.unlinked.lineProducts", {
            name: line.name,
            products: products.map((p) => productText(t, p)).join(", "),
          });
  // What a later change of the order undid of the seller's hand is the line's whole message.
  if (UNDONE.has(line.kind)) return t(`warehouse.unlinked.${line.kind}`, { line: what });
  const text = line.kind === "notGivenBack" ? t("warehouse.unlinked.notGivenBack", { line: what }) : what;
  // An offer without a product is what the notice says of them all; any other cause is named on its line.
  if (!line.reason || line.reason === "unlinked") return text;
  return t("warehouse.unlinked.lineWhy", { line: text, reason: t(`warehouse.unlinked.reasons.${line.reason}`) });
}

function LineRow({
  order,
  line,
  onMarked,
}: {
  order: UnlinkedOrder;
  line: UnlinkedOrderLine;
  onMarked: (answer: UnsettledMarkAnswer | null) => void;
}) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState<"mark" | "never" | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const text = lineText(t, line);
  // A line of what the seller's hand did says in its own words what to do: no way beside it.
  const handSaid = UNDONE.has(line.kind) || EDITED.has(line.kind);
  // The command carries exactly the line pressed on: its order, offer and product, as it was listed, with its pieces.
  const mark = async (neverDone: boolean) => {
    setBusy(neverDone ? "never" : "mark");
    setFailure(null);
    try {
      const answer = await markUnlinkedLine({
        orderId: order.orderId,
        offerId: line.offerId,
        productId: line.productId,
        kind: line.kind,
        ...(neverDone ? { neverDone: true } : {}),
        quantity: line.quantity,
      });
      onMarked(answer);
    } catch (e) {
      setFailure(e);
    } finally {
      setBusy(null);
    }
  };
  return (
    <div className="flex flex-col gap-1">
      <div className="flex flex-wrap items-center gap-x-3 gap-y-1" data-line>
        <span className="text-body">{text}</span>
        {line.way && !handSaid && (
          <span className={line.way === "program" ? "text-xs font-medium text-accent-label" : "text-xs font-medium text-warning-fg"}>
            {t(`warehouse.unlinked.ways.${line.way}`)}
          </span>
        )}
        {/* A line the program would settle can be set by hand instead: once marked, the link moves nothing of it. */}
        <Button
          size="sm"
          variant="outline"
          icon={Check}
          isLoading={busy === "mark"}
          disabled={busy !== null}
          cooldownMs={1000}
          onClick={() => void mark(false)}
          aria-label={t("warehouse.unlinked.markLabel", { line: text })}
        >
          {t("warehouse.unlinked.mark")}
        </Button>
        {ASKED.has(line.kind) && (
          <Button
            size="sm"
            variant="outline"
            isLoading={busy === "never"}
            disabled={busy !== null}
            cooldownMs={1000}
            onClick={() => void mark(true)}
            aria-label={t("warehouse.unlinked.neverDoneLabel", { line: text })}
          >
            {t("warehouse.unlinked.neverDone")}
          </Button>
        )}
      </div>
      {line.way === "program" && !handSaid && <p className="text-xs text-muted">{t("warehouse.unlinked.twice")}</p>}
      {failure !== null && <FailureAlert failure={failure} />}
    </div>
  );
}

function OrdersList({ rows, onMarked }: { rows: UnlinkedOrder[]; onMarked: (answer: UnsettledMarkAnswer | null) => void }) {
  const { t, i18n } = useTranslation();
  return (
    <ul aria-label={t("warehouse.unlinked.views.orders")} className="flex flex-col divide-y divide-line rounded-lg border border-line bg-surface">
      {rows.map((order) => (
        <li key={order.orderId} className="flex flex-col gap-1 px-3 py-2">
          <div className="flex flex-wrap items-baseline gap-x-3">
            <span className="tabular-nums text-muted">{formatDateTime(order.orderedAt, i18n.language) || order.orderedAt}</span>
            <span className="font-medium text-strong">
              {platformLabel(order.platform)} · {order.account} · {order.externalId ?? `#${order.orderId}`}
            </span>
          </div>
          {order.lines.map((line) => (
            <LineRow key={`${line.offerId}:${line.productId}:${line.kind}`} order={order} line={line} onMarked={onMarked} />
          ))}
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
