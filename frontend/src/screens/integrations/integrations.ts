// What the integrations screen shows of the list: search, filters, order and the broken accounts.
import type { PlatformCategory } from "../../catalog/platforms";
import { platformEntry } from "../../catalog/platforms";
import type { Integration, IntegrationStatus, KsefBackupState, KsefBackupStatus } from "./api";
import { foldSearch } from "../../lib/searchFold";

export type CategoryFilter = "all" | PlatformCategory;
export type StatusFilter = "all" | IntegrationStatus;

export interface IntegrationFilters {
  category: CategoryFilter;
  status: StatusFilter;
}

export const DEFAULT_FILTERS: IntegrationFilters = { category: "all", status: "all" };
export const CATEGORIES: readonly PlatformCategory[] = ["marketplace", "courier", "other"];

/** The trimmed search, folded as the lists fold one, is in the name, platform label, shop address or account id. */
export function matchesSearch(item: Integration, search: string): boolean {
  const needle = foldSearch(search.trim());
  if (!needle) return true;
  const haystack = [item.accountName, platformEntry(item.platform).label, item.storeUrl ?? "", item.externalAccountId ?? ""];
  return haystack.some((text) => foldSearch(text).includes(needle));
}

/** Searched accounts per category, for the category filter. */
export function categoryCounts(list: readonly Integration[], search: string): Record<PlatformCategory, number> {
  const counts: Record<PlatformCategory, number> = { marketplace: 0, courier: 0, other: 0 };
  for (const item of list) if (matchesSearch(item, search)) counts[platformEntry(item.platform).category]++;
  return counts;
}

/** The rows to show: search, category and status applied, accounts in error first, otherwise as received. */
export function visibleIntegrations(list: readonly Integration[], search: string, filters: IntegrationFilters): Integration[] {
  const rows = list.filter(
    (item) =>
      matchesSearch(item, search) &&
      (filters.category === "all" || platformEntry(item.platform).category === filters.category) &&
      (filters.status === "all" || item.status === filters.status),
  );
  return [...rows.filter((r) => r.status === "ERROR"), ...rows.filter((r) => r.status !== "ERROR")];
}

/** The banner's names: the first three accounts in error as "name (platform)", and how many more there are. */
export function brokenNames(broken: readonly Integration[]): { names: string; more: number } {
  const names = broken
    .slice(0, 3)
    .map((item) => `${item.accountName} (${platformEntry(item.platform).label})`)
    .join(", ");
  return { names, more: Math.max(0, broken.length - 3) };
}

/** Whether the view already shows exactly the accounts in error. */
export function showsOnlyBroken(search: string, filters: IntegrationFilters): boolean {
  return search.trim() === "" && filters.category === "all" && filters.status === "ERROR";
}

/** The values sent by a connect command: every field trimmed unless it is kept as typed, every other argument empty. */
export function connectArguments(
  args: readonly string[],
  fields: readonly { name: string; untrimmed?: boolean; arg?: string }[],
  values: Record<string, string>,
  organizationId?: string,
): Record<string, string> {
  const out: Record<string, string> = {};
  for (const name of args) out[name] = "";
  for (const field of fields) {
    const value = values[field.name] ?? "";
    out[field.arg ?? field.name] = field.untrimmed ? value : value.trim();
  }
  if (organizationId !== undefined) out.organizationId = organizationId;
  return out;
}

/** The values without the files the page uploaded ("upload:<token>" in a file field): the program removes an upload once a connect has read it, so another try needs the file chosen again. */
export function withoutUploads(values: Record<string, string>, fields: readonly { name: string; file?: readonly string[] }[]): Record<string, string> {
  const uploaded = (name: string) => fields.some((f) => f.name === name && f.file) && (values[name] ?? "").startsWith("upload:");
  return Object.fromEntries(Object.entries(values).filter(([name]) => !uploaded(name)));
}

export interface Organization {
  id: string;
  name: string;
}

/** The organization list of an "err_organization_selection_required" failure, or null when its detail is not one. */
export function organizationsOf(detail: unknown): Organization[] | null {
  let value = detail;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return null;
    }
  }
  if (!Array.isArray(value)) return null;
  const list = value.filter(
    (entry): entry is Organization =>
      typeof entry === "object" && entry !== null && typeof entry.id === "string" && typeof entry.name === "string",
  );
  return list.length > 0 ? list : null;
}

export type { KsefBackupState, KsefBackupStatus } from "./api";

/** The backup state of a KSeF account of this computer, or null when the list has no entry for it. */
export function backupStateOf(backups: readonly KsefBackupStatus[], item: { platform: string; id: number }): KsefBackupState | null {
  if (item.platform !== "ksef") return null;
  return backups.find((b) => b.accountId === item.id)?.state ?? null;
}

/** The NIPs whose backups wait on the server for an account not connected here. */
export function restorableNips(backups: readonly KsefBackupStatus[]): string[] {
  return backups.filter((b) => b.state === "AVAILABLE").map((b) => b.nip);
}

export const BACKUP_PASSWORD_MIN = 12;

/** What the backup form says of its two inputs, and whether it can be saved. */
export function backupPasswordCheck(password: string, repeat: string): { tooShort: boolean; mismatch: boolean; canSave: boolean } {
  const tooShort = password.length > 0 && password.length < BACKUP_PASSWORD_MIN;
  const mismatch = repeat.length > 0 && repeat !== password;
  return { tooShort, mismatch, canSave: password.length >= BACKUP_PASSWORD_MIN && repeat === password };
}
