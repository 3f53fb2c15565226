// The frame of every dashboard panel, the section state it shows, and the chart tooltip.
import { AlertTriangle, RefreshCw } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { useErrorMessage } from "../../errors/errorTable";

export interface Section<T> {
  data: T | undefined;
  ready: boolean;
  stale: boolean;
  loading: boolean;
  error: unknown;
  retry: () => void;
}

/** A keyed fetch as a section: the last value of the owner stays visible while a new key loads. */
export function useSection<I, T>(name: string, input: I | null, fetcher: (input: I) => Promise<T>, reload: number): Section<T> {
  const [attempt, setAttempt] = useState(0);
  const keyed = useKeyedFetch(input === null ? null : { input, attempt }, (i) => fetcher(i.input), reload, `dashboard:${name}`);
  const last = useRef<{ scope: string; value: T } | null>(null);
  if (keyed.value !== undefined) last.current = { scope: keyed.scope, value: keyed.value };
  const older = last.current && last.current.scope === keyed.scope ? last.current.value : undefined;
  const shown = keyed.value ?? older;
  const pending = keyed.value === undefined && keyed.error === undefined;
  return {
    data: shown,
    ready: shown !== undefined,
    stale: pending && shown !== undefined,
    loading: pending,
    error: keyed.error,
    retry: () => setAttempt((a) => a + 1),
  };
}

export function RetryButton(props: { onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      onClick={props.onRetry}
      className="inline-flex items-center gap-1 rounded-md px-2 py-1 text-xs font-medium text-accent-label hover:bg-hover"
    >
      <RefreshCw size={12} aria-hidden />
      {t("dashboard.retry")}
    </button>
  );
}

export function SectionError(props: { error: unknown; onRetry: () => void }) {
  const errorMessage = useErrorMessage();
  return (
    <div className="flex flex-col items-start gap-2 py-6 text-sm text-danger-fg" role="alert">
      <div className="flex items-center gap-2">
        <AlertTriangle size={16} aria-hidden />
        <span>{errorMessage(props.error)}</span>
      </div>
      <RetryButton onRetry={props.onRetry} />
    </div>
  );
}

export function Skeleton(props: { height: number; className?: string }) {
  return <div className={`animate-pulse rounded-lg bg-chip ${props.className ?? ""}`} style={{ height: props.height }} />;
}

export function Panel<T>(props: {
  title?: ReactNode;
  action?: ReactNode;
  section: Section<T>;
  skeleton?: ReactNode;
  className?: string;
  children: (data: T) => ReactNode;
}) {
  const { section } = props;
  let body: ReactNode;
  if (section.error !== undefined) body = <SectionError error={section.error} onRetry={section.retry} />;
  else if (!section.ready) body = props.skeleton ?? <Skeleton height={128} />;
  else body = <div className={`transition-opacity duration-200 ${section.stale ? "opacity-50" : ""}`}>{props.children(section.data as T)}</div>;
  return (
    <section
      aria-busy={section.loading || section.stale}
      className={`flex min-w-0 flex-col gap-3 rounded-2xl border border-line bg-surface p-4 ${props.className ?? ""}`}
    >
      {(props.title || props.action) && (
        <header className="flex flex-wrap items-center justify-between gap-2">
          {props.title && <h2 className="text-[13px] font-medium text-muted">{props.title}</h2>}
          {props.action}
        </header>
      )}
      {body}
    </section>
  );
}

/** The floating box beside a chart point; never takes the pointer. */
export function Tooltip(props: { x: number; y: number; width: number; children: ReactNode }) {
  const left = props.x > props.width / 2;
  const above = props.y > 96;
  const style: React.CSSProperties = {
    left: left ? undefined : props.x + 14,
    right: left ? props.width - props.x + 14 : undefined,
    top: above ? undefined : props.y + 12,
    bottom: above ? `calc(100% - ${props.y - 12}px)` : undefined,
  };
  return (
    <div
      role="tooltip"
      className="pointer-events-none absolute z-10 min-w-32 rounded-lg border border-line bg-elevated px-3 py-2 text-xs text-body shadow-lg"
      style={style}
    >
      {props.children}
    </div>
  );
}

/** The width of an element, kept up to date. */
export function useWidth<E extends HTMLElement>(): [React.RefObject<E | null>, number] {
  const ref = useRef<E>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth);
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, width];
}

export function Toggle<V extends string>(props: { label: string; value: V; options: { value: V; label: string }[]; onChange: (v: V) => void }) {
  return (
    <div role="group" aria-label={props.label} className="inline-flex rounded-lg bg-chip p-0.5 text-xs">
      {props.options.map((o) => (
        <button
          key={o.value}
          type="button"
          aria-pressed={props.value === o.value}
          onClick={() => props.onChange(o.value)}
          className={`rounded-md px-2.5 py-1 font-medium ${props.value === o.value ? "bg-surface text-strong shadow-sm" : "text-muted hover:text-strong"}`}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}
