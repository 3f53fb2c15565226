// Writing the warehouse to a backup file and reading one back (which erases the current warehouse).
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, FileUp } from "lucide-react";
import { Button } from "../../../controls/Button";
import { Modal } from "../../../controls/Modal";
import { TabBar } from "../../../controls/tabs";
import { FailureAlert } from "../../../errors/FailureAlert";
import { formatDateTime } from "../../../lib/format";
import { formatBytes } from "../../../lib/size";
import { EVENTS } from "../../../api/events";
import { listenOperationEvent } from "../../../api/operationEvents";
import {
  cancelBackup,
  exportBackup,
  importBackup,
  inspectBackup,
  loadMap,
  pickSavePath,
  type BackupProgress,
  type BackupSummary,
  type WarehouseMap,
  type Yard,
  unlinkedOrders,
} from "../api";
import { chooseFile, hasDialogs } from "../files";
import { isUploadStopped, type UploadProgress } from "../../../api/upload";
import { DialogFrame } from "../parts";
import { programDateText } from "../../../lib/programClock";
import type { SaveQueue } from "./saveQueue";

export const BACKUP_EXTENSION = "vestrmagazyn";
export const IMPORT_COUNTDOWN_S = 3;

/** "magazyn-YYYY-MM-DD.vestrmagazyn", the seller's date on the program's clock (not the UTC one, which is a day behind after midnight). */
export function backupFileName(base: string, now = new Date(), offset?: number | null): string {
  return `${base}-${programDateText(now, offset)}.${BACKUP_EXTENSION}`;
}

/** All ticked → none; otherwise all. */
export function toggleAllYards(ticked: number[], all: number[]): number[] {
  return all.length > 0 && all.every((id) => ticked.includes(id)) ? [] : [...all];
}

/** The share of the run done, from 0 to 100: the export counts products, the check and the import bytes of the file. */
export function backupPercent(progress: BackupProgress): number {
  const [done, total] =
    progress.run === "export" ? [progress.products, progress.productsTotal ?? 0] : [progress.bytes, progress.bytesTotal ?? 0];
  if (total <= 0) return 0;
  return Math.min(100, Math.floor((done / total) * 100));
}

/** The share of an upload sent, from 0 to 100. */
export function uploadPercent(upload: UploadProgress): number {
  if (upload.total <= 0) return 0;
  return Math.min(100, Math.floor((upload.sent / upload.total) * 100));
}

/** The running upload, export, check or import: how far it is, and a way to stop it. */
function BackupRunProgress(props: {
  progress: BackupProgress | null;
  upload: UploadProgress | null;
  stopping: boolean;
  onStop: () => void;
}) {
  const { t, i18n } = useTranslation();
  const p = props.progress;
  const size = (bytes: number | null) => formatBytes(bytes ?? 0, i18n.language);
  const text = props.upload
    ? t("warehouse.map.backup.progressUpload", { sent: size(props.upload.sent), total: size(props.upload.total) })
    : !p
      ? null
      : p.run === "export"
        ? t("warehouse.map.backup.progressExport", { products: p.products, count: p.productsTotal ?? 0, bytes: size(p.bytes) })
        : p.run === "inspect"
          ? t("warehouse.map.backup.progressInspect", { bytes: size(p.bytes), total: size(p.bytesTotal) })
          : t("warehouse.map.backup.progressImport", { count: p.products, bytes: size(p.bytes), total: size(p.bytesTotal) });
  const percent = props.upload ? uploadPercent(props.upload) : p ? backupPercent(p) : 0;
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-line bg-elevated p-3" aria-live="polite">
      <div
        role="progressbar"
        aria-label={t("warehouse.map.backup.title")}
        aria-valuenow={percent}
        aria-valuemin={0}
        aria-valuemax={100}
        className="h-2 overflow-hidden rounded-full bg-chip"
      >
        <span className="block h-full bg-accent transition-[width]" style={{ width: `${percent}%` }} />
      </div>
      <div className="flex items-center justify-between gap-3">
        <span className="text-sm text-body tabular-nums">{text ?? "…"}</span>
        <Button size="sm" variant="outline" disabled={props.stopping} onClick={props.onStop}>
          {props.stopping ? t("warehouse.map.backup.stopping") : t("warehouse.map.backup.stop")}
        </Button>
      </div>
    </div>
  );
}

function download(address: string, fileName: string): void {
  const link = document.createElement("a");
  link.href = address;
  link.download = fileName;
  link.rel = "noopener";
  document.body.appendChild(link);
  link.click();
  link.remove();
}

