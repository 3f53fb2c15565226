// The seller's account data and the program's local settings, one card each; every card loads its
// own data and shows its own failures.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Box, Check, Database, FolderOpen, Pencil, Plus, Printer, RefreshCw, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { setProfile, useProfile } from "../../auth/profile";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Select, Switch, TextInput } from "../../controls/fields";
import { errorCodeOf } from "../../api/failure";
import { FailureAlert as Failure } from "../../errors/FailureAlert";
import { ERROR_TABLE } from "../../errors/errorTable";
import { setLanguage } from "../../i18n";
import { UpdateFailedHelp } from "../../server/UpdateGate";
import { useUpdateCheck, useUpdateInstaller } from "../../server/updates";
import { usePageScale, useTheme, useWindowMode } from "../../shell/appearance";
import { formatDateTime } from "../../lib/format";
import { numberToLocaleInput } from "../../lib/money";
import { formatBytes } from "../../lib/size";
import { restartProgram } from "../../shell/restart";
import {
  FILE_CATEGORIES,
  clearStorageCategory,
  deleteParcelPreset,
  getStorageAutoCleanup,
  getStorageUsage,
  openStorageFolder,
  optimizeDatabase,
  setStorageAutoCleanup,
  baseName,
  dialogsAvailable,
  exportAppBackup,
  inspectAppBackupFile,
  startDownload,
  UploadFailure,
  listAppBackups,
  restoreAppBackup,
  restoreAppBackupFile,
  type BackupFileInfo,
  type ServerBackup,
  type ServerBackups,
  uploadAppBackup,
  uploadBackupFile,
  getErrorReportsEnabled,
  getLabelPrinterSettings,
  getParcelPresets,
  printLabelTestPage,
  setLabelPrinter,
  type LabelPrinterSettings,
  getProfile,
  parsePresetNumber,
  saveParcelPreset,
  setErrorReportsEnabled,
  updateProfile,
  type ParcelPreset,
  type StorageAutoCleanupAges,
  type StorageCategory,
  type StorageUsage,
} from "./api";
import { Card } from "./Card";
import { InvoiceSellersCard } from "./InvoiceSellersCard";

/** A question with a cancel and a confirm button. */
function ConfirmDialog(props: {
  open: boolean;
  title: string;
  cancel: string;
  confirm: string;
  danger?: boolean;
  onCancel: () => void;
  onConfirm: () => void;
  children?: ReactNode;
}) {
  return (
    <Modal open={props.open} label={props.title} onClose={props.onCancel}>
      <div className="flex flex-col gap-4 rounded-2xl border border-line bg-elevated p-6 shadow-xl">
        <h2 className="text-lg font-bold text-strong">{props.title}</h2>
        {props.children}
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={props.onCancel}>
            {props.cancel}
          </Button>
          <Button variant={props.danger ? "danger" : "primary"} onClick={props.onConfirm}>
            {props.confirm}
          </Button>
        </div>
      </div>
    </Modal>
  );
}

