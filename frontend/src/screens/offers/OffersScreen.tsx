// The offers screen: one page of the seller's offers with status, channel, search and sort,
// the synchronisation and bulk edit panels, the unfinished multi-listing work, and the actions
// over the selected offers. Its child routes (the editor and the multi-listing screens) are
// shown in place of the list while the screen stays mounted.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ArrowDownUp, Copy, Pencil, Plus, RefreshCw, SlidersHorizontal, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate, useOutlet } from "react-router";
import type { ShipmentChannel } from "../../catalog/platforms";
import { AccountFilterDropdown } from "../../controls/AccountDropdowns";
import { Button } from "../../controls/Button";
import { listConnectedChannels } from "../../controls/channels";
import { SearchInput } from "../../controls/fields";
import { LoadingOverlay } from "../../controls/LoadingOverlay";
import { Pagination, pageView } from "../../controls/Pagination";
import { SelectionToolbar, type ToolbarAction } from "../../controls/SelectionToolbar";
import { TabBar } from "../../controls/tabs";
import { StorageKeys } from "../../lib/storage";
import { usePersistentState, useSessionState } from "../../lib/usePersistentState";
import { offersBulkEditStore } from "../../stores/offersBulkEdit";
import { offersMultiListingStore, useOffersMultiListing } from "../../stores/offersMultiListing";
import { offersSyncStore, useOffersSync } from "../../stores/offersSync";
import { MenuButton, MenuItem } from "../orders/parts";
import { pageCheck, toggleId, togglePage } from "../orders/selection";
import { deleteJob, fetchOffersPage, loadPendingJobs, STATUS_FILTERS, type JobSummary, type OfferRow, type OffersPageData, type OffersTableFilters, type SortFilterStatus } from "./api";
import { BulkEditDialog } from "./BulkEditDialog";
import type { BulkField } from "./bulkEdit";
import { NewOfferDialog, RemoveDialog } from "./dialogs";
import { OfferOutcomeNotice } from "./editor/outcome";
import { OffersTable } from "./OffersTable";
import { BulkEditPanel, SyncPanel, UnfinishedPanel } from "./panels";
import { DEFAULT_OFFERS_FILTERS, fetchWholeResult, lastPageIndex, noChannelChosen, offersQuery, sortBy, supportedAccounts, syncUrlsOf, type OffersFilters } from "./query";
import { SyncDialog } from "./SyncDialog";

const PAGE_SIZES = [20, 50, 100];

/** What the multi-listing setup receives from the list. */
export interface MultiListingNavigationState {
  offers: OfferRow[];
}

function SortMenu(props: { column: keyof OffersTableFilters; family: string; value: SortFilterStatus; onChange: (v: SortFilterStatus) => void }) {
  const { t } = useTranslation();
  return (
    <MenuButton label={t(`offers.table.${props.family}.label`)} align="right" highlighted={props.value !== "None"} button={() => <ArrowDownUp size={14} aria-hidden />}>
      {(close) =>
        (["Down", "Up", "None"] as const).map((v) => (
          <MenuItem
            key={v}
            checked={props.value === v}
            onSelect={() => {
              close();
              props.onChange(v);
            }}
          >
            {t(`offers.table.${props.family}.${v}`)}
          </MenuItem>
        ))
      }
    </MenuButton>
  );
}

