// Screen state backed by web-view storage: local storage for what survives restarts, session
// storage for what lives as long as the window (and is cleared at sign-out).
import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { readJson, writeJson, type StorageKind } from "./storage";

function usePersisted<T>(kind: StorageKind, key: string, defaultValue: T): [T, Dispatch<SetStateAction<T>>] {
  const [value, setValue] = useState<T>(() => {
    const stored = readJson(kind, key);
    return stored === undefined ? defaultValue : (stored as T);
  });
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    writeJson(kind, key, value);
  }, [kind, key, value]);
  return [value, setValue];
}

export function usePersistentState<T>(key: string, defaultValue: T): [T, Dispatch<SetStateAction<T>>] {
  return usePersisted("local", key, defaultValue);
}

export function useSessionState<T>(key: string, defaultValue: T): [T, Dispatch<SetStateAction<T>>] {
  return usePersisted("session", key, defaultValue);
}
