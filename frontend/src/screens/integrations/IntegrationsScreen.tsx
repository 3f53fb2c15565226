// The seller's marketplace, shop, carrier and KSeF accounts: list, connect, reconnect and disconnect.
// Marketplace and carrier accounts are held by the vendor's server; KSeF accounts live on this
// computer, with an optional password-encrypted backup of their certificate and key on the server.
import { Fragment, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { AlertTriangle, ExternalLink, Loader2, Plug, Plus, RefreshCw, Settings, Unplug } from "lucide-react";
import { useTranslation } from "react-i18next";
import { errorCodeOf, errorDetailOf } from "../../api/failure";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { PLATFORM_CATALOGUE, platformEntry, platformLogo, type PlatformCategory, type PlatformEntry } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { Modal, focusableIn } from "../../controls/Modal";
import { SearchInput, Select, TextInput } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLanguage } from "../../i18n";
import { StorageKeys } from "../../lib/storage";
import { useSessionState } from "../../lib/usePersistentState";
import { VENDOR_SITE } from "../../shell/links";
import { openExternal } from "../../shell/appearance";
import {
  answerIntegrationSignIn,
  connectIntegration,
  disconnectIntegration,
  disconnectKsef,
  integrationConnectState,
  integrationOauthUrl,
  listConnectablePlatforms,
  listIntegrations,
  listKsefBackups,
  listKsefIntegrations,
  type ConnectState,
  type Integration,
} from "./api";
import { BackupDialog, FileField, KsefSettingsDialog, RestorePanel } from "./KsefDialogs";
import {
  CATEGORIES,
  DEFAULT_FILTERS,
  brokenNames,
  categoryCounts,
  connectArguments,
  backupStateOf,
  organizationsOf,
  restorableNips,
  showsOnlyBroken,
  visibleIntegrations,
  withoutUploads,
  type IntegrationFilters,
  type KsefBackupState,
  type KsefBackupStatus,
  type Organization,
} from "./integrations";
import { foldSearch } from "../../lib/searchFold";

/**
 * While a connect handed to the browser has not ended, the screen reads the list again (which is
 * what settles the sign-in at the program) and asks the connect's state after each answer: every
 * FOLLOW_FAST_MS for the first FOLLOW_FAST_FOR_MS (a seller signs in within a minute or two), then
 * every FOLLOW_SLOW_MS, and not past FOLLOW_LIMIT_MS, the program's own wait for a sign-in.
 */
export const FOLLOW_FAST_MS = 2_000;
export const FOLLOW_FAST_FOR_MS = 2 * 60_000;
export const FOLLOW_SLOW_MS = 15_000;
export const FOLLOW_LIMIT_MS = 30 * 60_000;

/** The first control of the row `key` ("platform:id"), or of the screen's buttons without it. */
function focusRow(key: string, fallback: HTMLElement | null) {
  const row = [...document.querySelectorAll<HTMLElement>("tr[data-integration]")].find((r) => r.dataset.integration === key);
  const target = (row ? focusableIn(row)[0] : undefined) ?? (fallback ? focusableIn(fallback)[0] : undefined);
  target?.focus();
}

function Logo(props: { platform: string; size: number }) {
  const entry = platformEntry(props.platform);
  const [failed, setFailed] = useState(false);
  const src = platformLogo(props.platform);
  const style = { width: props.size, height: props.size };
  if (!src || failed) {
    return (
      <span style={style} className="flex shrink-0 items-center justify-center rounded-lg bg-chip text-sm font-bold text-strong" aria-hidden>
        {entry.label.charAt(0).toUpperCase()}
      </span>
    );
  }
  return <img src={src} alt="" style={style} className="shrink-0 rounded-lg bg-white object-contain p-1" onError={() => setFailed(true)} />;
}

function StatusBadge(props: { status: Integration["status"] }) {
  const { t } = useTranslation();
  const ok = props.status === "CONNECTED";
  return (
    <span
      className={`inline-flex rounded-full px-2.5 py-0.5 text-xs font-semibold ${
        ok ? "bg-success-soft text-success-fg" : "bg-danger-soft text-danger-fg"
      }`}
    >
      {ok ? t("integrations.status.connected") : t("integrations.status.error")}
    </span>
  );
}

