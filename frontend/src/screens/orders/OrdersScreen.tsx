// The orders screen: one page of the seller's orders with search, status
// tabs, courier chips, channels, the invoice switch and the price sort, the
// synchronisation control, and the order details on the nested route.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { AlertTriangle, ArrowDownUp, CreditCard, FileText, Filter, Link2Off, RefreshCw, Truck, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Outlet, useNavigate, useParams } from "react-router";
import { channelKey, CARRIERS, carrierLabel, platformLabel, type ShipmentChannel } from "../../catalog/platforms";
import { AccountFilterDropdown } from "../../controls/AccountDropdowns";
import { Button } from "../../controls/Button";
import { listSalesChannels } from "../../controls/channels";
import { SearchInput } from "../../controls/fields";
import { LoadingOverlay } from "../../controls/LoadingOverlay";
import { Pagination, pageView } from "../../controls/Pagination";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { SyncLoader, SyncLoaderMessage } from "../../controls/SyncLoader";
import { CountBadge, TabBar } from "../../controls/tabs";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatMoney } from "../../lib/money";
import { openRowProps } from "../../lib/rowClick";
import { StorageKeys } from "../../lib/storage";
import { usePersistentState, useSessionState } from "../../lib/usePersistentState";
import { useOrdersSync } from "../../stores/ordersSync";
import { fetchOrdersPage, type GetOrdersParams, type OrderListRow, type OrdersPage, type OrdersTableFilters } from "./api";
import { OrdersSelectionBar, SelectBox } from "./OrdersSelectionBar";
import { MenuButton, MenuItem, OrderItemsPreview, OrderStatusBadge } from "./parts";
import { keepShown, pageCheck, selectedRows, toggleId, togglePage } from "./selection";

const PAGE_SIZES = [20, 50, 100];
const STATUS_TABS = ["to-ship", "unpaid", "shipped", "cancelled", "all"] as const;
type StatusTab = (typeof STATUS_TABS)[number];

interface Filters {
  status: StatusTab;
  courier: string;
  channel: ShipmentChannel[];
  channelCleared: boolean;
  pageIndex: number;
  tableFilters: OrdersTableFilters;
}

const DEFAULT_FILTERS: Filters = {
  status: "to-ship",
  courier: "all",
  channel: [],
  channelCleared: false,
  pageIndex: 0,
  tableFilters: { price: "None", status: "None", courier: "None", invoiceOnly: false },
};

/** The context the details screen receives from this route. */
export interface OrdersOutletContext {
  onOrderChanged: () => void;
  backLabelKey: string;
}

/** "05 gru, 14:30": the day, the short month, the time, always in Polish form. */
function orderTime(text: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  const day = new Intl.DateTimeFormat("pl", { day: "2-digit", month: "short" }).format(date);
  const time = new Intl.DateTimeFormat("pl", { hour: "2-digit", minute: "2-digit" }).format(date);
  return `${day}, ${time}`;
}

function SyncControl() {
  const { t } = useTranslation();
  const s = useOrdersSync((x) => x);
  const locale = currentLocale();
  const intervalLabel = t(`orders.syncControl.interval.${s.interval}`);
  return (
    <div className="flex items-center gap-3 text-sm text-muted">
      {s.isRunning ? (
        <span className="flex items-center gap-2" role="status" aria-label={s.total > 0 ? t("orders.syncControl.progressLabel", { current: s.current, count: s.total }) : t("orders.syncControl.starting")}>
          <SyncLoader />
          <SyncLoaderMessage keyPrefix="orders.syncControl.messages" count={8} />
          {s.total > 0 && <span title={s.account ?? undefined}>· {t("orders.syncControl.progress", { current: s.current, total: s.total })}</span>}
        </span>
      ) : (
        <span>
          {s.lastSyncAt
            ? t("orders.syncControl.lastSync", {
                time: new Intl.DateTimeFormat(locale, { hour: "2-digit", minute: "2-digit" }).format(new Date(s.lastSyncAt)),
              })
            : t("orders.syncControl.never")}
        </span>
      )}
      <MenuButton
        label={t("orders.syncControl.button", { interval: intervalLabel })}
        align="right"
        className="rounded-lg border border-line bg-surface"
        button={() => (
          <span className="flex h-8 items-center gap-2 px-1 text-strong">
            <RefreshCw size={16} className={s.isRunning ? "animate-spin" : ""} aria-hidden />
            {t("orders.syncControl.button", { interval: intervalLabel })}
          </span>
        )}
      >
        {(close) => (
          <>
            {[5, 10, 15, 0].map((m) => (
              <MenuItem
                key={m}
                checked={s.interval === m}
                onSelect={() => {
                  close();
                  void s.setOrdersSyncInterval(m);
                }}
              >
                {t(`orders.syncControl.interval.${m}`)}
              </MenuItem>
            ))}
            <div className="my-1 border-t border-line" />
            <MenuItem
              disabled={s.isRunning}
              onSelect={() => {
                close();
                void s.syncOrdersNow();
              }}
            >
              {t("orders.syncControl.syncNow")}
            </MenuItem>
          </>
        )}
      </MenuButton>
    </div>
  );
}

