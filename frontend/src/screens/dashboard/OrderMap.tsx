// The order map: voivodeships of Poland, or the countries of a continent, drawn as dot matrices
// coloured by the period's orders or revenue.
import { AlertTriangle } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { StorageKeys } from "../../lib/storage";
import { usePersistentState } from "../../lib/usePersistentState";
import type { DashboardRegions } from "./api";
import { levelColour } from "./charts";
import { useFormatters } from "./format";
import { level } from "./math";
import { CONTINENTS, continentCountries, dotMapFor, normaliseView, type MapView } from "./map/maps";
import { Toggle, Tooltip, useWidth } from "./Panel";
import { RegionFlag } from "./Flag";
import { VOIVODESHIPS } from "./map/voivodeships";

type Metric = "orders" | "revenue";

function regionName(locale: string, code: string): string {
  try {
    return new Intl.DisplayNames([locale], { type: "region" }).of(code) ?? code;
  } catch {
    return code;
  }
}


interface Row {
  key: string;
  name: string;
  value: number;
  mark?: React.ReactNode;
  marked?: boolean;
}

function TopList(props: {
  title: string;
  rows: Row[];
  total: number;
  empty: string;
  format: (v: number) => string;
  onHover?: (key: string | null) => void;
}) {
  const f = useFormatters();
  const largest = props.rows[0]?.value ?? 0;
  return (
    <div className="flex flex-col gap-2">
      <h3 className="text-xs font-semibold tracking-wide text-muted uppercase">{props.title}</h3>
      {props.rows.length === 0 && <p className="text-sm text-faint">{props.empty}</p>}
      <ul className="flex flex-col gap-2">
        {props.rows.slice(0, 5).map((row) => (
          <li
            key={row.key}
            tabIndex={props.onHover ? 0 : undefined}
            onPointerEnter={() => props.onHover?.(row.key)}
            onPointerLeave={() => props.onHover?.(null)}
            onFocus={() => props.onHover?.(row.key)}
            onBlur={() => props.onHover?.(null)}
            className={`flex flex-col gap-1 rounded-md px-1 text-sm ${row.marked ? "bg-hover" : ""}`}
          >
            <div className="flex items-center gap-2">
              {row.mark}
              <span className="min-w-0 flex-1 truncate text-body">{row.name}</span>
              <span className="font-semibold text-strong tabular-nums">{props.format(row.value)}</span>
              <span className="w-12 text-right text-xs text-muted tabular-nums">{props.total > 0 ? f.percent(row.value / props.total, 1) : "—"}</span>
            </div>
            <div className="h-1 rounded-full bg-chip">
              <div className="h-1 rounded-full" style={{ width: `${largest > 0 && row.value > 0 ? Math.max(1.5, (row.value / largest) * 100) : 0}%`, background: "var(--p-seq-5)" }} />
            </div>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function OrderMap(props: { regions: DashboardRegions }) {
  const { t } = useTranslation();
  const f = useFormatters();
  const [metric, setMetric] = useState<Metric>("orders");
  const [stored, setStored] = usePersistentState<unknown>(StorageKeys.dashboardMap, { scope: "country", continent: "europe", country: "PL" });
  const view = normaliseView(stored);
  const [highlight, setHighlight] = useState<string | null>(null);
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  const [ref, width] = useWidth<HTMLDivElement>();
  const setView = (change: Partial<MapView>) => {
    setStored(normaliseView({ ...view, ...change }));
    setHighlight(null);
  };
  const map = useMemo(() => dotMapFor(view), [view.scope, view.continent, view.country]); // eslint-disable-line react-hooks/exhaustive-deps
  const { regions } = props;
  const valueOf = (x: { orders: number; revenue: { amountMinor: number } }) => (metric === "orders" ? x.orders : x.revenue.amountMinor);
  const voiv = new Map(regions.voivodeships.map((v) => [v.voivodeship, v]));
  const voivValues = VOIVODESHIPS.map((v) => ({ key: v, value: voiv.get(v) ? valueOf(voiv.get(v)!) : 0, data: voiv.get(v) }));
  const voivMax = Math.max(0, ...voivValues.map((v) => v.value));
  const voivTotal = voivValues.reduce((n, v) => n + v.value, 0);
  const countries = [...regions.countries].sort((a, b) => valueOf(b) - valueOf(a));
  const countryValue = new Map(countries.map((c) => [c.country, valueOf(c)]));
  const countryTotal = countries.reduce((n, c) => n + valueOf(c), 0);
  const allOrders = regions.countries.reduce((n, c) => n + c.orders, 0);
  const abroad = regions.countries.filter((c) => c.country !== "PL").reduce((n, c) => n + c.orders, 0);
  const poland = view.scope === "country" && view.country === "PL";
  const regionValue = (key: string) => (poland ? voivValues.find((v) => v.key === key)?.value ?? 0 : countryValue.get(key) ?? 0);
  const continentMax = Math.max(0, ...continentCountries(view.continent).map((code) => countryValue.get(code) ?? 0));
  const allCountryMax = Math.max(0, ...countries.map(valueOf));
  const levelOf = (key: string) => level(regionValue(key), poland ? voivMax : view.scope === "continent" ? continentMax : allCountryMax);
  const shownMax = poland ? voivMax : view.scope === "continent" ? continentMax : allCountryMax;
  const format = (v: number) => (metric === "orders" ? f.count(v) : f.money({ amountMinor: v, currency: regions.currency }));
  const name = (key: string) => (poland ? t(`dashboard.voivodeship.${key}`) : regionName(f.locale, key));
  const area = view.scope === "continent" ? t(`dashboard.map.continent.${view.continent}`) : regionName(f.locale, view.country);
  const best = map.keys.reduce<string | null>((b, k) => (regionValue(k) > (b ? regionValue(b) : 0) ? k : b), null);
  const scale = width > 0 ? Math.min(width / map.width, 600 / map.height) : 1;
  const onMove = (e: React.PointerEvent<SVGSVGElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const x = (e.clientX - box.left) / scale;
    const y = (e.clientY - box.top) / scale;
    const dot = map.hit(x, y);
    setHighlight(dot ? dot.key : null);
    setPointer(dot ? { x: e.clientX - box.left, y: e.clientY - box.top } : null);
  };
  const countryOptions = continentCountries(view.continent)
    .map((code) => ({ value: code, label: regionName(f.locale, code) }))
    .sort((a, b) => a.label.localeCompare(b.label, f.locale));
  const highlightedData = highlight ? { value: regionValue(highlight), total: poland ? voivTotal : countryTotal } : null;
  const ordersOf = (key: string) => (poland ? voiv.get(key)?.orders ?? 0 : regions.countries.find((c) => c.country === key)?.orders ?? 0);
  const revenueOf = (key: string) => (poland ? voiv.get(key)?.revenue.amountMinor ?? 0 : regions.countries.find((c) => c.country === key)?.revenue.amountMinor ?? 0);
  const selectClass = "h-8 rounded-lg border border-line bg-surface px-2 text-sm text-body";
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-2">
        <Toggle
          label={t("dashboard.map.scope")}
          value={view.scope}
          options={[
            { value: "continent", label: t("dashboard.map.scopeContinent") },
            { value: "country", label: t("dashboard.map.scopeCountry") },
          ]}
          onChange={(scope) => setView({ scope })}
        />
        <select aria-label={t("dashboard.map.continentLabel")} className={selectClass} value={view.continent} onChange={(e) => setView({ continent: e.target.value })}>
          {CONTINENTS.map((code) => {
            const label = t(`dashboard.map.continent.${code}`);
            const empty = continentCountries(code).length === 0;
            return (
              <option key={code} value={code} disabled={empty}>
                {empty ? t("dashboard.map.soon", { name: label }) : label}
              </option>
            );
          })}
        </select>
        {view.scope === "country" && (
          <select aria-label={t("dashboard.map.countryLabel")} className={selectClass} value={view.country} onChange={(e) => setView({ country: e.target.value })}>
            {countryOptions.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        )}
        <div className="ml-auto">
          <Toggle
            label={t("dashboard.map.metric")}
            value={metric}
            options={[
              { value: "orders", label: t("dashboard.metric.orders") },
              { value: "revenue", label: t("dashboard.metric.revenue") },
            ]}
            onChange={setMetric}
          />
        </div>
      </div>
      <div className="grid gap-4 lg:grid-cols-[minmax(0,3fr)_minmax(0,2fr)]">
        <div className="flex flex-col gap-2">
          <div ref={ref} className="relative">
            {width > 0 && (
              <svg
                width={map.width * scale}
                height={map.height * scale}
                viewBox={`0 0 ${map.width} ${map.height}`}
                role="img"
                aria-label={
                  best && regionValue(best) > 0
                    ? t("dashboard.map.aria", { area, region: name(best), value: format(regionValue(best)) })
                    : t("dashboard.map.ariaEmpty", { area })
                }
                onPointerMove={onMove}
                onPointerLeave={() => {
                  setHighlight(null);
                  setPointer(null);
                }}
                onClick={() => {
                  if (view.scope === "continent" && highlight) setView({ scope: "country", country: highlight });
                }}
                style={{ cursor: view.scope === "continent" && highlight ? "pointer" : "default" }}
              >
                {map.keys.map((key) => {
                  const lit = highlight === key;
                  const faded = highlight !== null && !lit;
                  return (
                    <g key={key} fill={levelColour(levelOf(key))} style={{ opacity: faded ? 0.3 : 1, transition: "opacity 150ms" }}>
                      {map.dots.get(key)!.map((d, i) => (
                        <circle key={i} cx={d.x} cy={d.y} r={map.radius * (d.edge ? 0.62 : 1) * (lit ? 1.18 : 1)} />
                      ))}
                    </g>
                  );
                })}
              </svg>
            )}
            {highlight && pointer && highlightedData && (
              <Tooltip x={pointer.x} y={pointer.y} width={width}>
                <div className="font-semibold text-strong">{name(highlight)}</div>
                <div>
                  {t("dashboard.map.orders")}: {f.count(ordersOf(highlight))}
                </div>
                <div>
                  {t("dashboard.map.revenue")}: {f.money({ amountMinor: revenueOf(highlight), currency: regions.currency })}
                </div>
                <div className="text-muted">
                  {t("dashboard.map.share", { value: highlightedData.total > 0 ? f.percent(highlightedData.value / highlightedData.total, 1) : "—" })}
                </div>
              </Tooltip>
            )}
          </div>
          <div className="flex flex-wrap items-center gap-1.5 text-xs text-muted">
            <span className="inline-block size-2.5 rounded-full" style={{ background: levelColour(0) }} />
            <span>0</span>
            <span className="ml-1">{t("dashboard.map.less")}</span>
            {Array.from({ length: 7 }, (_, i) => (
              <span key={i} className="inline-block size-2.5 rounded-full" style={{ background: levelColour(i + 1) }} />
            ))}
            <span>{t("dashboard.map.more")}</span>
            {shownMax > 0 && <span>({format(shownMax)})</span>}
          </div>
        </div>
        <div className="flex flex-col gap-5">
          {poland && (
            <TopList
              title={t("dashboard.map.voivodeships")}
              rows={voivValues
                .filter((v) => v.value > 0)
                .sort((a, b) => b.value - a.value)
                .map((v) => ({ key: v.key, name: t(`dashboard.voivodeship.${v.key}`), value: v.value }))}
              total={voivTotal}
              empty={t("dashboard.map.noRegions")}
              format={format}
              onHover={setHighlight}
            />
          )}
          <TopList
            title={t("dashboard.map.countries")}
            rows={countries.map((c) => ({
              key: c.country,
              name: regionName(f.locale, c.country),
              value: valueOf(c),
              mark: <RegionFlag code={c.country} />,
              marked: view.scope === "country" && c.country === view.country,
            }))}
            total={countryTotal}
            empty={t("dashboard.map.noCountries")}
            format={format}
            onHover={view.scope === "continent" ? setHighlight : undefined}
          />
          {allOrders > 0 && abroad > 0 && (
            <p className="text-sm text-muted">{t("dashboard.map.abroad", { count: abroad, share: f.percent(abroad / allOrders, 1) })}</p>
          )}
        </div>
      </div>
      {(regions.unknownPostalCode > 0 || regions.withoutAddress > 0) && (
        <p className="flex items-center gap-2 text-xs text-warning-fg">
          <AlertTriangle size={14} aria-hidden />
          {[
            regions.unknownPostalCode > 0 ? t("dashboard.map.unknownPostal", { count: regions.unknownPostalCode }) : null,
            regions.withoutAddress > 0 ? t("dashboard.map.noAddress", { count: regions.withoutAddress }) : null,
          ]
            .filter(Boolean)
            .join(" · ")}
        </p>
      )}
      {/* The revenue of the map leaves out the amounts it could not convert. */}
      {regions.missingRates.length > 0 && (
        <p className="text-xs text-warning-fg">{t("dashboard.missingRatesSales", { currencies: regions.missingRates.join(", ") })}</p>
      )}
    </div>
  );
}