function Segmented<T extends string>(props: { label: string; value: T; options: { value: T; label: string }[]; onChange: (v: T) => void }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3">
      <span className="text-sm text-body">{props.label}</span>
      <div role="group" aria-label={props.label} className="inline-flex rounded-lg bg-sunken p-1">
        {props.options.map((o) => (
          <button
            key={o.value}
            type="button"
            aria-pressed={props.value === o.value}
            onClick={() => props.onChange(o.value)}
            className={`h-8 min-w-10 rounded-md px-3 text-sm font-medium ${
              props.value === o.value ? "bg-surface text-strong shadow" : "text-muted hover:text-strong"
            }`}
          >
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

function AccountCard() {
  const { t } = useTranslation();
  const profile = useProfile();
  const [open, setOpen] = useState(false);
  return (
    <Card
      title={t("settings.account")}
      action={
        <Button size="sm" variant="outline" icon={Pencil} aria-pressed={open} onClick={() => setOpen(!open)}>
          {t("settings.editProfile")}
        </Button>
      }
    >
      <p className="text-sm text-body">
        <span className="text-muted">{t("settings.email")}: </span>
        {profile?.email || "—"}
      </p>
      {open && <ProfileForm onClose={() => setOpen(false)} />}
    </Card>
  );
}

function ProfileForm(props: { onClose: () => void }) {
  const { t } = useTranslation();
  const [loaded, setLoaded] = useState(false);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [values, setValues] = useState({ name: "", surname: "", companyName: "", taxId: "" });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  useEffect(() => {
    let current = true;
    getProfile().then(
      (p) => {
        if (!current) return;
        setProfile(p);
        setValues({ name: p.name ?? "", surname: p.surname ?? "", companyName: p.companyName ?? "", taxId: p.taxId ?? "" });
        setLoaded(true);
      },
      (failure) => current && setLoadError(failure),
    );
    return () => {
      current = false;
    };
  }, []);
  if (loadError !== null) return <Failure failure={loadError} />;
  if (!loaded) return <p className="text-sm text-muted">{t("settings.profileLoading")}</p>;
  const field = (key: keyof typeof values, label: string, maxLength: number) => (
    <TextInput label={label} value={values[key]} maxLength={maxLength} disabled={busy} onChange={(v) => setValues({ ...values, [key]: v })} />
  );
  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      setProfile(await updateProfile(values));
      props.onClose();
    } catch (failure) {
      setError(failure);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="grid gap-3 border-t border-line pt-3 sm:grid-cols-2">
      {field("name", t("settings.profileName"), 100)}
      {field("surname", t("settings.profileSurname"), 100)}
      {field("companyName", t("settings.profileCompany"), 200)}
      {field("taxId", t("settings.profileTaxId"), 32)}
      <div className="flex items-center justify-end gap-2 sm:col-span-2">
        <Failure failure={error} />
        <Button variant="ghost" disabled={busy} onClick={props.onClose}>
          {t("settings.profileCancel")}
        </Button>
        <Button variant="primary" isLoading={busy} disabled={!values.name.trim() || !values.surname.trim()} onClick={() => void save()}>
          {t("settings.profileSave")}
        </Button>
      </div>
    </div>
  );
}

function LanguageCard() {
  const { t, i18n } = useTranslation();
  const current = i18n.language === "en" ? "en" : "pl";
  const choice = (code: "pl" | "en", label: string, mark: string) => (
    <button
      type="button"
      aria-pressed={current === code}
      onClick={() => setLanguage(code)}
      className={`flex flex-1 items-center gap-3 rounded-xl border p-3 text-left text-sm ${
        current === code ? "border-accent bg-accent/10 text-strong" : "border-line text-body hover:bg-hover"
      }`}
    >
      <span className="rounded-md bg-chip px-2 py-0.5 text-xs font-bold text-strong">{mark}</span>
      <span className="flex-1 font-medium">{label}</span>
      {current === code && <Check size={16} className="text-accent" aria-hidden />}
    </button>
  );
  return (
    <Card title={t("settings.language")}>
      <div className="flex gap-3">
        {choice("pl", t("settings.languagePl"), "PL")}
        {choice("en", t("settings.languageEn"), "GB")}
      </div>
    </Card>
  );
}

function AppearanceCard() {
  const { t } = useTranslation();
  const [theme, setTheme] = useTheme();
  const [scale, setScale] = usePageScale();
  const [mode, setMode] = useWindowMode();
  return (
    <Card title={t("settings.appearance")}>
      <Segmented
        label={t("settings.theme")}
        value={theme}
        onChange={setTheme}
        options={[
          { value: "light", label: t("settings.themeLight") },
          { value: "dark", label: t("settings.themeDark") },
        ]}
      />
      <Segmented
        label={t("settings.pageScale")}
        value={scale}
        onChange={setScale}
        options={[
          { value: "1", label: "1" },
          { value: "2", label: "2" },
          { value: "3", label: "3" },
        ]}
      />
      <Segmented
        label={t("settings.window")}
        value={mode}
        onChange={setMode}
        options={[
          { value: "fullscreen", label: t("settings.windowFullscreen") },
          { value: "window", label: t("settings.windowWindowed") },
        ]}
      />
    </Card>
  );
}

function UpdatesCard() {
  const { t, i18n } = useTranslation();
  const check = useUpdateCheck();
  const installer = useUpdateInstaller();
  const status = check.status;
  return (
    <Card
      title={t("update.title")}
      action={
        <Button size="sm" variant="outline" icon={RefreshCw} isLoading={check.checking} onClick={() => void check.check()}>
          {t("update.check")}
        </Button>
      }
    >
      <div className="grid grid-cols-2 gap-2 text-sm">
        <span className="text-muted">{t("update.currentVersion")}</span>
        <span className="text-strong">{status?.currentVersion ?? "—"}</span>
        <span className="text-muted">{t("update.latestVersion")}</span>
        <span className="text-strong">{status?.latestVersion ?? "—"}</span>
      </div>
      {status && (
        <p className="text-sm text-body">
          {status.updateAvailable ? t("update.availableDesc", { version: status.latestVersion }) : t("update.upToDate")}
        </p>
      )}
      {status?.updateAvailable && (
        <Button variant="primary" isLoading={installer.busy} onClick={() => void installer.install()}>
          {installer.progress ? t("update.installing", { percent: installer.progress.percent }) : t("update.install")}
        </Button>
      )}
      {installer.failed && <UpdateFailedHelp />}
      {check.error && <Failure failure={check.error} />}
      {check.lastCheckedAt && (
        <p className="text-xs text-faint">
          {t("update.lastCheck", { time: new Date(check.lastCheckedAt).toLocaleTimeString(i18n.language) })}
        </p>
      )}
    </Card>
  );
}

/** The select's value of the system's default printer (a printer's name is never empty). */
const SYSTEM_DEFAULT = "";

function LabelPrinterCard() {
  const { t } = useTranslation();
  const [settings, setSettings] = useState<LabelPrinterSettings | null>(null);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [loading, setLoading] = useState(true);
  // The choice shown at once, before the program has stored it; undefined shows the stored one.
  const [chosen, setChosen] = useState<string | null | undefined>(undefined);
  const [error, setError] = useState<unknown>(null);
  const [testState, setTestState] = useState<"idle" | "printing" | "printed">("idle");
  const requests = useRef(0);

  const load = async () => {
    const request = ++requests.current;
    setLoading(true);
    try {
      const answer = await getLabelPrinterSettings();
      if (request !== requests.current) return;
      setSettings(answer);
      setLoadError(null);
    } catch (failure) {
      if (request !== requests.current) return;
      setLoadError(failure);
    } finally {
      if (request === requests.current) {
        setChosen(undefined);
        setLoading(false);
      }
    }
  };
  useEffect(() => {
    void load();
    // Loaded once when the screen opens; the refresh button loads again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const choose = async (value: string) => {
    const printer = value === SYSTEM_DEFAULT ? null : value;
    setChosen(printer);
    setError(null);
    setTestState("idle");
    let failure: unknown = null;
    try {
      await setLabelPrinter(printer);
    } catch (caught) {
      failure = caught;
    }
    await load();
    if (failure !== null) setError(failure);
  };

  const testPrint = async () => {
    setError(null);
    setTestState("printing");
    try {
      await printLabelTestPage();
      setTestState("printed");
    } catch (failure) {
      setTestState("idle");
      setError(failure);
    }
  };

  const selected = chosen !== undefined ? chosen : (settings?.selected ?? null);
  const noPrinters = settings !== null && settings.printers.length === 0 && settings.systemDefault === null;
  const noPrintServer = settings?.printServer === "unavailable";
  const options = settings
    ? [
        {
          value: SYSTEM_DEFAULT,
          label: settings.systemDefault
            ? t("settings.labelPrinter.systemDefault", { name: settings.systemDefault })
            : t("settings.labelPrinter.systemDefaultNone"),
        },
        ...settings.printers.map((name) => ({ value: name, label: name })),
        ...(selected !== null && !settings.printers.includes(selected)
          ? [{ value: selected, label: t("settings.labelPrinter.missing", { name: selected }) }]
          : []),
      ]
    : [{ value: SYSTEM_DEFAULT, label: t("settings.labelPrinter.loading") }];

  // Opened from a printing failure ("?karta=drukarka"): the card is brought into view and its
  // select takes the focus once the printers are listed.
  const [search] = useSearchParams();
  const asked = search.get("karta") === "drukarka";
  const cardRef = useRef<HTMLDivElement>(null);
  const focused = useRef(false);
  useEffect(() => {
    if (!asked || focused.current || settings === null || !cardRef.current) return;
    focused.current = true;
    // The wrapper draws no box of its own: the card inside it is what scrolls into view.
    cardRef.current.querySelector("section")?.scrollIntoView?.({ block: "center" });
    cardRef.current.querySelector("select")?.focus();
  }, [asked, settings]);

  return (
    <div ref={cardRef} className="contents">
      <Card
        testId="label-printer"
        title={t("settings.labelPrinter.title")}
        action={
          <Button size="sm" variant="outline" icon={RefreshCw} isLoading={loading} onClick={() => void load()}>
            {t("settings.labelPrinter.refresh")}
          </Button>
        }
      >
        <Select
          aria-label={t("settings.labelPrinter.title")}
          value={selected ?? SYSTEM_DEFAULT}
          options={options}
          disabled={settings === null || loading}
          onChange={(value) => void choose(value)}
        />
        {noPrinters && (
          <p data-testid="label-printer-none" className="flex items-center gap-2 text-sm text-body">
            <Printer size={16} className="shrink-0 text-muted" aria-hidden />
            {t(noPrintServer ? "settings.labelPrinter.noPrintServer" : "settings.labelPrinter.noPrinters")}
          </p>
        )}
        <p className="text-sm text-muted">{t("settings.labelPrinter.hint")}</p>
        <div className="flex flex-wrap items-center gap-3">
          <Button
            size="sm"
            variant="outline"
            icon={Printer}
            isLoading={testState === "printing"}
            disabled={settings === null || noPrinters}
            onClick={() => void testPrint()}
          >
            {testState === "printing" ? t("settings.labelPrinter.testPrinting") : t("settings.labelPrinter.testPrint")}
          </Button>
          {testState === "printed" && (
            <span role="status" className="text-sm text-success-fg">
              {t("settings.labelPrinter.testPrinted")}
            </span>
          )}
        </div>
        <Failure failure={loadError} />
        <Failure failure={error} />
      </Card>
    </div>
  );
}

function ParcelPresetsCard() {
  const { t, i18n } = useTranslation();
  const number = (value: number) => value.toLocaleString(i18n.language);
  const [reload, setReload] = useState(0);
  const presets = useKeyedFetch("all", getParcelPresets, reload);
  const [editing, setEditing] = useState<ParcelPreset | "new" | null>(null);
  const [arming, setArming] = useState<number | null>(null);
  const [deleteError, setDeleteError] = useState<unknown>(null);
  const remove = async (id: number) => {
    setDeleteError(null);
    try {
      await deleteParcelPreset(id);
      setArming(null);
      setReload((r) => r + 1);
    } catch (failure) {
      setDeleteError(failure);
    }
  };
  const list = presets.value;
  return (
    <Card
      testId="parcel-presets"
      title={t("settings.parcelPresets.title")}
      hint={t("settings.parcelPresets.hint")}
      action={
        <Button size="sm" variant="outline" icon={Plus} onClick={() => setEditing("new")}>
          {t("settings.parcelPresets.add")}
        </Button>
      }
    >
      {presets.error !== undefined && <Failure failure={presets.error} />}
      {list === undefined && presets.error === undefined && <RefreshCw size={16} className="animate-spin text-faint" aria-hidden />}
      {list?.length === 0 && <p className="text-sm text-muted">{t("settings.parcelPresets.empty")}</p>}
      {list && list.length > 0 && (
        <ul className="flex flex-col divide-y divide-line rounded-xl border border-line">
          {list.map((preset) => (
            <li key={preset.id} className="flex items-center gap-3 px-3 py-2">
              <button type="button" onClick={() => setEditing(preset)} className="flex min-w-0 flex-1 items-center gap-3 text-left">
                <Box size={18} className="shrink-0 text-muted" aria-hidden />
                <span className="truncate text-sm font-medium text-strong">{preset.name}</span>
                <span className="text-xs text-muted">
                  {`${number(preset.length)} × ${number(preset.width)} × ${number(preset.height)} cm · ${number(preset.weight)} kg`}
                </span>
                {preset.isDefault && (
                  <span className="rounded-full bg-accent/15 px-2 py-0.5 text-xs font-semibold text-accent-label">{t("settings.parcelPresets.default")}</span>
                )}
              </button>
              {arming === preset.id ? (
                <span className="flex gap-1">
                  <Button size="sm" variant="ghost" onClick={() => setArming(null)}>
                    {t("settings.parcelPresets.cancel")}
                  </Button>
                  <Button size="sm" variant="danger" onClick={() => void remove(preset.id as number)}>
                    {t("settings.parcelPresets.deleteConfirm")}
                  </Button>
                </span>
              ) : (
                <Button
                  size="sm"
                  variant="ghost"
                  icon={Trash2}
                  iconPosition="only"
                  aria-label={t("settings.parcelPresets.delete")}
                  title={t("settings.parcelPresets.delete")}
                  onClick={() => setArming(preset.id)}
                />
              )}
            </li>
          ))}
        </ul>
      )}
      <Failure failure={deleteError} />
      {editing !== null && (
        <PresetForm
          preset={editing === "new" ? null : editing}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            setReload((r) => r + 1);
          }}
        />
      )}
    </Card>
  );
}

const SIZE_FIELDS = ["length", "width", "height", "weight"] as const;

function PresetForm(props: { preset: ParcelPreset | null; onClose: () => void; onSaved: () => void }) {
  const { t, i18n } = useTranslation();
  const original = props.preset;
  const [name, setName] = useState(original?.name ?? "");
  // The measures as the list beside them writes them ("2,5" in Polish); either separator reads back.
  const shown = (value: number | undefined) => (value === undefined ? "" : numberToLocaleInput(value, i18n.language));
  const [numbers, setNumbers] = useState<Record<(typeof SIZE_FIELDS)[number], string>>({
    length: shown(original?.length),
    width: shown(original?.width),
    height: shown(original?.height),
    weight: shown(original?.weight),
  });
  const [makeDefault, setMakeDefault] = useState(original?.isDefault ?? false);
  const [submitted, setSubmitted] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const parsed = Object.fromEntries(SIZE_FIELDS.map((k) => [k, parsePresetNumber(numbers[k])])) as Record<(typeof SIZE_FIELDS)[number], number | null>;
  const nameMissing = name.trim() === "";
  const invalid = nameMissing || SIZE_FIELDS.some((k) => parsed[k] === null);
  const title = original ? t("settings.parcelPresets.editTitle") : t("settings.parcelPresets.addTitle");

  const submit = async () => {
    setSubmitted(true);
    if (invalid) return;
    setBusy(true);
    setError(null);
    try {
      await saveParcelPreset({
        id: original?.id ?? null,
        name: name.trim(),
        isDefault: (original?.isDefault ?? false) || makeDefault,
        length: parsed.length as number,
        width: parsed.width as number,
        height: parsed.height as number,
        weight: parsed.weight as number,
      });
      props.onSaved();
    } catch (failure) {
      setError(failure);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal open label={title} onClose={() => !busy && props.onClose()}>
      <form
        className="flex flex-col gap-4 rounded-2xl border border-line bg-elevated p-6 shadow-xl"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <h2 className="text-lg font-bold text-strong">{title}</h2>
        <TextInput
          label={t("settings.parcelPresets.name")}
          placeholder={t("settings.parcelPresets.namePlaceholder")}
          value={name}
          maxLength={60}
          invalid={submitted && nameMissing}
          onChange={setName}
        />
        <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
          {SIZE_FIELDS.map((k) => (
            <TextInput
              key={k}
              label={t(`settings.parcelPresets.${k}`)}
              inputMode="decimal"
              value={numbers[k]}
              invalid={submitted && parsed[k] === null}
              onChange={(v) => setNumbers({ ...numbers, [k]: v })}
            />
          ))}
        </div>
        <p className="text-xs text-muted">{t("settings.parcelPresets.sizeHint")}</p>
        <div className="flex items-center justify-between gap-3">
          <div className="text-sm">
            <p className="text-body">{t("settings.parcelPresets.makeDefault")}</p>
            <p className="text-xs text-muted">{t("settings.parcelPresets.makeDefaultHint")}</p>
          </div>
          <Switch
            label={t("settings.parcelPresets.makeDefault")}
            checked={(original?.isDefault ?? false) || makeDefault}
            disabled={original?.isDefault ?? false}
            onChange={setMakeDefault}
          />
        </div>
        {submitted && invalid && (
          <p role="alert" className="text-sm text-danger-fg">
            {t("errors.parcelPresetInvalid")}
          </p>
        )}
        <Failure failure={error} />
        <div className="flex justify-end gap-2">
          <Button variant="ghost" disabled={busy} onClick={props.onClose}>
            {t("settings.parcelPresets.close")}
          </Button>
          <Button variant="primary" type="submit" isLoading={busy}>
            {t("settings.parcelPresets.save")}
          </Button>
        </div>
      </form>
    </Modal>
  );
}

/** While a backup runs, reloading the page (F5, Ctrl+R) and leaving it are refused. */
function useBlockReload(active: boolean) {
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "F5" || ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "r")) event.preventDefault();
    };
    const onLeave = (event: BeforeUnloadEvent) => event.preventDefault();
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("beforeunload", onLeave);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("beforeunload", onLeave);
    };
  }, [active]);
}

