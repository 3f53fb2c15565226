// Web-view storage that never fails a screen: unreadable storage reads as missing, failed
// writes are skipped. Every key the front end uses begins with "vestrano:".

export const STORAGE_PREFIX = "vestrano:";

/** The exact keys of the front end's stored view state. */
export const StorageKeys = {
  theme: "vestrano:theme",
  language: "vestrano:language",
  pageScale: "vestrano:pageScale",
  windowMode: "vestrano:windowMode",
  ownerId: "vestrano:ownerId",
  updateReminder: "vestrano:update:reminder",
  cachePrefix: "vestrano:cache:",
  announcementsHidden: "vestrano:announcements:hidden",
  dashboardRange: "vestrano:dashboard:range",
  dashboardMonths: "vestrano:dashboard:months",
  dashboardMap: "vestrano:dashboard:map",
  ordersFilters: "vestrano:zamowienia:filters:v7",
  ordersPageSize: "vestrano:zamowienia:pageSize:v1",
  ordersInvoiceSeller: "vestrano:zamowienia:invoiceSeller",
  offersFilters: "vestrano:oferty:filters:v4",
  offersPageSize: "vestrano:oferty:pageSize:v1",
  invoicesFilters: "vestrano:faktury:filters:v3",
  invoicesPageSize: "vestrano:faktury:pageSize:v1",
  invoicesAccount: "vestrano:faktury:account:v1",
  warehouseTab: "vestrano:magazyn:tab:v1",
  warehouseFilters: "vestrano:magazyn:filters:v1",
  warehousePageSize: "vestrano:magazyn:pageSize:v1",
  deliveriesFilters: "vestrano:magazyn:deliveries:filters:v3",
  deliveriesPageSize: "vestrano:magazyn:deliveries:pageSize:v1",
  eventLogFilters: "vestrano:magazyn:eventlog:filters:v2",
  eventLogPageSize: "vestrano:magazyn:eventlog:pageSize:v1",
  warehouseActiveYard: "vestrano:magazyn:activeYard:v1",
  returnsFilters: "vestrano:zwroty:filters:v2",
  returnsPageSize: "vestrano:zwroty:pageSize:v1",
  courierTab: "vestrano:roruz-ivudivi:tab:v1",
  courierShipmentsPageSize: "vestrano:roruz-ivudivi:shipments:pageSize:v1",
  courierShipmentAccount: "vestrano:roruz-ivudivi:shipment-account:v1",
  courierHandedOrders: "vestrano:roruz-ivudivi:orders:v1",
  courierPickupAccount: "vestrano:roruz-ivudivi:pickup-account:v1",
  integrationsSearch: "vestrano:integracje:search",
  integrationsFilters: "vestrano:integracje:filters",
} as const;

export type StorageKind = "local" | "session";

function store(kind: StorageKind): Storage | null {
  try {
    return kind === "local" ? window.localStorage : window.sessionStorage;
  } catch {
    return null;
  }
}

export function readText(kind: StorageKind, key: string): string | null {
  try {
    return store(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(kind: StorageKind, key: string, value: string): void {
  try {
    store(kind)?.setItem(key, value);
  } catch {
    /* a full or disabled store: the value still applies for this session */
  }
}

export function removeKey(kind: StorageKind, key: string): void {
  try {
    store(kind)?.removeItem(key);
  } catch {
    /* ignored */
  }
}

/** Reads a JSON value; missing or malformed JSON gives undefined. */
export function readJson(kind: StorageKind, key: string): unknown {
  const text = readText(kind, key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function writeJson(kind: StorageKind, key: string, value: unknown): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  writeText(kind, key, text);
}

/** Removes every session-storage entry of the front end (sign-out). */
export function clearSessionViewState(): void {
  const s = store("session");
  if (!s) return;
  try {
    const keys: string[] = [];
    for (let i = 0; i < s.length; i++) {
      const key = s.key(i);
      if (key !== null && key.startsWith(STORAGE_PREFIX)) keys.push(key);
    }
    for (const key of keys) s.removeItem(key);
  } catch {
    /* ignored */
  }
}
