// The settings screen's records and calls.
import { callCommand } from "../../api/commands";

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

export const exportAppBackup = () => callCommand<string | null>("export_app_backup");
export const uploadAppBackup = (name: string | null) => callCommand<ServerBackup>("upload_app_backup", { name });
export const listAppBackups = () => callCommand<ServerBackups>("list_app_backups");
