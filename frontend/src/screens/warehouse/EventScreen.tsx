// One stock event: which products changed, from which stock to which, and how the push of the new
// quantity to each linked offer went; failed pushes can be retried from here.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams } from "react-router";
import { ArrowLeft, ChevronDown, ChevronRight } from "lucide-react";
import { Button } from "../../controls/Button";
import { FailureAlert } from "../../errors/FailureAlert";
import { formatDateTime } from "../../lib/format";
import { messageOf } from "../../stores/attach";
import { useWarehouseEvent, warehouseEventStore } from "../../stores/warehouseEvent";
import { platformLabel } from "../../catalog/platforms";
import { loadEvent, type OfferPush, type ProductChange, type WarehouseEvent } from "./api";
import { usePushesPaused } from "./EventLogTab";
import { Badge, EventProgress, EventStatusBadge, PausedNotice, RetryStatusLine, usePushError } from "./parts";

/** Changes none of whose pushes is still waiting, out of all changes. */
export function eventProgress(event: WarehouseEvent): { done: number; total: number } {
  return {
    done: event.changes.filter((c) => c.offers.every((o) => o.status !== "pending")).length,
    total: event.changes.length,
  };
}

export const startsExpanded = (change: ProductChange) => change.offers.some((o) => o.status === "error");

