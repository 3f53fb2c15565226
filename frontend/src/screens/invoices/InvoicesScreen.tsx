// The invoices of one KSeF account: the seller's drafts and issued invoices and those read back
// from KSeF. Synchronising, sending pending invoices, sending or deleting chosen drafts, and the
// way to a new invoice start here.
import { useEffect, useMemo, useRef, useState } from "react";
import { AlertCircle, AlertTriangle, Info, Plus, RefreshCw, Send, Trash2, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { channelLabel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { LoadingOverlay } from "../../controls/LoadingOverlay";
import { Pagination, pageView } from "../../controls/Pagination";
import { SelectionToolbar, type ToolbarAction } from "../../controls/SelectionToolbar";
import { SearchInput, Select } from "../../controls/fields";
import { CountBadge } from "../../controls/tabs";
import { FailureAlert } from "../../errors/FailureAlert";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatDate, formatDateTime } from "../../lib/format";
import { formatMoney } from "../../lib/money";
import { openRowProps } from "../../lib/rowClick";
import { StorageKeys } from "../../lib/storage";
import { usePersistentState, useSessionState } from "../../lib/usePersistentState";
import { invoicesSync, pendingInvoices } from "../../stores/invoiceOperations";
import { SelectBox } from "../orders/OrdersSelectionBar";
import { keepShown, pageCheck, toggleId, togglePage } from "../orders/selection";
import {
  DEFAULT_INVOICE_FILTERS,
  FAMILIES,
  FAMILY_TYPES,
  INVOICE_PAGE_SIZES,
  STATUS_FILTERS,
  SUBJECTS,
  chosenAccount,
  deleteInvoiceDrafts,
  getInvoicesPage,
  getKsefNotices,
  invoicesParams,
  listKsefAccounts,
  partyLines,
  selectionActions,
  sendSelectedInvoices,
  type InvoiceFamily,
  type InvoiceListFilters,
  type InvoiceListRow,
  type InvoicePage,
  type InvoicePageParty,
  type KsefAccount,
  type KsefNotice,
} from "./invoicesList";

const WAIT_MS = 1000;

interface Progress {
  current: number;
  total: number;
}
interface SyncSummary {
  added: number;
  updated: number;
}
interface SendSummary {
  sent: number;
  failed: { invoiceNumber: string; message: string }[];
}

function useTimedFlag(active: boolean, delay = WAIT_MS): boolean {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (!active) {
      setOn(false);
      return;
    }
    const timer = setTimeout(() => setOn(true), delay);
    return () => clearTimeout(timer);
  }, [active, delay]);
  return active && on;
}

const STATUS_TEXT: Record<InvoiceListRow["status"], string> = {
  draft: "text-muted",
  pending: "text-warning-fg",
  processing: "text-info-fg",
  accepted: "text-success-fg",
  rejected: "text-danger-fg",
};

function StatusText(props: { status: InvoiceListRow["status"] }) {
  const { t } = useTranslation();
  return <p className={`text-xs font-medium ${STATUS_TEXT[props.status]}`}>{t(`invoices.table.status.${props.status}`)}</p>;
}

function Party(props: { party: InvoicePageParty | null | undefined }) {
  const { main, sub } = partyLines(props.party);
  return (
    <div className="min-w-0">
      <p className="truncate text-strong">{main ?? "—"}</p>
      {sub && <p className="truncate text-xs text-muted">{sub}</p>}
    </div>
  );
}

