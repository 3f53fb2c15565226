// The dashboard screen: today's work at the top, the chosen period below, every amount in the
// display currency at NBP rates. All figures come from the dashboard commands.
import {
  AlertTriangle, ArrowRight, Ban, Briefcase, CalendarDays, Check, ChevronDown, Clock, Coffee, Hourglass, Info, Moon,
  Package, PackageCheck, PackageX, RotateCcw, Settings, Tag, Target, TrendingDown, Truck, Wallet, type LucideIcon,
} from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { carrierLabel } from "../../catalog/platforms";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { useErrorMessage } from "../../errors/errorTable";
import { toProgramWall, useProgramClock } from "../../lib/programClock";
import { StorageKeys } from "../../lib/storage";
import { useSessionState } from "../../lib/usePersistentState";
import type { Money } from "../../lib/money";
import { assetUrl } from "../../transport/transport";
import {
  DASHBOARD_CURRENCIES, dashboardApi, type DashboardExchangeRates, type DashboardSales, type DashboardSettings,
  type DashboardToday, type NextPickup, type WorkDay,
} from "./api";
import { ChangeBadge, HeatMap, InflowChart, MonthsChart, Sparkline, StackedBar, TrendChart } from "./charts";
import { capitalise, useFormatters, type Formatters } from "./format";
import {
  averageTrend, change, hoursOf, monthDaysSoFar, monthForecast, parseDateText, resolvePeriod, sparkBuckets, toDateText, trendBuckets, validCustomRange,
  weekdayRow, type Period, type StoredRange,
} from "./math";
import { CurrencyFlag } from "./Flag";
import { OrderMap } from "./OrderMap";
import { Panel, RetryButton, Skeleton, Toggle, useSection, type Section } from "./Panel";
import { SettingsDialog } from "./SettingsDialog";

// The fetch time of the last rates that raised a reload, for the whole run.
let lastRatesFetchedAt: string | null = null;
/** How long the panels wait for the rates and the program's clock before they ask anyway. */
const PANELS_WAIT_MS = 1500;


/** The current time on the program's wall clock, renewed every `ms`. */
function useClock(ms: number): Date {
  useProgramClock(); // renders again once the program's zone is known
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const id = setInterval(() => setNow(new Date()), ms);
    return () => clearInterval(id);
  }, [ms]);
  return toProgramWall(now);
}

/** An instant of the program's answers on the program's wall clock. */
const wall = (text: string) => toProgramWall(new Date(text));
/** Now on the program's wall clock. */
const wallNow = () => toProgramWall(new Date());

function duration(t: (k: string, o?: Record<string, unknown>) => string, ms: number): string {
  const m = Math.max(0, Math.round(ms / 60000));
  return m >= 60 ? t("dashboard.shift.duration", { hours: Math.floor(m / 60), minutes: m % 60 }) : t("dashboard.shift.durationMinutes", { minutes: m });
}

// Filter bar ------------------------------------------------------------------------------

