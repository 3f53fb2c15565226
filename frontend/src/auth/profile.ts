// The profile summary of the signed-in owner shown in the account menu.
import { useSyncExternalStore } from "react";
import { callCommand, callServerCommand } from "../api/commands";
import { onOwnerChange, ownerGuard } from "../api/operationEvents";
import { isFresh, readOwnerCache, removeOwnerCache, writeOwnerCache } from "../lib/ownerCache";

export interface ProfileSummary {
  email: string;
  fullName: string;
}

export interface ProfileRecord {
  email?: string | null;
  name?: string | null;
  surname?: string | null;
}

const CACHE_NAME = "profile";
export const PROFILE_MAX_AGE_MS = 86400000;

let summary: ProfileSummary | null = null;
let savedAt = 0;
let loading: Promise<ProfileSummary> | null = null;
const listeners = new Set<() => void>();

function notify(): void {
  for (const listener of [...listeners]) listener();
}

export function summaryOf(profile: ProfileRecord): ProfileSummary {
  const fullName = [profile.name ?? "", profile.surname ?? ""].map((s) => s.trim()).filter(Boolean).join(" ");
  return { email: profile.email ?? "", fullName };
}

function keep(next: ProfileSummary): void {
  summary = next;
  savedAt = Date.now();
  if (next.email || next.fullName) writeOwnerCache(CACHE_NAME, next);
  notify();
}

async function fetchSummary(): Promise<ProfileSummary> {
  try {
    return summaryOf(await callCommand<ProfileRecord>("get_profile"));
  } catch {
    try {
      const user = await callServerCommand<{ email?: string } | null>("get_current_user");
      return { email: user?.email ?? "", fullName: "" };
    } catch {
      return { email: "", fullName: "" };
    }
  }
}

export function loadProfile(force = false): Promise<ProfileSummary> {
  if (loading) return loading;
  if (!summary) {
    const cached = readOwnerCache<ProfileSummary>(CACHE_NAME);
    if (cached) {
      summary = cached.value;
      savedAt = cached.savedAt;
      notify();
    }
  }
  if (!force && summary && isFresh(savedAt, PROFILE_MAX_AGE_MS)) return Promise.resolve(summary);
  // The answer is the profile of the owner signed in when it was asked: one
  // that comes after another owner signed in is kept neither as the summary
  // nor in that owner's cache.
  const sameOwner = ownerGuard();
  const asked: Promise<ProfileSummary> = fetchSummary()
    .then((next) => {
      if (sameOwner()) keep(next);
      return next;
    })
    .finally(() => {
      if (loading === asked) loading = null;
    });
  loading = asked;
  return asked;
}

export function setProfile(profile: ProfileRecord): void {
  keep(summaryOf(profile));
}

export function clearProfile(): void {
  removeOwnerCache(CACHE_NAME);
  summary = null;
  savedAt = 0;
  notify();
}

// Another owner never sees the previous owner's summary, nor waits for its read.
onOwnerChange(() => {
  summary = null;
  savedAt = 0;
  loading = null;
  notify();
});

export function useProfile(): ProfileSummary | null {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => summary,
  );
}
