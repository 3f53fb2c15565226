// The courier screen's "Wysyłki" tab: every shipment sent without an order,
// with its parcels, progress and labels, or (the tab's second view) the
// shipments of orders page by page; syncing their states, opening and
// printing labels, cancelling shipments and single parcels.
import { useEffect, useRef, useState } from "react";
import { ChevronDown, ChevronUp, Copy, ExternalLink, FileText, Loader2, Printer, RefreshCw, XCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { PrinterSettingsLink } from "../../errors/PrinterSettingsLink";
import { carrierLabel, channelLabel, serviceLabel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { Pagination } from "../../controls/Pagination";
import { Segmented } from "../../controls/Segmented";
import { SearchInput } from "../../controls/fields";
import { TabBar } from "../../controls/tabs";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatTime } from "../../lib/format";
import { StorageKeys } from "../../lib/storage";
import { usePersistentState } from "../../lib/usePersistentState";
import { openExternal } from "../../shell/appearance";
import type { ParcelStage } from "../orders/api";
import { StageStepper } from "../orders/OrderDetailsCards";
import { CourierBadge } from "./courierParts";
import {
  choiceCount,
  ORDER_SHIPMENTS_PAGE_SIZES,
  SHIPMENTS_VIEWS,
  STATUS_CHOICES,
  tableFilters,
  unfinishedCount,
  type ShipmentsView,
  type StatusChoice,
} from "./shipmentsList";
import {
  cancelShipment,
  cancelShipmentParcel,
  loadSeparateShipments,
  openShipmentLabel,
  printShipmentLabel,
  syncSeparateShipments,
  type CancelResult,
  type SeparateShipment,
  type SeparateShipmentsPage,
  type SyncSummary,
} from "./shipmentsApi";

const SHIPMENT_STAGES: readonly ParcelStage[] = ["sent", "in-transit", "ready-for-pickup", "delivered"];
const SEARCH_DELAY_MS = 300;

export interface SyncOutcome {
  at: number | null;
  failures: SyncSummary["failures"];
  error: string | null;
}

/** A sync button with its spinner, tooltip and outcome: per-account failures, the time, or the error. */
export function SyncControl(props: { label: string; hint: string; run: () => Promise<SyncSummary>; onDone: () => void; disabled?: boolean }) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const locale = currentLocale();
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<SyncOutcome | null>(null);
  const press = async () => {
    setBusy(true);
    try {
      const summary = await props.run();
      setOutcome({ at: Date.now(), failures: summary.failures, error: null });
    } catch (e) {
      setOutcome({ at: null, failures: [], error: errorMessage(e) });
    } finally {
      setBusy(false);
      props.onDone();
    }
  };
  return (
    <div className="flex flex-col items-end gap-1 text-sm">
      <Button variant="outline" icon={RefreshCw} isLoading={busy} disabled={props.disabled} title={props.hint} onClick={() => void press()}>
        {props.label}
      </Button>
      {outcome?.error && <p className="text-danger-fg">{outcome.error}</p>}
      {outcome && !outcome.error && outcome.failures.length === 0 && outcome.at !== null && (
        <p className="text-muted">{t("courierOrder.shipmentsList.updatedAt", { time: formatTime(outcome.at, locale) })}</p>
      )}
      {outcome && outcome.failures.length > 0 && (
        <ul className="text-right text-danger-fg">
          {outcome.failures.map((f, i) => (
            <li key={i}>{`${f.account} — ${errorMessage(f.message)}`}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function ShipmentsTab() {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const [view, setView] = useState<ShipmentsView>("separate");
  const [choice, setChoice] = useState<StatusChoice>("all");
  const [pageIndex, setPageIndex] = useState(0);
  const [pageSize, setPageSize] = usePersistentState(StorageKeys.courierShipmentsPageSize, ORDER_SHIPMENTS_PAGE_SIZES[0]);
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [refresh, setRefresh] = useState(0);
  const [page, setPage] = useState<SeparateShipmentsPage | null>(null);
  const [counts, setCounts] = useState<SeparateShipmentsPage["counts"] | undefined>(undefined);
  const [failure, setFailure] = useState<string | null>(null);
  const generation = useRef(0);

  useEffect(() => {
    const timer = setTimeout(() => setSearch(typed.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);
  // Another view, status or search starts from the first page.
  useEffect(() => setPageIndex(0), [view, choice, search, pageSize]);

  useEffect(() => {
    const mine = ++generation.current;
    const orders = view === "orders" ? { pageIndex, pageSize } : undefined;
    loadSeparateShipments(tableFilters(choice, search), orders).then(
      (answer) => {
        if (mine !== generation.current) return;
        // A page past the end (rows gone since) moves to the last one.
        const last = Math.max(0, Math.ceil((answer.total ?? 0) / pageSize) - 1);
        if (orders && answer.rows.length === 0 && pageIndex > last) {
          setPageIndex(last);
          return;
        }
        setPage(answer);
        setCounts(answer.counts);
        setFailure(null);
      },
      (e: unknown) => {
        if (mine !== generation.current) return;
        setFailure(errorMessage(e));
      },
    );
  }, [view, choice, search, pageIndex, pageSize, refresh, errorMessage]);

  const chooseView = (next: ShipmentsView) => {
    if (next === view) return;
    setPage(null);
    setCounts(undefined);
    setView(next);
  };

  const reload = () => setRefresh((r) => r + 1);
  const columns = ["created", "recipient", "service", "number", "status", "actions"] as const;

  return (
    <div className="flex flex-col gap-4">
      <Segmented
        label={t("courierOrder.shipmentsList.view")}
        hideLabel
        value={view}
        onChange={chooseView}
        options={SHIPMENTS_VIEWS.map((value) => ({ value, label: t(`courierOrder.shipmentsList.views.${value}`) }))}
      />
      <TabBar
        label={t("courierOrder.shipmentsList.statusFilter")}
        value={choice}
        onChange={setChoice}
        options={STATUS_CHOICES.map((value) => ({ value, label: `${t(`courierOrder.shipmentsList.status.${value}`)} ${choiceCount(value, counts)}` }))}
      />
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="w-96 max-w-full">
          <SearchInput aria-label={t("courierOrder.shipmentsList.search")} placeholder={t("courierOrder.shipmentsList.search")} value={typed} onChange={setTyped} />
        </div>
        <SyncControl
          label={t("courierOrder.shipmentsList.sync")}
          hint={t("courierOrder.shipmentsList.syncHint", { count: unfinishedCount(counts) })}
          run={syncSeparateShipments}
          onDone={reload}
        />
      </div>
      <div className="overflow-x-auto rounded-xl border border-line bg-surface">
        {/* Cells a little closer together than elsewhere: with its long numbers and the status steps the
            table fits a window 1024 px wide only so. */}
        <table className="w-full text-sm [&_td]:px-2 [&_th]:px-2">
          <thead>
            <tr className="border-b border-line text-left text-xs text-muted uppercase">
              {columns.map((c) => (
                <th key={c} className={`px-3 py-2 font-semibold ${c === "actions" ? "text-right" : ""}`}>
                  {t(`courierOrder.shipmentsList.columns.${c}`)}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {failure !== null ? (
              <tr>
                <td colSpan={columns.length} className="px-3 py-6 text-center text-danger-fg">{failure}</td>
              </tr>
            ) : page === null ? (
              <tr>
                <td colSpan={columns.length} className="px-3 py-6 text-center text-muted">
                  <Loader2 size={20} className="inline animate-spin" aria-label="…" />
                </td>
              </tr>
            ) : page.rows.length === 0 ? (
              <tr>
                <td colSpan={columns.length} className="px-3 py-6 text-center text-muted">{t("courierOrder.shipmentsList.empty")}</td>
              </tr>
            ) : (
              page.rows.map((row) => <ShipmentRow key={row.id} row={row} onReload={reload} />)
            )}
          </tbody>
        </table>
      </div>
      {view === "orders" && page !== null && failure === null && (
        <Pagination
          total={page.total ?? 0}
          pageSize={pageSize}
          pageSizeOptions={ORDER_SHIPMENTS_PAGE_SIZES}
          pageIndex={pageIndex}
          onPageIndexChange={setPageIndex}
          onPageSizeChange={setPageSize}
        />
      )}
    </div>
  );
}

type Action = "open" | "print" | "cancel" | `open-${number}` | `print-${number}` | `cancel-${number}`;

function ShipmentRow(props: { row: SeparateShipment; onReload: () => void }) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const locale = currentLocale();
  const row = props.row;
  const [busy, setBusy] = useState<Action | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [printFailure, setPrintFailure] = useState<unknown>(null);
  const [asking, setAsking] = useState<null | "shipment" | number>(null);
  const [expanded, setExpanded] = useState(false);
  const cancelled = row.status === "cancelled";
  const anyLabel = row.parcels.some((p) => p.hasLabel);
  const several = row.parcels.length > 1;
  const first = row.parcels[0];

  const run = async (action: Action, work: () => Promise<unknown>) => {
    setBusy(action);
    setError(null);
    setPrintFailure(null);
    try {
      await work();
    } catch (e) {
      setError(errorMessage(e));
      setPrintFailure(e);
    } finally {
      setBusy(null);
    }
  };
  const cancel = async (action: Action, work: () => Promise<CancelResult>) => {
    setBusy(action);
    setError(null);
    try {
      const result = await work();
      if (result.status === "success") props.onReload();
      else setError(errorMessage(result.message));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(null);
      setAsking(null);
    }
  };

  const parcelButtons = (index: number) => {
    const parcel = row.parcels[index];
    const n = index + 1;
    return (
      <span className="inline-flex items-center">
        <Button size="sm" variant="ghost" icon={Copy} iconPosition="only" aria-label={t("courierOrder.shipmentsList.copyNumber")} title={t("courierOrder.shipmentsList.copyNumber")} onClick={() => void navigator.clipboard?.writeText(parcel.trackingNumber)} />
        {parcel.trackingUrl && (
          <Button size="sm" variant="ghost" icon={ExternalLink} iconPosition="only" aria-label={t("courierOrder.shipmentsList.track")} title={t("courierOrder.shipmentsList.track")} onClick={() => void openExternal(parcel.trackingUrl!)} />
        )}
        {parcel.hasLabel && (
          <>
            <Button size="sm" variant="ghost" icon={FileText} iconPosition="only" isLoading={busy === `open-${index}`} disabled={busy !== null} aria-label={t("courierOrder.shipmentsList.openParcelLabel", { index: n })} title={t("courierOrder.shipmentsList.openParcelLabel", { index: n })} onClick={() => void run(`open-${index}`, () => openShipmentLabel(row.id, index))} />
            <Button size="sm" variant="ghost" icon={Printer} iconPosition="only" isLoading={busy === `print-${index}`} disabled={cancelled || busy !== null} aria-label={t("courierOrder.shipmentsList.printParcelLabel", { index: n })} title={t("courierOrder.shipmentsList.printParcelLabel", { index: n })} onClick={() => void run(`print-${index}`, () => printShipmentLabel(row.id, index))} />
          </>
        )}
      </span>
    );
  };

  const question = (text: string, yes: () => void, action: Action) => (
    <span className="inline-flex items-center gap-1 whitespace-nowrap">
      <span className="font-medium text-strong">{text}</span>
      <Button size="sm" variant="danger" isLoading={busy === action} onClick={yes}>{t("courierOrder.shipmentsList.yes")}</Button>
      <Button size="sm" variant="ghost" disabled={busy === action} onClick={() => setAsking(null)}>{t("courierOrder.shipmentsList.no")}</Button>
    </span>
  );

  return (
    <>
      <tr className="border-t border-line align-top" data-shipment-id={row.id}>
        <td className="px-3 py-2 whitespace-nowrap">
          {new Date(row.createdAt).toLocaleString(locale, { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" })}
        </td>
        <td className="px-3 py-2">
          <p className="font-medium text-strong">{row.recipientName}</p>
          <p className="text-muted">{row.recipientCity}</p>
          {row.orderId && <p className="text-xs text-muted">{t("courierOrder.shipmentsList.order", { number: row.orderId })}</p>}
        </td>
        <td className="px-3 py-2">
          <span className="flex items-center gap-2">
            <CourierBadge code={row.carrier} size="sm" />
            <span className="text-strong">{serviceLabel(row.serviceName)}</span>
          </span>
          <p className="text-xs text-muted">{`${carrierLabel(row.carrier, t)} · ${channelLabel(row.channel, " / ")}`}</p>
        </td>
        <td className="px-3 py-2">
          {first && (
            <span className="flex flex-wrap items-center gap-1">
              <span className="font-mono text-strong">{first.trackingNumber}</span>
              {parcelButtons(0)}
              {several && (
                <Button
                  size="sm"
                  variant="ghost"
                  icon={expanded ? ChevronUp : ChevronDown}
                  iconPosition="right"
                  title={t(expanded ? "courierOrder.shipmentsList.hideParcels" : "courierOrder.shipmentsList.showParcels")}
                  aria-pressed={expanded}
                  onClick={() => setExpanded((e) => !e)}
                >
                  {/* The name begins with the visible "+N", so that a spoken command naming what is seen finds it. */}
                  {`${t("courierOrder.shipmentsList.moreParcels", { count: row.parcels.length - 1 })} `}
                  <span className="sr-only">{`${t(expanded ? "courierOrder.shipmentsList.hideParcels" : "courierOrder.shipmentsList.showParcels")}`}</span>
                </Button>
              )}
            </span>
          )}
          {row.masterNumber && <p className="font-mono text-xs text-muted">{row.masterNumber}</p>}
        </td>
        <td className="min-w-64 px-3 py-2">
          {row.status === "problem" || row.status === "cancelled" ? (
            <span className={`inline-flex h-6 items-center rounded-full px-2 text-xs font-semibold ${row.status === "problem" ? "bg-danger/15 text-danger-fg" : "bg-chip text-muted"}`}>
              {t(`courierOrder.shipmentsList.status.${row.status}`)}
            </span>
          ) : (
            <StageStepper stage={row.status} stages={SHIPMENT_STAGES} />
          )}
        </td>
        <td className="px-3 py-2">
          <span className="flex items-center justify-end gap-1">
            {anyLabel && (
              <>
                <Button size="sm" variant="ghost" icon={FileText} iconPosition="only" isLoading={busy === "open"} disabled={busy !== null}
                  aria-label={t(several ? "courierOrder.shipmentsList.openLabels" : "courierOrder.shipmentsList.openLabel")}
                  title={t(several ? "courierOrder.shipmentsList.openLabels" : "courierOrder.shipmentsList.openLabel")}
                  onClick={() => void run("open", () => openShipmentLabel(row.id, null))} />
                <Button size="sm" variant="ghost" icon={Printer} iconPosition="only" isLoading={busy === "print"} disabled={cancelled || busy !== null}
                  aria-label={t(several ? "courierOrder.shipmentsList.printLabels" : "courierOrder.shipmentsList.printLabel")}
                  title={t(several ? "courierOrder.shipmentsList.printLabels" : "courierOrder.shipmentsList.printLabel")}
                  onClick={() => void run("print", () => printShipmentLabel(row.id, null))} />
              </>
            )}
            {asking === "shipment" ? (
              question(t("courierOrder.shipmentsList.confirmCancel"), () => void cancel("cancel", () => cancelShipment(row.id)), "cancel")
            ) : (
              <Button size="sm" variant="ghost" icon={XCircle} iconPosition="only" disabled={!row.cancellable || busy !== null}
                aria-label={t("courierOrder.shipmentsList.cancel")}
                title={t(row.cancellable ? "courierOrder.shipmentsList.cancel" : "courierOrder.shipmentsList.notCancellable")}
                onClick={() => setAsking("shipment")} />
            )}
          </span>
        </td>
      </tr>
      {expanded &&
        row.parcels.map((parcel, index) => {
          const n = index + 1;
          const parcelCancellable = row.parcelsCancellable && row.cancellable && !cancelled && !parcel.cancelled;
          return (
            <tr key={index} className="bg-sunken/50 text-sm">
              <td className="px-3 py-1.5 text-muted">{t("courierOrder.shipmentsList.parcel", { index: n })}</td>
              <td colSpan={2} />
              <td className="px-3 py-1.5">
                <span className="flex flex-wrap items-center gap-1">
                  <span className="font-mono">{parcel.trackingNumber}</span>
                  {parcelButtons(index)}
                </span>
              </td>
              <td className="px-3 py-1.5">
                {parcel.cancelled ? (
                  <span className="inline-flex h-6 items-center rounded-full bg-chip px-2 text-xs font-semibold text-muted">{t("courierOrder.shipmentsList.parcelCancelled")}</span>
                ) : (
                  !cancelled && <StageStepper stage={parcel.stage} stages={SHIPMENT_STAGES} />
                )}
              </td>
              <td className="px-3 py-1.5 text-right">
                {parcelCancellable &&
                  (asking === index ? (
                    question(t("courierOrder.shipmentsList.confirmCancelParcel", { index: n }), () => void cancel(`cancel-${index}`, () => cancelShipmentParcel(row.id, index)), `cancel-${index}`)
                  ) : (
                    <Button size="sm" variant="ghost" disabled={busy !== null} onClick={() => setAsking(index)}>{t("courierOrder.shipmentsList.cancelParcel", { index: n })}</Button>
                  ))}
              </td>
            </tr>
          );
        })}
      {error && (
        <tr>
          <td colSpan={6} className="px-3 pb-2 text-sm text-danger-fg" role="alert">
            {error} <PrinterSettingsLink failure={printFailure} />
          </td>
        </tr>
      )}
    </>
  );
}
