import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { CircleHelp, LogOut, Menu, Settings } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router";
import { callServerCommand } from "../api/commands";
import { signOut } from "../api/session";
import { useProfile } from "../auth/profile";
import { PRODUCT_LOGO } from "../catalog/platforms";
import { useDismiss } from "../controls/useDismiss";
import { useMenuKeys } from "../controls/useMenuKeys";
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

/** Space between two navigation entries (Tailwind's gap-1). */
const NAV_GAP_PX = 4;

/** How many entries, in order, fit in `available` pixels when each takes its width plus the gap between them. */
export function fittingEntryCount(widths: readonly number[], available: number, gap = NAV_GAP_PX): number {
  let used = 0;
  for (let i = 0; i < widths.length; i++) {
    used += widths[i] + (i > 0 ? gap : 0);
    if (used > available) return i;
  }
  return widths.length;
}

/**
 * The number of navigation entries that fit the bar, measured on a hidden row of all entries
 * whenever the bar's width or the texts change; the rest move into the "Więcej" menu.
 */
function useFittingEntries(texts: readonly string[]) {
  const navRef = useRef<HTMLElement>(null);
  const measureRef = useRef<HTMLDivElement>(null);
  const [count, setCount] = useState(texts.length);
  const key = texts.join("\u0000");
  useLayoutEffect(() => {
    const nav = navRef.current;
    const measure = measureRef.current;
    if (!nav || !measure) return;
    const update = () => {
      // Not laid out (hidden, or a test without layout): show every entry.
      if (nav.clientWidth === 0) return setCount(texts.length);
      const widths = Array.from(measure.children, (child) => (child as HTMLElement).offsetWidth);
      setCount(fittingEntryCount(widths, nav.clientWidth));
    };
    update();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(update);
    observer.observe(nav);
    return () => observer.disconnect();
  }, [key]);
  return { navRef, measureRef, count };
}

const NAV_BUTTON = "h-9 shrink-0 rounded-md px-3 text-sm whitespace-nowrap";

export async function signOutManually(): Promise<void> {
  try {
    await callServerCommand("server_logout");
  } catch {
    /* ignored: the front end's session ends anyway */
  }
  signOut("manual");
}

type NavEntry = (typeof NAV_ENTRIES)[number];

function AccountMenu(props: { hiddenEntries: readonly NavEntry[]; active: string | undefined }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const profile = useProfile();
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(ref, open, close);
  useMenuKeys(menu, trigger, open);
  return (
    <div ref={ref} className="relative">
      <button
        ref={trigger}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="inline-flex h-9 items-center gap-2 rounded-lg px-3 text-sm text-subtle hover:bg-hover hover:text-strong"
      >
        <Menu size={16} aria-hidden />
        {t("upperBar.more")}
      </button>
      {open && (
        <div ref={menu} role="menu" aria-label={t("upperBar.more")} className="absolute right-0 z-40 mt-2 w-64 rounded-xl border border-line bg-elevated p-1 shadow-xl">
          <div className="border-b border-line px-3 py-2">
            <p className="min-h-5 truncate text-sm font-semibold text-strong" data-testid="profile-name">
              {profile?.fullName ?? ""}
            </p>
            <p className="truncate text-xs text-muted">{profile?.email ?? ""}</p>
          </div>
          {props.hiddenEntries.length > 0 && (
            <div className="border-b border-line py-1" data-testid="overflow-entries">
              {props.hiddenEntries.map((entry) => (
                <button
                  key={entry.key}
                  type="button"
                  role="menuitem"
                  aria-current={entry.key === props.active ? "page" : undefined}
                  onClick={() => {
                    setOpen(false);
                    navigate(`/${entry.key}`);
                  }}
                  className={`flex w-full items-center rounded-md px-3 py-2 text-left text-sm hover:bg-hover ${
                    entry.key === props.active ? "font-bold text-nav-active" : "text-body"
                  }`}
                >
                  {t(entry.label)}
                </button>
              ))}
            </div>
          )}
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
  const texts = NAV_ENTRIES.map((entry) => t(entry.label));
  const { navRef, measureRef, count } = useFittingEntries(texts);
  const visible = NAV_ENTRIES.slice(0, count);
  const hidden = NAV_ENTRIES.slice(count);
  const activeHidden = hidden.some((entry) => entry.key === active);
  return (
    <header className="flex h-14 shrink-0 items-center gap-4 border-b border-line bg-surface px-4">
      <button type="button" onClick={() => void openExternal(VENDOR_SITE)} className="flex items-center gap-2">
        <img src={PRODUCT_LOGO} alt={t("upperBar.logoAlt")} width={28} height={28} />
        <span className="hidden text-base font-bold text-strong 2xl:inline">{t("upperBar.productName")}</span>
      </button>
      <nav ref={navRef} aria-label={t("upperBar.navigation")} className="relative flex min-w-0 flex-1 items-center gap-1 overflow-hidden">
        {visible.map((entry) => {
          const isActive = entry.key === active;
          return (
            <button
              key={entry.key}
              type="button"
              aria-current={isActive ? "page" : undefined}
              onClick={() => navigate(`/${entry.key}`)}
              className={`${NAV_BUTTON} ${
                isActive ? "font-bold text-nav-active underline underline-offset-8" : "text-subtle hover:bg-hover hover:text-strong"
              }`}
            >
              {t(entry.label)}
            </button>
          );
        })}
        {/* Off-screen copy of every entry, in the active entry's weight, for measuring. */}
        <div ref={measureRef} aria-hidden className="invisible absolute top-0 left-0 flex gap-1" style={{ width: "max-content" }}>
          {texts.map((text, i) => (
            <span key={NAV_ENTRIES[i].key} className={`${NAV_BUTTON} inline-flex items-center font-bold`}>
              {text}
            </span>
          ))}
        </div>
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
      <AccountMenu hiddenEntries={hidden} active={activeHidden ? active : undefined} />
    </header>
  );
}