/** An empty list that was never synchronised offers the first sync in plain view (the schedule waits a whole interval first). */
function NeverSyncedNotice() {
  const { t } = useTranslation();
  const isRunning = useOrdersSync((s) => s.isRunning);
  const syncOrdersNow = useOrdersSync((s) => s.syncOrdersNow);
  return (
    <div data-testid="orders-never-synced" className="flex flex-col items-center gap-3">
      <p className="text-body">{t("orders.neverSynced.title")}</p>
      <p className="max-w-md text-sm text-muted">{t("orders.neverSynced.body")}</p>
      <Button icon={RefreshCw} isLoading={isRunning} disabled={isRunning} onClick={() => void syncOrdersNow()}>
        {t("orders.syncControl.syncNow")}
      </Button>
    </div>
  );
}

interface SyncFailure {
  account: string;
  kind: "error" | "disconnected";
  message: string;
  orders?: string[];
}

function SyncProblems() {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const failures = useOrdersSync((s) => s.failures) as SyncFailure[];
  const error = useOrdersSync((s) => s.error);
  const dismiss = useOrdersSync((s) => s.dismissOrdersSyncResult);
  if (failures.length === 0 && !error) return null;
  return (
    <div role="alert" className="flex items-start gap-3 rounded-xl border border-warning/40 bg-warning/10 p-4 text-sm">
      <AlertTriangle size={18} className="mt-0.5 shrink-0 text-warning-fg" aria-hidden />
      <div className="flex-1">
        <p className="font-semibold text-strong">
          {error ? `${t("orders.syncProblems.failed")}: ${errorMessage(error)}` : t("orders.syncProblems.partial")}
        </p>
        <ul className="mt-1 flex flex-col gap-1 text-body">
          {failures.map((f, i) => (
            <li key={i} className="flex items-center gap-2">
              {f.kind === "disconnected" && <Link2Off size={14} className="text-danger-fg" aria-hidden />}
              <span>
                <strong>{f.account}</strong> — {f.kind === "disconnected" ? t("orders.syncProblems.disconnected") : errorMessage(f.message)}
                {f.orders && f.orders.length > 0 ? ` (${f.orders.join(", ")})` : ""}
              </span>
            </li>
          ))}
        </ul>
      </div>
      <Button size="sm" variant="ghost" icon={X} iconPosition="only" aria-label={t("orders.syncProblems.close")} onClick={dismiss} />
    </div>
  );
}

function Markings(props: { row: OrderListRow }) {
  const { t } = useTranslation();
  const icons = { payment: CreditCard, shipping: Truck, document: FileText } as const;
  return (
    <span className="flex gap-2">
      {props.row.markings.map((m) => {
        const Icon = icons[m.kind];
        return (
          <span key={m.kind} title={t(`orders.table.marking.${m.kind}`)} className={m.active ? "text-success-fg" : "text-faint opacity-50"}>
            <Icon size={16} aria-label={t(`orders.table.marking.${m.kind}`)} />
          </span>
        );
      })}
    </span>
  );
}

