// The KSeF parts of the integrations screen: the credential file fields, the restore of a backup
// kept on the vendor's server, the backup dialog and the KSeF settings of one account.
import { useEffect, useState } from "react";
import { AlertTriangle, Check, FileUp, ShieldCheck } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Select, TextInput } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { currentLocale } from "../../i18n";
import { formatDateTime } from "../../lib/format";
import type { UploadBound } from "../../api/upload";
import { chooseFile } from "../warehouse/files";
import { restoreKsefBackup, saveKsefBackup, type Integration } from "./api";
import { backupPasswordCheck, BACKUP_PASSWORD_MIN, type KsefBackupState, type KsefBackupStatus } from "./integrations";

/** A file field: a button that opens the file dialog, then the chosen file's name with the full path as tooltip. */
export function FileField(props: {
  label: string;
  extensions: string[];
  value: string;
  shownName: string | null;
  disabled?: boolean;
  /** The sizes of the file the command takes: a file uploaded from the page is refused before it is sent. */
  bound?: UploadBound;
  onChange: (path: string, name: string) => void;
}) {
  const { t } = useTranslation();
  const [error, setError] = useState<unknown>(null);
  const pick = async () => {
    setError(null);
    try {
      const file = await chooseFile(props.label, { name: props.label, extensions: props.extensions }, { bound: props.bound });
      if (file) props.onChange(file.path, file.name);
    } catch (failure) {
      setError(failure);
    }
  };
  const name = props.value ? (props.shownName ?? props.value.split(/[\\/]/).pop() ?? props.value) : null;
  return (
    <div className="flex flex-col gap-1.5 text-sm">
      <span className="text-muted">{props.label}</span>
      <Button variant="outline" icon={name ? Check : FileUp} disabled={props.disabled} onClick={() => void pick()} title={props.value || undefined}>
        <span className="truncate">{name ?? t("integrations.dialog.chooseFile")}</span>
      </Button>
      <FailureAlert failure={error} />
    </div>
  );
}

/** The offer to connect KSeF from a backup kept on the server (a new connection only). */
export function RestorePanel(props: { nips: string[]; disabled: boolean; onBusy: (busy: boolean) => void; onRestored: () => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [nip, setNip] = useState(props.nips[0] ?? "");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  useEffect(() => {
    if (!props.nips.includes(nip)) setNip(props.nips[0] ?? "");
  }, [props.nips, nip]);
  if (props.nips.length === 0) return null;
  const canSubmit = nip !== "" && password !== "" && !busy;
  const submit = async () => {
    if (!canSubmit) return;
    setBusy(true);
    props.onBusy(true);
    setError(null);
    try {
      await restoreKsefBackup(nip, password);
      setPassword("");
      props.onRestored();
    } catch (failure) {
      setError(failure);
    } finally {
      setBusy(false);
      props.onBusy(false);
    }
  };
  return (
    <div className="flex flex-col gap-3 rounded-xl border border-accent/40 bg-surface p-4 text-sm">
      <div className="flex items-start gap-3">
        <ShieldCheck size={18} className="mt-0.5 shrink-0 text-accent-fg" aria-hidden />
        <p className="flex-1 text-body">
          {props.nips.length === 1 ? t("integrations.restore.one", { nip: props.nips[0] }) : t("integrations.restore.many", { count: props.nips.length })}
        </p>
        {!open && (
          <Button size="sm" variant="outline" disabled={props.disabled} onClick={() => setOpen(true)}>
            {t("integrations.restore.open")}
          </Button>
        )}
      </div>
      {open && (
        <form
          className="flex flex-col gap-3"
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          {props.nips.length > 1 && (
            <Select label={t("integrations.restore.nip")} value={nip} onChange={setNip} options={props.nips.map((n) => ({ value: n, label: n }))} />
          )}
          <TextInput label={t("integrations.restore.password")} type="password" autoComplete="off" value={password} disabled={busy} onChange={setPassword} />
          <p className="text-xs text-muted">{t("integrations.restore.forgotten")}</p>
          <FailureAlert failure={error} />
          <div className="flex justify-end gap-2">
            <Button variant="ghost" size="sm" disabled={busy} onClick={() => setOpen(false)}>
              {t("integrations.restore.cancel")}
            </Button>
            <Button variant="primary" size="sm" type="submit" isLoading={busy} disabled={!canSubmit}>
              {t("integrations.restore.submit")}
            </Button>
          </div>
        </form>
      )}
    </div>
  );
}

/** The password-encrypted copy of one KSeF account's certificate and key on the vendor's server. */
export function BackupDialog(props: { account: Integration; state: KsefBackupState; onClose: () => void; onSaved: () => void }) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [repeat, setRepeat] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const check = backupPasswordCheck(password, repeat);
  const platform = "KSeF";
  const save = async () => {
    if (!check.canSave || busy) return;
    setBusy(true);
    setError(null);
    try {
      await saveKsefBackup(props.account.id, password);
      setPassword("");
      setRepeat("");
      props.onSaved();
    } catch (failure) {
      setError(failure);
    } finally {
      setBusy(false);
    }
  };
  const title = t("integrations.backup.title", { platform });
  return (
    <Modal open label={title} onClose={() => !busy && props.onClose()}>
      <form
        className="flex flex-col gap-4 rounded-2xl border border-line bg-elevated p-6 shadow-xl"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <h2 className="text-lg font-bold text-strong">{title}</h2>
        <p className="text-sm text-body">
          <span className="mr-2 inline-flex rounded-full bg-chip px-2 py-0.5 text-xs font-semibold text-strong">{t("integrations.backup.optional")}</span>
          {t("integrations.backup.platform.ksef.intro", { defaultValue: t("integrations.backup.intro") })}
        </p>
        <p className="text-sm text-muted">{t("integrations.backup.password", { min: BACKUP_PASSWORD_MIN })}</p>
        {props.state === "OUTDATED" && (
          <p role="status" className="flex items-start gap-2 rounded-lg border border-warning/40 px-3 py-2 text-sm text-body">
            <AlertTriangle size={16} className="mt-0.5 shrink-0 text-warning-fg" aria-hidden />
            {t("integrations.backup.outdated")}
          </p>
        )}
        {props.state === "CURRENT" && <p className="text-sm text-muted">{t("integrations.backup.current")}</p>}
        <div className="flex flex-col gap-1">
          <TextInput
            label={t("integrations.backup.passwordLabel")}
            type="password"
            autoComplete="new-password"
            value={password}
            invalid={check.tooShort}
            disabled={busy}
            onChange={setPassword}
          />
          {check.tooShort && <p className="text-xs text-danger-fg">{t("integrations.backup.tooShort", { min: BACKUP_PASSWORD_MIN })}</p>}
        </div>
        <div className="flex flex-col gap-1">
          <TextInput
            label={t("integrations.backup.repeatLabel")}
            type="password"
            autoComplete="new-password"
            value={repeat}
            invalid={check.mismatch}
            disabled={busy}
            onChange={setRepeat}
          />
          {check.mismatch && <p className="text-xs text-danger-fg">{t("integrations.backup.mismatch")}</p>}
        </div>
        <FailureAlert failure={error} />
        <div className="flex justify-end gap-2">
          <Button variant="ghost" disabled={busy} onClick={props.onClose}>
            {t("integrations.backup.later")}
          </Button>
          <Button variant="primary" type="submit" isLoading={busy} disabled={!check.canSave}>
            {t("integrations.backup.save")}
          </Button>
        </div>
      </form>
    </Modal>
  );
}