export function BackupDialog(props: { yards: Yard[]; queue: SaveQueue; onClose: () => void; onImported: (map: WarehouseMap) => void }) {
  const { t, i18n } = useTranslation();
  const [tab, setTab] = useState<"export" | "import">("export");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [message, setMessage] = useState<string | null>(null);
  // After an import of a catalogue: what the file's missing offer links cost.
  const [linksNotice, setLinksNotice] = useState<string | null>(null);
  const [photosLeftOut, setPhotosLeftOut] = useState<string[]>([]);
  const [progress, setProgress] = useState<BackupProgress | null>(null);
  const [upload, setUpload] = useState<UploadProgress | null>(null);
  const uploadStop = useRef<AbortController | null>(null);
  const [stopping, setStopping] = useState(false);
  // Export.
  const [catalog, setCatalog] = useState(true);
  const allIds = props.yards.map((y) => y.id);
  const [yardIds, setYardIds] = useState<number[]>(allIds);
  // Import.
  const [file, setFile] = useState<{ path: string; name: string } | null>(null);
  const [summary, setSummary] = useState<BackupSummary | null>(null);
  const [acknowledged, setAcknowledged] = useState(false);
  const [finalStep, setFinalStep] = useState(false);
  const [countdown, setCountdown] = useState(0);
  const lastFinal = useRef(0);

  useEffect(() => {
    if (!finalStep || countdown <= 0) return;
    const timer = setTimeout(() => setCountdown((c) => c - 1), 1000);
    return () => clearTimeout(timer);
  }, [finalStep, countdown]);

  // The progress of the run under way; the command's answer ends it.
  useEffect(() => {
    if (!running) return;
    let stop: (() => void) | null = null;
    let gone = false;
    void listenOperationEvent<BackupProgress>(EVENTS.warehouseBackupProgress, (e) => setProgress(e.payload)).then((unlisten) => {
      if (gone) unlisten();
      else stop = unlisten;
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, [running]);

  const stopRun = () => {
    // An upload stops here and now; a run in the program is asked to stop.
    if (uploadStop.current) {
      uploadStop.current.abort();
      return;
    }
    setStopping(true);
    void cancelBackup().catch(() => setStopping(false));
  };

  const run = async (work: () => Promise<void>) => {
    setRunning(true);
    setProgress(null);
    setStopping(false);
    setError(null);
    setMessage(null);
    setLinksNotice(null);
    setPhotosLeftOut([]);
    try {
      await work();
    } catch (failure) {
      setError(failure);
    } finally {
      setRunning(false);
      setProgress(null);
      setStopping(false);
    }
  };

  const doExport = () =>
    run(async () => {
      const fileName = backupFileName(t("warehouse.map.backup.fileName"));
      const filter = { name: t("warehouse.map.backup.fileFilter"), extensions: [BACKUP_EXTENSION] };
      let path: string | null = null;
      if (await hasDialogs()) {
        path = await pickSavePath(t("warehouse.map.backup.exportButton"), fileName, [filter]);
        if (!path) return;
      }
      await props.queue.flushAll();
      const ordered = allIds.filter((id) => yardIds.includes(id));
      const answer = await props.queue.run(() => exportBackup(path, { catalog, yardIds: ordered }), { reloadOnFailure: false });
      if (answer?.download) download(answer.download, answer.fileName || fileName);
      setMessage(t("warehouse.map.backup.exported"));
      setPhotosLeftOut(answer?.photosLeftOut ?? []);
    });

  const chooseBackup = () =>
    run(async () => {
      setSummary(null);
      setAcknowledged(false);
      setFinalStep(false);
      const stop = new AbortController();
      uploadStop.current = stop;
      let picked: Awaited<ReturnType<typeof chooseFile>>;
      try {
        picked = await chooseFile(
          t("warehouse.map.backup.chooseFile"),
          { name: t("warehouse.map.backup.fileFilter"), extensions: [BACKUP_EXTENSION] },
          { onProgress: setUpload, signal: stop.signal },
        );
      } catch (failure) {
        // Stopped by the seller: back to choosing, with nothing to tell.
        if (isUploadStopped(failure)) return;
        throw failure;
      } finally {
        uploadStop.current = null;
        setUpload(null);
      }
      if (!picked) return;
      setFile({ path: picked.path, name: picked.name });
      setSummary(await props.queue.run(() => inspectBackup(picked.path), { reloadOnFailure: false }));
    });

  const doImport = () =>
    run(async () => {
      if (!file || !summary) return;
      props.queue.cancelAll();
      // The question is answered: the import's progress stands alone.
      setFinalStep(false);
      try {
        await props.queue.run(() => importBackup(file.path), { reloadOnFailure: false });
      } catch (failure) {
        setFinalStep(false);
        // An uploaded file is gone once the import has read it: the seller chooses it again.
        if (file.path.startsWith("upload:")) {
          setFile(null);
          setSummary(null);
          setAcknowledged(false);
        }
        throw failure;
      }
      // The import is all or nothing: the file's summary is what went in.
      setFinalStep(false);
      setFile(null);
      setSummary(null);
      setAcknowledged(false);
      setMessage(
        t("warehouse.map.backup.imported", {
          catalog:
            summary.products === null
              ? t("warehouse.map.backup.importedNoCatalog")
              : t("warehouse.map.backup.importedProducts", { count: summary.products }),
          yards: t("warehouse.map.backup.importedYards", { count: summary.yardCount }),
        }),
      );
      if (summary.products !== null) {
        // The file holds no offer links: say what that costs, counting only what this import left (the
        // offers it unlinked, the orders that took nothing through them, the cancellations it left
        // unsettled); what earlier imports left is listed in the event log.
        const parts = [t("warehouse.map.backup.importedNoLinks")];
        try {
          const left = (await unlinkedOrders()).lastImport;
          if (left.offersUnlinked > 0) {
            parts.push(t("warehouse.map.backup.importedUnlinkedOffers", { count: left.offersUnlinked }));
            // The way back to linked offers, where the seller finds them.
            parts.push(t("warehouse.map.backup.importedWayBack"));
          }
          if (left.ordersNotTaken > 0)
            parts.push(t("warehouse.map.backup.importedOrdersNotTaken", { count: left.ordersNotTaken }));
          if (left.ordersNotGivenBack > 0)
            parts.push(t("warehouse.map.backup.importedOrdersNotGivenBack", { count: left.ordersNotGivenBack }));
        } catch {
          // The counts are a help; the warning stands without them.
        }
        setLinksNotice(parts.join(" "));
      }
      const loaded = await props.queue.run(() => loadMap(), { reloadOnFailure: false });
      props.onImported(loaded);
    });

  const switchTab = (next: "export" | "import") => {
    setTab(next);
    setError(null);
    setMessage(null);
    setLinksNotice(null);
    setPhotosLeftOut([]);
    setFinalStep(false);
  };
  const close = () => !running && props.onClose();
  // The summary names the file's first yards only; the rest are counted.
  const yardNames = summary
    ? summary.yards.length
      ? summary.yards.join(", ") + (summary.yardCount > summary.yards.length ? ", …" : "")
      : "—"
    : "";

  return (
    <Modal open label={t("warehouse.map.backup.title")} onClose={close}>
      <DialogFrame
        title={t("warehouse.map.backup.title")}
        subtitle={t("warehouse.map.backup.subtitle", { extension: `.${BACKUP_EXTENSION}` })}
        footer={
          <Button variant="ghost" disabled={running} onClick={close}>
            {t("warehouse.map.backup.close")}
          </Button>
        }
      >
        <TabBar
          label={t("warehouse.map.backup.title")}
          value={tab}
          onChange={switchTab}
          options={[
            { value: "export", label: t("warehouse.map.backup.export"), disabled: running },
            { value: "import", label: t("warehouse.map.backup.import"), disabled: running },
          ]}
        />
        {tab === "export" ? (
          <div className="flex flex-col gap-3">
            <label className="flex items-start gap-3 text-sm">
              <input type="checkbox" checked={catalog} onChange={(e) => setCatalog(e.target.checked)} className="mt-1 accent-accent" />
              <span>
                <span className="block text-strong">{t("warehouse.map.backup.catalog")}</span>
                <span className="block text-xs text-muted">{t("warehouse.map.backup.catalogHint")}</span>
              </span>
            </label>
            <div className="flex items-center justify-between">
              <span className="text-sm font-semibold text-strong">{t("warehouse.map.backup.yards")}</span>
              <Button size="sm" variant="ghost" onClick={() => setYardIds((ticked) => toggleAllYards(ticked, allIds))}>
                {allIds.every((id) => yardIds.includes(id)) ? t("warehouse.map.backup.selectNone") : t("warehouse.map.backup.selectAll")}
              </Button>
            </div>
            {props.yards.map((y) => (
              <label key={y.id} className="flex items-center gap-3 text-sm text-body">
                <input
                  type="checkbox"
                  checked={yardIds.includes(y.id)}
                  onChange={() => setYardIds((l) => (l.includes(y.id) ? l.filter((x) => x !== y.id) : [...l, y.id]))}
                  className="accent-accent"
                />
                {y.name}
              </label>
            ))}
            {!catalog && yardIds.length > 0 && <p className="text-sm text-warning-fg">{t("warehouse.map.backup.mapOnly")}</p>}
            <Button variant="primary" isLoading={running} disabled={!catalog && yardIds.length === 0} onClick={() => void doExport()}>
              {t("warehouse.map.backup.exportButton")}
            </Button>
          </div>
        ) : finalStep ? (
          <div className="flex flex-col gap-3">
            <h3 className="text-base font-semibold text-strong">{t("warehouse.map.backup.finalTitle")}</h3>
            <p className="text-sm text-body">{t("warehouse.map.backup.finalBody")}</p>
            <Button
              variant="danger"
              fullWidth
              isLoading={running}
              disabled={countdown > 0}
              onClick={() => {
                const now = Date.now();
                if (now - lastFinal.current < 2000) return;
                lastFinal.current = now;
                void doImport();
              }}
            >
              {countdown > 0 ? t("warehouse.map.backup.wait", { seconds: countdown }) : t("warehouse.map.backup.finalConfirm")}
            </Button>
            <Button variant="ghost" disabled={running} onClick={() => setFinalStep(false)}>
              {t("warehouse.map.backup.back")}
            </Button>
          </div>
        ) : (
          <div className="flex flex-col gap-3">
            <div className="flex gap-3 rounded-lg border border-danger/40 bg-danger/10 p-3 text-sm">
              <AlertTriangle size={18} className="shrink-0 text-danger-fg" aria-hidden />
              <span>
                <span className="block font-semibold text-strong">{t("warehouse.map.backup.warningTitle")}</span>
                <span className="block text-body">{t("warehouse.map.backup.warning")}</span>
              </span>
            </div>
            <Button variant="outline" icon={FileUp} disabled={running} onClick={() => void chooseBackup()}>
              {file ? (
                <span className="flex flex-col items-start">
                  <span>{file.name}</span>
                  <span className="text-xs text-muted">
                    {t("warehouse.map.backup.fileFrom", { date: summary ? formatDateTime(summary.exportedAt, i18n.language) || "—" : "—" })}
                  </span>
                </span>
              ) : (
                t("warehouse.map.backup.chooseFile")
              )}
            </Button>
            {summary && (
              <div className="flex flex-col gap-1 text-sm text-body">
                <span className="font-semibold text-strong">{t("warehouse.map.backup.after")}</span>
                <span>{t("warehouse.map.backup.replacesYards", { count: summary.yardCount, names: yardNames })}</span>
                <span>
                  {summary.products === null
                    ? t("warehouse.map.backup.noCatalog")
                    : t("warehouse.map.backup.replacesCatalog", { count: summary.products })}
                </span>
                {summary.products !== null && (
                  <span className="flex gap-2 rounded-lg border border-warning/40 bg-warning/10 p-2 text-warning-fg">
                    <AlertTriangle size={16} className="mt-0.5 shrink-0" aria-hidden />
                    <span>{t("warehouse.map.backup.noLinks")}</span>
                  </span>
                )}
                <label className="mt-2 flex items-start gap-3">
                  <input type="checkbox" checked={acknowledged} onChange={(e) => setAcknowledged(e.target.checked)} className="mt-1 accent-accent" />
                  <span>{t("warehouse.map.backup.acknowledge")}</span>
                </label>
              </div>
            )}
            <Button
              variant="danger"
              fullWidth
              cooldownMs={1000}
              disabled={!summary || !acknowledged || running}
              onClick={() => {
                setFinalStep(true);
                setCountdown(IMPORT_COUNTDOWN_S);
              }}
            >
              {t("warehouse.map.backup.importButton")}
            </Button>
          </div>
        )}
        {running && <BackupRunProgress progress={progress} upload={upload} stopping={stopping} onStop={stopRun} />}
        {message && (
          <p role="status" className="text-sm text-success-fg">
            {message}
          </p>
        )}
        {linksNotice && (
          <p role="alert" className="text-sm text-warning-fg">
            {linksNotice}
          </p>
        )}
        {photosLeftOut.length > 0 && (
          <p role="alert" className="text-sm text-warning-fg">
            {t("warehouse.map.backup.photosLeftOut", { names: photosLeftOut.join(", ") })}
          </p>
        )}
        <FailureAlert failure={error} />
      </DialogFrame>
    </Modal>
  );
}