export default function IntegrationsScreen() {
  const { t } = useTranslation();
  const describe = useErrorMessage();
  const [list, setList] = useState<Integration[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [search, setSearch] = useSessionState<string>(StorageKeys.integrationsSearch, "");
  const [filters, setFilters] = useSessionState<IntegrationFilters>(StorageKeys.integrationsFilters, DEFAULT_FILTERS);
  const connectable = useKeyedFetch("all", listConnectablePlatforms, 0, "connectable-platforms").value;
  const isConnectable = useCallback((code: string) => !connectable || connectable.includes(code), [connectable]);

  const [addOpen, setAddOpen] = useState(false);
  const [form, setForm] = useState<PlatformEntry | null>(null);
  const [handOff, setHandOff] = useState<PlatformEntry | null>(null);
  const [busyPlatform, setBusyPlatform] = useState<string | null>(null);
  const [connectError, setConnectError] = useState<unknown>(null);
  const [disconnecting, setDisconnecting] = useState<Integration | null>(null);
  const [backups, setBackups] = useState<KsefBackupStatus[]>([]);
  const [backupFor, setBackupFor] = useState<{ account: Integration; state: KsefBackupState } | null>(null);
  // The backup dialog often opens by itself, after a connect whose dialog is gone: closed, it
  // would leave the focus on the page body. The focus then goes to the account's row (or,
  // without one yet, to the screen's own buttons).
  const backupRow = useRef<string | null>(null);
  const headerActions = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (backupFor) {
      backupRow.current = `${backupFor.account.platform}:${backupFor.account.id}`;
      return;
    }
    const key = backupRow.current;
    backupRow.current = null;
    if (key === null || (document.activeElement !== null && document.activeElement !== document.body)) return;
    focusRow(key, headerActions.current);
  }, [backupFor]);
  const [settingsFor, setSettingsFor] = useState<Integration | null>(null);
  const [updating, setUpdating] = useState<Integration | null>(null);
  // The integration "Połącz ponownie" was pressed on: the connection replaces exactly that one.
  const [repairing, setRepairing] = useState<Integration | null>(null);
  // A repair by a browser sign-in, awaited: what the program made of it is asked after every
  // refresh, so that a refused or unfinished sign-in is told with what to press.
  const [signIn, setSignIn] = useState<{ entry: PlatformEntry; account: Integration } | null>(null);
  const [signInState, setSignInState] = useState<ConnectState | undefined>(undefined);
  const [signInChecked, setSignInChecked] = useState(false);
  // The seller's answer about a sign-in's new integration, for the row it was asked on.
  const [answering, setAnswering] = useState<number | null>(null);
  const [answerError, setAnswerError] = useState<{ id: number; failure: unknown } | null>(null);
  // After an answer the question's buttons leave with it: the focus goes to the row it changed
  // ("platform:id"), once the list that shows it has come.
  const answeredRow = useRef<string | null>(null);
  // The integrations of the platform listed when a plain sign-in was handed to the browser: one
  // more listed ends it.
  const handOffKnown = useRef<Set<number> | null>(null);
  // After "Zatwierdź" the disconnected account's row leaves with its "Odłącz" button, which opened
  // the dialog: the focus goes to the row that takes its place (or, with none left, the screen's buttons).
  const refocusRow = useRef<number | null>(null);

  const backupRequests = useRef(0);
  const reloadBackups = useCallback(async (): Promise<KsefBackupStatus[] | null> => {
    const request = ++backupRequests.current;
    try {
      const next = await listKsefBackups();
      if (request === backupRequests.current) setBackups(next);
      return next;
    } catch (failure) {
      console.warn("list_ksef_backups:", failure);
      return null;
    }
  }, []);

  const requests = useRef(0);
  const reload = useCallback(async () => {
    const request = ++requests.current;
    setLoading(true);
    void reloadBackups();
    try {
      const [server, ksef] = await Promise.all([listIntegrations(), listKsefIntegrations()]);
      if (request !== requests.current) return;
      setList([...server, ...ksef]);
      setLoadError(null);
    } catch (failure) {
      if (request === requests.current) setLoadError(failure);
    } finally {
      if (request === requests.current) setLoading(false);
    }
  }, [reloadBackups]);
  useEffect(() => {
    void reload();
  }, [reload]);

  const rows = useMemo(() => visibleIntegrations(list ?? [], search, filters), [list, search, filters]);
  const listRef = useRef<Integration[] | null>(null);
  listRef.current = list;
  useEffect(() => {
    const index = refocusRow.current;
    if (index === null || loading) return;
    refocusRow.current = null;
    if (document.activeElement !== null && document.activeElement !== document.body) return;
    const all = [...document.querySelectorAll<HTMLElement>("tr[data-integration]")];
    const row = all[Math.min(index, all.length - 1)];
    const target = (row ? focusableIn(row)[0] : undefined) ?? (headerActions.current ? focusableIn(headerActions.current)[0] : undefined);
    target?.focus();
  }, [rows, loading]);
  useEffect(() => {
    const key = answeredRow.current;
    if (key === null || loading) return;
    answeredRow.current = null;
    focusRow(key, headerActions.current);
  }, [rows, loading]);
  useEffect(() => {
    if (!signIn || list === null) return;
    let live = true;
    integrationConnectState(signIn.entry.code).then(
      (state) => {
        if (live) setSignInState(state);
      },
      (failure) => console.warn("integration_connect_state:", failure),
    );
    return () => {
      live = false;
    };
  }, [list, signIn]);
  // A repair handed to the browser ends with its question on the row, its refusal, or the connect
  // gone (settled); a plain sign-in once the list shows one more integration of its platform.
  // Either way the hand-off card has nothing more to say.
  const handOffEnded = useMemo(() => {
    if (!handOff) return false;
    if (signIn) return signInState === null || (signInState !== undefined && (signInState.refusal !== undefined || signInState.questionIntegrationId !== undefined));
    const known = handOffKnown.current;
    return known !== null && (list ?? []).some((i) => i.platform === handOff.code && !known.has(i.id));
  }, [handOff, signIn, signInState, list]);
  useEffect(() => {
    if (!handOffEnded) return;
    setHandOff(null);
    handOffKnown.current = null;
    // A repair done leaves nothing to tell; a question or a refusal is told on its own.
    if (signInState === null) setSignIn(null);
  }, [handOffEnded, signInState]);
  useEffect(() => {
    if (!handOff) return;
    const started = Date.now();
    let timer: ReturnType<typeof setTimeout> | undefined;
    let live = true;
    const next = () => {
      const elapsed = Date.now() - started;
      if (elapsed >= FOLLOW_LIMIT_MS) return;
      timer = setTimeout(
        () => {
          if (!live) return;
          void reload().finally(() => {
            if (live) next();
          });
        },
        elapsed < FOLLOW_FAST_FOR_MS ? FOLLOW_FAST_MS : FOLLOW_SLOW_MS,
      );
    };
    next();
    return () => {
      live = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [handOff, reload]);
  const counts = useMemo(() => categoryCounts(list ?? [], search), [list, search]);
  const broken = useMemo(() => (list ?? []).filter((i) => i.status === "ERROR"), [list]);

  const startConnect = useCallback(
    async (entry: PlatformEntry, update: Integration | null = null, repair: Integration | null = null) => {
      setConnectError(null);
      setUpdating(update);
      setRepairing(repair);
      if (entry.fields.length > 0) {
        setAddOpen(false);
        setHandOff(null);
        setForm(entry);
        return;
      }
      setBusyPlatform(entry.code);
      setSignIn(null);
      setSignInState(undefined);
      setSignInChecked(false);
      try {
        const url = await integrationOauthUrl(entry.code, currentLanguage(), repair?.id);
        await openExternal(url);
        setAddOpen(false);
        handOffKnown.current = new Set((listRef.current ?? []).filter((i) => i.platform === entry.code).map((i) => i.id));
        setHandOff(entry);
        if (repair) setSignIn({ entry, account: repair });
      } catch (failure) {
        setConnectError(failure);
      } finally {
        setBusyPlatform(null);
      }
    },
    [],
  );

  const answerSignIn = useCallback(
    async (item: Integration, useForRow: boolean) => {
      setAnswering(item.id);
      setAnswerError(null);
      try {
        await answerIntegrationSignIn(item.id, useForRow);
        setSignIn(null);
        setSignInState(undefined);
        setHandOff(null);
        handOffKnown.current = null;
        // Used, the row stands on the new integration; kept, on the one it was.
        answeredRow.current = `${item.platform}:${useForRow && item.signInOffer != null ? item.signInOffer : item.id}`;
      } catch (failure) {
        setAnswerError({ id: item.id, failure });
      } finally {
        setAnswering(null);
      }
      await reload();
    },
    [reload],
  );

  const brokenText = (() => {
    if (broken.length === 0) return null;
    const { names, more } = brokenNames(broken);
    const shown = more > 0 ? t("integrations.broken.namesMore", { names, count: more }) : names;
    return `${shown} — ${t("integrations.broken.body")}`;
  })();

  const emptyText =
    list === null ? t("integrations.connected.loading") : list.length === 0 ? t("integrations.connected.empty") : t("integrations.table.noResults");

  return (
    <div className="flex flex-col gap-5 p-6">
      <header className="flex flex-wrap items-center justify-between gap-3">
        <div>
          <h1 className="text-2xl font-bold text-strong">{t("integrations.title")}</h1>
          <p className="text-sm text-muted">{t("integrations.subtitle")}</p>
        </div>
        <div ref={headerActions} className="flex items-center gap-2">
          {loading && list !== null && <Loader2 size={16} className="animate-spin text-faint" aria-hidden />}
          <Button variant="outline" icon={RefreshCw} disabled={loading} onClick={() => void reload()}>
            {t("integrations.refresh")}
          </Button>
          <Button variant="primary" icon={Plus} onClick={() => { setConnectError(null); setAddOpen(true); }}>
            {t("integrations.add.open")}
          </Button>
        </div>
      </header>

      {loadError !== null && (
        <p role="alert" className="rounded-lg border border-danger/40 bg-danger-soft px-4 py-3 text-sm text-danger-fg">
          {describe(loadError)}
        </p>
      )}
      {connectError !== null && !addOpen && form === null && (
        <p role="alert" className="rounded-lg border border-danger/40 bg-danger-soft px-4 py-3 text-sm text-danger-fg">
          {describe(connectError)}
        </p>
      )}

      {brokenText && (
        <div role="alert" className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-danger/40 bg-danger-soft px-4 py-3">
          <div className="flex items-start gap-3 text-sm text-danger-fg">
            <AlertTriangle size={18} className="mt-0.5 shrink-0" aria-hidden />
            <div>
              <p className="font-semibold">{t("integrations.broken.title", { count: broken.length })}</p>
              <p>{brokenText}</p>
            </div>
          </div>
          {!showsOnlyBroken(search, filters) && (
            <Button
              variant="danger"
              size="sm"
              onClick={() => {
                setSearch("");
                setFilters({ category: "all", status: "ERROR" });
              }}
            >
              {t("integrations.broken.show")}
            </Button>
          )}
        </div>
      )}

      {handOff && (
        <div className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-accent/40 bg-surface px-4 py-3">
          <div className="text-sm">
            <p className="font-semibold text-strong">{t("integrations.add.browser.title")}</p>
            <p className="text-muted">{t("integrations.add.browser.body", { platform: handOff.label })}</p>
          </div>
          <div className="flex gap-2">
            <Button
              variant="ghost"
              size="sm"
              onClick={() => {
                setHandOff(null);
                setSignIn(null);
              }}
            >
              {t("integrations.add.browser.dismiss")}
            </Button>
            <Button
              variant="outline"
              size="sm"
              icon={RefreshCw}
              isLoading={loading}
              onClick={() => {
                setSignInChecked(true);
                void reload();
              }}
            >
              {t("integrations.add.browser.refresh")}
            </Button>
          </div>
        </div>
      )}
      {signIn && signInState && signInState.questionIntegrationId === undefined && (signInState.refusal !== undefined || signInChecked) && (
        <div
          role="alert"
          className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-danger/40 bg-danger-soft px-4 py-3"
        >
          <div className="flex items-start gap-3 text-sm text-danger-fg">
            <AlertTriangle size={18} className="mt-0.5 shrink-0" aria-hidden />
            <div>
              <p className="font-semibold">
                {signInState.refusal !== undefined ? t("integrations.add.browser.refusedTitle") : t("integrations.add.browser.title")}
              </p>
              <p>{signInState.refusal !== undefined ? describe(signInState.refusal) : t("integrations.add.browser.unfinished")}</p>
            </div>
          </div>
          <Button
            variant="danger"
            size="sm"
            icon={Plug}
            isLoading={busyPlatform === signIn.entry.code}
            onClick={() => void startConnect(signIn.entry, null, signIn.account)}
          >
            {t("integrations.add.browser.again")}
          </Button>
        </div>
      )}

      <div className="grid gap-3 sm:grid-cols-[2fr_1fr_1fr]">
        <SearchInput
          label={t("integrations.search.label")}
          placeholder={t("integrations.search.placeholder")}
          value={search}
          onChange={setSearch}
        />
        <Select
          label={t("integrations.filters.category")}
          value={filters.category}
          onChange={(value) => setFilters({ ...filters, category: value as IntegrationFilters["category"] })}
          options={[
            { value: "all", label: t("integrations.filters.all") },
            ...CATEGORIES.map((c) => ({ value: c, label: `${t(`integrations.category.${c}`)} (${counts[c]})` })),
          ]}
        />
        <Select
          label={t("integrations.filters.status")}
          value={filters.status}
          onChange={(value) => setFilters({ ...filters, status: value as IntegrationFilters["status"] })}
          options={[
            { value: "all", label: t("integrations.filters.all") },
            { value: "CONNECTED", label: t("integrations.status.connected") },
            { value: "ERROR", label: t("integrations.status.error") },
          ]}
        />
      </div>

      <div className="overflow-x-auto rounded-xl border border-line bg-surface">
        <table className="w-full table-fixed text-sm">
          <colgroup>
            <col style={{ width: "32%" }} />
            <col style={{ width: "18%" }} />
            <col style={{ width: "14%" }} />
            <col style={{ width: "14%" }} />
            {/* Room for "Połącz ponownie" and "Odłącz" in a window 1024 px wide. */}
            <col style={{ width: "22%" }} />
          </colgroup>
          <thead className="border-b border-line text-left text-xs tracking-wide text-muted uppercase">
            <tr>
              <th className="px-4 py-3 font-semibold">{t("integrations.table.columns.account")}</th>
              <th className="px-4 py-3 font-semibold">{t("integrations.table.columns.platform")}</th>
              <th className="px-4 py-3 font-semibold">{t("integrations.table.columns.category")}</th>
              <th className="px-4 py-3 font-semibold">{t("integrations.table.columns.status")}</th>
              <th className="px-4 py-3">
                <span className="sr-only">{t("integrations.table.columns.actions")}</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 && (
              <tr>
                <td colSpan={5} className="px-4 py-10 text-center text-muted">
                  {emptyText}
                </td>
              </tr>
            )}
            {rows.map((item) => {
              const entry = platformEntry(item.platform);
              const busy = busyPlatform === item.platform;
              const backupState = backupStateOf(backups, item);
              const backupWarning =
                backupState === "MISSING" ? t("integrations.backup.warningMissing") : backupState === "OUTDATED" ? t("integrations.backup.warningOutdated") : null;
              const offered = item.signInOffer !== undefined && item.signInOffer !== null;
              // The pressed integration works again: the seller chooses which of the two stays.
              const worksAgain = offered && item.status === "CONNECTED";
              return (
                <Fragment key={`${item.platform}:${item.id}`}>
                <tr data-integration={`${item.platform}:${item.id}`} title={backupWarning ?? undefined} className={offered ? "" : "border-b border-line last:border-0"}>
                  <td className="px-4 py-3">
                    <div className="flex min-w-0 items-center gap-3">
                      <Logo platform={item.platform} size={36} />
                      <div className="min-w-0">
                        <p className="flex items-center gap-1.5 font-medium text-strong">
                          <span data-cell="account" className="min-w-0 break-words" title={item.accountName}>{item.accountName}</span>
                          {backupWarning && backupState && (
                            <button
                              type="button"
                              aria-label={backupWarning}
                              title={backupWarning}
                              onClick={() => setBackupFor({ account: item, state: backupState })}
                              className="inline-flex shrink-0 rounded text-warning-fg hover:bg-hover"
                            >
                              <AlertTriangle size={14} aria-hidden />
                            </button>
                          )}
                        </p>
                        {(item.storeUrl || item.externalAccountId) && (
                          <p className="truncate text-xs text-muted">{item.storeUrl || item.externalAccountId}</p>
                        )}
                      </div>
                    </div>
                  </td>
                  <td className="px-4 py-3 text-body">
                    <span className="inline-flex items-center gap-1.5">
                      {entry.label}
                      {!isConnectable(item.platform) && (
                        <span title={t("integrations.table.unsupported")} className="text-danger-fg">
                          <AlertTriangle size={14} aria-label={t("integrations.table.unsupported")} />
                        </span>
                      )}
                    </span>
                  </td>
                  <td className="px-4 py-3 text-body">{t(`integrations.category.${entry.category}`)}</td>
                  <td className="px-4 py-3">
                    <StatusBadge status={item.status} />
                    {item.repairing === true && <p className="mt-1 text-xs text-muted">{t("integrations.status.repairing")}</p>}
                  </td>
                  <td className="px-4 py-3">
                    <div className="flex flex-wrap justify-end gap-2">
                      {item.status === "ERROR" && isConnectable(item.platform) && !offered && (
                        <Button
                          size="sm"
                          variant="outline"
                          icon={Plug}
                          isLoading={busy || item.repairing === true}
                          disabled={(busyPlatform !== null && !busy) || item.repairing === true}
                          onClick={() => void startConnect(entry, null, item.platform === "ksef" ? null : item)}
                        >
                          {t("integrations.connected.reconnect")}
                        </Button>
                      )}
                      {item.platform === "ksef" && isConnectable("ksef") && (
                        <Button size="sm" variant="outline" icon={Settings} disabled={busyPlatform !== null} onClick={() => setSettingsFor(item)}>
                          {t("integrations.settings.open")}
                        </Button>
                      )}
                      <Button size="sm" variant="ghost" icon={Unplug} onClick={() => setDisconnecting(item)}>
                        {t("integrations.connected.disconnect")}
                      </Button>
                    </div>
                  </td>
                </tr>
                {offered && (
                  <tr data-sign-in-offer={`${item.platform}:${item.id}`} className="border-b border-line last:border-0">
                    <td colSpan={5} className="px-4 pb-3">
                      <div
                        role="group"
                        aria-label={t("integrations.signInOffer.title", { account: item.accountName })}
                        className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-warning/40 bg-warning/10 px-4 py-3"
                      >
                        <div className="flex min-w-0 flex-1 items-start gap-3 text-sm">
                          <AlertTriangle size={18} className="mt-0.5 shrink-0 text-warning-fg" aria-hidden />
                          <div className="min-w-0">
                            <p className="font-semibold text-strong">{t("integrations.signInOffer.title", { account: item.accountName })}</p>
                            <p className="text-body">
                              {t(worksAgain ? "integrations.signInOffer.bodyWorking" : "integrations.signInOffer.body", { platform: entry.label })}
                            </p>
                            {answerError?.id === item.id && (
                              <p role="alert" className="mt-1 text-danger-fg">
                                {describe(answerError.failure)}
                              </p>
                            )}
                          </div>
                        </div>
                        <div className="flex flex-wrap gap-2">
                          <Button
                            size="sm"
                            variant="primary"
                            icon={Plug}
                            isLoading={answering === item.id}
                            disabled={answering !== null}
                            onClick={() => void answerSignIn(item, true)}
                          >
                            {t("integrations.signInOffer.use")}
                          </Button>
                          <Button size="sm" variant="outline" disabled={answering !== null} onClick={() => void answerSignIn(item, false)}>
                            {t(worksAgain ? "integrations.signInOffer.keepWorking" : "integrations.signInOffer.keep")}
                          </Button>
                        </div>
                      </div>
                    </td>
                  </tr>
                )}
                </Fragment>
              );
            })}
          </tbody>
        </table>
      </div>

      <AddDialog
        open={addOpen}
        list={list ?? []}
        isConnectable={isConnectable}
        busyPlatform={busyPlatform}
        error={connectError}
        onChoose={(entry) => void startConnect(entry)}
        onClose={() => setAddOpen(false)}
      />
      {form && (
        <CredentialsDialog
          entry={form}
          update={updating}
          repair={repairing}
          restorable={form.code === "ksef" && updating === null ? restorableNips(backups) : []}
          onClose={() => {
            setForm(null);
            setUpdating(null);
            setRepairing(null);
          }}
          onRestored={() => {
            setForm(null);
            void reload();
          }}
          onUnsettled={(failure) => {
            // Not settled yet: told on the page, and the list (which settles it) shows the row's state.
            setForm(null);
            setUpdating(null);
            setRepairing(null);
            setConnectError(failure);
            void reload();
          }}
          onConnected={(connected) => {
            setForm(null);
            setUpdating(null);
            setRepairing(null);
            void reload();
            if (form.code !== "ksef") return;
            void reloadBackups().then((fresh) => {
              const state = backupStateOf(fresh ?? [], { platform: "ksef", id: connected.id }) ?? "MISSING";
              if (state !== "CURRENT") setBackupFor({ account: { ...connected, platform: "ksef" }, state });
            });
          }}
        />
      )}
      {backupFor && (
        <BackupDialog
          account={backupFor.account}
          state={backupFor.state}
          onClose={() => setBackupFor(null)}
          onSaved={() => {
            setBackupFor(null);
            void reloadBackups();
          }}
        />
      )}
      {settingsFor && (
        <KsefSettingsDialog
          account={settingsFor}
          backup={backups.find((b) => b.accountId === settingsFor.id) ?? null}
          onClose={() => setSettingsFor(null)}
          onUpdate={() => {
            const account = settingsFor;
            setSettingsFor(null);
            void startConnect(platformEntry("ksef"), account);
          }}
          onBackup={(state) => {
            const account = settingsFor;
            setSettingsFor(null);
            setBackupFor({ account, state });
          }}
        />
      )}
      {disconnecting && (
        <DisconnectDialog
          item={disconnecting}
          onClose={() => setDisconnecting(null)}
          onDone={() => {
            const key = `${disconnecting.platform}:${disconnecting.id}`;
            const index = [...document.querySelectorAll<HTMLElement>("tr[data-integration]")].findIndex((r) => r.dataset.integration === key);
            refocusRow.current = Math.max(index, 0);
            setDisconnecting(null);
            void reload();
          }}
        />
      )}
    </div>
  );
}