function PeriodPicker(props: { period: Period; onChange: (r: StoredRange) => void }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const [open, setOpen] = useState(false);
  const [from, setFrom] = useState("");
  const [to, setTo] = useState("");
  const box = useRef<HTMLDivElement>(null);
  const today = toDateText(wallNow());
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && setOpen(false);
    document.addEventListener("pointerdown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);
  const choose = (preset: string) => {
    props.onChange({ preset, from: "", to: "" });
    setOpen(false);
  };
  const more = ["month", "prevMonth", "ytd"].includes(props.period.preset);
  const pill = (active: boolean) =>
    `h-8 rounded-lg px-3 text-sm font-medium ${active ? "bg-accent text-on-accent" : "bg-surface text-body hover:bg-hover border border-line"}`;
  const invalid = from !== "" && to !== "" && !validCustomRange(from, to);
  return (
    <div className="flex flex-wrap items-center gap-1.5" ref={box}>
      {(["today", "7d", "30d", "90d"] as const).map((p) => (
        <button key={p} type="button" aria-pressed={props.period.preset === p} className={pill(props.period.preset === p)} onClick={() => choose(p)}>
          {t(`dashboard.filters.preset.${p}`)}
        </button>
      ))}
      <div className="relative">
        <button
          type="button"
          aria-pressed={more || props.period.preset === "custom"}
          aria-expanded={open}
          className={`${pill(more || props.period.preset === "custom")} inline-flex items-center gap-1.5`}
          onClick={() => {
            setFrom(props.period.from);
            setTo(props.period.to);
            setOpen(!open);
          }}
        >
          <CalendarDays size={14} aria-hidden />
          {props.period.preset === "custom" ? f.period(props.period.from, props.period.to) : more ? t(`dashboard.filters.preset.${props.period.preset}`) : t("dashboard.filters.more")}
          <ChevronDown size={14} aria-hidden />
        </button>
        {open && (
          <div className="absolute left-0 z-20 mt-1 flex w-72 flex-col gap-1 rounded-xl border border-line bg-elevated p-2 shadow-xl">
            {(["month", "prevMonth", "ytd"] as const).map((p) => (
              <button key={p} type="button" className="flex items-center justify-between rounded-md px-2 py-1.5 text-left text-sm text-body hover:bg-hover" onClick={() => choose(p)}>
                {t(`dashboard.filters.preset.${p}`)}
                {props.period.preset === p && <Check size={14} aria-hidden />}
              </button>
            ))}
            <div className="mt-1 flex flex-col gap-2 border-t border-line px-2 pt-2">
              <span className="flex items-center justify-between text-sm font-medium text-strong">
                {t("dashboard.filters.preset.custom")}
                {props.period.preset === "custom" && <Check size={14} aria-hidden />}
              </span>
              <div className="flex gap-2">
                <label className="flex flex-1 flex-col gap-1 text-xs text-muted">
                  {t("dashboard.filters.from")}
                  <input type="date" className="h-8 rounded-md border border-line bg-surface px-1 text-sm text-body" value={from} max={to || today} onChange={(e) => setFrom(e.target.value)} />
                </label>
                <label className="flex flex-1 flex-col gap-1 text-xs text-muted">
                  {t("dashboard.filters.to")}
                  <input type="date" className="h-8 rounded-md border border-line bg-surface px-1 text-sm text-body" value={to} min={from} max={today} onChange={(e) => setTo(e.target.value)} />
                </label>
              </div>
              {invalid && <p className="text-xs text-danger-fg">{t("dashboard.filters.customInvalid")}</p>}
              <button
                type="button"
                disabled={!validCustomRange(from, to)}
                className="h-8 rounded-lg bg-accent text-sm font-medium text-on-accent disabled:opacity-50"
                onClick={() => {
                  props.onChange({ preset: "custom", from, to });
                  setOpen(false);
                }}
              >
                {t("dashboard.filters.apply")}
              </button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}

/** A short note in the success or warning colour, after its icon (a tick by default). */
function ToneNote(props: { tone: "success" | "warning"; icon?: LucideIcon; children: ReactNode }) {
  const Icon = props.icon ?? Check;
  return (
    <span className={`inline-flex items-center gap-1 ${props.tone === "success" ? "text-success-fg" : "text-warning-fg"}`}>
      <Icon size={12} aria-hidden />
      {props.children}
    </span>
  );
}

function CurrencyPicker(props: { currency: string | null; rates: DashboardExchangeRates | undefined; onChoose: (code: string) => void }) {
  const { t, i18n } = useTranslation();
  const f = useFormatters();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => box.current && !box.current.contains(e.target as Node) && setOpen(false);
    document.addEventListener("pointerdown", onDown);
    return () => document.removeEventListener("pointerdown", onDown);
  }, [open]);
  const names = (() => {
    try {
      return new Intl.DisplayNames([i18n.language === "en" ? "en" : "pl"], { type: "currency" });
    } catch {
      return null;
    }
  })();
  const stale = props.rates?.refreshFailed === true;
  const rateOf = (code: string) => props.rates?.rates.find((r) => r.currency === code)?.mid;
  return (
    <div className="relative" ref={box}>
      <button
        type="button"
        aria-expanded={open}
        title={t("dashboard.filters.currency")}
        className="inline-flex h-8 items-center gap-1.5 rounded-lg border border-line bg-surface px-2.5 text-sm font-semibold text-strong hover:bg-hover"
        onClick={() => setOpen(!open)}
      >
        {/* Named by its content, so that the code shown is part of the name. */}
        <span className="sr-only">{`${t("dashboard.filters.currency")}: `}</span>
        {props.currency && <CurrencyFlag code={props.currency} />}
        {props.currency ?? "…"}
        {stale && <AlertTriangle size={14} className="text-warning-fg" aria-label={t("dashboard.filters.ratesStale")} />}
        <ChevronDown size={14} aria-hidden />
      </button>
      {open && (
        <div className="absolute right-0 z-20 mt-1 flex w-80 flex-col gap-1 rounded-xl border border-line bg-elevated p-2 shadow-xl">
          <p className="px-2 pb-1 text-xs text-muted">{t("dashboard.filters.currencyHint")}</p>
          {DASHBOARD_CURRENCIES.map((code) => {
            const mid = rateOf(code);
            return (
              <button
                key={code}
                type="button"
                className="flex items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-hover"
                onClick={() => {
                  props.onChoose(code);
                  setOpen(false);
                }}
              >
                <CurrencyFlag code={code} />
                <span className="w-10 font-semibold text-strong">{code}</span>
                <span className="min-w-0 flex-1 truncate text-muted">{names?.of(code) ?? ""}</span>
                <span className="text-xs text-subtle tabular-nums">{code === "PLN" ? "" : mid ? `1 = ${f.rate(mid)}` : "—"}</span>
                <span className="w-4">{props.currency === code && <Check size={14} aria-hidden />}</span>
              </button>
            );
          })}
          <p className="flex items-start gap-1.5 border-t border-line px-2 pt-2 text-xs text-muted">
            <Info size={12} className="mt-0.5 shrink-0" aria-hidden />
            <span>
              {props.rates?.table && props.rates.effectiveDate
                ? t("dashboard.filters.ratesFrom", { table: props.rates.table, date: f.dayLong(props.rates.effectiveDate) })
                : t("dashboard.filters.ratesNone")}
              {stale ? ` ${t("dashboard.filters.ratesStale")}` : ""}
            </span>
          </p>
        </div>
      )}
    </div>
  );
}

// Today ------------------------------------------------------------------------------------

function ShiftPanel(props: { today: DashboardToday }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const now = useClock(60_000);
  const shift = props.today.shift;
  const start = shift.todayStart ? wall(shift.todayStart) : null;
  const end = shift.todayEnd ? wall(shift.todayEnd) : null;
  const next = shift.nextStart ? wall(shift.nextStart) : null;
  const state = !start || !end ? "dayOff" : now < start ? "beforeShift" : now < end ? "working" : "afterShift";
  const Icon = state === "working" ? Briefcase : state === "beforeShift" ? Coffee : Moon;
  const heading =
    state === "working" ? t("dashboard.shift.working", { time: f.hhmm(end!) })
      : state === "beforeShift" ? t("dashboard.shift.before", { time: f.hhmm(start!) })
      : state === "afterShift" ? t("dashboard.shift.after")
      : t("dashboard.shift.dayOff");
  let big: string;
  let caption: string;
  if (state === "working") [big, caption] = [duration(t, end!.getTime() - now.getTime()), t("dashboard.shift.remaining")];
  else if (state === "beforeShift") [big, caption] = [duration(t, start!.getTime() - now.getTime()), t("dashboard.shift.untilStart")];
  else if (!next) [big, caption] = [t("dashboard.shift.noShifts"), t("dashboard.shift.noShiftsHint")];
  else [big, caption] = [capitalise(f.weekdayTime(next)), t("dashboard.shift.nextShift")];
  const progress = start && end ? Math.min(1, Math.max(0, (now.getTime() - start.getTime()) / (end.getTime() - start.getTime()))) : 0;
  const dateText = capitalise(new Intl.DateTimeFormat(f.locale, { weekday: "long", day: "numeric", month: "long" }).format(now));
  return (
    <div className="flex flex-col gap-3" data-testid="shift-card">
      <div className="flex items-center gap-2 text-sm font-semibold text-strong">
        <Icon size={16} aria-hidden />
        {heading}
      </div>
      <p className="text-xs text-muted">{dateText}</p>
      <div>
        <p className="text-3xl font-bold text-strong">{big}</p>
        <p className="text-sm text-muted">{caption}</p>
      </div>
      {start && end && state !== "afterShift" && (
        <div className="flex flex-col gap-1">
          <div role="progressbar" aria-label={t("dashboard.shift.progress")} aria-valuenow={Math.round(progress * 100)} aria-valuemin={0} aria-valuemax={100} className="h-2 rounded-full bg-chip">
            <div className="h-2 rounded-full bg-accent" style={{ width: `${progress * 100}%` }} />
          </div>
          <div className="flex justify-between text-xs text-faint">
            <span>{f.hhmm(start)}</span>
            <span>{f.hhmm(end)}</span>
          </div>
        </div>
      )}
      <p className="mt-auto text-xs text-muted">{t("dashboard.shift.since", { when: f.weekdayTime(wall(shift.since)) })}</p>
    </div>
  );
}

function TodayCard(props: { label: string; icon: ReactNode; value: ReactNode; line?: ReactNode; onOpen: () => void; children?: ReactNode }) {
  return (
    <button
      type="button"
      onClick={props.onOpen}
      className="group flex min-h-[130px] flex-col gap-2 rounded-2xl border border-line bg-surface p-4 text-left hover:border-line-strong focus-visible:outline-2 focus-visible:outline-accent"
    >
      <span className="flex items-center gap-2 text-[13px] font-medium text-muted">
        {props.icon}
        {props.label}
        <ArrowRight size={14} className="ml-auto opacity-0 transition group-hover:opacity-100 group-focus-visible:opacity-100" aria-hidden />
      </span>
      {props.children ?? (
        <>
          <span className="text-3xl font-bold text-strong">{props.value}</span>
          {props.line && <span className="text-xs text-muted">{props.line}</span>}
        </>
      )}
    </button>
  );
}

function CourierCard(props: { pickup: NextPickup | null; toShip: number; onOpen: () => void }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const now = useClock(30_000);
  const p = props.pickup;
  if (!p) {
    return (
      <TodayCard label={t("dashboard.courier.title")} icon={<Truck size={16} aria-hidden />} value={<span className="text-faint">—</span>} onOpen={props.onOpen}>
        <span className="text-3xl font-bold text-faint">—</span>
        <span className="text-xs text-muted">{t("dashboard.courier.none")}</span>
        <span className="inline-flex items-center gap-1 text-xs font-medium text-accent-label">
          {t("dashboard.courier.order")} <ArrowRight size={12} aria-hidden />
        </span>
      </TodayCard>
    );
  }
  const day = parseDateText(p.date)!;
  const isToday = p.date === toDateText(now);
  const at = (time: string | null) => {
    if (!time) return null;
    const h = hoursOf(time)!;
    return new Date(day.getFullYear(), day.getMonth(), day.getDate(), Math.floor(h), Math.round((h % 1) * 60));
  };
  const from = at(p.timeFrom);
  const to = at(p.timeTo);
  const window = !p.timeFrom ? null : p.timeTo && p.timeTo !== p.timeFrom ? `${p.timeFrom}–${p.timeTo}` : p.timeFrom;
  const arriving = isToday && from !== null && now >= from && (to === null || now < to);
  const progress = arriving ? 1 : !from || !isToday ? 0 : Math.min(1, Math.max(0, 1 - (from.getTime() - now.getTime()) / 14_400_000));
  let headline: string;
  let line: string;
  if (arriving) {
    headline = t("dashboard.courier.arriving");
    line = p.timeTo ? t("dashboard.courier.until", { time: p.timeTo }) : t("dashboard.courier.window", { window });
  } else if (isToday && from) {
    headline = t("dashboard.courier.in", { duration: duration(t, Math.max(60_000, from.getTime() - now.getTime())) });
    line = t("dashboard.courier.window", { window });
  } else if (isToday) {
    headline = t("dashboard.courier.today");
    line = t("dashboard.courier.carrierDecides");
  } else {
    const tomorrow = toDateText(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1)) === p.date;
    headline = tomorrow
      ? capitalise(new Intl.RelativeTimeFormat(f.locale, { numeric: "auto" }).format(1, "day"))
      : `${capitalise(f.weekdayShort(weekdayRow(day)))}, ${f.dayMonth(day)}`;
    line = window ? t("dashboard.courier.window", { window }) : t("dashboard.courier.carrierDecides");
  }
  const more = props.toShip - p.shipmentCount;
  return (
    <TodayCard label="" icon={null} value={null} onOpen={props.onOpen}>
      <span className="flex items-center gap-2 text-[13px] font-medium text-muted">
        <PlatformLogo platform={p.carrier} size={16} />
        {t("dashboard.courier.title")} · {carrierLabel(p.carrier, t)}
      </span>
      <span className="flex items-center gap-2 text-xl font-bold text-strong">
        {arriving && <span className="size-2 animate-pulse rounded-full bg-success" />}
        {headline}
      </span>
      <span className="relative mt-1 h-2 rounded-full bg-chip">
        <span className="absolute inset-y-0 left-0 rounded-full" style={{ width: `${progress * 100}%`, background: "var(--p-seq-5)" }} />
        <Truck size={14} className="absolute -top-1.5 text-strong" style={{ left: `calc(${progress * 100}% - 7px)` }} aria-hidden />
        <PackageCheck size={14} className="absolute -top-1.5 -right-1 text-muted" aria-hidden />
      </span>
      <span className="text-xs text-muted">
        {line} · {t("dashboard.today.parcels", { count: p.shipmentCount })}
      </span>
      {isToday && more > 0 && <span className="text-xs font-medium text-warning-fg">{t("dashboard.courier.moreToShip", { count: more })}</span>}
    </TodayCard>
  );
}

function TodayBlock(props: { today: Section<DashboardToday>; hours: Section<{ cells: number[][] }>; settings: DashboardSettings }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const navigate = useNavigate();
  const errorMessage = useErrorMessage();
  const now = useClock(60_000);
  const { today } = props;
  if (today.error !== undefined) {
    return (
      <div role="alert" className="flex items-center gap-3 rounded-2xl border border-danger bg-surface p-4 text-sm text-danger-fg">
        <AlertTriangle size={16} aria-hidden />
        <span className="flex-1">{errorMessage(today.error)}</span>
        <RetryButton onRetry={today.retry} />
      </div>
    );
  }
  if (!today.data) {
    return (
      <div className="flex flex-col gap-3">
        <Skeleton height={276} />
        <div className="grid gap-3 md:grid-cols-4">
          {[0, 1, 2, 3].map((i) => (
            <Skeleton key={i} height={130} />
          ))}
        </div>
        <Skeleton height={96} />
      </div>
    );
  }
  const d = today.data;
  const since = f.weekdayTime(wall(d.shift.since));
  const row = weekdayRow(now);
  const counts = props.hours.data?.cells[row] ?? Array<number>(24).fill(0);
  const total = counts.reduce((a, b) => a + b, 0);
  const work = props.settings.workHours.find((w) => w.weekday === row + 1 && w.enabled);
  const ws = work ? hoursOf(work.start) : null;
  const we = work ? hoursOf(work.end) : null;
  return (
    <div className={`flex flex-col gap-3 transition-opacity ${today.stale ? "opacity-50" : ""}`}>
      <div className="grid gap-3 rounded-2xl border border-line bg-surface p-4 lg:grid-cols-[minmax(0,1fr)_minmax(0,2fr)]">
        <ShiftPanel today={d} />
        <div className="flex min-w-0 flex-col gap-2">
          <div className="flex items-baseline justify-between gap-2">
            <h2 className="text-[13px] font-medium text-muted">{t("dashboard.shift.inflow")}</h2>
            {total > 0 && <span className="text-sm font-semibold text-strong">{t("dashboard.shift.ordersToday", { count: total, formatted: f.count(total) })}</span>}
          </div>
          <InflowChart counts={counts} start={ws} end={we} now={now} faded={props.hours.stale || (!props.hours.data && props.hours.error === undefined)} />
          <div className="flex flex-wrap items-center gap-3 text-xs text-muted">
            {props.hours.error !== undefined ? (
              <>
                <span className="text-danger-fg">{t("dashboard.shift.inflowFailed")}</span>
                <RetryButton onRetry={props.hours.retry} />
              </>
            ) : (
              <>
                <span className="inline-flex items-center gap-1" data-testid="work-hours">
                  <span className="inline-block h-2 w-3 rounded-sm bg-accent/30" />
                  {work ? t("dashboard.shift.workBlock", { start: work.start, end: work.end }) : t("dashboard.shift.noWorkBlock")}
                </span>
                <span className="inline-flex items-center gap-1">
                  <span className="inline-block h-2 w-3 rounded-sm" style={{ background: "var(--p-seq-5)" }} />
                  {t("dashboard.shift.perHour")}
                </span>
              </>
            )}
          </div>
        </div>
      </div>
      <div className="grid gap-3 md:grid-cols-2 xl:grid-cols-4">
        <TodayCard
          label={t("dashboard.today.newOrders")}
          icon={<PackageCheck size={16} aria-hidden />}
          value={f.count(d.toShip)}
          line={t("dashboard.today.newSince", { count: d.newOrders, since })}
          onOpen={() => navigate("/zamowienia")}
        />
        <CourierCard pickup={d.nextPickup} toShip={d.toShip} onOpen={() => navigate("/roruz-ivudivi")} />
        <TodayCard
          label={t("dashboard.today.returns")}
          icon={<RotateCcw size={16} aria-hidden />}
          value={d.returnsToHandle === null ? <span className="text-faint">—</span> : f.count(d.returnsToHandle)}
          line={
            d.returnsToHandle === null ? undefined : d.returnsToHandle > 0 ? (
              t("dashboard.today.returnsToHandle", { count: d.returnsToHandle })
            ) : (
              <ToneNote tone="success">{t("dashboard.today.returnsNone")}</ToneNote>
            )
          }
          onOpen={() => navigate("/zwroty")}
        />
        <TodayCard
          label={t("dashboard.today.endingOffers")}
          icon={<Tag size={16} aria-hidden />}
          value={f.count(d.endingOffersCount)}
          line={
            d.endingOffersCount > 0 ? (
              <ToneNote tone="warning" icon={AlertTriangle}>{t("dashboard.today.endingHint")}</ToneNote>
            ) : (
              <ToneNote tone="success">{t("dashboard.today.endingNone")}</ToneNote>
            )
          }
          onOpen={() => navigate("/oferty")}
        />
      </div>
      <div className="grid gap-3 md:grid-cols-2 xl:grid-cols-4">
        {[
          { icon: Clock, label: t("dashboard.today.unpaid"), value: f.count(d.unpaid), to: "/zamowienia" },
          { icon: PackageCheck, label: t("dashboard.today.shipped", { since }), value: f.count(d.shippedSince), to: "/roruz-ivudivi" },
          { icon: PackageX, label: t("dashboard.today.soldOut"), value: f.count(d.soldOutOffers), to: "/oferty" },
          { icon: Wallet, label: t("dashboard.today.revenueSince", { since }), value: f.money(d.newRevenue), to: "/zamowienia", missing: d.missingRates },
        ].map((item) => (
          <button
            key={item.to + item.label}
            type="button"
            onClick={() => navigate(item.to)}
            className="flex items-center gap-3 rounded-xl border border-line bg-surface p-3 text-left hover:border-line-strong"
          >
            <span className="flex size-9 items-center justify-center rounded-lg bg-chip text-subtle">
              <item.icon size={16} aria-hidden />
            </span>
            <span className="flex min-w-0 flex-col">
              <span className="truncate text-xs text-muted">{item.label}</span>
              <span className="text-lg font-bold text-strong">{item.value}</span>
              {item.missing && item.missing.length > 0 && (
                <span className="text-xs text-warning-fg">{t("dashboard.missingRates", { currencies: item.missing.join(", ") })}</span>
              )}
            </span>
          </button>
        ))}
      </div>
    </div>
  );
}

// Period panels ----------------------------------------------------------------------------

function RevenuePanel(props: { sales: Section<DashboardSales>; rates: DashboardExchangeRates | undefined }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const [metric, setMetric] = useState<"orders" | "revenue">("revenue");
  return (
    <Panel
      className="xl:col-span-8"
      title={t("dashboard.hero.title")}
      action={
        <Toggle
          label={t("dashboard.trend.metric")}
          value={metric}
          onChange={setMetric}
          options={[
            { value: "orders", label: t("dashboard.metric.orders") },
            { value: "revenue", label: t("dashboard.metric.revenue") },
          ]}
        />
      }
      section={props.sales}
      skeleton={<Skeleton height={320} />}
    >
      {(s) => {
        const { weekly, buckets } = trendBuckets(s.daily);
        const days = s.daily.length;
        const avg = s.previous.orders === 0 || days === 0 ? null : metric === "orders" ? s.previous.orders / days : s.previous.revenue.amountMinor / 100 / days;
        const rc = change(s.revenue.amountMinor, s.previous.revenue.amountMinor);
        const breakdown = s.byCurrency.length > 1 || (s.byCurrency.length === 1 && s.byCurrency[0].currency !== s.currency);
        return (
          <div className="flex flex-col gap-3">
            <p className="text-[clamp(3rem,4vw,4.5rem)] leading-none font-bold tracking-tight text-strong">{f.money(s.revenue)}</p>
            <p className="flex items-center gap-2 text-sm text-muted" title={f.period(s.previous.from, s.previous.to)}>
              {rc === null ? (
                <>
                  <TrendingDown size={14} className="opacity-0" aria-hidden />
                  {t("dashboard.hero.noPrevious")}
                </>
              ) : (
                <>
                  <ChangeBadge value={rc} />
                  {t("dashboard.hero.vsPrevious", { count: days })}
                </>
              )}
            </p>
            {breakdown && (
              <div className="flex flex-col gap-1 rounded-lg bg-sunken p-3 text-sm">
                <span className="text-xs font-semibold text-muted">{t("dashboard.hero.breakdown")}</span>
                <div className="flex flex-wrap gap-4">
                  {s.byCurrency.map((m) => (
                    <span key={m.currency} className="inline-flex items-center gap-1.5">
                      <CurrencyFlag code={m.currency} />
                      {f.money(m)}
                    </span>
                  ))}
                </div>
                <span className="text-xs text-faint">
                  {props.rates?.table && props.rates.effectiveDate
                    ? t("dashboard.hero.converted", { date: f.dayLong(props.rates.effectiveDate), table: props.rates.table })
                    : t("dashboard.hero.noRates")}
                </span>
              </div>
            )}
            {s.missingRates.length > 0 && <p className="text-xs text-warning-fg">{t("dashboard.missingRatesSales", { currencies: s.missingRates.join(", ") })}</p>}
            <div className="flex flex-wrap items-center gap-4 text-xs text-muted">
              <span className="inline-flex items-center gap-1.5">
                <span className="inline-block h-0.5 w-4" style={{ background: "var(--p-seq-5)" }} />
                {t(`dashboard.metric.${metric}`)} · {t(weekly ? "dashboard.trend.weekly" : "dashboard.trend.daily")}
              </span>
              {avg !== null && (
                <span className="inline-flex items-center gap-1.5">
                  <span className="inline-block h-0.5 w-4" style={{ background: "var(--p-chart-muted)" }} />
                  {t("dashboard.trend.previousAverage")}
                </span>
              )}
            </div>
            <TrendChart buckets={buckets} weekly={weekly} metric={metric} previousAverage={avg} today={toDateText(wallNow())} currency={s.currency} />
            {s.orders === 0 && <p className="text-sm text-muted">{t("dashboard.hero.noOrders")}</p>}
          </div>
        );
      }}
    </Panel>
  );
}

function StatCard(props: { label: string; figure: string; change: number | null; days: number; note?: ReactNode; spark?: ReactNode; section: Section<DashboardSales> }) {
  const { t } = useTranslation();
  return (
    <div className="flex min-h-[132px] flex-col gap-1 rounded-2xl border border-line bg-surface p-4">
      <span className="text-[13px] font-medium text-muted">{props.label}</span>
      <div className="flex items-end justify-between gap-2">
        <div className="flex flex-col gap-1">
          <span className="text-2xl font-bold text-strong">{props.figure}</span>
          <span className="flex items-center gap-1.5 text-xs text-muted">
            {props.change === null ? t("dashboard.hero.noPrevious") : (
              <>
                <ChangeBadge value={props.change} small />
                {t("dashboard.hero.vsPrevious", { count: props.days })}
              </>
            )}
          </span>
          {props.note && <span className="text-xs text-muted">{props.note}</span>}
        </div>
        {props.spark}
      </div>
    </div>
  );
}

function StatsColumn(props: { sales: Section<DashboardSales> }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const s = props.sales.data;
  if (!s || props.sales.error !== undefined) {
    return (
      <div className="flex flex-col gap-3 xl:col-span-4">
        {props.sales.error !== undefined ? (
          <Panel section={props.sales}>{() => null}</Panel>
        ) : (
          [0, 1, 2].map((i) => <Skeleton key={i} height={132} />)
        )}
      </div>
    );
  }
  const spark = sparkBuckets(s.daily);
  // The program's own average of the previous period: its revenue over the orders that revenue
  // counts, as the range's average is (an order in a currency without a rate counts in neither).
  const prevAverage = s.previous.averageOrder?.amountMinor ?? null;
  return (
    <div className={`flex flex-col gap-3 xl:col-span-4 ${props.sales.stale ? "opacity-50" : ""}`}>
      <StatCard
        section={props.sales}
        label={t("dashboard.stats.orders")}
        figure={f.count(s.orders)}
        change={change(s.orders, s.previous.orders)}
        days={s.daily.length}
        note={s.cancelled > 0 ? t("dashboard.stats.cancelled", { count: s.cancelled }) : undefined}
        spark={<Sparkline values={spark.map((b) => b.orders)} label={t("dashboard.stats.ordersTrend")} />}
      />
      <StatCard
        section={props.sales}
        label={t("dashboard.stats.average")}
        figure={s.averageOrder ? f.money(s.averageOrder) : "—"}
        change={s.averageOrder && prevAverage !== null ? change(s.averageOrder.amountMinor, prevAverage) : null}
        days={s.daily.length}
        spark={<Sparkline values={averageTrend(spark)} label={t("dashboard.stats.averageTrend")} />}
      />
      <StatCard
        section={props.sales}
        label={t("dashboard.stats.items")}
        figure={f.count(s.items)}
        change={change(s.items, s.previous.items)}
        days={s.daily.length}
        note={s.orders > 0 ? t("dashboard.stats.perOrder", { value: new Intl.NumberFormat(f.locale, { maximumFractionDigits: 1 }).format(s.items / s.orders) }) : undefined}
      />
    </div>
  );
}

function AccountsPanel(props: { sales: Section<DashboardSales> }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const [hover, setHover] = useState<string | null>(null);
  return (
    <Panel title={t("dashboard.accounts.title")} section={props.sales} className="flex-1" skeleton={<Skeleton height={160} />}>
      {(s) => {
        const ids = s.accounts.map((a) => a.accountId).sort((a, b) => a - b);
        const colour = (id: number) => `var(--p-chart-${(ids.indexOf(id) % 8) + 1})`;
        const selling = s.accounts.filter((a) => a.orders > 0).sort((a, b) => b.orders - a.orders);
        type Row = { key: string; label: string; platform: string | null; orders: number; revenue: number; colour: string };
        let rows: Row[] = selling.map((a) => ({ key: String(a.accountId), label: a.account, platform: a.platform, orders: a.orders, revenue: a.revenue.amountMinor, colour: colour(a.accountId) }));
        if (rows.length > 6) {
          const rest = rows.slice(5);
          rows = [
            ...rows.slice(0, 5),
            { key: "other", label: t("dashboard.accounts.other", { count: rest.length }), platform: null, orders: rest.reduce((n, r) => n + r.orders, 0), revenue: rest.reduce((n, r) => n + r.revenue, 0), colour: "var(--p-chart-muted)" },
          ];
        }
        if (rows.length === 0) return <p className="text-sm text-faint">{t("dashboard.accounts.empty")}</p>;
        const totalOrders = rows.reduce((n, r) => n + r.orders, 0);
        const totalRevenue = rows.reduce((n, r) => n + r.revenue, 0);
        const share = (v: number, total: number) => (total > 0 ? f.percent(v / total, 1) : "—");
        const lit = rows.find((r) => r.key === hover);
        return (
          <div className="flex flex-col gap-3">
            {totalOrders > 0 && <StackedBar label={t("dashboard.metric.orders")} segments={rows.map((r) => ({ key: r.key, value: r.orders, colour: r.colour, label: r.label }))} onHover={setHover} />}
            {totalRevenue > 0 && <StackedBar label={t("dashboard.metric.revenue")} segments={rows.map((r) => ({ key: r.key, value: r.revenue, colour: r.colour, label: r.label }))} onHover={setHover} />}
            {lit && (
              <p className="text-xs text-muted">
                {lit.label}: {f.count(lit.orders)} {t("dashboard.map.orders")} ({share(lit.orders, totalOrders)}) · {f.money({ amountMinor: lit.revenue, currency: s.currency })} ({share(lit.revenue, totalRevenue)})
              </p>
            )}
            <ul className="flex flex-col gap-2">
              {rows.map((r) => (
                <li key={r.key} className="flex items-center gap-2 text-sm">
                  <span className="size-2.5 shrink-0 rounded-full" style={{ background: r.colour }} />
                  {r.platform && <PlatformLogo platform={r.platform} size={28} />}
                  <span className="flex min-w-0 flex-1 flex-col">
                    <span className="truncate font-medium text-strong">{r.label}</span>
                    <span className="text-xs text-muted">
                      {t("dashboard.accounts.ordersCount", { count: r.orders })} · {share(r.orders, totalOrders)}
                    </span>
                  </span>
                  <span className="flex flex-col items-end">
                    <span className="font-semibold text-strong tabular-nums">{f.money({ amountMinor: r.revenue, currency: s.currency })}</span>
                    <span className="text-xs text-muted">{share(r.revenue, totalRevenue)}</span>
                  </span>
                </li>
              ))}
            </ul>
          </div>
        );
      }}
    </Panel>
  );
}

function StatusesPanel(props: { sales: Section<DashboardSales> }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const [hover, setHover] = useState<string | null>(null);
  return (
    <Panel title={t("dashboard.statuses.title")} section={props.sales} skeleton={<Skeleton height={96} />}>
      {(s) => {
        const items = [
          { key: "unpaid", value: s.statuses.unpaid, colour: "var(--p-warning)", icon: Clock },
          { key: "toShip", value: s.statuses.toShip, colour: "var(--p-info)", icon: Package },
          { key: "shipped", value: s.statuses.shipped, colour: "var(--p-success)", icon: Truck },
          { key: "cancelled", value: s.statuses.cancelled, colour: "var(--p-danger)", icon: Ban },
        ];
        const sum = items.reduce((n, i) => n + i.value, 0);
        const lit = items.find((i) => i.key === hover);
        return (
          <div className="flex flex-col gap-3">
            <StackedBar label={t("dashboard.statuses.aria")} segments={items.map((i) => ({ key: i.key, value: i.value, colour: i.colour, label: i.key }))} onHover={setHover} />
            {lit && <p className="text-xs text-muted">{t(`dashboard.statuses.${lit.key}`)}: {f.count(lit.value)}</p>}
            <div className="grid grid-cols-2 gap-2">
              {items.map((i) => (
                <div key={i.key} className="flex items-center gap-2 text-sm">
                  <span className="size-2.5 rounded-full" style={{ background: i.colour }} />
                  <i.icon size={14} className="text-muted" aria-hidden />
                  <span className="flex-1 truncate text-body">{t(`dashboard.statuses.${i.key}`)}</span>
                  <span className="font-semibold text-strong tabular-nums">{f.count(i.value)}</span>
                  <span className="w-9 text-right text-xs text-muted">{sum > 0 ? f.percent(i.value / sum) : ""}</span>
                </div>
              ))}
            </div>
          </div>
        );
      }}
    </Panel>
  );
}

/** The goal and the forecast of `month` ("YYYY-MM"), the last month of the monthly answer. */
function GoalBox(props: { month: string; revenue: Money; goal: Money | null; onSet: () => void }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const forecast = monthForecast(props.revenue.amountMinor, ...monthDaysSoFar(props.month, wallNow()));
  const fm = (v: number) => f.money({ amountMinor: v, currency: props.revenue.currency });
  if (!props.goal || props.goal.amountMinor <= 0) {
    return (
      <div className="flex flex-wrap items-center justify-between gap-2 rounded-xl bg-sunken p-3 text-sm">
        <span className="text-muted">
          {t("dashboard.goal.forecast")}: <span className="font-semibold text-strong">{fm(forecast)}</span>
        </span>
        <button type="button" onClick={props.onSet} className="inline-flex items-center gap-1 text-sm font-medium text-accent-label">
          <Target size={14} aria-hidden />
          {t("dashboard.goal.set")}
        </button>
      </div>
    );
  }
  const g = props.goal.amountMinor;
  const r = props.revenue.amountMinor;
  return (
    <div className="flex flex-col gap-2 rounded-xl bg-sunken p-3 text-sm">
      <div className="flex items-baseline justify-between gap-2">
        <span>
          <span className="font-bold text-strong">{fm(r)}</span> <span className="text-muted">{t("dashboard.goal.of", { goal: fm(g) })}</span>
        </span>
        <span className="font-semibold text-strong">{f.percent(r / g)}</span>
      </div>
      <div role="progressbar" aria-label={t("dashboard.goal.label")} aria-valuenow={Math.min(100, Math.round((r / g) * 100))} aria-valuemin={0} aria-valuemax={100} className="relative h-2 rounded-full bg-chip">
        <div className="h-2 rounded-full" style={{ width: `${Math.min(100, (r / g) * 100)}%`, background: "var(--p-seq-5)" }} />
        <div className="absolute -top-1 h-4 w-0.5 bg-strong" style={{ left: `${Math.min(100, (forecast / g) * 100)}%` }} />
      </div>
      <div className="flex flex-wrap items-center justify-between gap-2 text-xs">
        <span className="text-muted">
          {t("dashboard.goal.forecast")}: {fm(forecast)}
        </span>
        {forecast >= g ? (
          <ToneNote tone="success">{t("dashboard.goal.onTrack")}</ToneNote>
        ) : (
          <ToneNote tone="warning" icon={TrendingDown}>{t("dashboard.goal.short", { amount: fm(g - forecast) })}</ToneNote>
        )}
      </div>
    </div>
  );
}

function OfferThumb(props: { src: string | null }) {
  const [failed, setFailed] = useState(false);
  if (!props.src || failed) {
    return (
      <span className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-sunken text-faint">
        <Package size={18} aria-hidden />
      </span>
    );
  }
  // The offers list's address rule: a stored local picture through the asset route, a web picture as it is.
  return <img src={assetUrl(props.src)} alt="" className="size-10 shrink-0 rounded-lg object-cover" onError={() => setFailed(true)} />;
}

/** Six offer-row placeholders. */
function RowSkeletons() {
  return (
    <div className="flex flex-col gap-2">
      {[0, 1, 2, 3, 4, 5].map((i) => (
        <Skeleton key={i} height={58} />
      ))}
    </div>
  );
}

// The screen ---------------------------------------------------------------------------------

export default function DashboardScreen() {
  const { t } = useTranslation();
  const f = useFormatters();
  const navigate = useNavigate();
  const errorMessage = useErrorMessage();
  const [range, setRange] = useSessionState<StoredRange>(StorageKeys.dashboardRange, { preset: "30d", from: "", to: "" });
  const [monthsSpan, setMonthsSpan] = useSessionState<number>(StorageKeys.dashboardMonths, 12);
  const [reload, setReload] = useState(0);
  const [tick, setTick] = useState(0);
  const [pending, setPending] = useState<string | null>(null);
  const [currencyError, setCurrencyError] = useState<unknown>(undefined);
  const [savedSettings, setSavedSettings] = useState<DashboardSettings | null>(null);
  const [dialog, setDialog] = useState(false);
  const [monthMetric, setMonthMetric] = useState<"orders" | "revenue">("revenue");
  useEffect(() => {
    const id = setInterval(() => setTick((n) => n + 1), 300_000);
    return () => clearInterval(id);
  }, []);

  const clockOffset = useProgramClock(); // the screen's days follow the program's zone once it is known
  const period = resolvePeriod(range, wallNow());
  const todayText = toDateText(wallNow());
  const settings = useSection("settings", {}, () => dashboardApi.settings(), 0);
  const rates = useSection("rates", {}, () => dashboardApi.rates(), 0);
  const current = savedSettings ?? settings.data ?? null;
  const currency = pending ?? current?.displayCurrency ?? null;

  // The panels ask once the rates and the program's clock are known, so that a first answer of new
  // rates (or a day that moves with the program's zone) does not send every panel twice. A slow
  // rates fetch holds them back for a moment only; rates that arrive later reload the panels.
  const [waitOver, setWaitOver] = useState(false);
  useEffect(() => {
    const id = setTimeout(() => setWaitOver(true), PANELS_WAIT_MS);
    return () => clearTimeout(id);
  }, []);
  const ratesSettled = rates.data !== undefined || rates.error !== undefined;
  const panelsGo = waitOver || (ratesSettled && clockOffset !== null);
  const panelsStartedBeforeRates = useRef(false);
  if (panelsGo && !ratesSettled) panelsStartedBeforeRates.current = true;
  useEffect(() => {
    const r = rates.data;
    if (!r || !r.updated || !r.fetchedAt || r.fetchedAt === lastRatesFetchedAt) return;
    lastRatesFetchedAt = r.fetchedAt;
    if (panelsStartedBeforeRates.current) setReload((n) => n + 1);
  }, [rates.data]);
  const panelCurrency = panelsGo ? currency : null;

  const today = useSection("today", panelCurrency ? { currency: panelCurrency } : null, (i) => dashboardApi.today(i.currency), reload + tick);
  const todayHours = useSection("todayHours", panelsGo ? { from: todayText, to: todayText } : null, (i) => dashboardApi.orderHours(i), reload + tick);
  const rangeInput = panelCurrency ? { from: period.from, to: period.to, currency: panelCurrency } : null;
  const sales = useSection("sales", rangeInput, (i) => dashboardApi.sales(i), reload);
  // The months end with the program's current one: a screen left open into a new month (or year)
  // asks again, as the period's panels do with a new day.
  const monthlyInput = panelCurrency ? { months: monthsSpan === 24 ? 24 : 12, currency: panelCurrency, month: todayText.slice(0, 7) } : null;
  const monthly = useSection("monthly", monthlyInput, (i) => dashboardApi.monthly({ months: i.months, currency: i.currency }), reload);
  const regions = useSection("regions", rangeInput, (i) => dashboardApi.regions(i), reload);
  const topOffers = useSection("topOffers", rangeInput ? { ...rangeInput, limit: 8 } : null, (i) => dashboardApi.topOffers(i), reload);
  // A period of today alone is the inflow chart's own request: one answer serves both.
  const periodIsToday = period.from === todayText && period.to === todayText;
  const periodHours = useSection("hours", panelsGo && !periodIsToday ? { from: period.from, to: period.to } : null, (i) => dashboardApi.orderHours(i), reload);
  const hours = periodIsToday ? todayHours : periodHours;

  const chooseCurrency = async (code: string) => {
    if (!current) return;
    setPending(code);
    setCurrencyError(undefined);
    try {
      const saved = await dashboardApi.saveSettings({ ...current, displayCurrency: code });
      setSavedSettings(saved);
    } catch (failure) {
      setCurrencyError(failure);
    } finally {
      setPending(null);
    }
  };

  const shownGoal: Money | null = monthly.data?.goal ?? (current?.monthlyRevenueGoal && current.monthlyRevenueGoal.currency === currency ? current.monthlyRevenueGoal : null);

  return (
    <div className="flex flex-col gap-4 p-4 md:p-6">
      {/* The screen shows no title of its own; its name is there for those who go by headings. */}
      <h1 className="sr-only">{t("nav.dashboard")}</h1>
      <div className="sticky top-0 z-10 -mx-4 flex flex-wrap items-center gap-3 bg-app px-4 py-2 md:-mx-6 md:px-6">
        <PeriodPicker period={period} onChange={setRange} />
        <span className="text-sm text-body">
          {f.period(period.from, period.to)}
          <span className="text-faint">
            {" · "}
            {t("dashboard.filters.dayCount", { count: period.days, days: f.count(period.days) })}
          </span>
        </span>
        <div className="ml-auto flex items-center gap-2">
          {currencyError !== undefined && (
            <span role="alert" className="text-xs text-danger-fg">
              {errorMessage(currencyError)}
            </span>
          )}
          <CurrencyPicker currency={currency} rates={rates.data} onChoose={(c) => void chooseCurrency(c)} />
          <button
            type="button"
            aria-label={t("dashboard.filters.settings")}
            disabled={!current || !currency}
            onClick={() => setDialog(true)}
            className="flex size-8 items-center justify-center rounded-lg border border-line bg-surface text-subtle hover:bg-hover disabled:opacity-50"
          >
            <Settings size={16} aria-hidden />
          </button>
        </div>
      </div>

      {settings.error !== undefined ? (
        <Panel section={settings}>{() => null}</Panel>
      ) : (
        <div className="grid grid-cols-1 gap-4 xl:grid-cols-12">
          <div className="xl:col-span-12">
            {current ? <TodayBlock today={today} hours={todayHours} settings={current} /> : <Skeleton height={276} />}
          </div>
          <div className="flex items-center gap-3 xl:col-span-12">
            <span className="text-xs font-semibold tracking-wide text-muted uppercase">{t("dashboard.period.label")}</span>
            <span className="text-sm text-body">{f.period(period.from, period.to)}</span>
            <span className="h-px flex-1 bg-line" />
          </div>
          <RevenuePanel sales={sales} rates={rates.data} />
          <StatsColumn sales={sales} />
          <Panel className="xl:col-span-8" title={t("dashboard.map.title")} section={regions} skeleton={<Skeleton height={420} />}>
            {(r) => <OrderMap regions={r} />}
          </Panel>
          <div className="flex flex-col gap-4 xl:col-span-4">
            <AccountsPanel sales={sales} />
            <StatusesPanel sales={sales} />
          </div>
          <Panel
            className="xl:col-span-7"
            title={t("dashboard.monthly.title")}
            section={monthly}
            skeleton={
              <div className="flex flex-col gap-3">
                <Skeleton height={230} />
                <Skeleton height={80} />
              </div>
            }
            action={
              <div className="flex flex-wrap gap-2">
                <Toggle label={t("dashboard.monthly.metric")} value={monthMetric} onChange={setMonthMetric} options={[{ value: "orders", label: t("dashboard.metric.orders") }, { value: "revenue", label: t("dashboard.metric.revenue") }]} />
                <Toggle label={t("dashboard.monthly.span")} value={String(monthsSpan === 24 ? 24 : 12)} onChange={(v) => setMonthsSpan(Number(v))} options={[{ value: "12", label: t("dashboard.monthly.months12") }, { value: "24", label: t("dashboard.monthly.months24") }]} />
              </div>
            }
          >
            {(m) => {
              const last = m.months[m.months.length - 1];
              return (
                <div className="flex flex-col gap-3">
                  <MonthsChart
                    months={m.months.map((x) => ({ month: x.month, orders: x.orders, items: x.items, revenueMinor: x.revenue.amountMinor }))}
                    metric={monthMetric}
                    goal={m.goal ? m.goal.amountMinor / 100 : null}
                    currency={m.currency}
                  />
                  {last && <GoalBox month={last.month} revenue={last.revenue} goal={m.goal} onSet={() => setDialog(true)} />}
                  {m.missingRates.length > 0 && <p className="text-xs text-warning-fg">{t("dashboard.missingRatesSales", { currencies: m.missingRates.join(", ") })}</p>}
                </div>
              );
            }}
          </Panel>
          <Panel className="xl:col-span-5" title={t("dashboard.hours.title")} section={hours} skeleton={<Skeleton height={250} />}>
            {(h) => <HeatMap cells={h.cells} max={h.max} workHours={current?.workHours ?? ([] as WorkDay[])} />}
          </Panel>
          <Panel
            className="xl:col-span-6"
            title={t("dashboard.top.title")}
            section={topOffers}
            skeleton={<RowSkeletons />}
          >
            {(top) => {
              if (top.offers.length === 0) return <p className="text-sm text-faint">{t("dashboard.top.empty")}</p>;
              const largest = Math.max(...top.offers.map((o) => o.quantity));
              return (
                <div className="flex flex-col gap-1">
                  <ol className="flex flex-col gap-1">
                    {top.offers.map((o, i) => {
                      const body = (
                        <>
                          <span className={`w-5 text-center text-sm ${i < 3 ? "font-bold text-strong" : "text-muted"}`}>{i + 1}</span>
                          <OfferThumb src={o.imageUrl} />
                          <span className="flex min-w-0 flex-1 flex-col gap-1">
                            <span className="truncate text-sm font-medium text-strong">{o.title}</span>
                            <span className="flex items-center gap-1.5 text-xs text-muted">
                              <PlatformLogo platform={o.platform} size={16} />
                              {o.account}
                            </span>
                            <span className="h-1 rounded-full bg-chip">
                              <span className="block h-1 rounded-full" style={{ width: `${largest > 0 ? Math.max(1.5, (o.quantity / largest) * 100) : 0}%`, background: "var(--p-seq-5)" }} />
                            </span>
                          </span>
                          <span className="flex flex-col items-end text-sm">
                            <span className="font-semibold text-strong">{t("dashboard.top.pieces", { value: f.count(o.quantity) })}</span>
                            <span className="text-xs text-muted">{f.money(o.revenue)}</span>
                          </span>
                        </>
                      );
                      return (
                        <li key={`${o.account}-${o.externalId}`}>
                          {o.offerId !== null ? (
                            <button type="button" title={t("dashboard.top.open", { title: o.title })} onClick={() => navigate(`/oferty/${o.offerId}/edycja`)} className="flex w-full items-center gap-3 rounded-lg p-2 text-left hover:bg-hover">
                              {body}
                            </button>
                          ) : (
                            <div className="flex items-center gap-3 p-2">{body}</div>
                          )}
                        </li>
                      );
                    })}
                  </ol>
                  {/* The listed revenue leaves out the amounts it could not convert. */}
                  {top.missingRates.length > 0 && <p className="text-xs text-warning-fg">{t("dashboard.missingRatesSales", { currencies: top.missingRates.join(", ") })}</p>}
                </div>
              );
            }}
          </Panel>
          <Panel
            className="xl:col-span-6"
            title={t("dashboard.ending.title")}
            section={today}
            action={
              today.data && today.data.endingOffersCount > today.data.endingOffers.length ? (
                <button type="button" className="text-xs font-medium text-accent-label" onClick={() => navigate("/oferty")}>
                  {t("dashboard.ending.more", { shown: today.data.endingOffers.length, total: today.data.endingOffersCount })}
                </button>
              ) : undefined
            }
            skeleton={<RowSkeletons />}
          >
            {(d) =>
              d.endingOffers.length === 0 ? (
                <p className="flex items-center gap-2 text-sm text-success-fg">
                  <Check size={14} aria-hidden />
                  {t("dashboard.ending.empty")}
                </p>
              ) : (
                <ul className="flex flex-col gap-1">
                  {d.endingOffers.map((o) => {
                    const badge =
                      o.daysLeft === null
                        ? { cls: "bg-chip text-muted", icon: Hourglass, text: t("dashboard.ending.noSales") }
                        : o.daysLeft === 0
                          ? { cls: "bg-danger/15 text-danger-fg", icon: AlertTriangle, text: t("dashboard.ending.lessThanDay") }
                          : o.daysLeft <= 2
                            ? { cls: "bg-danger/15 text-danger-fg", icon: AlertTriangle, text: t("dashboard.ending.daysLeft", { count: o.daysLeft }) }
                            : o.daysLeft <= 7
                              ? { cls: "bg-warning/15 text-warning-fg", icon: Clock, text: t("dashboard.ending.daysLeft", { count: o.daysLeft }) }
                              : { cls: "bg-chip text-muted", icon: Clock, text: t("dashboard.ending.daysLeft", { count: o.daysLeft }) };
                    return (
                      <li key={o.offerId}>
                        <button type="button" title={t("dashboard.top.open", { title: o.title })} onClick={() => navigate(`/oferty/${o.offerId}/edycja`)} className="flex w-full items-center gap-3 rounded-lg p-2 text-left hover:bg-hover">
                          <OfferThumb src={o.thumbnailUrl} />
                          <span className="flex min-w-0 flex-1 flex-col gap-0.5">
                            <span className="truncate text-sm font-medium text-strong">{o.title}</span>
                            <span className="flex items-center gap-1.5 text-xs text-muted">
                              <PlatformLogo platform={o.platform} size={16} />
                              {o.account} · {t("dashboard.ending.pieces", { count: o.quantity })}
                            </span>
                          </span>
                          <span className={`inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs font-medium ${badge.cls}`}>
                            <badge.icon size={12} aria-hidden />
                            {badge.text}
                          </span>
                        </button>
                      </li>
                    );
                  })}
                </ul>
              )
            }
          </Panel>
        </div>
      )}
      {dialog && current && currency && (
        <SettingsDialog
          open
          settings={current}
          currency={currency}
          shownGoal={shownGoal}
          onClose={() => setDialog(false)}
          onSaved={(s) => {
            setSavedSettings(s);
            setDialog(false);
            setReload((n) => n + 1);
          }}
        />
      )}
    </div>
  );
}

export type { Formatters };
