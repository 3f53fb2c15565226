// The returns screen: one page of the customer returns of every connected account, with the
// search, the filters, the returns synchronisation, and the receive screen on the nested routes.
import { useEffect, useMemo, useRef, useState } from "react";
import { RefreshCw, PackageOpen } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link, Outlet, useLocation, useNavigate } from "react-router";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { carrierLabel, platformLabel, runAccountLabel, type ShipmentChannel } from "../../catalog/platforms";
import { AccountFilterDropdown } from "../../controls/AccountDropdowns";
import { Button } from "../../controls/Button";
import { listSalesChannels } from "../../controls/channels";
import { SearchInput, Select } from "../../controls/fields";
import { Pagination, pageView } from "../../controls/Pagination";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { TabBar } from "../../controls/tabs";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatMoney } from "../../lib/money";
import { StorageKeys } from "../../lib/storage";
import { usePersistentState, useSessionState } from "../../lib/usePersistentState";
import { useReturnsStore } from "../../stores/returns";
import { OrderItemsPreview } from "../orders/parts";
import { fetchReturnsPage, RETURN_STATUSES, RETURN_TYPES, REFUND_MODES, type GetReturnsParams, type ReturnsPage, type ReturnsPageRow } from "./api";
import { listSettlement, rowAction } from "./rules";

const PAGE_SIZES = [20, 50, 100];

interface Filters {
  type: GetReturnsParams["type"];
  refund: GetReturnsParams["refund"];
  status: GetReturnsParams["status"];
  channel: ShipmentChannel[];
  pageIndex: number;
}

const DEFAULT_FILTERS: Filters = { type: "all", refund: "all", status: "reported", channel: [], pageIndex: 0 };

interface SyncSummary {
  added: number;
  updated: number;
  /** Kind "skipped": an account whose platform has no returns, not asked and not failed. */
  failures: { account: string; kind?: string; message: string }[];
  /** Returns left out because their order is not in Vestrano (an orders sync brings it); absent when none. */
  skipped?: number;
  /** Returns left out because the platform no longer gives out their order (no sync brings them); absent when none. */
  unavailable?: number;
  /** Returns left out because no orders sync reads their order any more (no sync brings them); absent when none. */
  outOfReach?: number;
  /** The returns counted in `unavailable` and `outOfReach`, named (at most a hundred); absent when none. */
  toHandle?: SkippedReturn[];
  /** How many more such returns there are than `toHandle` names; absent when none. */
  toHandleMore?: number;
}

/** A return no sync brings (`ReturnsSyncSkippedReturn`), as the seller finds it in the platform's panel. */
interface SkippedReturn {
  account: string;
  reason: "unavailable" | "outOfReach";
  returnNumber: string;
  orderNumber: string;
  orderDate?: string;
  buyer?: string;
}

/** Returns named before "pokaż wszystkie". */
const SHORT_LIST = 5;

/** "05.12.2026": the day an order was placed. */
function orderDay(text: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  return new Intl.DateTimeFormat(currentLocale(), { day: "2-digit", month: "2-digit", year: "numeric" }).format(date);
}

/** The returns to handle in the platform's panel: a short list, the rest behind "pokaż wszystkie". */
function ReturnsToHandle(props: { returns: SkippedReturn[]; more: number }) {
  const { t } = useTranslation();
  const [all, setAll] = useState(false);
  if (props.returns.length === 0) return null;
  const shown = all ? props.returns : props.returns.slice(0, SHORT_LIST);
  const hidden = props.returns.length - shown.length;
  return (
    <div className="mt-2 text-xs">
      <p className="text-muted">{t("returns.syncStrip.toHandle.title")}</p>
      {/* A long list scrolls: it takes the focus, so that the keyboard scrolls it too. */}
      <ul className="mt-1 max-h-40 overflow-y-auto text-body" data-testid="returns-to-handle" tabIndex={0} aria-label={t("returns.syncStrip.toHandle.title")}>
        {shown.map((r, i) => (
          <li key={i} className="break-words">
            {t("returns.syncStrip.toHandle.line", { number: r.returnNumber, order: r.orderNumber, account: runAccountLabel(r.account) })}
            {r.orderDate && ` · ${t("returns.syncStrip.toHandle.ordered", { date: orderDay(r.orderDate) })}`}
            {r.buyer && ` · ${t("returns.syncStrip.toHandle.buyer", { buyer: r.buyer })}`}
          </li>
        ))}
      </ul>
      {hidden > 0 && (
        <button type="button" className="mt-1 font-medium text-accent-label" onClick={() => setAll(true)}>
          {t("returns.syncStrip.toHandle.showAll", { count: props.returns.length })}
        </button>
      )}
      {props.more > 0 && <p className="mt-1 text-muted">{t("returns.syncStrip.toHandle.more", { count: props.more })}</p>}
    </div>
  );
}