/** One KSeF account's settings: replacing its certificate and key, and its backup on the server. */
export function KsefSettingsDialog(props: {
  account: Integration;
  backup: KsefBackupStatus | null;
  onClose: () => void;
  onUpdate: () => void;
  onBackup: (state: KsefBackupState) => void;
}) {
  const { t } = useTranslation();
  const state = props.backup?.state ?? null;
  const savedAt = props.backup?.updatedAt && !Number.isNaN(Date.parse(props.backup.updatedAt)) ? formatDateTime(props.backup.updatedAt, currentLocale()) : null;
  return (
    <Modal open label={t("integrations.settings.title")} onClose={props.onClose}>
      <div className="flex flex-col gap-4 rounded-2xl border border-line bg-elevated p-6 shadow-xl">
        <div>
          <h2 className="text-lg font-bold text-strong">{t("integrations.settings.title")}</h2>
          <p className="text-sm text-muted">{t("integrations.settings.account", { nip: props.account.accountName })}</p>
        </div>
        <section className="flex flex-col gap-2 rounded-xl border border-line bg-surface p-4 text-sm">
          <h3 className="font-semibold text-strong">{t("integrations.settings.certificate")}</h3>
          <p className="text-muted">{t("integrations.settings.certificateHint")}</p>
          <Button variant="outline" className="self-start" onClick={props.onUpdate}>
            {t("integrations.settings.update")}
          </Button>
        </section>
        <section className="flex flex-col gap-2 rounded-xl border border-line bg-surface p-4 text-sm">
          <h3 className="font-semibold text-strong">{t("integrations.settings.backup")}</h3>
          <p className="text-body">{t(`integrations.settings.backupState.${state ?? "UNKNOWN"}`)}</p>
          {savedAt && <p className="text-xs text-muted">{t("integrations.settings.savedAt", { date: savedAt })}</p>}
          <p className="text-muted">{t("integrations.settings.backupHint")}</p>
          <Button variant="outline" className="self-start" onClick={() => props.onBackup(state ?? "MISSING")}>
            {t("integrations.settings.saveBackup")}
          </Button>
        </section>
        <div className="flex justify-end">
          <Button variant="ghost" onClick={props.onClose}>
            {t("integrations.settings.close")}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
