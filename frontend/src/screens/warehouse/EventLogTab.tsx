// The event log tab: every stock change and the push of the new quantities to the offers, with
// retry of failed pushes.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { RotateCw } from "lucide-react";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { Button } from "../../controls/Button";
import { Pagination } from "../../controls/Pagination";
import { SearchInput } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { messageOf } from "../../stores/attach";
import { formatDateTime } from "../../lib/format";
import { StorageKeys } from "../../lib/storage";
import { usePersistentState, useSessionState } from "../../lib/usePersistentState";
import { useWarehouseEvent, warehouseEventStore } from "../../stores/warehouseEvent";
import { EVENT_TYPES, eventsPage, getSyncMode, type DateSort, type EventStatusFilter, type WarehouseEventRow } from "./api";
import { EventProgress, EventStatusBadge, PausedNotice, RetryStatusLine, Segmented } from "./parts";
import { lastPageIndex, searchTypes } from "./rules";
import { UnlinkedOrdersNotice } from "./UnlinkedOrdersNotice";

const PAGE_SIZES = [20, 50, 100];

/** Stock pushes are paused while the sync mode is "off"; read again on every store revision. */
export function usePushesPaused(): boolean {
  const revision = useWarehouseEvent((s) => s.revision);
  const [paused, setPaused] = useState(false);
  useEffect(() => {
    let current = true;
    getSyncMode().then(
      (mode) => current && setPaused(mode === "off"),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [revision]);
  return paused;
}

export default function EventLogTab() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const revision = useWarehouseEvent((s) => s.revision);
  const failure = useWarehouseEvent((s) => s.failure);
  const retry = useWarehouseEvent((s) => s.retry);
  const paused = usePushesPaused();
  const [pageSize, setPageSize] = usePersistentState(StorageKeys.eventLogPageSize, 20);
  const [filters, setFilters] = useSessionState<{ status: EventStatusFilter; sort: DateSort; pageIndex: number }>(StorageKeys.eventLogFilters, {
    status: "all",
    sort: "newest",
    pageIndex: 0,
  });
  const [text, setText] = useState("");
  const types = searchTypes(text, (type) => t(`warehouse.eventLog.type.${type}`), EVENT_TYPES);
  const page = useKeyedFetch(
    { search: text.trim(), searchTypes: types, status: filters.status, sort: filters.sort, pageIndex: filters.pageIndex, pageSize },
    eventsPage,
    revision,
  );
  const [shown, setShown] = useState<{ rows: WarehouseEventRow[]; total: number }>({ rows: [], total: 0 });
  useEffect(() => {
    if (!page.value) return;
    setShown(page.value);
    const last = lastPageIndex(page.value.total, pageSize);
    if (filters.pageIndex > last) setFilters((f) => ({ ...f, pageIndex: last }));
  }, [page.value]); // eslint-disable-line react-hooks/exhaustive-deps
  const retryRunning = retry?.status === "running";
  const failureMessage = failure ? messageOf(failure) : null;
  const open = (id: number) => navigate(`zdarzenie/${id}`);

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-end gap-3">
        <div className="w-72">
          <SearchInput
            label={t("warehouse.eventLog.search")}
            placeholder={t("warehouse.eventLog.searchPlaceholder")}
            value={text}
            onChange={(value) => {
              setText(value);
              setFilters((f) => ({ ...f, pageIndex: 0 }));
            }}
          />
        </div>
        <Segmented
          label={t("warehouse.eventLog.statusFilter")}
          value={filters.status}
          options={(["all", "running", "success", "partial", "error"] as const).map((v) => ({ value: v, label: t(`warehouse.eventLog.filter.${v}`) }))}
          onChange={(status) => setFilters((f) => ({ ...f, status, pageIndex: 0 }))}
        />
        <Segmented
          label={t("warehouse.eventLog.sort")}
          value={filters.sort}
          options={(["newest", "oldest"] as const).map((v) => ({ value: v, label: t(`warehouse.eventLog.sortValue.${v}`) }))}
          onChange={(sort) => setFilters((f) => ({ ...f, sort, pageIndex: 0 }))}
        />
      </div>
      {page.error ? <FailureAlert failure={page.error} /> : failureMessage && failureMessage !== retry?.error && <FailureAlert failure={failureMessage} />}
      {paused && shown.rows.some((r) => r.status === "running") && <PausedNotice />}
      <RetryStatusLine onDetails={open} />
      <UnlinkedOrdersNotice revision={revision} />
      <div className="overflow-x-auto rounded-xl border border-line bg-surface">
        <table className="w-full min-w-[760px] table-fixed text-sm">
          <thead className="border-b border-line text-left text-xs font-semibold tracking-wide text-muted uppercase">
            <tr>
              <th className="w-[20%] px-3 py-2">{t("warehouse.eventLog.columns.at")}</th>
              <th className="w-[24%] px-3 py-2">{t("warehouse.eventLog.columns.type")}</th>
              <th className="w-[10%] px-3 py-2 text-right">{t("warehouse.eventLog.columns.products")}</th>
              <th className="w-[30%] px-3 py-2">{t("warehouse.eventLog.columns.status")}</th>
              <th className="w-[16%] px-3 py-2">
                <span className="sr-only">{t("warehouse.eventLog.columns.actions")}</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {shown.rows.length === 0 && page.value && (
              <tr>
                <td colSpan={5} className="px-3 py-12 text-center text-muted">
                  {t("warehouse.eventLog.empty")}
                </td>
              </tr>
            )}
            {shown.rows.map((e) => {
              const retried = retry !== null && Number(retry.eventId) === e.id;
              const thisRunning = retried && retryRunning;
              return (
                <tr key={e.id} className="border-b border-line last:border-0">
                  <td className="px-3 py-2 tabular-nums">{formatDateTime(e.at, i18n.language) || e.at}</td>
                  <td className="truncate px-3 py-2 text-strong">{t(`warehouse.eventLog.type.${e.type}`)}</td>
                  <td className="px-3 py-2 text-right tabular-nums">{e.total}</td>
                  <td className="px-3 py-2">
                    {e.status === "running" ? (
                      <span className="flex flex-col gap-1">
                        <EventProgress done={e.done} total={e.total} />
                        {paused && <span className="text-xs text-warning-fg">{t("warehouse.eventLog.pausedRow")}</span>}
                      </span>
                    ) : (
                      <EventStatusBadge status={e.status} />
                    )}
                  </td>
                  <td className="px-3 py-2">
                    <span className="flex items-center justify-end gap-2">
                      <Button size="sm" variant="outline" onClick={() => open(e.id)}>
                        {t("warehouse.eventLog.details")}
                      </Button>
                      {(e.status === "error" || e.status === "partial" || retried) && (
                        <Button
                          size="sm"
                          variant="ghost"
                          iconPosition="only"
                          className="rounded-full"
                          icon={<RotateCw size={14} className={thisRunning ? "animate-spin" : ""} aria-hidden />}
                          disabled={retryRunning}
                          aria-label={`${thisRunning ? t("warehouse.eventLog.retry.running", { id: e.id }) : t("warehouse.eventLog.retryButton")} #${e.id}`}
                          title={thisRunning ? t("warehouse.eventLog.retry.running", { id: e.id }) : t("warehouse.eventLog.retryButton")}
                          onClick={() => void warehouseEventStore.getState().retryWarehouseEvent(e.id)}
                        />
                      )}
                    </span>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <Pagination
        total={shown.total}
        pageSize={pageSize}
        pageSizeOptions={PAGE_SIZES}
        pageIndex={filters.pageIndex}
        onPageIndexChange={(pageIndex) => setFilters((f) => ({ ...f, pageIndex }))}
        onPageSizeChange={(size) => {
          setPageSize(size);
          setFilters((f) => ({ ...f, pageIndex: 0 }));
        }}
      />
    </div>
  );
}