function DialogFrame(props: { title: string; children: React.ReactNode }) {
  return (
    <div className="flex flex-col gap-4 rounded-2xl border border-line bg-elevated p-6 shadow-xl">
      <h2 className="text-lg font-bold text-strong">{props.title}</h2>
      {props.children}
    </div>
  );
}

function AddDialog(props: {
  open: boolean;
  list: readonly Integration[];
  isConnectable: (code: string) => boolean;
  busyPlatform: string | null;
  error: unknown;
  onChoose: (entry: PlatformEntry) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [search, setSearch] = useState("");
  useEffect(() => {
    if (props.open) setSearch("");
  }, [props.open]);
  const needle = foldSearch(search.trim());
  const platforms = PLATFORM_CATALOGUE.filter((p) => props.isConnectable(p.code) && foldSearch(p.label).includes(needle));
  const groups = CATEGORIES.map((category) => ({ category, items: platforms.filter((p) => p.category === category) })).filter(
    (g) => g.items.length > 0,
  );
  const connectedCount = (code: string) => props.list.filter((i) => i.platform === code).length;
  return (
    <Modal open={props.open} label={t("integrations.add.title")} onClose={props.onClose}>
      <DialogFrame title={t("integrations.add.title")}>
        <SearchInput aria-label={t("integrations.add.search")} placeholder={t("integrations.add.search")} value={search} onChange={setSearch} />
        {groups.length === 0 && <p className="text-sm text-muted">{t("integrations.add.noResults")}</p>}
        {groups.map(({ category, items }) => (
          <section key={category} className="flex flex-col gap-2">
            <h3 className="text-xs font-semibold tracking-wide text-muted uppercase">{t(`integrations.category.${category as PlatformCategory}`)}</h3>
            <div className="grid grid-cols-2 gap-2">
              {items.map((entry) => {
                const count = connectedCount(entry.code);
                const busy = props.busyPlatform === entry.code;
                return (
                  <button
                    key={entry.code}
                    type="button"
                    disabled={props.busyPlatform !== null && !busy}
                    onClick={() => props.onChoose(entry)}
                    className="flex items-center gap-3 rounded-xl border border-line bg-surface p-3 text-left hover:border-accent disabled:opacity-50"
                  >
                    <Logo platform={entry.code} size={40} />
                    <span className="min-w-0 flex-1">
                      <span className="block truncate text-sm font-semibold text-strong">{entry.label}</span>
                      <span className="block truncate text-xs text-muted">
                        {count > 0 ? t("integrations.add.alreadyConnected", { count }) : t("integrations.add.notConnected")}
                      </span>
                    </span>
                    {busy && <Loader2 size={16} className="animate-spin text-faint" aria-hidden />}
                  </button>
                );
              })}
            </div>
          </section>
        ))}
        <FailureAlert failure={props.error} />
      </DialogFrame>
    </Modal>
  );
}

function fieldText(t: ReturnType<typeof useTranslation>["t"], entry: PlatformEntry, field: string, kind: "label" | "placeholder") {
  const keys = [`integrations.dialog.platformField.${entry.code}.${field}.${kind}`, `integrations.dialog.field.${field}.${kind}`];
  for (const key of keys) {
    const text = t(key, { platform: entry.label, defaultValue: "" });
    if (text) return text;
  }
  return kind === "label" ? field : "";
}

function CredentialsDialog(props: {
  entry: PlatformEntry;
  /** The KSeF account whose certificate and key are being replaced, or null for a new connection. */
  update: Integration | null;
  repair: Integration | null;
  /** NIPs that can be connected from a backup on the server. */
  restorable: string[];
  onClose: () => void;
  onConnected: (connected: Integration) => void;
  onRestored: () => void;
  /** A repair the program has not settled yet ("err_integration_repair_unsettled"). */
  onUnsettled: (failure: unknown) => void;
}) {
  const { t } = useTranslation();
  const { entry, update } = props;
  const [values, setValues] = useState<Record<string, string>>(() => (update ? { nip: update.accountName } : ({} as Record<string, string>)));
  const [fileNames, setFileNames] = useState<Record<string, string>>({});
  const [restoring, setRestoring] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [organizations, setOrganizations] = useState<Organization[] | null>(null);
  const [organizationId, setOrganizationId] = useState("");
  const complete =
    entry.fields.every((f) => f.optional || (values[f.name] ?? "").trim() !== "") &&
    (organizations === null || organizationId !== "") &&
    !restoring;
  const title = update ? t("integrations.settings.updateTitle") : t("integrations.dialog.title", { platform: entry.label });

  const submit = async () => {
    setBusy(true);
    setError(null);
    try {
      const args = connectArguments(entry.connect.args, entry.fields, values, organizations ? organizationId : undefined);
      if (update) args.nip = update.accountName;
      const connected = await connectIntegration(entry.connect.command, args, props.repair?.id);
      setOrganizations(null);
      props.onConnected(connected);
    } catch (failure) {
      // The program removed the uploaded files it was given: they are chosen again for another try.
      const kept = withoutUploads(values, entry.fields);
      setValues(kept);
      setFileNames((names) => Object.fromEntries(Object.entries(names).filter(([field]) => field in kept)));
      const list = errorCodeOf(failure) === "err_organization_selection_required" ? organizationsOf(errorDetailOf(failure)) : null;
      if (list) {
        setOrganizations(list);
        setOrganizationId("");
      } else if (errorCodeOf(failure) === "err_integration_repair_unsettled") {
        props.onUnsettled(failure);
      } else {
        setError(failure);
      }
    } finally {
      setBusy(false);
    }
  };

  const label = (field: PlatformEntry["fields"][number]) => {
    const plain = fieldText(t, entry, field.name, "label");
    if (!field.optional) return plain;
    const own = t(`integrations.dialog.field.${field.name}.optionalLabel`, { label: plain, defaultValue: "" });
    return own || t("integrations.dialog.optional", { label: plain });
  };

  return (
    <Modal open label={title} onClose={() => !busy && !restoring && props.onClose()}>
      <DialogFrame title={title}>
        {update && <p className="text-sm text-muted">{t("integrations.settings.updateHint")}</p>}
        {!update && props.restorable.length > 0 && (
          <RestorePanel nips={props.restorable} disabled={busy} onBusy={setRestoring} onRestored={props.onRestored} />
        )}
        <form
          className="flex flex-col gap-3"
          onSubmit={(event) => {
            event.preventDefault();
            if (complete && !busy) void submit();
          }}
        >
          {entry.fields.map((field) =>
            field.file ? (
              <FileField
                key={field.name}
                label={label(field)}
                extensions={field.file}
                bound={field.fileBound}
                value={values[field.name] ?? ""}
                shownName={fileNames[field.name] ?? null}
                disabled={busy || restoring || organizations !== null}
                onChange={(path, name) => {
                  setValues((v) => ({ ...v, [field.name]: path }));
                  setFileNames((n) => ({ ...n, [field.name]: name }));
                }}
              />
            ) : (
            <TextInput
              key={field.name}
              label={label(field)}
              type={field.secret ? "password" : "text"}
              autoComplete="off"
              placeholder={fieldText(t, entry, field.name, "placeholder")}
              value={values[field.name] ?? ""}
              disabled={busy || restoring || organizations !== null || (update !== null && field.name === "nip")}
              onChange={(text) => setValues((v) => ({ ...v, [field.name]: text }))}
            />
            ),
          )}
          {organizations && (
            <div className="flex flex-col gap-1">
              <Select
                label={t("integrations.dialog.organization.label")}
                value={organizationId}
                onChange={setOrganizationId}
                options={[
                  { value: "", label: t("integrations.dialog.organization.prompt"), disabled: true },
                  ...organizations.map((o) => ({ value: o.id, label: o.name || o.id })),
                ]}
              />
              <p className="text-xs text-muted">{t("integrations.dialog.organization.hint")}</p>
            </div>
          )}
          <button
            type="button"
            onClick={() => void openExternal(`${VENDOR_SITE}/instrukcje/integracje/${entry.code}`)}
            className="inline-flex items-center gap-1 self-start text-sm text-accent-label hover:underline"
          >
            <ExternalLink size={14} aria-hidden />
            {t("integrations.dialog.instructions")}
          </button>
          <FailureAlert failure={error} />
          <div className="flex justify-end gap-2">
            <Button variant="ghost" disabled={busy || restoring} onClick={props.onClose}>
              {t("integrations.dialog.cancel")}
            </Button>
            <Button variant="primary" type="submit" isLoading={busy} disabled={!complete}>
              {update ? t("integrations.settings.updateSubmit") : t("integrations.dialog.submit")}
            </Button>
          </div>
        </form>
      </DialogFrame>
    </Modal>
  );
}

function DisconnectDialog(props: { item: Integration; onClose: () => void; onDone: () => void }) {
  const { t } = useTranslation();
  const entry = platformEntry(props.item.platform);
  const [step, setStep] = useState<1 | 2 | 3>(1);
  const [removeOffers, setRemoveOffers] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const marketplace = entry.category === "marketplace";
  const body = (base: string) =>
    t(`integrations.disconnect.${base}For.${entry.code}`, {
      defaultValue: t(`integrations.disconnect.${base}For.${entry.category}`, { defaultValue: t(`integrations.disconnect.${base}`) }),
    });
  const approve = async () => {
    setBusy(true);
    setError(null);
    try {
      if (props.item.platform === "ksef") {
        await disconnectKsef(props.item.id);
        props.onDone();
        return;
      }
      const result = await disconnectIntegration(props.item.id, marketplace && removeOffers);
      if (result?.cleanupPending) setStep(3);
      else props.onDone();
    } catch (failure) {
      setError(failure);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal
      open
      label={t("integrations.disconnect.title")}
      onClose={() => !busy && (step === 3 ? props.onDone() : props.onClose())}
    >
      <div className="flex flex-col items-center gap-4 rounded-2xl border border-line bg-elevated p-6 text-center shadow-xl">
        {step === 1 ? (
          <>
            <Logo platform={props.item.platform} size={48} />
            <h2 className="text-lg font-bold text-strong">{t("integrations.disconnect.title")}</h2>
            <p className="text-sm font-medium text-body">{`${props.item.accountName} · ${entry.label}`}</p>
            <p className="text-sm text-muted">{body("body")}</p>
            <div className="flex gap-2">
              <Button variant="ghost" onClick={props.onClose}>
                {t("integrations.disconnect.cancel")}
              </Button>
              <Button variant="danger" onClick={() => setStep(2)}>
                {t("integrations.disconnect.confirm")}
              </Button>
            </div>
          </>
        ) : step === 3 ? (
          <>
            <AlertTriangle size={40} className="text-warning-fg" aria-hidden />
            <h2 className="text-lg font-bold text-strong">{t("integrations.disconnect.pendingTitle")}</h2>
            <p role="status" className="text-sm text-muted">
              {t("integrations.disconnect.pendingBody")}
            </p>
            <Button variant="primary" onClick={props.onDone}>
              {t("integrations.disconnect.pendingClose")}
            </Button>
          </>
        ) : (
          <>
            <AlertTriangle size={40} className="text-danger-fg" aria-hidden />
            <h2 className="text-lg font-bold text-strong">{t("integrations.disconnect.sureTitle")}</h2>
            <p className="text-sm text-muted">{body("sureBody")}</p>
            {marketplace && (
              <label className="flex items-start gap-2 text-left text-sm text-body">
                <input type="checkbox" checked={removeOffers} onChange={(e) => setRemoveOffers(e.target.checked)} className="mt-1" />
                <span>
                  {t("integrations.disconnect.removeOffers")}
                  <span className="block text-xs text-muted">{t("integrations.disconnect.removeOffersHint")}</span>
                </span>
              </label>
            )}
            <FailureAlert failure={error} />
            <div className="flex gap-2">
              <Button variant="ghost" disabled={busy} onClick={props.onClose}>
                {t("integrations.disconnect.cancel")}
              </Button>
              <Button variant="danger" isLoading={busy} onClick={() => void approve()}>
                {t("integrations.disconnect.approve")}
              </Button>
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}