/** "05 gru, 14:30": the day, the short month, the time, in Polish form. */
function reportedTime(text: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  const day = new Intl.DateTimeFormat("pl", { day: "2-digit", month: "short" }).format(date);
  const time = new Intl.DateTimeFormat("pl", { hour: "2-digit", minute: "2-digit" }).format(date);
  return `${day}, ${time}`;
}

function SyncStrip() {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const running = useReturnsStore((s) => s.running);
  const progress = useReturnsStore((s) => s.progress) as { current?: number; total?: number } | null;
  const summary = useReturnsStore((s) => s.summary) as SyncSummary | null;
  const error = useReturnsStore((s) => s.error);
  if (!running && !summary && !error) return null;
  let body;
  if (running) {
    body =
      progress && typeof progress.total === "number" && progress.total > 0
        ? t("returns.syncStrip.progress", { current: progress.current ?? 0, count: progress.total })
        : t("returns.syncStrip.running");
  } else if (error) {
    body = `${t("returns.syncStrip.failed")} ${errorMessage(error)}`;
  } else if (summary) {
    const failures = (summary.failures ?? []).filter((f) => f.kind !== "skipped");
    const skipped = (summary.failures ?? []).filter((f) => f.kind === "skipped").map((f) => f.account);
    body = (
      <>
        {t("returns.syncStrip.done", { added: summary.added, updated: summary.updated })}
        {failures.length > 0 && <span className="ml-1 text-warning-fg">{t("returns.syncFailures", { count: failures.length })}</span>}
        {failures.length > 0 && (
          <ul className="mt-2 max-h-28 overflow-y-auto text-xs text-body">
            {failures.map((f, i) => (
              <li key={i}>
                {runAccountLabel(f.account)}: {errorMessage(f.message)}
              </li>
            ))}
          </ul>
        )}
        {skipped.length > 0 && (
          <p className="mt-1 text-xs text-muted">{t("returns.syncStrip.skipped", { count: skipped.length, accounts: skipped.map(runAccountLabel).join(", ") })}</p>
        )}
        {(summary.skipped ?? 0) > 0 && <p className="mt-1 text-xs text-muted">{t("returns.syncStrip.withoutOrder", { count: summary.skipped })}</p>}
        {(summary.unavailable ?? 0) > 0 && <p className="mt-1 text-xs text-muted">{t("returns.syncStrip.orderUnavailable", { count: summary.unavailable })}</p>}
        {(summary.outOfReach ?? 0) > 0 && <p className="mt-1 text-xs text-muted">{t("returns.syncStrip.outOfReach", { count: summary.outOfReach })}</p>}
        <ReturnsToHandle returns={summary.toHandle ?? []} more={summary.toHandleMore ?? 0} />
      </>
    );
  }
  return (
    <div role="status" aria-live="polite" data-testid="returns-sync-strip" className="rounded-xl border border-line bg-surface px-4 py-3 text-sm text-body">
      {body}
    </div>
  );
}

