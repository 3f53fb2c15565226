// The courier screen ("Zamów kuriera"): the tab bar and, under it, the active
// tab. An order's details open under the screen's own route; the tab stays in
// place but hidden meanwhile.
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { Outlet, useParams } from "react-router";
import { TabBar } from "../../controls/tabs";
import { readText, StorageKeys, writeText } from "../../lib/storage";
import type { OrdersOutletContext } from "../orders/OrdersScreen";
import { NewShipmentTab } from "./NewShipmentTab";
import { PickupsTab } from "./PickupsTab";
import { ShipmentsTab } from "./ShipmentsTab";

export type CourierTab = "new-shipment" | "shipments" | "pickups";
const TABS: CourierTab[] = ["new-shipment", "shipments", "pickups"];

function storedTab(): CourierTab {
  const value = readText("session", StorageKeys.courierTab);
  return TABS.includes(value as CourierTab) ? (value as CourierTab) : "pickups";
}

export default function CourierScreen() {
  const { t } = useTranslation();
  const { orderId } = useParams();
  const [tab, setTab] = useState<CourierTab>(storedTab);
  const [refreshKey, setRefreshKey] = useState(0);
  const choose = useCallback((value: CourierTab) => {
    setTab(value);
    writeText("session", StorageKeys.courierTab, value);
  }, []);
  const context: OrdersOutletContext = { onOrderChanged: () => setRefreshKey((k) => k + 1), backLabelKey: "courierOrder.title" };

  return (
    <>
      <div className={`flex flex-col gap-4 p-6 ${orderId !== undefined ? "hidden" : ""}`}>
        <h1 className="text-2xl font-bold text-strong">{t("courierOrder.title")}</h1>
        <TabBar label={t("courierOrder.title")} value={tab} onChange={choose} options={TABS.map((value) => ({ value, label: t(`courierOrder.tabs.${value}`) }))} />
        {tab === "new-shipment" && <NewShipmentTab onShowShipments={() => choose("shipments")} />}
        {tab === "shipments" && <ShipmentsTab />}
        {tab === "pickups" && <PickupsTab refreshKey={refreshKey} />}
      </div>
      {orderId !== undefined && <Outlet context={context} />}
    </>
  );
}
