import { useRef, type KeyboardEvent, type ReactNode } from "react";

export type BadgeTone = "muted" | "accent" | "solid";

const TONES: Record<BadgeTone, string> = {
  muted: "bg-chip text-muted",
  accent: "bg-accent/15 text-accent-fg",
  solid: "bg-accent text-on-accent",
};

export function CountBadge(props: { value: ReactNode; tone?: BadgeTone; className?: string }) {
  return (
    <span
      className={`inline-flex min-w-5 items-center justify-center rounded-full px-1.5 text-xs font-semibold tabular-nums ${
        TONES[props.tone ?? "muted"]
      } ${props.className ?? ""}`}
    >
      {props.value}
    </span>
  );
}

export interface TabOption<V extends string = string> {
  value: V;
  label: string;
  count?: number;
  disabled?: boolean;
}

/** The text of a tab's count; with reserved room counts above 9999 read "9999+". */
export function tabCountText(count: number, reserveCount: boolean): string {
  return reserveCount && count > 9999 ? "9999+" : String(count);
}

/**
 * Tabs in the ARIA tabs pattern: the bar is one Tab stop (the chosen tab, else the first that can be
 * chosen), and the arrow keys, Home and End move between the tabs and choose the one they reach.
 */
export function TabBar<V extends string>(props: {
  label: string;
  options: TabOption<V>[];
  value: V;
  onChange: (value: V, option: TabOption<V>) => void;
  reserveCount?: boolean;
}) {
  const bar = useRef<HTMLDivElement>(null);
  const enabled = props.options.filter((o) => !o.disabled);
  const stop = enabled.find((o) => o.value === props.value) ?? enabled[0];
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (enabled.length === 0) return;
    const at = enabled.findIndex((o) => o.value === (document.activeElement as HTMLElement | null)?.dataset.tabValue);
    const from = at >= 0 ? at : enabled.findIndex((o) => o === stop);
    let to: number;
    if (event.key === "ArrowRight" || event.key === "ArrowDown") to = (from + 1) % enabled.length;
    else if (event.key === "ArrowLeft" || event.key === "ArrowUp") to = (from - 1 + enabled.length) % enabled.length;
    else if (event.key === "Home") to = 0;
    else if (event.key === "End") to = enabled.length - 1;
    else return;
    event.preventDefault();
    const target = enabled[to];
    const tabs = bar.current ? [...bar.current.querySelectorAll<HTMLButtonElement>('[role="tab"]')] : [];
    tabs.find((tab) => tab.dataset.tabValue === target.value)?.focus();
    if (target.value !== props.value) props.onChange(target.value, target);
  };
  return (
    <div ref={bar} role="tablist" aria-label={props.label} onKeyDown={onKeyDown} className="inline-flex gap-1 rounded-lg bg-sunken p-1">
      {props.options.map((o) => {
        const active = o.value === props.value;
        return (
          <button
            key={o.value}
            type="button"
            role="tab"
            data-tab-value={o.value}
            aria-selected={active}
            tabIndex={o === stop ? 0 : -1}
            disabled={o.disabled}
            onClick={() => props.onChange(o.value, o)}
            className={`inline-flex h-8 items-center gap-2 rounded-md px-3 text-sm font-medium transition-colors focus-visible:outline-2 focus-visible:outline-accent disabled:opacity-50 ${
              active ? "bg-surface text-strong shadow" : "text-muted hover:text-strong"
            }`}
          >
            {o.label}
            {o.count !== undefined ? (
              <CountBadge
                value={tabCountText(o.count, Boolean(props.reserveCount))}
                tone={active ? "accent" : "muted"}
                className={props.reserveCount ? "min-w-[5ch]" : ""}
              />
            ) : (
              props.reserveCount && <CountBadge value="" className="invisible min-w-[5ch]" />
            )}
          </button>
        );
      })}
    </div>
  );
}

export function TabSection<V extends string>(props: {
  label: string;
  options: TabOption<V>[];
  value: V;
  onChange: (value: V, option: TabOption<V>) => void;
}) {
  return (
    <section className="rounded-xl border border-line bg-surface p-4">
      <h3 className="mb-3 text-xs font-semibold tracking-wide text-muted uppercase">{props.label}</h3>
      <TabBar {...props} />
    </section>
  );
}
