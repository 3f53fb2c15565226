// The panels of the offers screen: the synchronisation, the bulk edit and the unfinished
// multi-listing work.
import { useState, type ReactNode } from "react";
import { AlertTriangle, CheckCircle2, Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { SyncLoaderMessage } from "../../controls/SyncLoader";
import { useErrorMessage } from "../../errors/errorTable";
import { updatedLabel } from "../../lib/relativeDay";
import { useOffersBulkEdit } from "../../stores/offersBulkEdit";
import { useOffersSync } from "../../stores/offersSync";
import type { JobSummary } from "./api";

export function barPercent(running: boolean, current: number, total: number): number {
  if (!running) return 100;
  return total > 0 ? Math.round((current / total) * 100) : 0;
}

function Panel(props: { testId: string; icon: "error" | "done" | "running"; title: string; children?: ReactNode; percent: number | null; failed: boolean; action?: ReactNode }) {
  const Icon = props.icon === "error" ? AlertTriangle : props.icon === "done" ? CheckCircle2 : Loader2;
  const tone = props.icon === "error" ? "text-warning-fg" : props.icon === "done" ? "text-success-fg" : "text-accent-label";
  return (
    <section data-testid={props.testId} aria-label={props.title} className="flex flex-col gap-2 rounded-xl border border-line bg-surface p-4 text-sm">
      <div className="flex items-start gap-3">
        <Icon size={18} className={`mt-0.5 shrink-0 ${tone} ${props.icon === "running" ? "animate-spin" : ""}`} aria-hidden />
        <div className="min-w-0 flex-1">
          <p className="font-semibold text-strong">{props.title}</p>
          {props.children}
        </div>
        {props.action}
      </div>
      <div className="h-1.5 overflow-hidden rounded-full bg-sunken" aria-hidden>
        {props.percent === null ? (
          <div className="h-full w-1/3 animate-pulse rounded-full bg-accent" />
        ) : (
          <div className={`h-full rounded-full ${props.failed ? "bg-danger" : "bg-accent"}`} style={{ width: `${props.percent}%` }} />
        )}
      </div>
    </section>
  );
}

export function SyncPanel() {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const s = useOffersSync((x) => x);
  if (s.phase === null) return null;
  const failures = s.summary?.failures ?? [];
  const title =
    s.phase === "error"
      ? s.error
        ? t("offers.syncProgress.failed")
        : t("offers.syncProgress.partial")
      : s.phase === "done"
        ? t("offers.syncProgress.finished")
        : t(`offers.syncProgress.running.${s.mode ?? "any"}`, { defaultValue: t("offers.syncProgress.running.any") });
  return (
    <Panel
      testId="offers-sync-panel"
      icon={s.phase === "error" ? "error" : s.phase === "done" ? "done" : "running"}
      title={title}
      failed={s.phase === "error"}
      percent={s.isRunning && s.total === 0 ? null : barPercent(s.isRunning, s.current, s.total)}
      action={
        !s.isRunning && (
          <Button size="sm" variant="ghost" onClick={s.dismissOffersSyncJob}>
            {t("offers.syncProgress.dismiss")}
          </Button>
        )
      }
    >
      {s.phase === "error" && s.error ? (
        <p className="text-danger-fg">{errorMessage(s.error)}</p>
      ) : s.isRunning ? (
        <p className="flex flex-wrap items-center gap-2 text-muted">
          <SyncLoaderMessage keyPrefix="offers.syncProgress.messages" count={8} />
          {[s.account, s.total > 0 ? t("offers.syncProgress.count", { current: s.current, total: s.total }) : ""].filter(Boolean).join(" · ")}
        </p>
      ) : (
        s.summary && (
          <p className="text-muted">
            {t("offers.syncProgress.summary", { added: s.summary.added, updated: s.summary.updated })}
            {s.summary.skipped > 0 && ` · ${t("offers.syncProgress.skipped", { count: s.summary.skipped })}`}
          </p>
        )
      )}
      {failures.length > 0 && (
        <ul className="mt-1 flex flex-col gap-0.5">
          {failures.map((f, i) => (
            <li key={i} className="text-body">
              <strong>{f.account}</strong> — {errorMessage(f.message)}
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}

export function BulkEditPanel() {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const s = useOffersBulkEdit((x) => x);
  if (s.phase === null) return null;
  const title =
    s.phase === "error"
      ? t("offers.bulkEditProgress.failed")
      : s.phase === "done"
        ? t("offers.bulkEditProgress.finished")
        : s.phase === "unknown"
          ? t("offers.bulkEditProgress.unknown")
          : t("offers.bulkEditProgress.running");
  return (
    <Panel
      testId="offers-bulk-edit-panel"
      icon={s.phase === "error" || s.phase === "unknown" ? "error" : s.phase === "done" ? "done" : "running"}
      title={title}
      failed={s.phase === "error"}
      percent={barPercent(s.isRunning, s.current, s.total)}
      action={
        s.isRunning ? (
          <Button size="sm" variant="outline" onClick={() => void s.cancelOffersBulkEditJob()}>
            {t("offers.bulkEditProgress.cancel")}
          </Button>
        ) : (
          <Button size="sm" variant="ghost" onClick={s.dismissOffersBulkEditJob}>
            {t("offers.bulkEditProgress.dismiss")}
          </Button>
        )
      }
    >
      {s.phase === "error" && s.error ? (
        <p className="text-danger-fg">{errorMessage(s.error)}</p>
      ) : s.phase === "unknown" ? (
        <p className="text-body">{t("offers.bulkEditProgress.unknownHint", { current: s.current, total: s.total })}</p>
      ) : (
        <p className="text-muted">{t("offers.bulkEditProgress.count", { current: s.current, total: s.total })}</p>
      )}
    </Panel>
  );
}

export function UnfinishedPanel(props: { job: JobSummary; onResume: () => void; onDiscard: () => Promise<void> }) {
  const { t } = useTranslation();
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const { job } = props;
  const when = updatedLabel(t, job.updatedAt);
  const percent = job.total === 0 ? 0 : Math.round((job.done / job.total) * 100);
  return (
    <section data-testid="offers-unfinished" aria-label={t("offers.unfinished.title")} className="flex flex-col gap-2 rounded-xl border border-line bg-surface p-4 text-sm">
      <div className="flex flex-wrap items-center gap-3">
        <div className="min-w-0 flex-1">
          <p className="font-semibold text-strong">{t("offers.unfinished.title")}</p>
          <p className="text-muted">
            {t("offers.unfinished.progress", { done: job.done, total: job.total })} ·{" "}
            <span title={when.title}>{t("offers.unfinished.updated", { when: when.label.toLowerCase() })}</span>
          </p>
        </div>
        {asking ? (
          <>
            <span className="font-semibold text-strong">{t("offers.unfinished.confirmQuestion")}</span>
            <Button
              size="sm"
              variant="danger"
              isLoading={busy}
              disabled={busy}
              onClick={() => {
                setBusy(true);
                void props.onDiscard().finally(() => {
                  setBusy(false);
                  setAsking(false);
                });
              }}
            >
              {t("offers.unfinished.confirmYes")}
            </Button>
            <Button size="sm" variant="ghost" disabled={busy} onClick={() => setAsking(false)}>
              {t("offers.unfinished.keep")}
            </Button>
          </>
        ) : (
          <>
            <Button size="sm" onClick={props.onResume}>
              {t("offers.unfinished.resume")}
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setAsking(true)}>
              {t("offers.unfinished.discard")}
            </Button>
          </>
        )}
      </div>
      <div className="h-1.5 overflow-hidden rounded-full bg-sunken" aria-hidden>
        <div className="h-full rounded-full bg-accent" style={{ width: `${percent}%` }} />
      </div>
    </section>
  );
}
