// The dashboard's own vector charts: the revenue trend, sparklines, the months against the
// goal, the heat map of order hours, today's inflow and stacked share bars.
import { ArrowDownRight, ArrowUpRight, Minus } from "lucide-react";
import { useState, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { WorkDay } from "./api";
import { useFormatters } from "./format";
import { hoursOf, level, niceScale, overlap, parseDateText, type Bucket } from "./math";
import { Tooltip, useWidth } from "./Panel";

// Palette variables: they exist whether or not a utility class names their token.
const c = (token: string) => `var(--p-${token})`;
export const levelColour = (n: number) => (n === 0 ? c("chart-empty") : c(`seq-${n}`));

function polyline(points: (readonly [number, number] | null)[]): string[] {
  const pieces: string[] = [];
  let current: string[] = [];
  for (const p of points) {
    if (!p) {
      if (current.length) pieces.push(current.join(" "));
      current = [];
      continue;
    }
    current.push(`${p[0].toFixed(1)},${p[1].toFixed(1)}`);
  }
  if (current.length) pieces.push(current.join(" "));
  return pieces;
}

/** Horizontal grid lines of a value scale with compact labels left of the plot. */
function ValueGrid(props: { ticks: number[]; left: number; right: number; y: (v: number) => number }) {
  const f = useFormatters();
  return (
    <>
      {props.ticks.map((tick) => (
        <g key={tick}>
          <line x1={props.left} x2={props.right} y1={props.y(tick)} y2={props.y(tick)} stroke={c("line")} />
          <text x={props.left - 8} y={props.y(tick) + 3} textAnchor="end" fontSize={10} fill={c("faint")}>
            {f.compact(tick)}
          </text>
        </g>
      ))}
    </>
  );
}

export function ChangeBadge(props: { value: number | null; small?: boolean }) {
  const f = useFormatters();
  if (props.value === null) return null;
  const flat = Math.abs(props.value) < 0.0005;
  const Icon = flat ? Minus : props.value > 0 ? ArrowUpRight : ArrowDownRight;
  const colour = flat ? "text-muted" : props.value > 0 ? "text-success-fg" : "text-danger-fg";
  return (
    <span className={`inline-flex items-center gap-0.5 font-semibold ${colour} ${props.small ? "text-xs" : "text-sm"}`}>
      <Icon size={props.small ? 12 : 14} aria-hidden />
      {flat ? f.change(0) : f.change(props.value)}
    </span>
  );
}

/** Arrow keys over a list of n points: the highlighted index. A highlight belongs to
 *  the data it was made on: when the number of points changes (another period
 *  loaded under the pointer) it is dropped, so it never names a point that is gone. */
function useKeyIndex(n: number, start: number) {
  const [held, setHeld] = useState<{ index: number | null; n: number }>({ index: null, n });
  const index = held.n === n && held.index !== null && held.index >= 0 && held.index < n ? held.index : null;
  const setIndex = (next: number | null) => setHeld({ index: next, n });
  const onKeyDown = (e: KeyboardEvent) => {
    if (n === 0) return;
    const from = index ?? start;
    const next = e.key === "ArrowRight" ? Math.min(n - 1, from + (index === null ? 0 : 1))
      : e.key === "ArrowLeft" ? Math.max(0, from - (index === null ? 0 : 1))
      : e.key === "Home" ? 0
      : e.key === "End" ? n - 1
      : e.key === "Escape" ? null
      : undefined;
    if (next === undefined) return;
    e.preventDefault();
    setIndex(next);
  };
  return { index, setIndex, onKeyDown };
}

export function TrendChart(props: {
  buckets: Bucket[];
  weekly: boolean;
  metric: "orders" | "revenue";
  previousAverage: number | null;
  today: string;
  currency: string;
}) {
  const { t } = useTranslation();
  const f = useFormatters();
  const [ref, width] = useWidth<HTMLDivElement>();
  const { buckets } = props;
  const n = buckets.length;
  const { index, setIndex, onKeyDown } = useKeyIndex(n, n - 1);
  const H = 220;
  const m = { left: 44, right: 14, top: 14, bottom: 26 };
  const plotW = Math.max(1, width - m.left - m.right);
  const plotH = H - m.top - m.bottom;
  const value = (b: Bucket) => (props.metric === "orders" ? b.orders : b.revenue / 100);
  const avg = props.previousAverage === null ? null : props.previousAverage * (props.weekly ? 7 : 1);
  const top = Math.max(0, ...buckets.map(value), avg ?? 0) * 1.04;
  const scale = niceScale(top, 4, props.metric === "orders");
  const x = (i: number) => (n === 1 ? m.left + plotW / 2 : m.left + (i * plotW) / (n - 1));
  const y = (v: number) => m.top + plotH - (v / scale.max) * plotH;
  const points = buckets.map((b, i) => [x(i), y(value(b))] as const);
  const line = polyline(points);
  const d = Math.min(n, width < 420 ? 4 : 6);
  const labels = d <= 1 ? [0] : Array.from({ length: d }, (_, j) => Math.round((j * (n - 1)) / (d - 1)));
  const bucketText = (b: Bucket) => {
    const a = parseDateText(b.start)!;
    const z = parseDateText(b.end)!;
    if (b.start === b.end) return `${f.weekdayShort((a.getDay() + 6) % 7)}, ${f.period(b.start, b.end)}`;
    return `${f.dayMonth(a)} – ${f.dayMonth(z)}`;
  };
  const pick = (clientX: number, left: number) => {
    if (n === 0) return;
    const fraction = (clientX - left - m.left) / plotW;
    setIndex(Math.max(0, Math.min(n - 1, Math.round(fraction * (n - 1)))));
  };
  return (
    <div ref={ref} className="relative">
      {width > 0 && n > 0 && (
        <svg
          width={width}
          height={H}
          tabIndex={0}
          role="img"
          aria-label={t("dashboard.hero.title")}
          className="block rounded-md focus:outline-2 focus:outline-accent"
          onPointerMove={(e) => pick(e.clientX, e.currentTarget.getBoundingClientRect().left)}
          onPointerLeave={() => setIndex(null)}
          onBlur={() => setIndex(null)}
          onKeyDown={onKeyDown}
        >
          <ValueGrid ticks={scale.ticks} left={m.left} right={width - m.right} y={y} />
          {labels.map((i, j) => (
            <text
              key={`${i}-${j}`}
              x={x(i)}
              y={H - 8}
              fontSize={10}
              fill={c("faint")}
              textAnchor={j === 0 && d > 1 ? "start" : j === labels.length - 1 && d > 1 ? "end" : "middle"}
            >
              {f.dayMonth(parseDateText(buckets[i].start)!)}
            </text>
          ))}
          {avg !== null && avg > 0 && (
            <line x1={m.left} x2={width - m.right} y1={y(avg)} y2={y(avg)} stroke={c("chart-muted")} strokeWidth={2} strokeDasharray="4 4" />
          )}
          {line.map((piece, i) => {
            const pts = piece.split(" ");
            const first = pts[0].split(",")[0];
            const last = pts[pts.length - 1].split(",")[0];
            return (
              <g key={i}>
                <polygon points={`${first},${m.top + plotH} ${piece} ${last},${m.top + plotH}`} fill={c("seq-5")} opacity={0.1} />
                <polyline points={piece} fill="none" stroke={c("seq-5")} strokeWidth={2} strokeLinejoin="round" strokeLinecap="round" />
              </g>
            );
          })}
          {index === null ? (
            <circle cx={points[n - 1][0]} cy={points[n - 1][1]} r={4} fill={c("seq-5")} stroke={c("surface")} strokeWidth={2} />
          ) : (
            <g>
              <line x1={x(index)} x2={x(index)} y1={m.top} y2={m.top + plotH} stroke={c("line-strong")} />
              <circle cx={points[index][0]} cy={points[index][1]} r={5} fill={c("seq-5")} stroke={c("surface")} strokeWidth={2} />
            </g>
          )}
        </svg>
      )}
      {index !== null && buckets[index] && (
        <Tooltip x={x(index)} y={points[index][1]} width={width}>
          <div className="font-semibold text-strong">
            {props.weekly ? t("dashboard.trend.weekOf", { dates: bucketText(buckets[index]) }) : bucketText(buckets[index])}
          </div>
          <div>
            {f.count(buckets[index].orders)} {t("dashboard.trend.orders")}
          </div>
          <div>
            {f.money({ amountMinor: buckets[index].revenue, currency: props.currency })} {t("dashboard.trend.revenue")}
          </div>
          {buckets[index].end === props.today && <div className="text-muted">{t("dashboard.trend.partialDay")}</div>}
        </Tooltip>
      )}
    </div>
  );
}

export function Sparkline(props: { values: (number | null)[]; label: string }) {
  const values = props.values;
  const present = values.filter((v): v is number => v !== null);
  if (values.length < 2 || present.length === 0) return <div style={{ width: 120, height: 36 }} role="img" aria-label={props.label} />;
  const min = Math.min(...present);
  const max = Math.max(...present);
  const range = max === min ? 1 : max - min;
  const pts = values.map((v, i) => (v === null ? null : ([5 + (i * 110) / (values.length - 1), 6 + (1 - (v - min) / range) * 24] as const)));
  const pieces = polyline(pts);
  const last = [...pts].reverse().find((p) => p !== null);
  return (
    <svg width={120} height={36} viewBox="0 0 120 36" role="img" aria-label={props.label}>
      {pieces.map((piece, i) => {
        const xs = piece.split(" ").map((p) => p.split(",")[0]);
        return (
          <g key={i}>
            <polygon points={`${xs[0]},36 ${piece} ${xs[xs.length - 1]},36`} fill={c("seq-5")} opacity={0.1} />
            <polyline points={piece} fill="none" stroke={c("seq-5")} strokeWidth={2} strokeLinejoin="round" strokeLinecap="round" />
          </g>
        );
      })}
      {last && <circle cx={last[0]} cy={last[1]} r={4} fill={c("seq-5")} />}
    </svg>
  );
}

export interface MonthValue {
  month: string;
  orders: number;
  items: number;
  revenueMinor: number;
}

export function MonthsChart(props: { months: MonthValue[]; metric: "orders" | "revenue"; goal: number | null; currency: string }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const [ref, width] = useWidth<HTMLDivElement>();
  const n = props.months.length;
  const { index, setIndex, onKeyDown } = useKeyIndex(n, n - 1);
  const H = 230;
  const m = { left: 44, right: 8, top: 24, bottom: 34 };
  const plotW = Math.max(1, width - m.left - m.right);
  const plotH = H - m.top - m.bottom;
  const values = props.months.map((mo) => (props.metric === "orders" ? mo.orders : mo.revenueMinor / 100));
  const goal = props.metric === "revenue" ? props.goal : null;
  const scale = niceScale(Math.max(0, ...values, goal ?? 0) * 1.04, 3, props.metric === "orders");
  const slot = plotW / Math.max(1, n);
  const barW = Math.min(24, 0.62 * slot);
  const y = (v: number) => m.top + plotH - (v / scale.max) * plotH;
  const maxIndex = values.indexOf(Math.max(...values));
  const step = n > 12 ? 2 : 1;
  const monthOf = (text: string) => ({ year: Number(text.slice(0, 4)), month: Number(text.slice(5, 7)) - 1 });
  let previousLabelYear: number | null = null;
  return (
    <div ref={ref} className="relative">
      {width > 0 && (
        <svg
          width={width}
          height={H}
          tabIndex={0}
          role="img"
          aria-label={t("dashboard.monthly.title")}
          className="block rounded-md focus:outline-2 focus:outline-accent"
          onPointerLeave={() => setIndex(null)}
          onBlur={() => setIndex(null)}
          onKeyDown={onKeyDown}
        >
          <ValueGrid ticks={scale.ticks} left={m.left} right={width - m.right} y={y} />
          {props.months.map((mo, i) => {
            const v = values[i];
            const h = v > 0 ? Math.max(2, (v / scale.max) * plotH) : 0;
            const cx = m.left + slot * i + slot / 2;
            const current = i === n - 1;
            const lit = index === i;
            const fill = current ? (lit ? c("accent") : c("seq-5")) : lit ? c("faint") : c("chart-muted");
            const r = Math.min(4, barW / 2, h);
            const { year, month } = monthOf(mo.month);
            const labelled = (n - 1 - i) % step === 0;
            let showYear = false;
            if (labelled) {
              showYear = previousLabelYear === null || previousLabelYear !== year;
              previousLabelYear = year;
            }
            const x0 = cx - barW / 2;
            const y0 = m.top + plotH - h;
            return (
              <g key={mo.month} onPointerEnter={() => setIndex(i)}>
                <rect x={m.left + slot * i} y={m.top} width={slot} height={plotH + m.bottom} fill="transparent" />
                {h > 0 && (
                  <path
                    d={`M${x0},${y0 + h} V${y0 + r} Q${x0},${y0} ${x0 + r},${y0} H${x0 + barW - r} Q${x0 + barW},${y0} ${x0 + barW},${y0 + r} V${y0 + h} Z`}
                    fill={fill}
                  />
                )}
                {(current || (i === maxIndex && v > 0)) && (
                  <text x={cx} y={y0 - 6} textAnchor="middle" fontSize={10} fontWeight={700} fill={c("strong")} stroke={c("surface")} strokeWidth={3} paintOrder="stroke">
                    {f.compact(v)}
                  </text>
                )}
                {labelled && (
                  <text x={cx} y={H - 20} textAnchor="middle" fontSize={10} fontWeight={current ? 700 : 400} fill={c("muted")}>
                    {f.monthShort(month)}
                  </text>
                )}
                {labelled && showYear && (
                  <text x={cx} y={H - 7} textAnchor="middle" fontSize={9} fill={c("faint")}>
                    {year}
                  </text>
                )}
              </g>
            );
          })}
          {goal !== null && goal > 0 && (
            <g>
              <line x1={m.left} x2={width - m.right} y1={y(goal)} y2={y(goal)} stroke={c("line-strong")} strokeDasharray="5 4" />
              <text x={m.left + 4} y={y(goal) - 5} fontSize={10} fill={c("muted")}>
                {t("dashboard.monthly.goalLine", { value: f.compact(goal) })}
              </text>
            </g>
          )}
        </svg>
      )}
      {index !== null && props.months[index] && (
        <Tooltip x={m.left + slot * index + slot / 2} y={y(values[index])} width={width}>
          <div className="font-semibold text-strong">
            {f.monthLong(monthOf(props.months[index].month).month, monthOf(props.months[index].month).year)}
          </div>
          <div>
            {t("dashboard.monthly.orders")}: {f.count(props.months[index].orders)}
          </div>
          <div>
            {t("dashboard.monthly.revenue")}: {f.money({ amountMinor: props.months[index].revenueMinor, currency: props.currency })}
          </div>
          <div>
            {t("dashboard.monthly.items")}: {f.count(props.months[index].items)}
          </div>
        </Tooltip>
      )}
    </div>
  );
}

export function HeatMap(props: { cells: number[][]; max: number; workHours: WorkDay[] }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const [ref, width] = useWidth<HTMLDivElement>();
  const [cell, setCell] = useState<[number, number] | null>(null);
  const w = Math.max(1, (width - 32) / 24);
  const h = Math.min(32, Math.max(28, 1.15 * w));
  const H = 18 + 7 * h;
  const anyWork = props.workHours.some((d) => d.enabled);
  const dayHours = (row: number) => {
    const day = props.workHours.find((d) => d.weekday === row + 1 && d.enabled);
    if (!day) return null;
    const s = hoursOf(day.start);
    const e = hoursOf(day.end);
    return s === null || e === null ? null : [s, e] as const;
  };
  const onKeyDown = (e: KeyboardEvent) => {
    const [r, col] = cell ?? [0, 0];
    const moves: Record<string, [number, number]> = {
      ArrowUp: [Math.max(0, r - 1), col],
      ArrowDown: [Math.min(6, r + 1), col],
      ArrowLeft: [r, Math.max(0, col - 1)],
      ArrowRight: [r, Math.min(23, col + 1)],
    };
    if (e.key === "Escape") setCell(null);
    else if (moves[e.key]) {
      e.preventDefault();
      setCell(cell ? moves[e.key] : [0, 0]);
    }
  };
  let peak: [number, number, number] | null = null;
  let total = 0;
  let inside = 0;
  props.cells.forEach((row, r) =>
    row.forEach((count, hour) => {
      total += count;
      const hours = dayHours(r);
      if (hours) inside += count * overlap(hour, hours[0], hours[1]);
      if (count > 0 && (!peak || count > peak[2])) peak = [r, hour, count];
    }),
  );
  const p = peak as [number, number, number] | null;
  const hh = (n: number) => String(n).padStart(2, "0");
  return (
    <div className="flex flex-col gap-3">
      <div ref={ref} className="relative">
        {width > 0 && (
          <svg width={width} height={H} tabIndex={0} role="img" aria-label={t("dashboard.hours.title")} className="block rounded-md focus:outline-2 focus:outline-accent" onKeyDown={onKeyDown} onPointerLeave={() => setCell(null)} onBlur={() => setCell(null)}>
            {Array.from({ length: 8 }, (_, i) => i * 3).map((hour) => (
              <text key={hour} x={32 + hour * w + w / 2} y={12} textAnchor="middle" fontSize={10} fill={c("faint")}>
                {hour}
              </text>
            ))}
            {props.cells.map((row, r) => (
              <g key={r}>
                <text x={0} y={18 + r * h + h / 2 + 4} fontSize={11} fill={c("muted")}>
                  {f.weekdayShort(r)}
                </text>
                {row.map((count, hour) => (
                  <rect
                    key={hour}
                    x={32 + hour * w + 1}
                    y={18 + r * h + 1}
                    width={Math.max(1, w - 2)}
                    height={h - 2}
                    rx={4}
                    fill={levelColour(level(count, props.max))}
                    stroke={cell && cell[0] === r && cell[1] === hour ? c("accent") : "none"}
                    strokeWidth={2}
                    onPointerEnter={() => setCell([r, hour])}
                  />
                ))}
                {(() => {
                  const hours = dayHours(r);
                  if (!hours) return null;
                  return (
                    <rect x={32 + hours[0] * w} y={18 + r * h} width={(hours[1] - hours[0]) * w} height={h} rx={5} fill="none" stroke={c("strong")} strokeWidth={1.5} pointerEvents="none" />
                  );
                })()}
              </g>
            ))}
          </svg>
        )}
        {cell && (
          <Tooltip x={32 + cell[1] * w + w / 2} y={18 + cell[0] * h + h / 2} width={width}>
            <div className="font-semibold text-strong">
              {f.weekdayLong(cell[0])}, {hh(cell[1])}:00–{hh((cell[1] + 1) % 24)}:00
            </div>
            <div>{t("dashboard.hours.orders", { count: props.cells[cell[0]]?.[cell[1]] ?? 0 })}</div>
            {anyWork && (
              <div className="text-muted">
                {(() => {
                  const hours = dayHours(cell[0]);
                  const o = hours ? overlap(cell[1], hours[0], hours[1]) : 0;
                  return t(o >= 1 ? "dashboard.hours.inside" : o > 0 ? "dashboard.hours.partly" : "dashboard.hours.outside");
                })()}
              </div>
            )}
          </Tooltip>
        )}
      </div>
      <div className="flex flex-wrap items-center gap-2 text-xs text-muted">
        <span>{t("dashboard.hours.less")}</span>
        {Array.from({ length: 8 }, (_, i) => (
          <span key={i} className="inline-block size-3 rounded-sm" style={{ background: levelColour(i) }} />
        ))}
        <span>{t("dashboard.hours.more")}</span>
        {anyWork && (
          <span className="ml-3 inline-flex items-center gap-1">
            <span className="inline-block size-3 rounded-sm border-[1.5px] border-strong" />
            {t("dashboard.hours.workKey")}
          </span>
        )}
      </div>
      {p && <p className="text-sm text-body">{t("dashboard.hours.peak", { when: `${f.weekdayLong(p[0])}, ${hh(p[1])}:00`, count: p[2] })}</p>}
      {anyWork && total > 0 && (
        <p className="text-sm text-muted">{t("dashboard.hours.outsideShare", { value: f.percent(Math.max(0, 1 - inside / total)) })}</p>
      )}
    </div>
  );
}

export function InflowChart(props: { counts: number[]; start: number | null; end: number | null; now: Date; faded: boolean }) {
  const { t } = useTranslation();
  const [ref, width] = useWidth<HTMLDivElement>();
  const [hour, setHour] = useState<number | null>(null);
  const g = Math.max(1, ...props.counts);
  const colW = width / 24;
  const grid = width >= 420 ? [0, 3, 6, 9, 12, 15, 18, 21] : [0, 6, 12, 18];
  const nowX = ((props.now.getHours() + props.now.getMinutes() / 60) / 24) * width;
  const hh = (n: number) => String(n).padStart(2, "0");
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "ArrowLeft") setHour((h) => (h === null ? 23 : Math.max(0, h - 1)));
    else if (e.key === "ArrowRight") setHour((h) => (h === null ? 0 : Math.min(23, h + 1)));
    else if (e.key === "Escape") setHour(null);
    else return;
    e.preventDefault();
  };
  return (
    <div ref={ref} className={`relative transition-opacity ${props.faded ? "opacity-50" : ""}`}>
      {width > 0 && (
        <svg width={width} height={150} tabIndex={0} role="img" aria-label={t("dashboard.shift.inflow")} className="block rounded-md focus:outline-2 focus:outline-accent" onKeyDown={onKeyDown} onPointerLeave={() => setHour(null)} onBlur={() => setHour(null)}>
          {props.start !== null && props.end !== null && (
            <g>
              <rect x={(props.start / 24) * width} y={18} width={((props.end - props.start) / 24) * width} height={112} fill={c("accent")} opacity={0.1} />
              <rect x={(props.start / 24) * width} y={18} width={((props.end - props.start) / 24) * width} height={4} fill={c("accent")} opacity={0.4} />
            </g>
          )}
          {grid.map((h) => (
            <g key={h}>
              <line x1={(h / 24) * width} x2={(h / 24) * width} y1={18} y2={130} stroke={c("line")} />
              <text x={(h / 24) * width + 2} y={145} fontSize={10} fill={c("faint")}>
                {hh(h)}
              </text>
            </g>
          ))}
          {props.counts.map((count, h) => {
            const bh = count > 0 ? Math.max(3, (count / g) * 100) : 0;
            const bw = Math.min(20, colW - 4);
            return (
              <g key={h} onPointerEnter={() => setHour(h)}>
                <rect x={h * colW} y={18} width={colW} height={112} fill={hour === h ? c("hover") : "transparent"} />
                <rect x={h * colW + (colW - bw) / 2} y={130 - bh} width={bw} height={bh} rx={2} fill={hour === h ? c("seq-6") : c("seq-5")} />
              </g>
            );
          })}
          <line x1={nowX} x2={nowX} y1={14} y2={130} stroke={c("strong")} strokeWidth={1.5} />
          <text x={Math.min(width - 32, Math.max(32, nowX))} y={11} textAnchor="middle" fontSize={10} fill={c("strong")}>
            {t("dashboard.shift.now", { time: `${hh(props.now.getHours())}:${hh(props.now.getMinutes())}` })}
          </text>
        </svg>
      )}
      {hour !== null && (
        <Tooltip x={hour * colW + colW / 2} y={60} width={width}>
          <div className="font-semibold text-strong">{t("dashboard.shift.hourRange", { from: hh(hour), to: hh((hour + 1) % 24) })}</div>
          <div>{t("dashboard.shift.ordersInHour", { count: props.counts[hour] })}</div>
        </Tooltip>
      )}
    </div>
  );
}

export interface ShareSegment {
  key: string;
  value: number;
  colour: string;
  label: ReactNode;
}

/** A 12 px bar split by share, each non-zero segment at least 3 px wide. */
export function StackedBar(props: { segments: ShareSegment[]; label: string; onHover?: (key: string | null) => void }) {
  const total = props.segments.reduce((n, s) => n + Math.max(0, s.value), 0);
  return (
    <div role="img" aria-label={props.label} className="flex h-3 w-full gap-0.5 overflow-hidden rounded-full bg-chip">
      {total > 0 &&
        props.segments
          .filter((s) => s.value > 0)
          .map((s) => (
            <span
              key={s.key}
              className="h-full first:rounded-l-full last:rounded-r-full"
              style={{ flexGrow: s.value / total, flexBasis: 0, minWidth: 3, background: s.colour }}
              onPointerEnter={() => props.onHover?.(s.key)}
              onPointerLeave={() => props.onHover?.(null)}
            />
          ))}
    </div>
  );
}
