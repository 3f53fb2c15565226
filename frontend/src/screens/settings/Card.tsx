// The titled card of the settings screen, with an optional action at the right of its title.
import type { ReactNode } from "react";

export function Card(props: { title: string; hint?: string; action?: ReactNode; children: ReactNode; testId?: string }) {
  return (
    <section data-testid={props.testId} className="flex flex-col gap-3 rounded-2xl border border-line bg-surface p-5">
      <div className="flex items-start justify-between gap-3">
        <div>
          <h2 className="text-base font-semibold text-strong">{props.title}</h2>
          {props.hint && <p className="mt-0.5 text-sm text-muted">{props.hint}</p>}
        </div>
        {props.action && <div className="shrink-0 whitespace-nowrap">{props.action}</div>}
      </div>
      {props.children}
    </section>
  );
}