function Notices(props: { notices: KsefNotice[] }) {
  const { t } = useTranslation();
  const describe = useErrorMessage();
  if (props.notices.length === 0) return null;
  const icon = { info: Info, warning: AlertTriangle, critical: AlertCircle } as const;
  const tone = { info: "text-info-fg", warning: "text-warning-fg", critical: "text-danger-fg" } as const;
  return (
    <section aria-label={t("invoices.notices.title")} className="flex-1 rounded-xl border border-line bg-surface p-4 text-sm">
      <h2 className="mb-2 font-semibold text-strong">{t("invoices.notices.title")}</h2>
      <ul className="flex flex-col gap-1.5">
        {props.notices.map((n, i) => {
          const Icon = icon[n.severity] ?? Info;
          return (
            <li key={i} className="flex items-start gap-2">
              <Icon size={16} className={`mt-0.5 shrink-0 ${tone[n.severity] ?? ""}`} aria-hidden />
              <span className="text-body">
                <strong className="text-strong">{t(`invoices.notices.severity.${n.severity}`)}:</strong> {describe(n.message)}
              </span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

function Banner(props: { tone: "info" | "success" | "danger"; running: boolean; onClose: () => void; children: React.ReactNode }) {
  const { t } = useTranslation();
  const tones = {
    info: "border-info/40 bg-info/10",
    success: "border-success/40 bg-success/10",
    danger: "border-danger/40 bg-danger/10",
  };
  return (
    <div role={props.tone === "danger" ? "alert" : "status"} className={`flex items-start gap-3 rounded-xl border p-3 text-sm text-body ${tones[props.tone]}`}>
      <div className="flex-1">{props.children}</div>
      {!props.running && (
        <Button size="sm" variant="ghost" icon={X} iconPosition="only" aria-label={t("invoices.banner.close")} title={t("invoices.banner.close")} onClick={props.onClose} />
      )}
    </div>
  );
}

function OperationBanners() {
  const { t } = useTranslation();
  const describe = useErrorMessage();
  const sync = invoicesSync.useOperation((s) => s);
  const send = pendingInvoices.useOperation((s) => s);
  const syncProgress = sync.progress as Progress | null;
  const sendProgress = send.progress as Progress | null;
  const syncSummary = sync.summary as SyncSummary | null;
  const sendSummary = send.summary as SendSummary | null;
  return (
    <>
      {sync.running ? (
        <Banner tone="info" running onClose={sync.dismiss}>
          {syncProgress && syncProgress.total > 0 ? t("invoices.sync.progress", { current: syncProgress.current, total: syncProgress.total }) : t("invoices.sync.running")}
        </Banner>
      ) : sync.error ? (
        <Banner tone="danger" running={false} onClose={sync.dismiss}>
          {t("invoices.sync.failed")} {describe(sync.error)}
        </Banner>
      ) : (
        syncSummary && (
          <Banner tone="success" running={false} onClose={sync.dismiss}>
            {t("invoices.sync.done", { added: syncSummary.added ?? 0, updated: syncSummary.updated ?? 0 })}
          </Banner>
        )
      )}
      {send.running ? (
        <Banner tone="info" running onClose={send.dismiss}>
          {sendProgress && sendProgress.total > 0 ? t("invoices.send.progress", { current: sendProgress.current, total: sendProgress.total }) : t("invoices.send.running")}
        </Banner>
      ) : send.error ? (
        <Banner tone="danger" running={false} onClose={send.dismiss}>
          {t("invoices.send.failed")} {describe(send.error)}
        </Banner>
      ) : (
        sendSummary && (
          <Banner tone={(sendSummary.failed ?? []).length > 0 ? "danger" : "success"} running={false} onClose={send.dismiss}>
            {(sendSummary.sent > 0 || (sendSummary.failed ?? []).length === 0) && <p>{t("invoices.send.done", { count: sendSummary.sent ?? 0 })}</p>}
            {(sendSummary.failed ?? []).length > 0 && (
              <>
                <p>{t("invoices.send.someFailed", { count: sendSummary.failed.length })}</p>
                <ul className="mt-1 list-disc pl-5">
                  {sendSummary.failed.map((f, i) => (
                    <li key={i}>
                      {f.invoiceNumber}: {describe(f.message)}
                    </li>
                  ))}
                </ul>
              </>
            )}
          </Banner>
        )
      )}
    </>
  );
}

function AccountArea(props: {
  accounts: KsefAccount[] | undefined;
  failure: unknown;
  chosen: KsefAccount | null;
  onRetry: () => void;
  onChoose: (id: number) => void;
  notices: KsefNotice[];
}) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { accounts, chosen } = props;
  let picker: React.ReactNode;
  if (!accounts && props.failure === undefined) {
    picker = <p className="text-sm text-muted">{t("invoices.accounts.loading")}</p>;
  } else if (!accounts) {
    picker = (
      <div className="flex items-center gap-3">
        <FailureAlert failure={props.failure} />
        <Button size="sm" onClick={props.onRetry}>
          {t("invoices.retry")}
        </Button>
      </div>
    );
  } else if (accounts.length === 0) {
    picker = (
      <div className="flex flex-col items-start gap-3 rounded-xl border border-line bg-surface p-6">
        <p className="text-body">{t("invoices.accounts.none")}</p>
        <Button variant="primary" onClick={() => navigate("/integracje")}>
          {t("invoices.accounts.openIntegrations")}
        </Button>
      </div>
    );
  } else {
    picker = (
      <div className="w-80">
        <Select
          label={t("invoices.accounts.label")}
          value={chosen ? String(chosen.id) : ""}
          onChange={(id) => props.onChoose(Number(id))}
          options={[
            ...(chosen ? [] : [{ value: "", label: t("invoices.accounts.placeholder"), disabled: true }]),
            ...accounts.map((a) => ({ value: String(a.id), label: channelLabel({ platform: "ksef", account: a.nip }) })),
          ]}
        />
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-start gap-4">
        <div className="flex flex-col gap-3">{picker}</div>
        <Notices notices={props.notices} />
      </div>
      {chosen?.status === "ERROR" && (
        <div role="alert" className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-danger/40 bg-danger/10 p-3 text-sm text-danger-fg">
          <p className="flex-1">{t("invoices.accounts.broken")}</p>
          <Button size="sm" variant="danger" onClick={() => navigate("/integracje")}>
            {t("invoices.accounts.reconnect")}
          </Button>
        </div>
      )}
    </div>
  );
}

function Segmented<V extends string>(props: { label: string; value: V; options: { value: V; label: string; title?: string }[]; onChange: (v: V) => void }) {
  return (
    <div className="flex flex-col gap-1.5 text-sm">
      <span className="text-muted">{props.label}</span>
      <div role="group" aria-label={props.label} className="inline-flex flex-wrap gap-1 rounded-lg bg-sunken p-1">
        {props.options.map((o) => {
          const active = o.value === props.value;
          return (
            <button
              key={o.value}
              type="button"
              aria-pressed={active}
              title={o.title}
              onClick={() => props.onChange(o.value)}
              className={`inline-flex h-8 items-center rounded-md px-3 text-sm font-medium focus-visible:outline-2 focus-visible:outline-accent ${
                active ? "bg-surface text-strong shadow" : "text-muted hover:text-strong"
              }`}
            >
              {o.label}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function InvoicesList(props: { childOpen: boolean }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const describe = useErrorMessage();
  const locale = currentLocale();
  const [storedAccount, setStoredAccount] = useSessionState<number | null>(StorageKeys.invoicesAccount, null);
  const [filters, setFilters] = useSessionState<InvoiceListFilters>(StorageKeys.invoicesFilters, DEFAULT_INVOICE_FILTERS);
  const [pageSize, setPageSize] = usePersistentState<number>(StorageKeys.invoicesPageSize, 20);
  const [searchText, setSearchText] = useState("");
  const [search, setSearch] = useState("");
  const [accountsReload, setAccountsReload] = useState(0);
  const [pageReload, setPageReload] = useState(0);
  const [page, setPage] = useState<{ accountId: number; value: InvoicePage } | null>(null);
  const [pageFailure, setPageFailure] = useState<unknown>(undefined);
  const [pageLoading, setPageLoading] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [actionBusy, setActionBusy] = useState(false);
  const [actionError, setActionError] = useState<unknown>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [opened] = useState(() => Date.now());
  const [noticesTimedOut, setNoticesTimedOut] = useState(false);

  const sync = invoicesSync.useOperation((s) => s);
  const send = pendingInvoices.useOperation((s) => s);

  const accounts = useKeyedFetch("all", listKsefAccounts, accountsReload, "ksef-accounts");
  const noticesKey = sync.revision + send.revision;
  const notices = useKeyedFetch(noticesKey, getKsefNotices, 0, "ksef-notices");
  useEffect(() => {
    const timer = setTimeout(() => setNoticesTimedOut(true), Math.max(0, WAIT_MS - (Date.now() - opened)));
    return () => clearTimeout(timer);
  }, [opened]);

  const account = chosenAccount(accounts.value, storedAccount);
  const update = (change: Partial<InvoiceListFilters>) => setFilters((f) => ({ ...f, ...change, pageIndex: change.pageIndex ?? 0 }));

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

  const params = useMemo(() => (account ? invoicesParams(account.id, filters, search, pageSize) : null), [account, filters, search, pageSize]);
  const paramsKey = JSON.stringify(params);

  // Coming back from an invoice or an editor asks for the page again, once: through `pageReload`,
  // which is why the page's own effect does not follow `childOpen` as well. Opening or closing
  // one clears the selection.
  const childWasOpen = useRef(props.childOpen);
  useEffect(() => {
    if (childWasOpen.current !== props.childOpen) {
      setSelected(new Set());
      if (!props.childOpen) setPageReload((r) => r + 1);
    }
    childWasOpen.current = props.childOpen;
  }, [props.childOpen]);
  useEffect(() => setSelected(new Set()), [paramsKey]);

  const request = useRef(0);
  useEffect(() => {
    if (!params || props.childOpen) return;
    const id = ++request.current;
    setPageLoading(true);
    getInvoicesPage(params)
      .then((value) => {
        if (id !== request.current) return;
        setPage({ accountId: params.accountId, value });
        setPageFailure(undefined);
        setSelected((s) => keepShown(s, value.rows.map((r) => r.id)));
        const last = Math.max(0, Math.ceil(value.total / params.pageSize) - 1);
        if (params.pageIndex > last) setFilters((f) => ({ ...f, pageIndex: last }));
      })
      .catch((failure: unknown) => {
        if (id === request.current) setPageFailure(failure);
      })
      .finally(() => {
        if (id === request.current) setPageLoading(false);
      });
    // The whole request is in its key; the revisions ask again after a run ends, `pageReload`
    // when an open invoice closes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [paramsKey, sync.revision, send.revision, pageReload]);

  const slowPage = useTimedFlag(pageLoading);
  const accountsSettled = accounts.value !== undefined || accounts.error !== undefined;
  const noticesSettled = notices.value !== undefined || notices.error !== undefined || noticesTimedOut;
  const pageArrived = page !== null || pageFailure !== undefined;
  const ready = accountsSettled && noticesSettled && (!account || pageArrived);
  const slowStart = useTimedFlag(!ready);

  if (props.childOpen) return null;
  if (!ready) {
    return <div className="flex justify-center p-16 text-muted">{slowStart && <p role="status">{t("invoices.loading")}</p>}</div>;
  }

  const shownPage = page && account && page.accountId === account.id ? page.value : null;
  const rows = shownPage?.rows ?? [];
  const pendingCount = shownPage?.pendingCount ?? 0;
  const pageIds = rows.map((r) => r.id);
  const chosenRows = rows.filter((r) => selected.has(r.id));
  const allowed = selectionActions(chosenRows);
  const blocked = actionBusy || sync.running || send.running || pageLoading;
  const total = shownPage?.total ?? 0;
  const view = pageView(total, pageSize, filters.pageIndex);
  const check = pageCheck(selected, pageIds);
  const other = filters.subject === "other";

  const runAction = async (work: () => Promise<void>) => {
    if (actionBusy) return;
    setActionBusy(true);
    setActionError(null);
    try {
      await work();
      setSelected(new Set());
      setConfirmDelete(false);
    } catch (failure) {
      setActionError(failure);
    } finally {
      setActionBusy(false);
      setPageReload((r) => r + 1);
    }
  };

  const actions: ToolbarAction[] = [
    {
      id: "edit",
      label: t("invoices.selection.edit"),
      disabled: blocked || !allowed.edit,
      onClick: () => chosenRows[0] && navigate(encodeURIComponent(chosenRows[0].id)),
    },
    {
      id: "send",
      label: actionBusy && !confirmDelete ? t("invoices.selection.working") : t("invoices.selection.send"),
      icon: Send,
      variant: "primary",
      disabled: blocked || !allowed.send,
      onClick: () => void runAction(() => sendSelectedInvoices(chosenRows.map((r) => r.id))),
    },
    {
      id: "delete",
      label: t("invoices.selection.delete"),
      icon: Trash2,
      variant: "danger",
      disabled: blocked || !allowed.deleteDrafts,
      onClick: () => {
        setActionError(null);
        setConfirmDelete(true);
      },
    },
  ];

  const typeOptions = [
    { value: "all", label: t("invoices.filters.allTypes") },
    ...FAMILY_TYPES[filters.family].map((type) => ({ value: type, label: t(`invoices.typeShort.${type}`), title: t(`invoices.type.${type}`) })),
  ];

  return (
    <div className="flex flex-col gap-4 p-6">
      {/* The title comes first, with or without a KSeF account, so that the page's headings start with it. */}
      <header className="flex flex-wrap items-center justify-between gap-3">
        <h1 className="text-2xl font-bold text-strong">{t("invoices.title")}</h1>
        {account && (
          <div className="flex flex-wrap items-center gap-2">
            <Button
              variant="outline"
              icon={RefreshCw}
              isLoading={sync.running || actionBusy}
              disabled={sync.running || actionBusy || send.running}
              title={t("invoices.sync.hint")}
              onClick={() => void invoicesSync.store.getState().start(account.id)}
            >
              {t("invoices.sync.button")}
            </Button>
            <Button
              variant="outline"
              icon={Send}
              isLoading={send.running || actionBusy}
              disabled={send.running || actionBusy || pendingCount === 0 || sync.running}
              title={t("invoices.send.hint")}
              onClick={() => void pendingInvoices.store.getState().start(account.id)}
            >
              {t("invoices.send.button")}
              {pendingCount > 0 && <CountBadge value={pendingCount} tone="accent" />}
            </Button>
            <Button variant="primary" icon={Plus} onClick={() => navigate("nowa")}>
              {t("invoices.new")}
            </Button>
          </div>
        )}
      </header>
      <AccountArea
        accounts={accounts.value}
        failure={accounts.error}
        chosen={account}
        notices={notices.value ?? []}
        onRetry={() => setAccountsReload((r) => r + 1)}
        onChoose={(id) => {
          setStoredAccount(id);
          update({ pageIndex: 0 });
        }}
      />
      {account && (
        <>
          <OperationBanners />
          {actionError !== null && !confirmDelete && <FailureAlert failure={actionError} />}

          <div className="flex flex-col gap-3 rounded-xl border border-line bg-surface p-4">
            <div className="grid gap-3 md:grid-cols-[2fr_1fr]">
              <SearchInput label={t("invoices.filters.search")} placeholder={t("invoices.filters.searchPlaceholder")} value={searchText} onChange={setSearchText} />
              <Select
                label={t("invoices.filters.family")}
                value={filters.family}
                onChange={(family) => update({ family: family as InvoiceFamily, type: "all" })}
                options={FAMILIES.map((f) => ({ value: f, label: t(`invoices.filters.families.${f}`) }))}
              />
            </div>
            <div className="flex flex-wrap gap-4">
              <Segmented label={t("invoices.filters.type")} value={filters.type} options={typeOptions} onChange={(type) => update({ type: type as InvoiceListFilters["type"] })} />
              <Segmented
                label={t("invoices.filters.subject")}
                value={filters.subject}
                options={SUBJECTS.map((s) => ({ value: s, label: t(`invoices.filters.subjects.${s}`), title: s === "other" ? t("invoices.filters.otherHint") : undefined }))}
                onChange={(subject) => update({ subject })}
              />
              <Segmented
                label={t("invoices.filters.status")}
                value={filters.status}
                options={STATUS_FILTERS.map((s) => ({ value: s, label: t(`invoices.filters.statuses.${s}`) }))}
                onChange={(status) => update({ status })}
              />
            </div>
          </div>

          {pageFailure !== undefined && !pageLoading ? (
            <div className="flex flex-col items-center gap-3 rounded-xl border border-line bg-surface p-12">
              <p className="text-danger-fg">{describe(pageFailure)}</p>
              <Button onClick={() => setPageReload((r) => r + 1)}>{t("invoices.retry")}</Button>
            </div>
          ) : (
            <>
              <div className="relative overflow-x-auto rounded-xl border border-line bg-surface" aria-busy={pageLoading}>
                <table className="w-full table-fixed text-sm">
                  <thead className="border-b border-line text-left text-xs font-semibold tracking-wide text-muted uppercase">
                    <tr>
                      <th className="w-10 px-3 py-2">
                        <SelectBox label={t("invoices.selection.selectPage")} checked={check === "all"} mixed={check === "some"} onChange={() => setSelected((s) => togglePage(s, pageIds))} />
                      </th>
                      <th className="px-3 py-2">{t("invoices.table.invoice")}</th>
                      <th className="w-[12%] px-3 py-2">{t("invoices.table.issued")}</th>
                      <th className="w-[12%] px-3 py-2">{t("invoices.table.stored")}</th>
                      {other ? (
                        <>
                          <th className="w-[20%] px-3 py-2">{t("invoices.table.seller")}</th>
                          <th className="w-[20%] px-3 py-2">{t("invoices.table.buyer")}</th>
                        </>
                      ) : (
                        <th className="w-[28%] px-3 py-2">{t("invoices.table.counterparty")}</th>
                      )}
                      <th className="w-[14%] px-3 py-2 text-right">{t("invoices.table.gross")}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {rows.length === 0 && (
                      <tr>
                        <td colSpan={other ? 7 : 6} className="px-3 py-12 text-center text-muted">
                          {t("invoices.empty")}
                        </td>
                      </tr>
                    )}
                    {rows.map((row: InvoiceListRow) => (
                      <tr
                        key={row.id}
                        data-invoice-id={row.id}
                        aria-selected={selected.has(row.id)}
                        className={`cursor-pointer border-b border-line last:border-0 hover:bg-hover focus-visible:bg-hover focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-accent ${selected.has(row.id) ? "bg-accent/5" : ""}`}
                        {...openRowProps(() => navigate(encodeURIComponent(row.id)))}
                      >
                        <td className="px-3 py-2">
                          <SelectBox label={t("invoices.selection.selectRow", { number: row.invoiceNumber })} checked={selected.has(row.id)} onChange={() => setSelected((s) => toggleId(s, row.id))} />
                        </td>
                        <td className="px-3 py-2">
                          <p className="truncate font-semibold text-strong">{row.invoiceNumber}</p>
                          {row.ksefNumber ? <p className="truncate font-mono text-xs text-muted">{row.ksefNumber}</p> : <StatusText status={row.status} />}
                        </td>
                        <td className="px-3 py-2 text-body">{row.issueDate ? formatDate(row.issueDate, locale) : "—"}</td>
                        <td className="px-3 py-2 text-body" title={row.permanentStorageDate ? formatDateTime(row.permanentStorageDate, locale) : undefined}>
                          {row.permanentStorageDate ? formatDate(row.permanentStorageDate, locale) : "—"}
                        </td>
                        {other ? (
                          <>
                            <td className="px-3 py-2">
                              <Party party={row.seller} />
                            </td>
                            <td className="px-3 py-2">
                              <Party party={row.buyer} />
                            </td>
                          </>
                        ) : (
                          <td className="px-3 py-2">
                            <Party party={row.counterparty} />
                          </td>
                        )}
                        <td className="px-3 py-2 text-right tabular-nums">
                          <p className="font-semibold text-strong">{formatMoney(row.gross, locale)}</p>
                          <p className="text-xs text-muted">{t("invoices.table.vat", { amount: formatMoney(row.vat, locale) })}</p>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
                <LoadingOverlay show={slowPage} label={t("invoices.loading")} />
              </div>
              <Pagination
                total={total}
                pageSize={pageSize}
                pageSizeOptions={INVOICE_PAGE_SIZES}
                pageIndex={view.index}
                onPageIndexChange={(pageIndex) => update({ pageIndex })}
                onPageSizeChange={(size) => {
                  setPageSize(size);
                  update({ pageIndex: 0 });
                }}
              />
            </>
          )}
          <SelectionToolbar
            count={selected.size}
            label={t("invoices.selection.count", { count: selected.size })}
            actions={actions}
            cancelLabel={t("invoices.selection.cancel")}
            onCancel={() => !actionBusy && setSelected(new Set())}
          />
          <Modal open={confirmDelete} label={t("invoices.deleteDialog.title")} onClose={() => !actionBusy && setConfirmDelete(false)}>
            <div className="flex flex-col gap-4 rounded-2xl border border-line bg-elevated p-6 shadow-xl">
              <h2 className="text-lg font-bold text-strong">{t("invoices.deleteDialog.title")}</h2>
              <p className="text-sm text-body">{t("invoices.deleteDialog.body", { count: chosenRows.length })}</p>
              <FailureAlert failure={actionError} />
              <div className="flex justify-end gap-2">
                <Button variant="ghost" disabled={actionBusy} onClick={() => setConfirmDelete(false)}>
                  {t("invoices.deleteDialog.cancel")}
                </Button>
                <Button variant="danger" isLoading={actionBusy} onClick={() => void runAction(() => deleteInvoiceDrafts(chosenRows.map((r) => r.id)))}>
                  {t("invoices.deleteDialog.confirm")}
                </Button>
              </div>
            </div>
          </Modal>
        </>
      )}
    </div>
  );
}