export default function OrdersScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { orderId } = useParams();
  const locale = currentLocale();
  const [filters, setFilters] = useSessionState<Filters>(StorageKeys.ordersFilters, DEFAULT_FILTERS);
  const [pageSize, setPageSize] = usePersistentState<number>(StorageKeys.ordersPageSize, 20);
  const [searchText, setSearchText] = useState("");
  const [search, setSearch] = useState("");
  const [result, setResult] = useState<OrdersPage | null>(null);
  const [failed, setFailed] = useState(false);
  const [slow, setSlow] = useState(false);
  const [changes, setChanges] = useState(0);
  const [integrations, setIntegrations] = useState<ShipmentChannel[] | null>(null);
  const lastSyncAt = useOrdersSync((s) => s.lastSyncAt);
  // A sync that ends reloads the page; the last sync's time read at start-up does not (one request per need).
  const syncsEnded = useOrdersSync((s) => s.syncsEnded);
  const request = useRef(0);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());

  const update = (change: Partial<Filters>) => setFilters((f) => ({ ...f, ...change, pageIndex: change.pageIndex ?? 0 }));

  // The search applies 300 ms after the last keystroke.
  useEffect(() => {
    const timer = setTimeout(() => {
      if (searchText !== search) {
        setSearch(searchText);
        setFilters((f) => ({ ...f, pageIndex: 0 }));
      }
    }, 300);
    return () => clearTimeout(timer);
  }, [searchText, search, setFilters]);

  const noChannel = filters.channelCleared && filters.channel.length === 0;
  const params = useMemo<GetOrdersParams>(() => {
    const all = integrations !== null && integrations.length > 0 && integrations.every((i) => filters.channel.some((c) => channelKey(c) === channelKey(i)));
    return {
      status: filters.status,
      courier: filters.courier,
      channel: all ? [] : filters.channel,
      search,
      pageSize,
      pageIndex: filters.pageIndex,
      tableFilters: filters.tableFilters,
    };
  }, [filters, search, pageSize, integrations]);

  // A new query starts with nothing selected.
  const queryKey = JSON.stringify(params);
  useEffect(() => setSelected(new Set()), [queryKey, noChannel]);

  useEffect(() => {
    if (noChannel) return;
    const id = ++request.current;
    setFailed(false);
    setSlow(false);
    const timer = setTimeout(() => setSlow(true), 1000);
    fetchOrdersPage(params)
      .then((page) => {
        if (id !== request.current) return;
        setResult(page);
        setSelected((s) => keepShown(s, page.rows.map((r) => r.id)));
        const last = Math.max(0, Math.ceil(page.total / params.pageSize) - 1);
        if (params.pageIndex > last) setFilters((f) => ({ ...f, pageIndex: last }));
      })
      .catch((e) => {
        if (id !== request.current) return;
        console.warn("fetch_orders_page_data_by_filters:", e);
        setFailed(true);
      })
      .finally(() => {
        clearTimeout(timer);
        if (id === request.current) setSlow(false);
      });
    return () => clearTimeout(timer);
  }, [params, syncsEnded, changes, noChannel, setFilters]);

  const loadChannels = useCallback(
    (open: boolean) => {
      if (!open || integrations !== null) return;
      listSalesChannels()
        .then((list) => {
          setIntegrations(list);
          const keys = new Set(list.map(channelKey));
          setFilters((f) => {
            const kept = f.channel.filter((c) => keys.has(channelKey(c)));
            return kept.length === f.channel.length ? f : { ...f, channel: kept, channelCleared: false, pageIndex: 0 };
          });
        })
        .catch((e) => console.warn("list_integrations:", e));
    },
    [integrations, setFilters],
  );

  const onOrderChanged = useCallback(() => setChanges((c) => c + 1), []);
  const context: OrdersOutletContext = { onOrderChanged, backLabelKey: "orders.title" };
  if (orderId !== undefined) return <Outlet context={context} />;

  const counts = noChannel ? { byStatus: {}, byCourier: {} } : (result?.counts ?? { byStatus: {}, byCourier: {} });
  const total = noChannel ? 0 : (result?.total ?? 0);
  const view = pageView(total, pageSize, filters.pageIndex);
  const couriers = CARRIERS.filter((c) => (counts.byCourier[c.code] ?? 0) > 0 || c.code === filters.courier);
  const resetAll = () => {
    setSearchText("");
    setSearch("");
    setFailed(false);
    setFilters(DEFAULT_FILTERS);
    setChanges((c) => c + 1); // asks again even when the filters were the defaults already
  };

  if (!result && !noChannel) {
    return (
      <div className="flex flex-col items-center gap-4 p-16 text-center text-muted">
        {failed ? (
          <>
            <p className="text-lg font-semibold text-strong">{t("orders.appError")}</p>
            <Button onClick={resetAll}>{t("orders.retry")}</Button>
          </>
        ) : (
          slow && <p>{t("orders.loading")}</p>
        )}
      </div>
    );
  }

  const pageIds = noChannel ? [] : (result?.rows.map((r) => r.id) ?? []);
  const check = pageCheck(selected, pageIds);
  const setPrice = (price: OrdersTableFilters["price"]) => update({ tableFilters: { ...filters.tableFilters, price } });
  return (
    <div className="flex flex-col gap-4 p-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold text-strong">{t("orders.title")}</h1>
          <p className="text-sm text-muted">{t("orders.count", { count: counts.byStatus.all ?? 0 })}</p>
        </div>
        <SyncControl />
      </header>
      <SyncProblems />

      <div className="flex flex-wrap items-end gap-3">
        <div className="min-w-72 flex-1">
          <SearchInput label={t("orders.search")} placeholder={t("orders.search")} value={searchText} onChange={setSearchText} />
        </div>
        <div className="w-64">
          <AccountFilterDropdown
            label={t("orders.channelLabel")}
            options={integrations ?? []}
            selected={filters.channel.length === 0 && !filters.channelCleared ? (integrations ?? []) : filters.channel}
            onChange={(selected) => update({ channel: selected, channelCleared: selected.length === 0 })}
            allLabel={t("orders.channelAll")}
            emptyLabel={filters.channelCleared ? t("orders.channelEmpty") : t("orders.channelAll")}
            noOptionsLabel={t("orders.channelNone")}
            manySelectedLabel={(count) => t("orders.channelMany", { count })}
            onOpenChange={loadChannels}
          />
        </div>
      </div>

      <TabBar
        label={t("orders.statusLabel")}
        value={filters.status}
        onChange={(status) => update({ status })}
        options={STATUS_TABS.map((s) => ({ value: s, label: t(`orders.statusTabs.${s}`), count: counts.byStatus[s] ?? 0 }))}
      />

      <div className="flex flex-wrap items-center gap-2" role="group" aria-label={t("orders.courierLabel")}>
        <span className="text-xs font-semibold tracking-wide text-muted uppercase">{t("orders.courierLabel")}</span>
        {[{ code: "all", logo: null as string | null }, ...couriers].map((c) => {
          const active = filters.courier === c.code;
          const label = c.code === "all" ? t("orders.courierAll") : carrierLabel(c.code, t);
          return (
            <button
              key={c.code}
              type="button"
              aria-pressed={active}
              title={label}
              onClick={() => update({ courier: c.code })}
              className={`inline-flex h-9 items-center gap-2 rounded-full border px-3 text-sm ${active ? "border-accent bg-accent/10 text-strong" : "border-line bg-surface text-body hover:bg-hover"}`}
            >
              {/* The name is written out: a logo alone can vanish on a dark background. */}
              {c.logo && <img src={c.logo} alt="" aria-hidden className="h-5 max-w-16" />}
              <span>{label}</span>
              <CountBadge value={c.code === "all" ? total === 0 && filters.courier !== "all" ? "" : String(Object.values(counts.byCourier).reduce((a, b) => a + b, 0)) : String(counts.byCourier[c.code] ?? 0)} tone={active ? "accent" : "muted"} />
            </button>
          );
        })}
      </div>

      {noChannel ? (
        <div className="rounded-xl border border-line bg-surface p-12 text-center">
          <p className="font-semibold text-strong">{t("orders.noChannel")}</p>
          <p className="text-sm text-muted">{t("orders.tryOtherFilters")}</p>
        </div>
      ) : failed ? (
        <div className="rounded-xl border border-line bg-surface p-12 text-center">
          <p className="font-semibold text-strong">{t("orders.appError")}</p>
          <p className="text-sm text-muted">{t("orders.tryOtherFilters")}</p>
        </div>
      ) : (
        <>
          <div className="relative overflow-x-auto rounded-xl border border-line bg-surface">
            {/* The columns of fixed content (number and time, status, markings, amount) keep the width it
                needs; the customer, channel and courier share the rest and wrap. */}
            <table className="w-full table-fixed text-sm">
              <thead className="border-b border-line text-left text-xs font-semibold tracking-wide text-muted uppercase">
                <tr>
                  <th className="w-10 px-3 py-2">
                    <SelectBox
                      label={t("orders.selection.selectPage")}
                      checked={check === "all"}
                      mixed={check === "some"}
                      onChange={() => setSelected((s) => togglePage(s, pageIds))}
                    />
                  </th>
                  <th className="w-44 px-3 py-2">{t("orders.table.order")}</th>
                  <th className="px-3 py-2">{t("orders.table.customer")}</th>
                  <th className="px-3 py-2">{t("orders.table.channel")}</th>
                  <th className="px-3 py-2">{t("orders.table.courier")}</th>
                  <th className="w-32 px-3 py-2">{t("orders.table.status.header")}</th>
                  <th className="w-36 px-3 py-2">
                    <span className="inline-flex items-center gap-1">
                      {t("orders.table.markings")}
                      <MenuButton label={t("orders.table.filterMarkings")} highlighted={filters.tableFilters.invoiceOnly} button={() => <Filter size={14} aria-hidden />}>
                        {(close) => (
                          <MenuItem
                            checked={filters.tableFilters.invoiceOnly}
                            onSelect={() => {
                              close();
                              update({ tableFilters: { ...filters.tableFilters, invoiceOnly: !filters.tableFilters.invoiceOnly } });
                            }}
                          >
                            {t("orders.table.invoiceOnly")}
                          </MenuItem>
                        )}
                      </MenuButton>
                    </span>
                  </th>
                  <th className="w-32 px-3 py-2 text-right">
                    <span className="inline-flex items-center gap-1">
                      {t("orders.table.amount")}
                      <MenuButton label={t("orders.table.sortAmount")} align="right" highlighted={filters.tableFilters.price !== "None"} button={() => <ArrowDownUp size={14} aria-hidden />}>
                        {(close) => (
                          <>
                            {(
                              [
                                ["Down", "orders.table.priceDown"],
                                ["Up", "orders.table.priceUp"],
                                ["None", "orders.table.sortOff"],
                              ] as const
                            ).map(([value, key]) => (
                              <MenuItem
                                key={value}
                                checked={filters.tableFilters.price === value}
                                onSelect={() => {
                                  close();
                                  setPrice(value);
                                }}
                              >
                                {t(key)}
                              </MenuItem>
                            ))}
                          </>
                        )}
                      </MenuButton>
                    </span>
                  </th>
                </tr>
              </thead>
              <tbody>
                {result?.rows.length === 0 && (
                  <tr>
                    <td colSpan={8} className="px-3 py-12 text-center text-muted">
                      {lastSyncAt === null ? <NeverSyncedNotice /> : t("orders.empty")}
                    </td>
                  </tr>
                )}
                {result?.rows.map((row) => (
                  <tr
                    key={row.id}
                    data-order-id={row.id}
                    aria-selected={selected.has(row.id)}
                    className={`cursor-pointer border-b border-line last:border-0 hover:bg-hover focus-visible:bg-hover focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-accent ${selected.has(row.id) ? "bg-accent/5" : ""}`}
                    // Rows take focus, and Enter opens the order, as a click does.
                    {...openRowProps(() => navigate(encodeURIComponent(row.id)))}
                  >
                    <td className="px-3 py-2">
                      <SelectBox label={t("orders.selection.selectRow", { id: row.id })} checked={selected.has(row.id)} onChange={() => setSelected((s) => toggleId(s, row.id))} />
                    </td>
                    <td className="px-3 py-2">
                      <div className="flex items-center gap-3">
                        <OrderItemsPreview items={row.itemImageList} itemCount={row.itemCount} />
                        <div className="min-w-0">
                          <p className="truncate font-semibold text-strong">{row.id}</p>
                          <p className="text-xs text-muted">{orderTime(row.orderedAt)}</p>
                        </div>
                      </div>
                    </td>
                    {/* The customer and the account wrap rather than lose their ends: two accounts
                        of one prefix ("demo-allegro-stare", "demo-allegro") are told apart by them. */}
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
                    {/* The delivery method wraps rather than lose its end: "… pobranie" (cash on
                        delivery) is what tells two methods of one carrier apart. */}
                    <td data-cell="courier" className="px-3 py-2 break-words" title={carrierLabel(row.courier, t)}>
                      {carrierLabel(row.courier, t)}
                    </td>
                    <td className="px-3 py-2">
                      <OrderStatusBadge status={row.status} />
                    </td>
                    <td className="px-3 py-2">
                      <Markings row={row} />
                    </td>
                    <td className="px-3 py-2 text-right font-semibold text-strong tabular-nums">{formatMoney(row.amount, locale)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            <LoadingOverlay show={slow} label={t("orders.loading")} />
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
      <OrdersSelectionBar rows={selectedRows(result?.rows ?? [], selected)} onClear={() => setSelected(new Set())} onChanged={onOrderChanged} />
    </div>
  );
}