const ARM_MS = 4000;

/** Opens the folder of a storage category (with none, the database folder) in the file manager. */
function OpenFolderButton(props: { category: StorageCategory | null; onFailure: (failure: unknown) => void }) {
  const { t } = useTranslation();
  return (
    <Button
      size="sm"
      variant="ghost"
      icon={FolderOpen}
      iconPosition="only"
      aria-label={t("settings.storageCleanup.openFolder")}
      title={t("settings.storageCleanup.openFolder")}
      onClick={() => void openStorageFolder(props.category).catch(props.onFailure)}
    />
  );
}

function StorageCard() {
  const { t, i18n } = useTranslation();
  const [usage, setUsage] = useState<StorageUsage | null>(null);
  const [ages, setAges] = useState<StorageAutoCleanupAges | null>(null);
  const [busy, setBusy] = useState<StorageCategory | null>(null);
  const [armed, setArmed] = useState<StorageCategory | null>(null);
  const [asking, setAsking] = useState<{ category: StorageCategory; months: number } | null>(null);
  const [optimizing, setOptimizing] = useState<"ask" | "run" | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  useBlockReload(optimizing === "run");
  const size = (bytes: number) => formatBytes(bytes, i18n.language);
  // Where the focus goes once a clean-up the seller confirmed has ended: the control that started
  // it, or (when that is now disabled, as "Usuń wszystko" of an emptied category) the next one
  // named. The controls are found by their `data-focus-key`.
  const root = useRef<HTMLDivElement>(null);
  const focusAfter = useRef<string[] | null>(null);
  useEffect(() => {
    if (!focusAfter.current || busy !== null || optimizing !== null || asking !== null) return;
    const keys = focusAfter.current;
    focusAfter.current = null;
    for (const key of keys) {
      const holder = root.current?.querySelector(`[data-focus-key="${key}"]`);
      const control = holder?.querySelector<HTMLButtonElement | HTMLSelectElement>("button, select");
      if (control && !control.disabled) {
        control.focus();
        return;
      }
    }
  }, [busy, optimizing, asking, usage]);

  const loadAges = () =>
    getStorageAutoCleanup().then(
      (value) => setAges(value),
      (failure) => setError(failure),
    );
  useEffect(() => {
    Promise.all([getStorageUsage(), getStorageAutoCleanup()]).then(
      ([u, a]) => {
        setUsage(u);
        setAges(a);
      },
      (failure) => setError(failure),
    );
  }, []);
  useEffect(() => {
    if (!armed) return;
    const timer = setTimeout(() => setArmed(null), ARM_MS);
    return () => clearTimeout(timer);
  }, [armed]);

  const amount = (files: number, bytes: number | null) =>
    bytes === null ? files.toLocaleString(i18n.language) : size(bytes);
  const categoryTitle = (category: StorageCategory) => t(`settings.storageCleanup.categories.${category}.title`);

  const run = async (category: StorageCategory, work: () => Promise<StorageUsage>, reloadAges = false) => {
    setBusy(category);
    setError(null);
    setNotice(null);
    try {
      setUsage(await work());
      if (reloadAges) await loadAges();
    } catch (failure) {
      setError(failure);
    } finally {
      setBusy(null);
    }
  };
  const applyAge = (category: StorageCategory, months: number) => {
    focusAfter.current = [`age-${category}`];
    setAsking(null);
    setAges((current) => (current ? { ...current, [category]: months } : current));
    void run(category, () => setStorageAutoCleanup(category, months), true);
  };
  const optimize = async () => {
    focusAfter.current = ["optimize", "open-database"];
    setOptimizing("run");
    setError(null);
    try {
      const result = await optimizeDatabase();
      setUsage(result.usage);
      setNotice(t("settings.storageCleanup.optimize.done", { size: size(result.reclaimedBytes) }));
    } catch (failure) {
      setError(failure);
    } finally {
      setOptimizing(null);
    }
  };

  return (
    <Card testId="storage" title={t("settings.storageCleanup.title")} hint={t("settings.storageCleanup.countsNote")}>
      <div ref={root} className="contents">
      {usage && (
        <ul className="flex flex-col divide-y divide-line rounded-xl border border-line">
          {usage.categories.map((line) => {
            const isFiles = FILE_CATEGORIES.includes(line.category);
            const second =
              armed === "shipmentLabels" && line.category === "shipmentLabels"
                ? t("settings.storageCleanup.labelsWarning")
                : t("settings.storageCleanup.removable", {
                    amount: isFiles
                      ? t("settings.storageCleanup.usage", { size: size(line.bytes ?? 0), count: line.files })
                      : t(`settings.storageCleanup.categories.${line.category}.count`, { count: line.files }),
                  });
            const isArmed = armed === line.category;
            return (
              <li key={line.category} className="flex flex-wrap items-center gap-3 px-3 py-2">
                <div className="min-w-40 flex-1">
                  <p className="text-sm font-medium text-strong">{categoryTitle(line.category)}</p>
                  <p className="text-xs text-muted">{second}</p>
                </div>
                {ages && (
                  <div className="w-56" data-focus-key={`age-${line.category}`}>
                    <Select
                      aria-label={`${t("settings.storageCleanup.autoLabel")}: ${categoryTitle(line.category)}`}
                      value={String(ages[line.category] ?? 0)}
                      disabled={busy !== null}
                      onChange={(value) => {
                        const months = Number(value);
                        if (months === 0) applyAge(line.category, 0);
                        else setAsking({ category: line.category, months });
                      }}
                      options={[
                        { value: "0", label: t("settings.storageCleanup.autoOff") },
                        ...line.older.map((o) => ({
                          value: String(o.age),
                          label:
                            o.files > 0
                              ? t("settings.storageCleanup.autoAgeFrees", { months: o.age, size: amount(o.files, o.bytes) })
                              : t("settings.storageCleanup.autoAge", { months: o.age }),
                        })),
                      ]}
                    />
                  </div>
                )}
                {!isFiles && <span className="size-8" aria-hidden />}
                {isFiles && (
                  <OpenFolderButton category={line.category} onFailure={setError} />
                )}
                <span className="contents" data-focus-key={`delete-${line.category}`}>
                <Button
                  size="sm"
                  variant={isArmed ? "danger" : "outline"}
                  icon={Trash2}
                  isLoading={busy === line.category}
                  disabled={line.files === 0 || (busy !== null && busy !== line.category)}
                  onClick={() => {
                    if (isArmed) {
                      setArmed(null);
                      focusAfter.current = [`delete-${line.category}`, `age-${line.category}`];
                      void run(line.category, () => clearStorageCategory(line.category));
                    } else {
                      setArmed(line.category);
                    }
                  }}
                >
                  {isArmed
                    ? t("settings.storageCleanup.confirmDelete", { size: amount(line.files, line.bytes) })
                    : t("settings.storageCleanup.delete")}
                </Button>
                </span>
              </li>
            );
          })}
        </ul>
      )}
      {usage && (
        <div className="flex flex-wrap items-center justify-between gap-3 text-sm text-body">
          <span className="inline-flex items-center gap-2">
            <Database size={16} className="text-muted" aria-hidden />
            {t("settings.storageCleanup.database", { size: size(usage.databaseBytes), free: size(usage.databaseFreeBytes) })}
          </span>
          <span className="flex gap-2">
            <span className="contents" data-focus-key="open-database">
              <OpenFolderButton category={null} onFailure={setError} />
            </span>
            <span className="contents" data-focus-key="optimize">
              <Button
                size="sm"
                variant="outline"
                disabled={usage.databaseFreeBytes === 0 || busy !== null || optimizing !== null}
                onClick={() => setOptimizing("ask")}
              >
                {t("settings.storageCleanup.optimize.button")}
              </Button>
            </span>
          </span>
        </div>
      )}
      {notice && <p className="text-sm text-success-fg">{notice}</p>}
      <Failure failure={error} />
      <p className="text-xs text-muted">{t("settings.storageCleanup.autoNote")}</p>
      </div>
      <ConfirmDialog
        open={asking !== null}
        title={t("settings.storageCleanup.ageConfirm.title")}
        cancel={t("settings.storageCleanup.ageConfirm.cancel")}
        confirm={t("settings.storageCleanup.ageConfirm.confirm")}
        danger
        onCancel={() => setAsking(null)}
        onConfirm={() => asking && applyAge(asking.category, asking.months)}
      >
        {asking && usage && (
          <p className="text-sm text-muted">
            {(() => {
              const line = usage.categories.find((c) => c.category === asking.category);
              const older = line?.older.find((o) => o.age === asking.months);
              const isFiles = FILE_CATEGORIES.includes(asking.category);
              return t(isFiles ? "settings.storageCleanup.ageConfirm.body" : "settings.storageCleanup.ageConfirm.bodyRecords", {
                category: categoryTitle(asking.category),
                months: asking.months,
                amount: older ? amount(older.files, older.bytes) : "0",
              });
            })()}
          </p>
        )}
        {asking?.category === "shipmentLabels" && <p className="text-sm text-danger-fg">{t("settings.storageCleanup.labelsWarning")}</p>}
      </ConfirmDialog>
      <ConfirmDialog
        open={optimizing === "ask"}
        title={t("settings.storageCleanup.optimize.title")}
        cancel={t("settings.storageCleanup.optimize.cancel")}
        confirm={t("settings.storageCleanup.optimize.confirm")}
        onCancel={() => setOptimizing(null)}
        onConfirm={() => void optimize()}
      >
        <p className="text-sm text-muted">{t("settings.storageCleanup.optimize.body")}</p>
      </ConfirmDialog>
      {optimizing === "run" && (
        <div role="status" className="fixed inset-0 z-50 flex items-center justify-center bg-shade/60 backdrop-blur-sm">
          <p className="rounded-xl bg-elevated px-6 py-4 text-sm font-medium text-strong shadow-xl">
            {t("settings.storageCleanup.optimize.running")}
          </p>
        </div>
      )}
    </Card>
  );
}

