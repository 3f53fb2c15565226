// The front end's view of the signed-in owner. The owner id persists in local storage;
// everything else lives in memory for the life of the page.
import { useSyncExternalStore } from "react";
import { StorageKeys, clearSessionViewState, readText, removeKey, writeText } from "../lib/storage";

export type SignOutReason = "none" | "expired" | "manual";

interface SessionState {
  ownerId: number | null;
  pendingPhoneOwner: number | null;
  reason: SignOutReason;
}

let state: SessionState | null = null;
const listeners = new Set<() => void>();

/** A stored owner id counts only when it is a positive integer written in decimal. */
export function parseOwnerId(text: string | null): number | null {
  if (text === null || !/^[0-9]+$/.test(text.trim())) return null;
  const n = Number(text.trim());
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

function current(): SessionState {
  if (!state) {
    state = { ownerId: parseOwnerId(readText("local", StorageKeys.ownerId)), pendingPhoneOwner: null, reason: "none" };
  }
  return state;
}

function notify(): void {
  for (const listener of [...listeners]) listener();
}

export function getOwnerId(): number | null {
  return current().ownerId;
}

export function getPendingPhoneOwner(): number | null {
  return current().pendingPhoneOwner;
}

export function getSignOutReason(): SignOutReason {
  return current().reason;
}

export function subscribeSession(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function setOwner(ownerId: number | null): void {
  const s = current();
  if (s.ownerId === ownerId && s.pendingPhoneOwner === null) return;
  state = { ...s, ownerId, pendingPhoneOwner: null };
  notify();
}

export function signIn(ownerId: number): void {
  writeText("local", StorageKeys.ownerId, String(ownerId));
  state = { ...current(), reason: "none" };
  setOwner(ownerId);
}

export function beginPhoneVerification(ownerId: number): void {
  const s = current();
  if (s.pendingPhoneOwner === ownerId && s.ownerId === null) return;
  state = { ownerId: null, pendingPhoneOwner: ownerId, reason: "none" };
  notify();
}

export function signOut(reason: SignOutReason = "expired"): void {
  const s = current();
  if (s.ownerId === null && s.pendingPhoneOwner === null) return;
  removeKey("local", StorageKeys.ownerId);
  clearSessionViewState();
  state = { ownerId: null, pendingPhoneOwner: null, reason };
  notify();
}

export function useOwnerId(): number | null {
  return useSyncExternalStore(subscribeSession, getOwnerId);
}

export function usePendingPhoneOwner(): number | null {
  return useSyncExternalStore(subscribeSession, getPendingPhoneOwner);
}

export function useSignOutReason(): SignOutReason {
  return useSyncExternalStore(subscribeSession, getSignOutReason);
}

/** Forgets the in-memory state so the next read starts from storage (tests only). */
export function resetSessionForTests(): void {
  state = null;
  notify();
}
