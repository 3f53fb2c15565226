// The update check, the reminder of a put-off update and the installer.
import { useCallback, useEffect, useRef, useState } from "react";
import { callServerCommand } from "../api/commands";
import { failureText } from "../api/failure";
import { StorageKeys, readJson, writeJson } from "../lib/storage";
import { restartProgram } from "../shell/restart";
import { listen, pluginCall } from "../transport/transport";
import { EVENTS } from "../api/events";

export interface UpdateStatus {
  currentVersion: string;
  latestVersion: string;
  updateAvailable: boolean;
  updateRequired: boolean;
  releaseNotes: string | null;
}

export interface UpdateReminder {
  version: string;
  dismissals: number;
  snoozedUntil: number;
}

const DAY = 86400000;

export function readReminder(): UpdateReminder | null {
  const value = readJson("local", StorageKeys.updateReminder) as UpdateReminder | undefined;
  if (!value || typeof value !== "object" || typeof value.version !== "string") return null;
  return value;
}

/** Whether the reminder lets the prompt for `latestVersion` show now. */
export function reminderAllows(reminder: UpdateReminder | null, latestVersion: string, now = Date.now()): boolean {
  if (!reminder || reminder.version !== latestVersion) return true;
  return now >= reminder.snoozedUntil;
}

/** Puts the prompt off: 24 hours the first time, 48 hours every later time for the same version. */
export function putOffUpdate(latestVersion: string, now = Date.now()): UpdateReminder {
  const previous = readReminder();
  const dismissals = previous && previous.version === latestVersion ? previous.dismissals + 1 : 1;
  const reminder = { version: latestVersion, dismissals, snoozedUntil: now + (dismissals === 1 ? DAY : 2 * DAY) };
  writeJson("local", StorageKeys.updateReminder, reminder);
  return reminder;
}

export interface UpdateCheck {
  status: UpdateStatus | null;
  checking: boolean;
  error: string | null;
  lastCheckedAt: number | null;
  check: () => Promise<void>;
}

/**
 * One check answers every automatic asker for a minute: the update gate and the settings card open
 * together on a page loaded at the settings screen, and ask once between them. "Check now" always asks.
 */
const SHARED_CHECK_MS = 60_000;
let sharedCheck: { at: number; answer: Promise<UpdateStatus> } | null = null;

function checkForUpdate(force: boolean): Promise<UpdateStatus> {
  const now = Date.now();
  if (!force && sharedCheck && now - sharedCheck.at < SHARED_CHECK_MS) return sharedCheck.answer;
  const answer = callServerCommand<UpdateStatus>("check_update");
  const entry = { at: now, answer };
  sharedCheck = entry;
  // A failure is not kept: the next asker tries again.
  answer.catch(() => {
    if (sharedCheck === entry) sharedCheck = null;
  });
  return answer;
}

/** Forgets the shared answer (tests). */
export function resetUpdateCheckForTests(): void {
  sharedCheck = null;
}

export function useUpdateCheck(intervalMs?: number): UpdateCheck {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [lastCheckedAt, setLastCheckedAt] = useState<number | null>(null);
  const mounted = useRef(true);

  const run = useCallback(async (busy: boolean) => {
    if (busy) setChecking(true);
    try {
      const result = await checkForUpdate(busy);
      if (!mounted.current) return;
      setStatus(result);
      setError(null);
    } catch (failure) {
      console.warn("check_update:", failure);
      if (!mounted.current) return;
      setError(failureText(failure));
    } finally {
      if (mounted.current) {
        setLastCheckedAt(Date.now());
        if (busy) setChecking(false);
      }
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void run(false);
    if (!intervalMs) {
      return () => {
        mounted.current = false;
      };
    }
    const timer = setInterval(() => {
      if (document.visibilityState === "visible") void run(false);
    }, intervalMs);
    const onVisible = () => {
      if (document.visibilityState === "visible") void run(false);
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      mounted.current = false;
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [run, intervalMs]);

  return { status, checking, error, lastCheckedAt, check: () => run(true) };
}

export interface DownloadProgress {
  downloaded: number;
  total: number;
  percent: number;
}

/** Progress events of the shell's updater while it downloads. */
export const UPDATER_PROGRESS_EVENT = EVENTS.updaterDownloadProgress;

/** What the shell's updater check answers when a newer version is published. */
export interface ShellUpdate {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
}

export interface DownloadEvent {
  event: "Started" | "Progress" | "Finished";
  data?: { contentLength?: number | null; chunkLength?: number };
}

export function nextProgress(progress: DownloadProgress, event: DownloadEvent): DownloadProgress {
  switch (event.event) {
    case "Started": {
      const total = event.data?.contentLength ?? 0;
      return { downloaded: 0, total, percent: 0 };
    }
    case "Progress": {
      const downloaded = progress.downloaded + (event.data?.chunkLength ?? 0);
      return { ...progress, downloaded, percent: progress.total > 0 ? Math.round((downloaded / progress.total) * 100) : 0 };
    }
    case "Finished":
      return { ...progress, percent: 100 };
  }
}

export function useUpdateInstaller() {
  const [progress, setProgress] = useState<DownloadProgress | null>(null);
  const [failed, setFailed] = useState(false);
  const install = useCallback(async () => {
    setFailed(false);
    let current: DownloadProgress = { downloaded: 0, total: 0, percent: 0 };
    setProgress(current);
    let unlisten: (() => void) | null = null;
    try {
      const update = await pluginCall<ShellUpdate | null>("updater", "check");
      if (!update) {
        setFailed(true);
        setProgress(null);
        return;
      }
      unlisten = await listen(UPDATER_PROGRESS_EVENT, (e) => {
        current = nextProgress(current, e.payload as DownloadEvent);
        setProgress(current);
      });
      await pluginCall("updater", "download_and_install", { rid: update.rid });
      await restartProgram();
    } catch {
      setFailed(true);
      setProgress(null);
    } finally {
      unlisten?.();
    }
  }, []);
  return { progress, busy: progress !== null, failed, install };
}
