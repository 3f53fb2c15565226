// The warehouse route: the catalogue, map, deliveries and event log tabs, or one stock event in
// their place while its child route is open.
import { lazy, Suspense, type ComponentType } from "react";
import { useTranslation } from "react-i18next";
import { useOutlet } from "react-router";
import { Boxes, History, Map as MapIcon, Truck } from "lucide-react";
import { StorageKeys } from "../../lib/storage";
import { useSessionState } from "../../lib/usePersistentState";
import CatalogTab from "./CatalogTab";
import DeliveriesTab from "./DeliveriesTab";
import EventLogTab from "./EventLogTab";

// The map brings the canvas library with it; it loads only when its tab opens.
const MapTab = lazy(() => import("./map/MapTab"));

export type WarehouseTab = "catalog" | "map" | "deliveries" | "log";
const TABS: { value: WarehouseTab; icon: ComponentType<{ size?: number }> }[] = [
  { value: "catalog", icon: Boxes },
  { value: "map", icon: MapIcon },
  { value: "deliveries", icon: Truck },
  { value: "log", icon: History },
];

export default function WarehouseScreen() {
  const { t } = useTranslation();
  const child = useOutlet();
  const [tab, setTab] = useSessionState<WarehouseTab>(StorageKeys.warehouseTab, "catalog");
  if (child) return child;
  const active = TABS.some((x) => x.value === tab) ? tab : "catalog";
  return (
    <div className="flex flex-col gap-5 p-6">
      <h1 className="text-2xl font-bold text-strong">{t("warehouse.title")}</h1>
      <div role="tablist" aria-label={t("warehouse.tabs.label")} className="grid grid-cols-2 gap-3 md:grid-cols-4">
        {TABS.map(({ value, icon: Icon }) => {
          const on = value === active;
          return (
            <button
              key={value}
              type="button"
              role="tab"
              id={`warehouse-tab-${value}`}
              aria-selected={on}
              aria-controls="warehouse-tab-panel"
              onClick={() => setTab(value)}
              className={`flex items-center gap-3 rounded-xl border px-4 py-3 text-left text-sm font-semibold transition-colors focus-visible:outline-2 focus-visible:outline-accent ${
                on ? "border-accent bg-accent/10 text-strong" : "border-line bg-surface text-subtle hover:bg-hover"
              }`}
            >
              <Icon size={20} />
              {t(`warehouse.tabs.${value}`)}
            </button>
          );
        })}
      </div>
      <div role="tabpanel" id="warehouse-tab-panel" aria-labelledby={`warehouse-tab-${active}`}>
        {active === "catalog" && <CatalogTab />}
        {active === "deliveries" && <DeliveriesTab />}
        {active === "log" && <EventLogTab />}
        {active === "map" && (
          <Suspense fallback={null}>
            <MapTab />
          </Suspense>
        )}
      </div>
    </div>
  );
}