/** What a restore starts from, once the seller has picked it; `name` shows an uploaded file by its own name. */
type RestoreChoice = { kind: "file"; file: BackupFileInfo; name?: string } | { kind: "server"; backup: ServerBackup };

function BackupCard() {
  const { t, i18n } = useTranslation();
  const [name, setName] = useState("");
  const [running, setRunning] = useState<"upload" | "export" | "restore" | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [reload, setReload] = useState(0);
  const [source, setSource] = useState(false);
  const [chosen, setChosen] = useState<RestoreChoice | null>(null);
  const list = useKeyedFetch("all", listAppBackups, reload, "server-backups");
  useBlockReload(running !== null);

  const run = async (kind: "upload" | "export") => {
    setRunning(kind);
    setNotice(null);
    setError(null);
    try {
      if (kind === "upload") {
        await uploadAppBackup(name.trim() === "" ? null : name.trim());
        setName("");
        setReload((r) => r + 1);
        setNotice(t("settings.backup.uploaded"));
      } else {
        const answer = await exportAppBackup();
        if (typeof answer === "string") setNotice(t("settings.backup.exported", { path: answer }));
        else if (answer) {
          // No window of the program: the browser saves the archive.
          startDownload(answer.download, answer.fileName);
          setNotice(t("settings.backup.downloaded", { name: answer.fileName }));
        }
      }
    } catch (failure) {
      setError(failure);
    } finally {
      setRunning(null);
    }
  };

  const restore = async (choice: RestoreChoice) => {
    setChosen(null);
    setRunning("restore");
    setNotice(null);
    setError(null);
    try {
      if (choice.kind === "file") await restoreAppBackupFile(choice.file.path);
      else await restoreAppBackup(choice.backup.id);
      // The prepared copy is put in place by the next start; this tab follows the program there.
      await restartProgram();
    } catch (failure) {
      setError(failure);
      setRunning(null);
    }
  };

  const when = (iso: string) => formatDateTime(iso, i18n.language);
  return (
    <Card testId="backup" title={t("settings.backup.title")} hint={t("settings.backup.hint")}>
      <TextInput
        label={t("settings.backup.nameLabel")}
        placeholder={t("settings.backup.namePlaceholder")}
        value={name}
        maxLength={80}
        disabled={running !== null}
        onChange={setName}
      />
      <div className="flex flex-wrap gap-2">
        <Button variant="primary" isLoading={running === "upload"} disabled={running !== null} onClick={() => void run("upload")}>
          {t("settings.backup.upload")}
        </Button>
        <Button variant="outline" isLoading={running === "export"} disabled={running !== null} onClick={() => void run("export")}>
          {t("settings.backup.export")}
        </Button>
      </div>
      {running === "upload" && <p className="text-sm text-muted">{t("settings.backup.uploading")}</p>}
      {running === "export" && <p className="text-sm text-muted">{t("settings.backup.exporting")}</p>}
      {notice && <p className="text-sm text-success-fg">{notice}</p>}
      <Failure failure={error} />
      <div className="border-t border-line pt-3">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <p className="text-sm font-medium text-body">
            {t("settings.backup.serverTitle", {
              count: list.value?.backups.length ?? 0,
              max: list.value?.maxBackups ?? 20,
            })}
          </p>
          <Button variant="outline" disabled={running !== null} onClick={() => setSource(true)}>
            <FolderOpen size={16} aria-hidden />
            {t("settings.backup.import")}
          </Button>
        </div>
        {list.error !== undefined && !source && <Failure failure={list.error} />}
        <p className="mt-1 text-xs text-muted">{t("settings.backup.limits")}</p>
      </div>
      {source && (
        <RestoreSourceDialog
          list={list}
          onReload={() => setReload((r) => r + 1)}
          onClose={() => setSource(false)}
          onChoose={(choice) => {
            setSource(false);
            setChosen(choice);
          }}
        />
      )}
      <ConfirmDialog
        open={chosen !== null}
        title={t("settings.backup.confirm.title")}
        cancel={t("settings.backup.confirm.cancel")}
        confirm={t("settings.backup.confirm.confirm")}
        danger
        onCancel={() => setChosen(null)}
        onConfirm={() => chosen && void restore(chosen)}
      >
        {chosen?.kind === "file" && (
          <p className="text-sm font-medium text-strong">
            {t("settings.backup.confirm.file", {
              name: chosen.name ?? baseName(chosen.file.path),
              size: formatBytes(chosen.file.size, i18n.language),
              version: chosen.file.appVersion,
            })}
          </p>
        )}
        {chosen?.kind === "server" && (
          <p className="text-sm font-medium text-strong">{chosen.backup.name ?? t("settings.backup.unnamed")}</p>
        )}
        <p className="text-sm text-danger-fg">
          {t("settings.backup.confirm.warning", {
            date: when(chosen?.kind === "file" ? chosen.file.createdAt : (chosen?.backup.createdAt ?? "")),
          })}
        </p>
        <p className="text-sm text-body">{t("settings.backup.confirm.body")}</p>
      </ConfirmDialog>
      {running === "restore" && (
        <div role="status" className="fixed inset-0 z-50 flex items-center justify-center bg-shade/60 backdrop-blur-sm">
          <p className="flex items-center gap-3 rounded-xl bg-elevated px-6 py-4 text-sm font-medium text-strong shadow-xl">
            <RefreshCw size={16} className="animate-spin" aria-hidden />
            {t("settings.backup.restoring")}
          </p>
        </div>
      )}
    </Card>
  );
}

