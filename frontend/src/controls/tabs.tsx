import type { ReactNode } from "react";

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

export function TabBar<V extends string>(props: {
  label: string;
  options: TabOption<V>[];
  value: V;
  onChange: (value: V, option: TabOption<V>) => void;
  reserveCount?: boolean;
}) {
  return (
    <div role="tablist" aria-label={props.label} className="inline-flex gap-1 rounded-lg bg-sunken p-1">
      {props.options.map((o) => {
        const active = o.value === props.value;
        return (
          <button
            key={o.value}
            type="button"
            role="tab"
            aria-selected={active}
            disabled={o.disabled}
            onClick={() => props.onChange(o.value, o)}
            className={`inline-flex h-8 items-center gap-2 rounded-md px-3 text-sm font-medium transition-colors disabled:opacity-50 ${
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
