// The four appearance settings (theme, language, page scale, window mode), each a plain text in
// local storage, applied before the first render.
import { useCallback, useEffect, useState } from "react";
import { StorageKeys, readText, writeText } from "../lib/storage";
import { pluginCall } from "../transport/transport";
import { reportOpenFailure } from "./openFailure";

export type Theme = "light" | "dark";
export type PageScale = "1" | "2" | "3";
export type WindowMode = "fullscreen" | "window";

export function storedTheme(): Theme {
  const value = readText("local", StorageKeys.theme);
  return value === "light" ? "light" : "dark";
}

export function storedPageScale(): PageScale {
  const value = readText("local", StorageKeys.pageScale);
  return value === "2" || value === "3" ? value : "1";
}

export function storedWindowMode(): WindowMode {
  return readText("local", StorageKeys.windowMode) === "fullscreen" ? "fullscreen" : "window";
}

export function applyTheme(theme: Theme): void {
  const root = document.documentElement;
  root.classList.remove(theme === "light" ? "dark" : "light");
  root.classList.add(theme);
}

export function applyPageScale(scale: PageScale): void {
  document.documentElement.setAttribute("data-page-scale", scale);
}

export async function applyWindowMode(mode: WindowMode): Promise<void> {
  try {
    await pluginCall("window", "set_fullscreen", { value: mode === "fullscreen" });
  } catch {
    /* the window keeps its mode */
  }
}

/** Start-up step 1: the stored theme, page scale and window mode. */
export function applyStoredAppearance(): void {
  applyTheme(storedTheme());
  applyPageScale(storedPageScale());
  if (storedWindowMode() === "fullscreen") void applyWindowMode("fullscreen");
}

function useStoredSetting<T extends string>(
  key: string,
  read: () => T,
  apply: (value: T) => void,
): [T, (value: T) => void] {
  const [value, setValue] = useState<T>(read);
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key !== key) return;
      const next = read();
      apply(next);
      setValue(next);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [key, read, apply]);
  const set = useCallback(
    (next: T) => {
      apply(next);
      writeText("local", key, next);
      setValue(next);
    },
    [key, apply],
  );
  return [value, set];
}

export function useTheme(): [Theme, (theme: Theme) => void] {
  return useStoredSetting(StorageKeys.theme, storedTheme, applyTheme);
}

export function usePageScale(): [PageScale, (scale: PageScale) => void] {
  return useStoredSetting(StorageKeys.pageScale, storedPageScale, applyPageScale);
}

export function useWindowMode(): [WindowMode, (mode: WindowMode) => void] {
  const [mode, setMode] = useState<WindowMode>(storedWindowMode);
  const set = useCallback((next: WindowMode) => {
    writeText("local", StorageKeys.windowMode, next);
    setMode(next);
    void applyWindowMode(next);
  }, []);
  return [mode, set];
}

/** Only web addresses may be opened in a new window when the system browser cannot be reached. */
export function isWebAddress(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:";
  } catch {
    return false;
  }
}

/**
 * Opens an address in the system browser. When the system cannot open it (no display, no handler),
 * a web address opens in a new window of this browser; when that is blocked too, or the address is
 * not a web address, the page says so and offers the address itself: a failure is never silent.
 */
export async function openExternal(url: string): Promise<void> {
  try {
    await pluginCall("opener", "open_url", { url });
  } catch (failure) {
    if (isWebAddress(url)) {
      // Opened without "noopener" so that a blocked window can be told from an opened one; the
      // new page is cut off from this one at once (the program's pages send no referrer).
      const opened = window.open(url, "_blank");
      if (opened) {
        opened.opener = null;
        return;
      }
    }
    reportOpenFailure(url, failure);
  }
}