function ShipmentCell(props: { row: ReturnsPageRow }) {
  const { t } = useTranslation();
  const parcels = props.row.parcels;
  if (parcels.length === 0) return <span className="text-muted">—</span>;
  const first = parcels[0];
  const more = parcels.length - 1;
  return (
    <div className="min-w-0">
      {/* Wraps rather than lose the end of the method ("… pobranie"). */}
      <p className="text-xs break-words text-muted">
        {carrierLabel(first.carrier, t)}
      </p>
      {/* Waybills run to 24 digits: they wrap rather than lose their end. */}
      <p className="text-xs break-all tabular-nums" title={parcels.map((p) => p.waybill).join(", ")}>
        {first.waybill}
        {more > 0 && ` +${more}`}
      </p>
    </div>
  );
}

export default function ReturnsScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const errorMessage = useErrorMessage();
  const locale = currentLocale();
  const [filters, setFilters] = useSessionState<Filters>(StorageKeys.returnsFilters, DEFAULT_FILTERS);
  const [pageSize, setPageSize] = usePersistentState<number>(StorageKeys.returnsPageSize, 20);
  const [searchText, setSearchText] = useState("");
  const [search, setSearch] = useState("");
  const [retries, setRetries] = useState(0);
  const [channels, setChannels] = useState<ShipmentChannel[]>([]);
  const running = useReturnsStore((s) => s.running);
  const revision = useReturnsStore((s) => s.revision);
  const syncNow = useReturnsStore((s) => s.syncNow);
  const nested = /\/zwroty\/przyjmij(\/|$)/.test(location.pathname);

  useEffect(() => {
    listSalesChannels().then(setChannels, (e: unknown) => console.warn("list_integrations:", e));
  }, []);

  // The search applies 300 ms after the last change.
  useEffect(() => {
    const timer = setTimeout(() => {
      if (searchText !== search) {
        setSearch(searchText);
        setFilters((f) => ({ ...f, pageIndex: 0 }));
      }
    }, 300);
    return () => clearTimeout(timer);
  }, [searchText, search, setFilters]);

  const update = (change: Partial<Filters>) => setFilters((f) => ({ ...f, ...change, pageIndex: change.pageIndex ?? 0 }));
  const params = useMemo<GetReturnsParams>(
    () => ({ type: filters.type, refund: filters.refund, status: filters.status, channel: filters.channel, search: search.trim(), pageSize, pageIndex: filters.pageIndex }),
    [filters, search, pageSize],
  );
  // No request while the receive screen is open, so closing it reads the list once again.
  const fetched = useKeyedFetch(nested ? null : params, fetchReturnsPage, revision + retries);

  // Back from the receive screen, the focus goes to the control that opened it: the return's own
  // "Przyjmij zwrot" in the list, else (opened from the header, or the return is not on this page)
  // the header's "Przyjmij zwrot". Once per arrival, not on every later render of the list.
  const focusReturn = (location.state as { focusReturn?: string } | null)?.focusReturn;
  const focusedFor = useRef<string | null>(null);
  const [shown, setShown] = useState<ReturnsPage | null>(null);
  // The page on screen when the receive screen opened. Back on the list it still shows until the
  // list is read again, and the return may since have left it or changed its link, so the focus
  // waits for that read (or its failure) rather than land on a link about to go.
  const leftWith = useRef<ReturnsPage | null>(null);
  useEffect(() => {
    if (nested) leftWith.current = shown;
  }, [nested, shown]);
  useEffect(() => {
    if (nested || focusReturn === undefined || focusedFor.current === location.key) return;
    if (focusReturn && (!shown || shown === leftWith.current) && !fetched.error) return;
    focusedFor.current = location.key;
    // Its link, whichever the return offers now: receiving it, or its summary once it is closed.
    const own = [...document.querySelectorAll<HTMLElement>("a[data-receive-return], a[data-return-summary]")].find(
      (a) => (a.getAttribute("data-receive-return") ?? a.getAttribute("data-return-summary")) === focusReturn,
    );
    (own ?? document.querySelector<HTMLElement>("[data-receive-opener] button"))?.focus();
  }, [nested, focusReturn, location.key, shown, fetched.error]);

  useEffect(() => {
    const page = fetched.value;
    if (!page) return;
    setShown(page);
    const pages = Math.max(1, Math.ceil(page.total / params.pageSize));
    if (params.pageIndex >= pages) setFilters((f) => ({ ...f, pageIndex: pages - 1 }));
  }, [fetched.value, params.pageSize, params.pageIndex, setFilters]);

  if (nested) return <Outlet />;

  const total = shown?.total ?? 0;
  const view = pageView(total, pageSize, filters.pageIndex);
  const selected = filters.channel.length === 0 ? channels : filters.channel;

  return (
    <div className="flex flex-col gap-4 p-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold text-strong">{t("returns.title")}</h1>
          <p className="text-sm text-muted">{t("returns.count", { count: shown?.allCount ?? 0 })}</p>
        </div>
        <div className="flex gap-2">
          <Button variant="outline" icon={RefreshCw} isLoading={running} disabled={running} onClick={() => void syncNow()}>
            {t("returns.syncNow")}
          </Button>
          <span data-receive-opener className="contents">
            <Button icon={PackageOpen} onClick={() => navigate("przyjmij")}>
              {t("returns.receiveReturn")}
            </Button>
          </span>
        </div>
      </header>
      <SyncStrip />

      <div className="flex flex-wrap items-end gap-3">
        <div className="min-w-72 flex-1">
          <SearchInput label={t("returns.search")} placeholder={t("returns.searchPlaceholder")} value={searchText} onChange={setSearchText} />
        </div>
        <div className="w-44">
          <Select
            label={t("returns.filters.type")}
            value={filters.type}
            onChange={(v) => update({ type: v as Filters["type"] })}
            options={[{ value: "all", label: t("returns.filters.all") }, ...RETURN_TYPES.map((v) => ({ value: v, label: t(`returns.type.${v}`) }))]}
          />
        </div>
        <div className="w-44">
          <Select
            label={t("returns.filters.refund")}
            value={filters.refund}
            onChange={(v) => update({ refund: v as Filters["refund"] })}
            options={[{ value: "all", label: t("returns.filters.all") }, ...REFUND_MODES.map((v) => ({ value: v, label: t(`returns.refund.${v}`) }))]}
          />
        </div>
        <div className="w-64">
          <AccountFilterDropdown
            label={t("returns.filters.channel")}
            options={channels}
            selected={selected}
            onChange={(list) => {
              const all = channels.length > 0 && list.length === channels.length;
              update({ channel: all ? [] : list });
            }}
            allLabel={t("returns.filters.all")}
            noOptionsLabel={t("returns.filters.channelNone")}
            manySelectedLabel={(count) => t("returns.filters.channelMany", { count })}
          />
        </div>
      </div>

      <TabBar
        label={t("returns.filters.status")}
        value={filters.status}
        onChange={(status) => update({ status })}
        options={RETURN_STATUSES.map((s) => ({ value: s, label: t(`returns.status.${s}`) }))}
      />

      {fetched.error !== undefined && fetched.value === undefined ? (
        <div role="alert" className="flex flex-col items-center gap-3 rounded-xl border border-danger/40 bg-danger/10 p-8 text-center">
          <p className="text-danger-fg">{errorMessage(fetched.error)}</p>
          <Button variant="outline" onClick={() => setRetries((r) => r + 1)}>
            {t("returns.retry")}
          </Button>
        </div>
      ) : !shown ? (
        <p className="p-12 text-center text-muted">{t("returns.loading")}</p>
      ) : (
        <>
          <div className="overflow-x-auto rounded-xl border border-line bg-surface">
            <table className="w-full table-fixed text-sm" data-testid="returns-table">
              <thead className="border-b border-line text-left text-xs font-semibold tracking-wide text-muted uppercase">
                <tr>
                  <th className="w-[17%] px-3 py-2">{t("returns.table.product")}</th>
                  <th className="w-[14%] px-3 py-2">{t("returns.table.customer")}</th>
                  <th className="w-[13%] px-3 py-2">{t("returns.table.channel")}</th>
                  <th className="w-[13%] px-3 py-2">{t("returns.table.shipment")}</th>
                  <th className="w-[12%] px-3 py-2">{t("returns.table.type")}</th>
                  <th className="w-[9%] px-3 py-2">{t("returns.table.number")}</th>
                  <th className="w-[14%] px-3 py-2 text-right">{t("returns.table.amount")}</th>
                  <th className="w-[8%] px-3 py-2 text-right">
                    <span className="sr-only">{t("returns.table.actions")}</span>
                  </th>
                </tr>
              </thead>
              <tbody>
                {shown.rows.length === 0 && (
                  <tr>
                    <td colSpan={8} className="px-3 py-12 text-center text-muted">
                      {t("returns.empty")}
                    </td>
                  </tr>
                )}
                {shown.rows.map((row) => {
                  const first = row.itemImageList[0];
                  // Products, not pieces: itemCount adds up the pieces of every line.
                  const count = row.itemImageList.length;
                  return (
                    <tr key={row.id} data-return-id={row.id} className="border-b border-line last:border-0">
                      <td className="px-3 py-2">
                        <div className="flex items-center gap-3">
                          <OrderItemsPreview items={row.itemImageList} itemCount={row.itemCount} />
                          <div className="min-w-0" data-cell="product">
                            <p className="break-words font-semibold text-strong" title={first?.offerName}>
                              {first?.offerName ?? ""}
                            </p>
                            {count > 1 && <p className="text-xs text-muted">{t("returns.table.moreItems", { count: count - 1 })}</p>}
                            <p className="text-xs text-muted">{reportedTime(row.reportedAt)}</p>
                          </div>
                        </div>
                      </td>
                      <td data-cell="customer" className="px-3 py-2">
                        <p className="break-words text-strong" title={row.customerName}>{row.customerName}</p>
                        <p className="break-words text-xs text-muted">{row.customerCity}</p>
                      </td>
                      <td data-cell="channel" className="px-3 py-2">
                        <div className="flex min-w-0 items-center gap-2">
                          <PlatformLogo platform={row.channel.platform} size={20} />
                          <p className="min-w-0 break-words text-xs text-muted" title={platformLabel(row.channel.platform)}>{platformLabel(row.channel.platform)}</p>
                        </div>
                        <p className="break-words" title={row.channel.account}>{row.channel.account}</p>
                      </td>
                      <td className="px-3 py-2">
                        <ShipmentCell row={row} />
                      </td>
                      <td className="px-3 py-2">
                        <span className="inline-flex rounded-full border border-line bg-sunken px-2 py-0.5 text-xs text-body">{t(`returns.type.${row.type}`)}</span>
                      </td>
                      <td className="truncate px-3 py-2 text-strong" title={row.id}>
                        {row.id}
                      </td>
                      <td className="px-3 py-2 text-right">
                        <p className="font-semibold text-strong tabular-nums">{formatMoney(row.amount, locale)}</p>
                        <p className="text-xs text-muted">{t(listSettlement(row))}</p>
                      </td>
                      <td className="px-3 py-2 text-right">
                        {rowAction(row) === "handledByPlatform" ? (
                          <span className="text-xs text-muted">{t("returns.table.handledByPlatform")}</span>
                        ) : rowAction(row) === "summary" ? (
                          <Link to={`przyjmij/${encodeURIComponent(row.id)}`} data-return-summary={row.id} className="text-sm text-body underline-offset-2 hover:underline">
                            {t("returns.table.summary")}
                          </Link>
                        ) : (
                          <Link to={`przyjmij/${encodeURIComponent(row.id)}`} data-receive-return={row.id} className="text-sm font-semibold text-accent-label underline-offset-2 hover:underline">
                            {t("returns.receiveReturn")}
                          </Link>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
          <Pagination
            total={total}
            pageSize={pageSize}
            pageSizeOptions={PAGE_SIZES}
            pageIndex={view.index}
            onPageIndexChange={(pageIndex) => update({ pageIndex })}
            onPageSizeChange={(size) => {
              setPageSize(size);
              update({ pageIndex: 0 });
            }}
          />
        </>
      )}
    </div>
  );
}
