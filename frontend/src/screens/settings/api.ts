// The settings screen's records and calls.
import { callCommand } from "../../api/commands";
import { pluginCall } from "../../transport/transport";

/** One parcel template; `id` is null for a new one. Weight in kilograms, sizes in centimetres. */
export interface ParcelPreset {
  id: number | null;
  name: string;
  isDefault: boolean;
  weight: number;
  length: number;
  width: number;
  height: number;
}

export interface Profile {
  email?: string | null;
  name?: string | null;
  surname?: string | null;
  companyName?: string | null;
  taxId?: string | null;
}

export const getParcelPresets = () => callCommand<ParcelPreset[]>("get_parcel_presets");
export const saveParcelPreset = (preset: ParcelPreset) => callCommand<ParcelPreset>("save_parcel_preset", { preset });
export const deleteParcelPreset = (id: number) => callCommand<null>("delete_parcel_preset", { id });
/** The printers of this computer, the chosen one (null = the system's default printer) and the system's default. */
export interface LabelPrinterSettings {
  printers: string[];
  selected: string | null;
  systemDefault: string | null;
  /** "unavailable": no print server answers; printers is empty and systemDefault null. */
  printServer: "available" | "unavailable";
}

export const getLabelPrinterSettings = () => callCommand<LabelPrinterSettings>("get_label_printer_settings");
export const setLabelPrinter = (printer: string | null) => callCommand<null>("set_label_printer", { printer });
export const printLabelTestPage = () => callCommand<null>("print_label_test_page");

export const getErrorReportsEnabled = () => callCommand<boolean>("get_error_reports_enabled");
export const setErrorReportsEnabled = (enabled: boolean) => callCommand<null>("set_error_reports_enabled", { enabled });
export const getProfile = () => callCommand<Profile>("get_profile");
export const updateProfile = (profile: { name: string; surname: string; companyName: string; taxId: string }) =>
  callCommand<Profile>("update_profile", profile);

/** A template number: digits, optionally a comma or full stop and more digits, above zero; else null. */
export function parsePresetNumber(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+([.,]\d+)?$/.test(trimmed)) return null;
  const value = Number(trimmed.replace(",", "."));
  return value > 0 ? value : null;
}

/** One backup kept on the vendor server. */
export interface ServerBackup {
  id: string;
  name: string | null;
  fileName: string;
  size: number;
  createdAt: string;
}

export interface ServerBackups {
  backups: ServerBackup[];
  maxBackups: number;
  maxBytes: number;
}

/** An export where the program has no window: the page downloads the archive from `download`. */
export interface BackupDownload {
  download: string;
  fileName: string;
}

/** The chosen file's path (the program's save dialog), a download (no window), or null (cancelled). */
export const exportAppBackup = () => callCommand<string | BackupDownload | null>("export_app_backup");

/** Whether the program can show its own file dialogs; without a window files travel through the page. */
export const dialogsAvailable = () => pluginCall<boolean>("dialog", "available");

/** Hands a download of the program to the browser, which saves it under `fileName`. */
export function startDownload(address: string, fileName: string): void {
  const link = document.createElement("a");
  link.href = address;
  link.download = fileName;
  link.rel = "noopener";
  document.body.appendChild(link);
  link.click();
  link.remove();
}

/** Sends a file the seller picked to the program; answers the upload's token. */
export async function uploadBackupFile(file: Blob): Promise<string> {
  const answer = await fetch("/transfer/upload", {
    method: "POST",
    body: file,
    credentials: "same-origin",
    headers: { "Content-Type": "application/zip" },
  });
  const text = await answer.text();
  if (!answer.ok) throw new UploadFailure(answer.status, text);
  const parsed = JSON.parse(text) as { upload?: unknown };
  if (typeof parsed.upload !== "string") throw new UploadFailure(answer.status, text);
  return parsed.upload;
}

/** An upload the program refused or could not take, with its HTTP status and answer. */
export class UploadFailure extends Error {
  constructor(
    readonly status: number,
    readonly answer: string,
  ) {
    super(`HTTP ${status}: ${answer}`);
  }
}
export const uploadAppBackup = (name: string | null) => callCommand<ServerBackup>("upload_app_backup", { name });
export const listAppBackups = () => callCommand<ServerBackups>("list_app_backups");

/** What the check of a picked backup file shows (the native side verified its seal and contents). */
export interface BackupFileInfo {
  path: string;
  createdAt: string;
  size: number;
  appVersion: string;
}

/** Checks a backup file: one the program's open dialog picks, or an upload of the page (by its token). */
export const inspectAppBackupFile = (upload?: string) =>
  callCommand<BackupFileInfo | null>("inspect_app_backup_file", upload === undefined ? {} : { upload });
export const restoreAppBackupFile = (path: string) => callCommand<null>("restore_app_backup_file", { path });
export const restoreAppBackup = (id: string) => callCommand<null>("restore_app_backup", { id });

/** The file name of a path, without its folders (either separator). */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

export const STORAGE_CATEGORIES = [
  "shipmentLabels",
  "offerImages",
  "warehouseImages",
  "diagnosticLogs",
  "orders",
  "invoices",
  "returns",
  "shipments",
] as const;
export type StorageCategory = (typeof STORAGE_CATEGORIES)[number];
export const FILE_CATEGORIES: readonly StorageCategory[] = ["shipmentLabels", "offerImages", "warehouseImages", "diagnosticLogs"];

export interface StorageOlderUsage {
  age: number;
  files: number;
  bytes: number | null;
}
export interface StorageCategoryUsage {
  category: StorageCategory;
  files: number;
  bytes: number | null;
  older: StorageOlderUsage[];
}
export interface StorageUsage {
  categories: StorageCategoryUsage[];
  databaseBytes: number;
  databaseFreeBytes: number;
}
export type StorageAutoCleanupAges = Record<StorageCategory, number>;

export const getStorageUsage = () => callCommand<StorageUsage>("get_app_storage_usage");
export const getStorageAutoCleanup = () => callCommand<StorageAutoCleanupAges>("get_app_storage_auto_cleanup");
export const clearStorageCategory = (category: StorageCategory) => callCommand<StorageUsage>("clear_app_storage_category", { category });
export const setStorageAutoCleanup = (category: StorageCategory, age: number) =>
  callCommand<StorageUsage>("set_app_storage_auto_cleanup", { category, age });
export const openStorageFolder = (category: StorageCategory | null) => callCommand<null>("open_app_storage_folder", { category });
export const optimizeDatabase = () =>
  callCommand<{ reclaimedBytes: number; usage: StorageUsage }>("optimize_app_database");
