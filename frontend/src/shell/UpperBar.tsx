import { useCallback, useRef, useState } from "react";
import { CircleHelp, LogOut, Menu, Settings } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router";
import { callServerCommand } from "../api/commands";
import { signOut } from "../api/session";
import { useProfile } from "../auth/profile";
import { PRODUCT_LOGO } from "../catalog/platforms";
import { useDismiss } from "../controls/useDismiss";
import { NotificationBell } from "../server/NotificationBell";
import { openExternal } from "./appearance";
import { VENDOR_CONTACT, VENDOR_SITE } from "./links";

export const NAV_ENTRIES = [
  { key: "dashboard", label: "nav.dashboard" },
  { key: "zamowienia", label: "nav.orders" },
  { key: "oferty", label: "nav.offers" },
  { key: "faktury", label: "nav.invoices" },
  { key: "zwroty", label: "nav.returns" },
  { key: "roruz-ivudivi", label: "nav.orderCourier" },
  { key: "magazyn", label: "nav.warehouse" },
  { key: "integracje", label: "nav.integrations" },
] as const;

/** The navigation entry of a path: its first segment. */
export function activeNavKey(pathname: string): string | undefined {
  const first = pathname.split("/").filter(Boolean)[0];
  return NAV_ENTRIES.find((e) => e.key === first)?.key;
}

export async function signOutManually(): Promise<void> {
  try {
    await callServerCommand("server_logout");
  } catch {
    /* ignored: the front end's session ends anyway */
  }
  signOut("manual");
}

function AccountMenu() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const profile = useProfile();
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(ref, open, close);
  return (
    <div ref={ref} className="relative">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="inline-flex h-9 items-center gap-2 rounded-lg px-3 text-sm text-subtle hover:bg-hover hover:text-strong"
      >
        <Menu size={16} aria-hidden />
        {t("upperBar.more")}
      </button>
      {open && (
        <div role="menu" className="absolute right-0 z-40 mt-2 w-64 rounded-xl border border-line bg-elevated p-1 shadow-xl">
          <div className="border-b border-line px-3 py-2">
            <p className="min-h-5 truncate text-sm font-semibold text-strong" data-testid="profile-name">
              {profile?.fullName ?? ""}
            </p>
            <p className="truncate text-xs text-muted">{profile?.email ?? ""}</p>
          </div>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              navigate("/ustawienia");
            }}
            className="flex w-full items-center gap-2 rounded-md px-3 py-2 text-left text-sm text-body hover:bg-hover"
          >
            <Settings size={16} aria-hidden />
            {t("account.settings")}
          </button>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              void signOutManually();
            }}
            className="flex w-full items-center gap-2 rounded-md px-3 py-2 text-left text-sm text-danger-fg hover:bg-hover"
          >
            <LogOut size={16} aria-hidden />
            {t("account.logout")}
          </button>
        </div>
      )}
    </div>
  );
}

export function UpperBar() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const active = activeNavKey(location.pathname);
  return (
    <header className="flex h-14 shrink-0 items-center gap-4 border-b border-line bg-surface px-4">
      <button type="button" onClick={() => void openExternal(VENDOR_SITE)} className="flex items-center gap-2">
        <img src={PRODUCT_LOGO} alt={t("upperBar.logoAlt")} width={28} height={28} />
        <span className="hidden text-base font-bold text-strong 2xl:inline">{t("upperBar.productName")}</span>
      </button>
      <nav aria-label={t("upperBar.navigation")} className="flex flex-1 items-center gap-1 overflow-x-auto">
        {NAV_ENTRIES.map((entry) => {
          const isActive = entry.key === active;
          return (
            <button
              key={entry.key}
              type="button"
              aria-current={isActive ? "page" : undefined}
              onClick={() => navigate(`/${entry.key}`)}
              className={`h-9 shrink-0 rounded-md px-3 text-sm whitespace-nowrap ${
                isActive ? "font-bold text-nav-active underline underline-offset-8" : "text-subtle hover:bg-hover hover:text-strong"
              }`}
            >
              {t(entry.label)}
            </button>
          );
        })}
      </nav>
      <button
        type="button"
        onClick={() => void openExternal(VENDOR_CONTACT)}
        className="inline-flex h-9 items-center gap-2 rounded-lg px-3 text-sm text-subtle hover:bg-hover hover:text-strong"
      >
        <CircleHelp size={16} aria-hidden />
        <span className="hidden lg:inline">{t("upperBar.help")}</span>
      </button>
      <NotificationBell />
      <AccountMenu />
    </header>
  );
}
