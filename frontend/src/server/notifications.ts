// Notifications addressed to the seller, polled while an owner is signed in.
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { callCommand } from "../api/commands";
import { failureText } from "../api/failure";

export interface Notification {
  id: string;
  severity: string;
  title: string;
  message: string;
  publishAt: string;
  readAt: string | null;
  linkUrl: string | null;
  linkLabel: string | null;
}

export interface NotificationsState {
  items: Notification[];
  unreadCount: number;
  loaded: boolean;
  error: string | null;
}

const START: NotificationsState = { items: [], unreadCount: 0, loaded: false, error: null };
const POLL_MS = 300000;
const FOCUS_RELOAD_MS = 60000;

export const notificationsStore = createStore<NotificationsState>()(() => ({ ...START }));

let request = 0;
let lastLoadAt = 0;

export function lastNotificationsLoadAt(): number {
  return lastLoadAt;
}

export async function loadNotifications(): Promise<void> {
  const mine = ++request;
  lastLoadAt = Date.now();
  try {
    const answer = await callCommand<{ items: Notification[]; unreadCount: number }>("get_notifications");
    if (mine !== request) return;
    notificationsStore.setState({ items: answer.items ?? [], unreadCount: answer.unreadCount ?? 0, loaded: true, error: null });
  } catch (failure) {
    if (mine !== request) return;
    notificationsStore.setState({ loaded: true, error: failureText(failure) });
  }
}

export async function markNotificationRead(id: string): Promise<void> {
  const item = notificationsStore.getState().items.find((n) => n.id === id);
  if (!item || item.readAt !== null) return;
  const now = new Date().toISOString();
  notificationsStore.setState((s) => ({
    items: s.items.map((n) => (n.id === id ? { ...n, readAt: now } : n)),
    unreadCount: Math.max(0, s.unreadCount - 1),
  }));
  const mine = ++request;
  try {
    const count = await callCommand<number>("mark_notification_read", { id });
    if (mine === request && typeof count === "number") notificationsStore.setState({ unreadCount: count });
  } catch {
    if (mine === request) await loadNotifications();
  }
}

export async function markAllNotificationsRead(): Promise<void> {
  const now = new Date().toISOString();
  notificationsStore.setState((s) => ({
    items: s.items.map((n) => (n.readAt === null ? { ...n, readAt: now } : n)),
    unreadCount: 0,
  }));
  const mine = ++request;
  try {
    const count = await callCommand<number>("mark_all_notifications_read");
    if (mine === request && typeof count === "number") notificationsStore.setState({ unreadCount: count });
  } catch {
    if (mine === request) await loadNotifications();
  }
}

/** Loads now, every 5 minutes and on focus when the last load is a minute old; returns the stop operation. */
export function startNotificationPolling(): () => void {
  void loadNotifications();
  const timer = setInterval(() => void loadNotifications(), POLL_MS);
  const onFocus = () => {
    if (Date.now() - lastLoadAt >= FOCUS_RELOAD_MS) void loadNotifications();
  };
  window.addEventListener("focus", onFocus);
  return () => {
    clearInterval(timer);
    window.removeEventListener("focus", onFocus);
    request++;
    notificationsStore.setState({ ...START });
  };
}

export function useNotifications<T>(selector: (s: NotificationsState) => T): T {
  return useStore(notificationsStore, selector);
}

/** What following a notification's link does: navigate inside, open a web page, or nothing. */
export function notificationLink(url: string | null): { kind: "internal" | "external"; url: string } | null {
  if (!url) return null;
  if (/^(\/[a-z0-9-]+)+$/.test(url)) return { kind: "internal", url };
  if (url.startsWith("https://")) return { kind: "external", url };
  return null;
}