export default function EventScreen() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const params = useParams();
  const revision = useWarehouseEvent((s) => s.revision);
  const failure = useWarehouseEvent((s) => s.failure);
  const retry = useWarehouseEvent((s) => s.retry);
  const paused = usePushesPaused();
  const pushError = usePushError();
  const [event, setEvent] = useState<WarehouseEvent | null>(null);
  const [loadFailure, setLoadFailure] = useState<unknown>(null);
  const [flipped, setFlipped] = useState<Set<number>>(new Set());
  const raw = params.eventId ?? "";
  const id = /^\d+$/.test(raw) ? Number(raw) : NaN;

  useEffect(() => {
    if (!Number.isSafeInteger(id)) {
      navigate("/magazyn", { replace: true });
      return;
    }
    let current = true;
    loadEvent(id).then(
      (answer) => {
        if (!current) return;
        if (answer === null) navigate("/magazyn", { replace: true });
        else {
          setEvent(answer);
          setLoadFailure(null);
        }
      },
      (error: unknown) => current && setLoadFailure(error),
    );
    return () => {
      current = false;
    };
  }, [id, revision, navigate]);

  if (loadFailure && !event) return <div className="p-6"><FailureAlert failure={loadFailure} /></div>;
  if (!event) return null;
  const failurePayload = failure as { eventId?: number | string | null } | null;
  const failureText = failure ? messageOf(failure) : null;
  const showFailure =
    failureText !== null &&
    (failurePayload?.eventId === null || failurePayload?.eventId === undefined || Number(failurePayload.eventId) === event.id) &&
    !(retry && Number(retry.eventId) === event.id && retry.error === failureText);
  const retryRunning = retry?.status === "running";
  const thisRetry = retry !== null && Number(retry.eventId) === event.id;
  const pushes = event.changes.flatMap((c) => c.offers);
  const succeeded = pushes.filter((o) => o.status === "success").length;
  const failed = pushes.filter((o) => o.status === "error").length;
  const progress = eventProgress(event);

  return (
    <div className="flex flex-col gap-5 p-6">
      <div>
        <Button variant="ghost" size="sm" icon={ArrowLeft} onClick={() => navigate("/magazyn")}>
          {t("warehouse.event.back", { page: t("warehouse.title") })}
        </Button>
      </div>
      <header className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <p className="text-xs font-semibold tracking-wide text-muted uppercase">{t("warehouse.event.eyebrow")}</p>
          <h1 className="text-2xl font-bold text-strong">{t(`warehouse.eventLog.type.${event.type}`)}</h1>
          <p className="text-sm text-muted">{formatDateTime(event.at, i18n.language) || event.at}</p>
        </div>
        <div className="flex items-center gap-3">
          {event.status === "running" ? (
            <span className="flex items-center gap-2 text-sm text-body">
              {t("warehouse.eventLog.status.running")}
              <EventProgress done={progress.done} total={progress.total} />
            </span>
          ) : (
            <EventStatusBadge status={event.status} />
          )}
          {(event.status === "error" || event.status === "partial" || thisRetry) && (
            <Button
              variant="primary"
              isLoading={thisRetry && retryRunning}
              disabled={retryRunning}
              onClick={() => void warehouseEventStore.getState().retryWarehouseEvent(event.id)}
            >
              {t("warehouse.event.retry")}
            </Button>
          )}
        </div>
      </header>
      {showFailure && <FailureAlert failure={failureText} />}
      {paused && event.status === "running" && <PausedNotice />}
      <RetryStatusLine eventId={event.id} />
      <p className="flex flex-wrap gap-4 text-sm text-body">
        <span>{t("warehouse.event.products", { count: event.changes.length })}</span>
        <span>{t("warehouse.event.updated", { count: succeeded })}</span>
        <span className={failed > 0 ? "text-danger-fg" : ""}>{t("warehouse.event.failed", { count: failed })}</span>
      </p>
      <div className="flex flex-col gap-2">
        {event.changes.map((c) => {
          const expanded = startsExpanded(c) !== flipped.has(c.productId);
          return (
            <section key={c.productId} className="rounded-xl border border-line bg-surface">
              <button
                type="button"
                aria-expanded={expanded}
                onClick={() =>
                  setFlipped((s) => {
                    const next = new Set(s);
                    if (next.has(c.productId)) next.delete(c.productId);
                    else next.add(c.productId);
                    return next;
                  })
                }
                className="flex w-full items-center gap-3 px-4 py-3 text-left text-sm hover:bg-hover"
              >
                {expanded ? <ChevronDown size={16} aria-hidden /> : <ChevronRight size={16} aria-hidden />}
                <span className="min-w-0 flex-1 truncate font-medium text-strong">{c.name}</span>
                <span className="text-muted">{c.sku}</span>
                <span className="tabular-nums text-body">{t("warehouse.event.stock", { before: c.stockBefore, after: c.stockAfter })}</span>
                <span className="text-muted">{t("warehouse.event.offers", { count: c.offers.length })}</span>
              </button>
              {expanded && c.offers.length > 0 && (
                <table className="w-full table-fixed border-t border-line text-sm">
                  <thead className="text-left text-xs font-semibold tracking-wide text-muted uppercase">
                    <tr>
                      <th className="w-[42%] px-4 py-2">{t("warehouse.event.columns.offer")}</th>
                      <th className="w-[16%] px-4 py-2">{t("warehouse.event.columns.result")}</th>
                      <th className="w-[42%] px-4 py-2">{t("warehouse.event.columns.message")}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {c.offers.map((o) => (
                      <tr key={o.offerId} className="border-t border-line">
                        <td className="truncate px-4 py-2 text-body">
                          {o.channel.account} · {platformLabel(o.channel.platform)} · #{o.offerId}
                        </td>
                        <td className="px-4 py-2">
                          <PushBadge push={o} paused={paused} />
                        </td>
                        <td className="truncate px-4 py-2 text-body" title={o.status === "error" ? pushError(o.error ?? "") : undefined}>
                          {o.status === "error" ? pushError(o.error ?? "") : ""}
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </section>
          );
        })}
      </div>
    </div>
  );
}

function PushBadge(props: { push: OfferPush; paused: boolean }) {
  const { t } = useTranslation();
  if (props.push.status === "success") return <Badge tone="success">{t("warehouse.event.push.success")}</Badge>;
  if (props.push.status === "error") return <Badge tone="danger">{t("warehouse.event.push.error")}</Badge>;
  return <Badge tone="muted">{props.paused ? t("warehouse.event.push.paused") : t("warehouse.event.push.pending")}</Badge>;
}
