import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { X } from "lucide-react";
import { Button } from "../controls/Button";
import { Modal } from "../controls/Modal";
import { openExternal } from "../shell/appearance";
import { FullWindow } from "../shell/FullWindow";
import { VENDOR_DOWNLOAD_HELP } from "../shell/links";
import { putOffUpdate, readReminder, reminderAllows, useUpdateCheck, useUpdateInstaller, type UpdateStatus } from "./updates";

const SIX_HOURS = 6 * 3600 * 1000;
const PROMPT_DELAY_MS = 3000;

/** After a failed installation: the alert that opens the vendor's download help page. */
export function UpdateFailedHelp(props: { className?: string }) {
  const { t } = useTranslation();
  return (
    <div role="alert" className={props.className}>
      <button
        type="button"
        className="text-left text-sm text-danger-fg underline"
        onClick={() => openExternal(VENDOR_DOWNLOAD_HELP).catch((e) => console.warn("download-help:", e))}
      >
        {t("update.failedHelp")}
      </button>
    </div>
  );
}

export function UpdateCard(props: {
  status: UpdateStatus;
  required: boolean;
  installer: ReturnType<typeof useUpdateInstaller>;
  onRemindLater?: () => void;
}) {
  const { t } = useTranslation();
  const { status, required, installer } = props;
  return (
    <div className="w-full max-w-lg rounded-2xl border border-line bg-surface p-6 shadow-xl">
      <div className="mb-4 flex items-center justify-between">
        <h2 className="text-sm font-semibold tracking-wide text-muted uppercase">{t("update.promptHeader")}</h2>
        {required ? (
          <span className="rounded-full bg-danger/15 px-2 py-0.5 text-xs font-semibold text-danger-fg">{t("update.requiredBadge")}</span>
        ) : (
          <Button size="sm" variant="ghost" icon={X} iconPosition="only" aria-label={t("update.close")} disabled={installer.busy} onClick={props.onRemindLater} />
        )}
      </div>
      <h3 className="text-xl font-bold text-strong">{required ? t("update.requiredTitle") : t("update.promptTitle")}</h3>
      {required && <p className="mt-1 text-sm text-subtle">{t("update.requiredDesc")}</p>}
      <dl className="mt-4 grid grid-cols-2 gap-2 text-sm">
        <dt className="text-muted">{t("update.currentVersion")}</dt>
        <dd className="text-strong">{status.currentVersion}</dd>
        <dt className="text-muted">{t("update.latestVersion")}</dt>
        <dd className="text-strong">{status.latestVersion}</dd>
      </dl>
      <h4 className="mt-4 text-sm font-semibold text-strong">{t("update.whatsNew")}</h4>
      <div className="mt-2 max-h-40 overflow-y-auto rounded-lg bg-sunken p-3 text-sm whitespace-pre-line text-subtle">
        {status.releaseNotes ?? t("update.notesFallback")}
      </div>
      {installer.progress && (
        <div className="mt-4">
          <div className="flex justify-between text-xs text-muted">
            <span>{t("update.downloadProgress")}</span>
            <span>{installer.progress.percent}%</span>
          </div>
          <div className="mt-1 h-2 overflow-hidden rounded-full bg-chip">
            <div className="h-full bg-accent transition-all" style={{ width: `${installer.progress.percent}%` }} />
          </div>
        </div>
      )}
      {installer.failed && <UpdateFailedHelp className="mt-4" />}
      <div className="mt-6 flex justify-end gap-2">
        {!required && (
          <Button variant="ghost" disabled={installer.busy} onClick={props.onRemindLater}>
            {t("update.remindLater")}
          </Button>
        )}
        <Button variant="primary" isLoading={installer.busy} onClick={() => void installer.install()}>
          {installer.busy ? t("update.downloading") : t("update.installNow")}
        </Button>
      </div>
    </div>
  );
}

/** Blocks everything while an update is required; otherwise prompts for an available one. */
export function UpdateGate(props: { children: ReactNode }) {
  const { t } = useTranslation();
  const { status } = useUpdateCheck(SIX_HOURS);
  const installer = useUpdateInstaller();
  const [delayPassed, setDelayPassed] = useState(false);
  const [reminder, setReminder] = useState(readReminder);
  useEffect(() => {
    const timer = setTimeout(() => setDelayPassed(true), PROMPT_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  if (status?.updateRequired) {
    return (
      <FullWindow logoAlt={t("upperBar.logoAlt")}>
        <UpdateCard status={status} required installer={installer} />
      </FullWindow>
    );
  }

  const promptOpen =
    delayPassed &&
    status !== null &&
    status.updateAvailable &&
    (installer.busy || reminderAllows(reminder, status.latestVersion));
  const putOff = () => {
    if (installer.busy || !status) return;
    setReminder(putOffUpdate(status.latestVersion));
  };
  return (
    <>
      {props.children}
      {status && (
        <Modal open={promptOpen} label={t("update.promptHeader")} onClose={putOff}>
          <UpdateCard status={status} required={false} installer={installer} onRemindLater={putOff} />
        </Modal>
      )}
    </>
  );
}
