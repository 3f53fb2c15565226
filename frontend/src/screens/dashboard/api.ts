// The dashboard's commands and the records they answer with (mirrors of the program's records).
import { callCommand } from "../../api/commands";
import type { Money } from "../../lib/money";

export const DASHBOARD_CURRENCIES = ["PLN", "EUR", "USD", "GBP", "CHF", "CZK", "HUF", "SEK", "DKK", "NOK", "RON"] as const;

export interface WorkDay {
  weekday: number;
  enabled: boolean;
  start: string;
  end: string;
}

export interface DashboardSettings {
  workHours: WorkDay[];
  lowStockThreshold: number;
  displayCurrency: string;
  monthlyRevenueGoal: Money | null;
}

export type ShiftState = "working" | "beforeShift" | "afterShift" | "dayOff";

export interface EndingOffer {
  offerId: number;
  title: string;
  thumbnailUrl: string | null;
  platform: string;
  account: string;
  quantity: number;
  sold30d: number;
  daysLeft: number | null;
}

export interface NextPickup {
  date: string;
  timeFrom: string | null;
  timeTo: string | null;
  carrier: string;
  shipmentCount: number;
}

export interface DashboardToday {
  now: string;
  currency: string;
  shift: { state: ShiftState; todayStart: string | null; todayEnd: string | null; since: string; nextStart: string | null };
  newOrders: number;
  newRevenue: Money;
  toShip: number;
  toShipOverdue: number;
  unpaid: number;
  shippedSince: number;
  returnsToHandle: number | null;
  endingOffersCount: number;
  endingOffers: EndingOffer[];
  soldOutOffers: number;
  nextPickup: NextPickup | null;
  missingRates: string[];
}

export interface DailySales {
  date: string;
  orders: number;
  revenue: Money;
  /** The orders whose revenue `revenue` counts: those in a currency with a rate. */
  countedOrders: number;
}

export interface AccountSales {
  accountId: number;
  platform: string;
  account: string;
  orders: number;
  revenue: Money;
}

export interface StatusCounts {
  unpaid: number;
  toShip: number;
  shipped: number;
  cancelled: number;
}

export interface DashboardSales {
  currency: string;
  from: string;
  to: string;
  orders: number;
  cancelled: number;
  items: number;
  revenue: Money;
  averageOrder: Money | null;
  byCurrency: Money[];
  /** `averageOrder` counts, as the range's own, only the orders whose revenue is counted. */
  previous: { from: string; to: string; orders: number; items: number; revenue: Money; averageOrder: Money | null };
  daily: DailySales[];
  accounts: AccountSales[];
  statuses: StatusCounts;
  missingRates: string[];
}

export interface MonthlySales {
  month: string;
  orders: number;
  items: number;
  revenue: Money;
}

export interface DashboardMonthly {
  currency: string;
  months: MonthlySales[];
  goal: Money | null;
  missingRates: string[];
}

export interface DashboardOrderHours {
  from: string;
  to: string;
  cells: number[][];
  max: number;
}

export interface TopOffer {
  offerId: number | null;
  externalId: string;
  title: string;
  imageUrl: string | null;
  platform: string;
  account: string;
  quantity: number;
  orders: number;
  revenue: Money;
}

export interface DashboardTopOffers {
  currency: string;
  from: string;
  to: string;
  offers: TopOffer[];
  missingRates: string[];
}

export interface DashboardRegions {
  currency: string;
  from: string;
  to: string;
  countries: { country: string; orders: number; revenue: Money }[];
  voivodeships: { voivodeship: string; orders: number; revenue: Money }[];
  unknownPostalCode: number;
  withoutAddress: number;
  missingRates: string[];
}

export interface DashboardExchangeRates {
  table: string | null;
  effectiveDate: string | null;
  fetchedAt: string | null;
  updated: boolean;
  refreshFailed: boolean;
  rates: { currency: string; mid: string }[];
}

export interface RangeParams {
  from: string;
  to: string;
  currency: string;
}

export const dashboardApi = {
  settings: () => callCommand<DashboardSettings>("get_dashboard_settings"),
  saveSettings: (settings: DashboardSettings) => callCommand<DashboardSettings>("save_dashboard_settings", { settings }),
  rates: () => callCommand<DashboardExchangeRates>("get_dashboard_exchange_rates"),
  today: (currency: string) => callCommand<DashboardToday>("get_dashboard_today", { currency }),
  sales: (params: RangeParams) => callCommand<DashboardSales>("get_dashboard_sales", { params }),
  monthly: (params: { months: number; currency: string }) => callCommand<DashboardMonthly>("get_dashboard_monthly", { params }),
  regions: (params: RangeParams) => callCommand<DashboardRegions>("get_dashboard_regions", { params }),
  topOffers: (params: RangeParams & { limit: number }) => callCommand<DashboardTopOffers>("get_dashboard_top_offers", { params }),
  orderHours: (params: { from: string; to: string }) => callCommand<DashboardOrderHours>("get_dashboard_order_hours", { params }),
};
