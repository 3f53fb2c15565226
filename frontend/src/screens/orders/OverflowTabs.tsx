// The shipping panel's tab bar: the tabs that fit the bar's width, in order, and the rest in a
// last tab "Więcej" with a drop-down list. While the active tab is in that list, the last tab
// shows the active tab instead of "Więcej".
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { Check, ChevronDown } from "lucide-react";

export interface OverflowTab {
  id: string;
  content: ReactNode;
}

/** Extra room the last tab needs when it shows the active tab instead of "Więcej" (its arrow). */
const ACTIVE_IN_MORE_EXTRA = 22;
/** The bar's gap between tabs (gap-1), counted with each tab's measured width. */
const TAB_GAP = 4;

/**
 * How many tabs stand in the bar, from their widths measured off-screen: all of them when they fit;
 * else as many as fit, in order, beside the reserved width of the last tab, which is the width of
 * "Więcej" or, when the active tab would not be among them, the larger of that and the active
 * tab's width plus its arrow.
 */
export function visibleTabCount(widths: number[], barWidth: number, moreWidth: number, activeIndex: number): number {
  if (widths.reduce((a, b) => a + b, 0) <= barWidth) return widths.length;
  const fitting = (reserved: number) => {
    let used = reserved;
    let n = 0;
    while (n < widths.length && used + widths[n] <= barWidth) used += widths[n++];
    return n;
  };
  const count = fitting(moreWidth);
  if (activeIndex < count) return count;
  return fitting(Math.max(moreWidth, (widths[activeIndex] ?? 0) + ACTIVE_IN_MORE_EXTRA));
}

const tabClass = (active: boolean) =>
  `flex max-w-52 shrink-0 items-center gap-2 rounded-t-lg px-3 py-2 text-left text-sm ${active ? "bg-elevated text-strong border-b-2 border-accent" : "text-muted hover:text-strong"}`;

export function OverflowTabs(props: { tabs: OverflowTab[]; active: string; onChoose: (id: string) => void; moreLabel: string }) {
  const { tabs, active } = props;
  const bar = useRef<HTMLDivElement>(null);
  const measure = useRef<HTMLDivElement>(null);
  const listBox = useRef<HTMLDivElement>(null);
  const [barWidth, setBarWidth] = useState(0);
  const [count, setCount] = useState(tabs.length);
  const [open, setOpen] = useState(false);
  const activeIndex = Math.max(0, tabs.findIndex((t) => t.id === active));

  useEffect(() => {
    const el = bar.current;
    if (!el) return;
    setBarWidth(el.clientWidth);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setBarWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Measured again on every change of the tabs, the active tab or the bar's width.
  const tabsKey = tabs.map((t) => t.id).join("\u0000");
  useLayoutEffect(() => {
    const row = measure.current;
    if (!row) return;
    const cells = [...row.children] as HTMLElement[];
    const widths = cells.slice(0, tabs.length).map((c) => c.offsetWidth + TAB_GAP);
    const more = (cells[tabs.length]?.offsetWidth ?? 0) + TAB_GAP;
    setCount(visibleTabCount(widths, barWidth, more, activeIndex));
    // The tab contents are keyed by their ids: a change of contents under the same ids is not a new measure.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tabsKey, activeIndex, barWidth]);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (listBox.current && event.target instanceof Node && !listBox.current.contains(event.target)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("pointerdown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const shown = tabs.slice(0, count);
  const hidden = tabs.slice(count);
  const activeHidden = hidden.find((t) => t.id === active);
  const choose = (id: string) => {
    setOpen(false);
    props.onChoose(id);
  };
  return (
    <div className="relative">
      <div ref={bar} role="tablist" className="flex gap-1 overflow-hidden border-b border-line">
        {shown.map((tab) => (
          <button key={tab.id} role="tab" type="button" aria-selected={tab.id === active} onClick={() => choose(tab.id)} className={tabClass(tab.id === active)}>
            {tab.content}
          </button>
        ))}
        {hidden.length > 0 && (
          <div ref={listBox} className="relative shrink-0">
            <button
              role="tab"
              type="button"
              aria-selected={activeHidden !== undefined}
              aria-haspopup="listbox"
              aria-expanded={open}
              onClick={() => setOpen((o) => !o)}
              className={tabClass(activeHidden !== undefined)}
            >
              {activeHidden ? activeHidden.content : props.moreLabel}
              <ChevronDown size={14} aria-hidden />
            </button>
            {open && (
              <ul role="listbox" aria-label={props.moreLabel} className="absolute top-full right-0 z-20 mt-1 flex min-w-56 flex-col rounded-lg border border-line bg-elevated p-1 shadow-lg">
                {hidden.map((tab) => (
                  <li key={tab.id} role="option" aria-selected={tab.id === active}>
                    <button type="button" onClick={() => choose(tab.id)} className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm text-body hover:bg-hover">
                      {tab.content}
                      {tab.id === active && <Check size={14} className="ml-auto" aria-hidden />}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
      </div>
      {/* Every tab and "Więcej" at their natural widths, out of sight and out of the reading order. */}
      <div ref={measure} aria-hidden className="pointer-events-none invisible absolute top-0 left-0 flex gap-1" data-testid="tab-measure">
        {tabs.map((tab) => (
          <span key={tab.id} className={tabClass(false)}>
            {tab.content}
          </span>
        ))}
        <span className={tabClass(false)}>
          {props.moreLabel}
          <ChevronDown size={14} aria-hidden />
        </span>
      </div>
    </div>
  );
}