export default function OffersScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const outlet = useOutlet();
  const [stored, setFilters] = useSessionState<OffersFilters>(StorageKeys.offersFilters, DEFAULT_OFFERS_FILTERS);
  const filters = useMemo(() => ({ ...DEFAULT_OFFERS_FILTERS, ...stored }), [stored]);
  const [pageSize, setPageSize] = usePersistentState<number>(StorageKeys.offersPageSize, 20);
  const [searchText, setSearchText] = useState("");
  const [search, setSearch] = useState("");
  const [result, setResult] = useState<OffersPageData | null>(null);
  // The query the shown result came from: the whole result is offered only for the query shown.
  const [resultKey, setResultKey] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [slow, setSlow] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [integrations, setIntegrations] = useState<ShipmentChannel[] | null>(null);
  const integrationsAsked = useRef(false);
  const [selected, setSelected] = useState<ReadonlySet<number>>(() => new Set());
  const [wholeRows, setWholeRows] = useState<OfferRow[] | null>(null);
  const [fetchingAll, setFetchingAll] = useState(false);
  const [pending, setPending] = useState<JobSummary[]>([]);
  const [dialog, setDialog] = useState<null | "sync" | "new" | "remove" | "bulk">(null);
  const [bulkField, setBulkField] = useState<BulkField>("price");
  const request = useRef(0);
  const syncPhase = useOffersSync((s) => s.phase);
  const syncRunning = useOffersSync((s) => s.isRunning);
  const createdJob = useOffersMultiListing((s) => (s.isRunning ? null : s.jobId));

  const reload = useCallback(() => setReloads((r) => r + 1), []);
  const closeDialog = useCallback(() => setDialog(null), []);
  const update = (change: Partial<OffersFilters>) => setFilters((f) => ({ ...DEFAULT_OFFERS_FILTERS, ...f, ...change, pageIndex: change.pageIndex ?? 0 }));
  const supported = useMemo(() => (integrations === null ? null : supportedAccounts(integrations)), [integrations]);

  // The integrations are asked at most once per mount, on first need; a failure allows a retry.
  const loadIntegrations = useCallback(() => {
    if (integrationsAsked.current) return;
    integrationsAsked.current = true;
    listConnectedChannels()
      .then((list) => {
        setIntegrations(list);
        const keys = new Set(supportedAccounts(list).map((c) => `${c.platform}:${c.account}`));
        setFilters((f) => {
          const kept = (f.channel ?? []).filter((c) => keys.has(`${c.platform}:${c.account}`));
          return kept.length === (f.channel ?? []).length ? f : { ...DEFAULT_OFFERS_FILTERS, ...f, channel: kept, channelCleared: false, pageIndex: 0 };
        });
      })
      .catch((e) => {
        integrationsAsked.current = false;
        console.warn("list_integrations:", e);
      });
  }, [setFilters]);

  // The search applies 300 ms after the last keystroke.
  useEffect(() => {
    const timer = setTimeout(() => {
      if (searchText !== search) {
        setSearch(searchText);
        setFilters((f) => (f.pageIndex === 0 ? f : { ...f, pageIndex: 0 }));
      }
    }, 300);
    return () => clearTimeout(timer);
  }, [searchText, search, setFilters]);

  const noChannel = noChannelChosen(filters);
  const query = useMemo(() => offersQuery(filters, search, pageSize, supported), [filters, search, pageSize, supported]);
  const queryKey = JSON.stringify(query);
  const currentQuery = useRef(queryKey);
  currentQuery.current = queryKey;

  // A new query (none, with no channel chosen) starts with nothing selected, as does a page that
  // did not come: the actions act only on rows the screen shows.
  const clearSelection = useCallback(() => {
    setSelected(new Set());
    setWholeRows(null);
  }, []);
  useEffect(clearSelection, [queryKey, clearSelection]);

  useEffect(() => {
    const id = ++request.current;
    if (query === null) return;
    setSlow(false);
    const timer = setTimeout(() => setSlow(true), 1000);
    fetchOffersPage(query)
      .then((page) => {
        if (id !== request.current) return;
        setResult(page);
        setResultKey(queryKey);
        clearSelection();
        setFailed(false);
        const last = lastPageIndex(page.total, query.pageSize);
        if (query.pageIndex > last) setFilters((f) => ({ ...f, pageIndex: last }));
      })
      .catch((e) => {
        if (id !== request.current) return;
        console.warn("fetch_offers_page_data_by_filters:", e);
        setFailed(true);
        clearSelection();
      })
      .finally(() => {
        clearTimeout(timer);
        if (id === request.current) setSlow(false);
      });
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the key stands for the query
  }, [queryKey, reloads, setFilters]);

  const loadPending = useCallback(() => {
    loadPendingJobs()
      .then(setPending)
      .catch((e) => {
        console.warn("offers_load_pending_jobs:", e);
        setPending([]);
      });
  }, []);
  useEffect(loadPending, [loadPending]);

  // A synchronisation that ends brings the list up to date.
  const lastPhase = useRef(syncPhase);
  useEffect(() => {
    if (lastPhase.current === "running" && (syncPhase === "done" || syncPhase === "error")) reload();
    lastPhase.current = syncPhase;
  }, [syncPhase, reload]);

  // Closing a child route reloads the list and the unfinished work.
  const childOpen = outlet !== null;
  const wasOpen = useRef(childOpen);
  useEffect(() => {
    if (wasOpen.current && !childOpen) {
      reload();
      loadPending();
    }
    wasOpen.current = childOpen;
  }, [childOpen, reload, loadPending]);

  // A multi-listing job just created opens at once.
  useEffect(() => {
    if (createdJob === null) return;
    offersMultiListingStore.getState().clearJobId();
    setSelected(new Set());
    setWholeRows(null);
    navigate(`/oferty/multi-listing/${createdJob}`, { replace: true });
    loadPending();
  }, [createdJob, navigate, loadPending]);

  const rows = noChannel ? [] : (result?.rows ?? []);
  const pageIds = rows.map((r) => r.id);
  const actionRows = wholeRows ?? rows.filter((r) => selected.has(r.id));
  const selectedIds = actionRows.map((r) => r.id);
  const counts = noChannel ? {} : (result?.counts.byStatus ?? {});
  const total = noChannel ? 0 : (result?.total ?? 0);
  const view = pageView(total, pageSize, filters.pageIndex);
  const check = pageCheck(selected, pageIds);

  const selectWholeResult = async () => {
    if (!query) return;
    const key = queryKey;
    setFetchingAll(true);
    try {
      const all = await fetchWholeResult(query, total, fetchOffersPage);
      if (key !== currentQuery.current) return;
      setWholeRows(all);
      setSelected(new Set(all.map((r) => r.id)));
    } catch (e) {
      console.warn("fetch_offers_page_data_by_filters (all):", e);
    } finally {
      setFetchingAll(false);
    }
  };

  const syncUrls = syncUrlsOf(actionRows);
  const actions: ToolbarAction[] = [
    {
      id: "bulk",
      label: t("offers.selection.bulkEdit"),
      icon: SlidersHorizontal,
      onClick: () => {
        setBulkField("price");
        setDialog("bulk");
      },
    },
    ...(syncUrls !== null
      ? [
          {
            id: "sync",
            label: t("offers.selection.sync"),
            icon: RefreshCw,
            title: t("offers.selection.syncHint"),
            onClick: () => {
              if (syncUrls.length > 0) void offersSyncStore.getState().startOffersSyncJob({ mode: "urls", urls: syncUrls });
            },
          },
        ]
      : []),
    { id: "edit", label: t("offers.selection.edit"), icon: Pencil, singleOnly: true, onClick: () => navigate(`/oferty/${selectedIds[0]}/edycja`) },
    {
      id: "list",
      label: t("offers.selection.listElsewhere"),
      icon: Copy,
      variant: "primary",
      onClick: () => navigate("/oferty/multi-listing/nowy", { state: { offers: actionRows } satisfies MultiListingNavigationState }),
    },
    { id: "remove", label: t("offers.selection.remove"), icon: Trash2, variant: "danger", separatorBefore: true, title: t("offers.selection.removeHint"), onClick: () => setDialog("remove") },
  ];

  const list = (
    <div className="flex flex-col gap-4 p-6" hidden={childOpen}>
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold text-strong">{t("offers.title")}</h1>
          <p className="text-sm text-muted">{t("offers.total", { count: counts.all ?? 0 })}</p>
        </div>
        <div className="flex gap-2">
          <Button
            variant="outline"
            icon={RefreshCw}
            onClick={() => {
              loadIntegrations();
              setDialog("sync");
            }}
          >
            {t("offers.syncButton")}
          </Button>
          <Button
            icon={Plus}
            onClick={() => {
              loadIntegrations();
              setDialog("new");
            }}
          >
            {t("offers.newOffer")}
          </Button>
        </div>
      </header>
      <OfferOutcomeNotice />

      <div className="flex flex-wrap items-end gap-3">
        <div className="min-w-72 flex-1">
          <SearchInput label={t("offers.search.label")} placeholder={t("offers.search.placeholder")} value={searchText} onChange={setSearchText} />
        </div>
        <div className="w-64">
          <AccountFilterDropdown
            label={t("offers.channel.label")}
            options={supported ?? []}
            selected={filters.channel.length === 0 && !filters.channelCleared ? (supported ?? []) : filters.channel}
            onChange={(channel) => update({ channel, channelCleared: channel.length === 0 })}
            allLabel={t("offers.channel.all")}
            emptyLabel={filters.channelCleared ? t("offers.channel.none") : t("offers.channel.all")}
            noOptionsLabel={t("offers.channel.noAccounts")}
            manySelectedLabel={(count) => t("offers.channel.manySelected", { count })}
            onOpenChange={(open) => {
              if (open) loadIntegrations();
            }}
          />
        </div>
      </div>

      <div className="overflow-x-auto">
        <TabBar
          label={t("offers.statusLabel")}
          value={filters.status}
          reserveCount
          onChange={(status) => update({ status })}
          options={STATUS_FILTERS.map((s) => ({ value: s, label: t(`offers.status.${s}`), count: counts[s] ?? 0 }))}
        />
      </div>

      <SyncPanel />
      <BulkEditPanel />
      {pending.map((job) => (
        <UnfinishedPanel
          key={job.jobId}
          job={job}
          onResume={() => navigate(`/oferty/multi-listing/${job.jobId}`)}
          onDiscard={async () => {
            try {
              await deleteJob(job.jobId);
              setPending((p) => p.filter((j) => j.jobId !== job.jobId));
            } catch (e) {
              console.warn("offers_job_delete:", e);
              loadPending();
            }
          }}
        />
      ))}

      {selected.size > 0 && check === "all" && !wholeRows && resultKey === queryKey && total > rows.length && (
        <p className="rounded-lg bg-accent/10 px-4 py-2 text-sm text-body">
          {t("offers.selection.pageSelected", { count: rows.length })}{" "}
          <button type="button" disabled={fetchingAll} onClick={() => void selectWholeResult()} className="font-semibold text-accent-label underline disabled:opacity-50">
            {t("offers.selection.selectAll", { count: total })}
          </button>
        </p>
      )}
      {wholeRows && (
        <p className="rounded-lg bg-accent/10 px-4 py-2 text-sm text-body">
          {t("offers.selection.allSelected", { count: wholeRows.length })}{" "}
          <button type="button" onClick={clearSelection} className="font-semibold text-accent-label underline">
            {t("offers.selection.clear")}
          </button>
        </p>
      )}

      {noChannel ? (
        <div className="rounded-xl border border-line bg-surface p-12 text-center">
          <p className="font-semibold text-strong">{t("offers.channel.none")}</p>
          <p className="text-sm text-muted">{t("offers.table.errorHint")}</p>
        </div>
      ) : failed ? (
        <div className="rounded-xl border border-line bg-surface p-12 text-center" role="alert">
          <p className="font-semibold text-strong">{t("offers.table.error")}</p>
          <p className="text-sm text-muted">{t("offers.table.errorHint")}</p>
        </div>
      ) : !result ? (
        <div className="p-12 text-center text-muted">{slow && t("offers.table.loading")}</div>
      ) : (
        <>
          <OffersTable
            rows={rows}
            selection={{
              selected,
              pageState: check,
              onToggle: (id) => {
                setWholeRows(null);
                setSelected((s) => toggleId(s, id));
              },
              onTogglePage: () => {
                setWholeRows(null);
                setSelected((s) => togglePage(s, pageIds));
              },
            }}
            sortMenus={{
              price: <SortMenu column="price" family="priceSort" value={filters.tableFilters.price} onChange={(v) => update({ tableFilters: sortBy("price", v) })} />,
              quantity: <SortMenu column="quantity" family="quantitySort" value={filters.tableFilters.quantity} onChange={(v) => update({ tableFilters: sortBy("quantity", v) })} />,
              updatedAt: <SortMenu column="updatedAt" family="updatedSort" value={filters.tableFilters.updatedAt} onChange={(v) => update({ tableFilters: sortBy("updatedAt", v) })} />,
            }}
            overlay={<LoadingOverlay show={slow} label={t("offers.table.loading")} />}
          />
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
      {!childOpen && (
        <SelectionToolbar
          count={selectedIds.length}
          label={t("offers.selection.count", { count: selectedIds.length })}
          actions={actions}
          onCancel={dialog !== null ? undefined : clearSelection}
          cancelLabel={t("offers.selection.cancel")}
        />
      )}
    </div>
  );

  return (
    <>
      {list}
      {outlet}
      <SyncDialog
        open={dialog === "sync"}
        accounts={supported ?? []}
        running={syncRunning}
        onClose={closeDialog}
        onStart={(job) => {
          setDialog(null);
          void offersSyncStore.getState().startOffersSyncJob(job);
        }}
      />
      <NewOfferDialog
        open={dialog === "new"}
        accounts={supported ?? []}
        onClose={closeDialog}
        onCreated={(offerId) => {
          setDialog(null);
          navigate(`/oferty/${offerId}/edycja`);
        }}
      />
      <RemoveDialog
        open={dialog === "remove"}
        ids={selectedIds}
        onClose={closeDialog}
        onRemoved={() => {
          setDialog(null);
          clearSelection();
          reload();
        }}
      />
      <BulkEditDialog
        open={dialog === "bulk"}
        field={bulkField}
        count={selectedIds.length}
        onFieldChange={setBulkField}
        onCancel={closeDialog}
        onConfirm={(edit) => {
          setDialog(null);
          void offersBulkEditStore
            .getState()
            .startOffersBulkEditJob({ kind: "ids", ids: selectedIds }, edit)
            .then(reload);
        }}
      />
    </>
  );
}