/** "Import data": a backup from the server list or from a file the native side checks. */
function RestoreSourceDialog(props: {
  list: { value?: ServerBackups; error?: unknown; loading?: boolean };
  onReload: () => void;
  onClose: () => void;
  onChoose: (choice: RestoreChoice) => void;
}) {
  const { t, i18n } = useTranslation();
  const [view, setView] = useState<"choice" | "cloud">("choice");
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<unknown>(null);
  // Without a window of the program the page picks the file and uploads it.
  const [pickInPage, setPickInPage] = useState(false);
  const picker = useRef<HTMLInputElement>(null);
  useEffect(() => {
    let live = true;
    dialogsAvailable()
      .then((available) => live && setPickInPage(!available))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);
  const check = async (inspect: () => Promise<{ file: BackupFileInfo | null; name?: string }>) => {
    setChecking(true);
    setError(null);
    try {
      const { file, name } = await inspect();
      if (file) props.onChoose({ kind: "file", file, name });
    } catch (failure) {
      setError(
        failure instanceof UploadFailure
          ? failure.status === 413
            ? t("settings.backup.uploadTooLarge")
            : // A code of the program's own (a full disk) has its own text.
              ERROR_TABLE.has(errorCodeOf(failure.answer))
              ? failure.answer
              : t("settings.backup.uploadFailed", { reason: failure.message })
          : failure,
      );
    } finally {
      setChecking(false);
    }
  };
  const fromFile = () => {
    if (pickInPage) picker.current?.click();
    else void check(async () => ({ file: await inspectAppBackupFile() }));
  };
  const uploaded = (picked: File | undefined) => {
    if (picked) void check(async () => ({ file: await inspectAppBackupFile(await uploadBackupFile(picked)), name: picked.name }));
  };
  const choice = (label: string, hint: string, icon: ReactNode, onClick: () => void, testId: string) => (
    <button
      type="button"
      data-testid={testId}
      disabled={checking}
      onClick={onClick}
      className="flex flex-1 flex-col items-start gap-1 rounded-xl border border-line bg-surface p-4 text-left hover:border-accent disabled:opacity-60"
    >
      <span className="flex items-center gap-2 text-sm font-semibold text-strong">
        {icon}
        {label}
      </span>
      <span className="text-xs text-muted">{hint}</span>
    </button>
  );
  const backups = props.list.value?.backups ?? [];
  return (
    <Modal open label={t("settings.backup.source.title")} onClose={() => !checking && props.onClose()}>
      <div className="flex flex-col gap-4 rounded-2xl border border-line bg-elevated p-6 shadow-xl">
        <div>
          <h2 className="text-lg font-bold text-strong">{t("settings.backup.source.title")}</h2>
          <p className="text-sm text-muted">{t("settings.backup.source.subtitle")}</p>
        </div>
        {view === "choice" ? (
          <div className="flex flex-col gap-3 sm:flex-row">
            {choice(
              t("settings.backup.source.cloud"),
              t("settings.backup.source.cloudHint"),
              <Database size={16} aria-hidden />,
              () => {
                props.onReload();
                setView("cloud");
              },
              "restore-source-cloud",
            )}
            {choice(
              checking ? t("settings.backup.source.checking") : t("settings.backup.source.file"),
              t("settings.backup.source.fileHint"),
              <FolderOpen size={16} aria-hidden />,
              fromFile,
              "restore-source-file",
            )}
            <input
              ref={picker}
              type="file"
              accept=".zip,application/zip"
              hidden
              data-testid="restore-file-input"
              aria-label={t("settings.backup.source.file")}
              onChange={(e) => {
                uploaded(e.target.files?.[0]);
                e.target.value = "";
              }}
            />
          </div>
        ) : (
          <div className="flex flex-col gap-2">
            <div className="flex items-center justify-between">
              <p className="text-sm font-medium text-body">{t("settings.backup.source.cloudTitle")}</p>
              <Button variant="ghost" onClick={props.onReload}>
                <RefreshCw size={14} aria-hidden />
                {t("settings.backup.refresh")}
              </Button>
            </div>
            {props.list.value === undefined && props.list.error === undefined && (
              <p className="text-sm text-muted">{t("settings.backup.loading")}</p>
            )}
            {props.list.value !== undefined && backups.length === 0 && (
              <p className="text-sm text-muted">{t("settings.backup.empty")}</p>
            )}
            <ul className="flex flex-col divide-y divide-line">
              {backups.map((backup) => (
                <li key={backup.id} className="flex items-center justify-between gap-3 py-2" title={backup.fileName}>
                  <div className="min-w-0">
                    <p className="truncate text-sm font-medium text-strong">{backup.name ?? t("settings.backup.unnamed")}</p>
                    <p className="text-xs text-muted">
                      {t("settings.backup.entry", {
                        date: formatDateTime(backup.createdAt, i18n.language),
                        size: formatBytes(backup.size, i18n.language),
                      })}
                    </p>
                  </div>
                  <Button variant="outline" onClick={() => props.onChoose({ kind: "server", backup })}>
                    {t("settings.backup.restore")}
                  </Button>
                </li>
              ))}
            </ul>
            {props.list.error !== undefined && <Failure failure={props.list.error} />}
          </div>
        )}
        <Failure failure={error} />
        <div className="flex justify-end gap-2">
          {view === "cloud" && (
            <Button variant="ghost" onClick={() => setView("choice")}>
              {t("settings.backup.source.back")}
            </Button>
          )}
          <Button variant="ghost" disabled={checking} onClick={props.onClose}>
            {t("settings.backup.source.close")}
          </Button>
        </div>
      </div>
    </Modal>
  );
}

function ErrorReportsCard() {
  const { t } = useTranslation();
  const [enabled, setEnabled] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [asking, setAsking] = useState(false);
  useEffect(() => {
    let current = true;
    getErrorReportsEnabled().then(
      (value) => current && setEnabled(value),
      (failure) => current && setError(failure),
    );
    return () => {
      current = false;
    };
  }, []);
  const change = async (next: boolean) => {
    setAsking(false);
    setBusy(true);
    setError(null);
    try {
      await setErrorReportsEnabled(next);
      setEnabled(next);
    } catch (failure) {
      setError(failure);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card title={t("settings.errorReports.title")}>
      {enabled !== null && (
        <div className="flex items-center justify-between gap-3">
          <span className="text-sm text-body">{t("settings.errorReports.toggle")}</span>
          <Switch
            label={t("settings.errorReports.toggle")}
            checked={enabled}
            disabled={busy}
            onChange={(next) => (next ? void change(true) : setAsking(true))}
          />
        </div>
      )}
      <p className="text-xs text-muted">{t("settings.errorReports.hint")}</p>
      <Failure failure={error} />
      <ConfirmDialog
        open={asking}
        title={t("settings.errorReports.confirm.title")}
        cancel={t("settings.errorReports.confirm.cancel")}
        confirm={t("settings.errorReports.confirm.confirm")}
        danger
        onCancel={() => setAsking(false)}
        onConfirm={() => void change(false)}
      >
        <p className="text-sm text-muted">{t("settings.errorReports.confirm.body")}</p>
      </ConfirmDialog>
    </Card>
  );
}

export default function SettingsScreen() {
  const { t } = useTranslation();
  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-4 p-6">
      <h1 className="text-2xl font-bold text-strong">{t("settings.title")}</h1>
      <AccountCard />
      <LanguageCard />
      <AppearanceCard />
      <UpdatesCard />
      <LabelPrinterCard />
      <ParcelPresetsCard />
      <InvoiceSellersCard />
      <StorageCard />
      <BackupCard />
      <ErrorReportsCard />
    </div>
  );
}
