import { useEffect, useState } from "react";
import { AlertTriangle, Info, X, XCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { callCommand } from "../api/commands";
import { StorageKeys } from "../lib/storage";
import { useSessionState } from "../lib/usePersistentState";

export interface Announcement {
  severity: string;
  message: string;
  publishAt: string;
}

export const announcementId = (a: Announcement): string => `${a.publishAt}|${a.message}`;

const SEVERITY = {
  info: { icon: Info, box: "bg-info/10 text-info-fg" },
  warning: { icon: AlertTriangle, box: "bg-warning/10 text-warning-fg" },
  error: { icon: XCircle, box: "bg-danger/10 text-danger-fg" },
} as const;

/** Announcements for all users, under the upper bar; polled every 5 minutes. */
export function AnnouncementsStrip() {
  const { t } = useTranslation();
  const [list, setList] = useState<Announcement[]>([]);
  const [hidden, setHidden] = useSessionState<string[]>(StorageKeys.announcementsHidden, []);
  useEffect(() => {
    let live = true;
    const load = async () => {
      try {
        const answer = await callCommand<Announcement[]>("get_announcements");
        if (live && Array.isArray(answer)) setList(answer);
      } catch {
        /* keep the previous list */
      }
    };
    void load();
    const timer = setInterval(() => void load(), 300000);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);
  const shown = list.filter((a) => !hidden.includes(announcementId(a)));
  if (shown.length === 0) return null;
  return (
    <ul aria-label={t("announcements.title")} className="flex flex-col gap-1 px-6 pt-2">
      {shown.map((a) => {
        const key = (a.severity in SEVERITY ? a.severity : "info") as keyof typeof SEVERITY;
        const { icon: Icon, box } = SEVERITY[key];
        return (
          <li key={announcementId(a)} className={`flex items-start gap-3 rounded-lg px-4 py-2 text-sm ${box}`}>
            <Icon size={16} className="mt-0.5 shrink-0" aria-hidden />
            <span className="sr-only">{t(`announcements.severity.${key}`)}: </span>
            <span className="flex-1 whitespace-pre-line text-body">{a.message}</span>
            <button
              type="button"
              aria-label={t("announcements.hide")}
              onClick={() => setHidden([...hidden, announcementId(a)])}
              className="rounded p-0.5 hover:bg-hover"
            >
              <X size={14} />
            </button>
          </li>
        );
      })}
    </ul>
  );
}
