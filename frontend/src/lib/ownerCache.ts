// Small records cached in local storage for the owner who wrote them.
import { getOwnerId } from "../api/session";
import { StorageKeys, readJson, removeKey, writeJson } from "./storage";

export interface CachedValue<T> {
  value: T;
  savedAt: number;
}

export function readOwnerCache<T>(name: string): CachedValue<T> | undefined {
  const owner = getOwnerId();
  if (owner === null) return undefined;
  const entry = readJson("local", StorageKeys.cachePrefix + name) as
    | { ownerId?: unknown; savedAt?: unknown; value?: unknown }
    | undefined;
  if (!entry || typeof entry !== "object") return undefined;
  if (entry.ownerId !== owner || typeof entry.savedAt !== "number") return undefined;
  return { value: entry.value as T, savedAt: entry.savedAt };
}

export function writeOwnerCache(name: string, value: unknown): void {
  const owner = getOwnerId();
  if (owner === null) return;
  writeJson("local", StorageKeys.cachePrefix + name, { ownerId: owner, savedAt: Date.now(), value });
}

export function removeOwnerCache(name: string): void {
  removeKey("local", StorageKeys.cachePrefix + name);
}

export function isFresh(savedAt: number, maxAgeMs: number, now = Date.now()): boolean {
  const age = now - savedAt;
  return age >= 0 && age < maxAgeMs;
}
