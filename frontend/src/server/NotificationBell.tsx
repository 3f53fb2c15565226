import { useCallback, useRef, useState } from "react";
import { AlertTriangle, ArrowRight, Bell, CheckCircle2, ExternalLink, Info, XCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { Button } from "../controls/Button";
import { useDismiss } from "../controls/useDismiss";
import { useErrorMessage } from "../errors/errorTable";
import { currentLocale } from "../i18n";
import { formatDateTime } from "../lib/format";
import { openExternal } from "../shell/appearance";
import {
  lastNotificationsLoadAt,
  loadNotifications,
  markAllNotificationsRead,
  markNotificationRead,
  notificationLink,
  useNotifications,
  type Notification,
} from "./notifications";

const SEVERITY = {
  info: { icon: Info, tone: "text-info-fg" },
  success: { icon: CheckCircle2, tone: "text-success-fg" },
  warning: { icon: AlertTriangle, tone: "text-warning-fg" },
  error: { icon: XCircle, tone: "text-danger-fg" },
} as const;

export function badgeText(count: number): string {
  return count > 99 ? "99+" : String(count);
}

function Item(props: { item: Notification; onNavigate: (path: string) => void }) {
  const { t } = useTranslation();
  const { item } = props;
  const severity = SEVERITY[item.severity as keyof typeof SEVERITY] ?? SEVERITY.info;
  const Icon = severity.icon;
  const unread = item.readAt === null;
  const link = notificationLink(item.linkUrl);
  const follow = () => {
    if (!link) return;
    void markNotificationRead(item.id);
    if (link.kind === "internal") props.onNavigate(link.url);
    else void openExternal(link.url);
  };
  return (
    <li className={`flex gap-3 px-4 py-3 ${unread ? "bg-accent/5" : ""}`}>
      <Icon size={18} className={`mt-0.5 shrink-0 ${severity.tone}`} aria-hidden />
      <div className="min-w-0 flex-1">
        <button
          type="button"
          className="flex w-full items-center gap-2 text-left text-sm font-semibold text-strong"
          aria-label={unread ? t("notifications.markRead") : undefined}
          onClick={() => unread && void markNotificationRead(item.id)}
        >
          {unread && <span className="size-2 shrink-0 rounded-full bg-accent" aria-hidden />}
          {item.title}
        </button>
        <p className="mt-1 text-sm whitespace-pre-line text-subtle">{item.message}</p>
        <div className="mt-2 flex items-center justify-between gap-2">
          <span className="text-xs text-faint">{formatDateTime(item.publishAt, currentLocale())}</span>
          {link && (
            <button type="button" onClick={follow} className="inline-flex items-center gap-1 text-xs font-medium text-accent-label">
              {item.linkLabel ?? t("notifications.openLink")}
              {link.kind === "internal" ? <ArrowRight size={12} /> : <ExternalLink size={12} />}
            </button>
          )}
        </div>
      </div>
    </li>
  );
}

export function NotificationBell() {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(ref, open, close);
  const items = useNotifications((s) => s.items);
  const unread = useNotifications((s) => s.unreadCount);
  const loaded = useNotifications((s) => s.loaded);
  const error = useNotifications((s) => s.error);
  const label = unread > 0 ? t("notifications.buttonUnread", { count: unread }) : t("notifications.title");
  const toggle = () => {
    if (!open && Date.now() - lastNotificationsLoadAt() >= 60000) void loadNotifications();
    setOpen(!open);
  };
  return (
    <div ref={ref} className="relative">
      <button
        type="button"
        aria-label={label}
        aria-expanded={open}
        onClick={toggle}
        className="relative inline-flex size-9 items-center justify-center rounded-full text-subtle hover:bg-hover hover:text-strong"
      >
        <Bell size={18} />
        {unread > 0 && (
          <span className="absolute -top-0.5 -right-0.5 min-w-4 rounded-full bg-danger px-1 text-[10px] leading-4 font-bold text-on-solid">
            {badgeText(unread)}
          </span>
        )}
      </button>
      {open && (
        <div role="dialog" aria-label={t("notifications.title")} className="absolute right-0 z-40 mt-2 w-96 overflow-hidden rounded-xl border border-line bg-elevated shadow-xl">
          <div className="flex items-center justify-between border-b border-line px-4 py-3">
            <h2 className="text-sm font-semibold text-strong">{t("notifications.title")}</h2>
            {unread > 0 && (
              <button type="button" onClick={() => void markAllNotificationsRead()} className="text-xs font-medium text-accent-label">
                {t("notifications.markAllRead")}
              </button>
            )}
          </div>
          <div className="max-h-96 overflow-y-auto">
            {error && (
              <div className="flex flex-col items-start gap-2 px-4 py-3 text-sm text-danger-fg">
                {errorMessage(error)}
                <Button size="sm" onClick={() => void loadNotifications()}>
                  {t("notifications.retry")}
                </Button>
              </div>
            )}
            {items.length > 0 ? (
              <ul className="divide-y divide-line">
                {items.map((item) => (
                  <Item
                    key={item.id}
                    item={item}
                    onNavigate={(path) => {
                      setOpen(false);
                      navigate(path);
                    }}
                  />
                ))}
              </ul>
            ) : (
              !error && <p className="px-4 py-6 text-center text-sm text-muted">{loaded ? t("notifications.empty") : t("notifications.loading")}</p>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
