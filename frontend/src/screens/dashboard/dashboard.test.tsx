// The dashboard against a fake program: every panel asks once when the screen opens, and the
// shift card and the inflow chart read their times in the program's zone, not the browser's.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";
import "../../i18n";
import { setProgramClockOffset } from "../../lib/programClock";
import { signedInFake, type FakeTransport } from "../../test/fakeTransport";
import type { DashboardSettings, DashboardToday } from "./api";
import DashboardScreen from "./DashboardScreen";
import { SettingsDialog } from "./SettingsDialog";

// The browser is in Warsaw (UTC+1 in December); the program runs in UTC.
const browserZone = process.env.TZ;
process.env.TZ = "Europe/Warsaw";
afterAll(() => {
  process.env.TZ = browserZone;
});

// jsdom has no layout: the charts' size watcher observes nothing.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

const NOW = "2026-12-17T10:00:00.000Z"; // a Thursday, 10:00 on the program's clock, 11:00 in Warsaw
const pln = (amountMinor: number) => ({ amountMinor, currency: "PLN" });
const SETTINGS: DashboardSettings = {
  workHours: [1, 2, 3, 4, 5, 6, 7].map((weekday) => ({ weekday, enabled: weekday <= 5, start: "08:00", end: "16:00" })),
  lowStockThreshold: 3,
  displayCurrency: "PLN",
  monthlyRevenueGoal: null,
};
const TODAY: DashboardToday = {
  now: NOW,
  currency: "PLN",
  shift: { state: "working", todayStart: "2026-12-17T08:00:00.000Z", todayEnd: "2026-12-17T16:00:00.000Z", since: "2026-12-16T16:00:00.000Z", nextStart: null },
  newOrders: 2,
  newRevenue: pln(12000),
  toShip: 1,
  toShipOverdue: 0,
  unpaid: 0,
  shippedSince: 1,
  returnsToHandle: null,
  endingOffersCount: 0,
  endingOffers: [],
  soldOutOffers: 0,
  nextPickup: null,
  missingRates: [],
};
const range = (args: Record<string, unknown>) => args.params as { from: string; to: string };

let fake: FakeTransport;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(NOW));
  setProgramClockOffset(0);
  fake = signedInFake()
    .on("get_dashboard_settings", () => SETTINGS)
    .on("get_dashboard_exchange_rates", () => ({ table: "243/A/NBP/2026", effectiveDate: "2026-12-17", fetchedAt: NOW, updated: true, refreshFailed: false, rates: [{ currency: "EUR", mid: "4.2" }] }))
    .on("get_dashboard_today", () => TODAY)
    .on("get_dashboard_sales", (args) => ({
      currency: "PLN", ...range(args), orders: 2, cancelled: 0, items: 3, revenue: pln(12000), averageOrder: pln(6000), byCurrency: [pln(12000)],
      previous: { ...range(args), orders: 1, items: 1, revenue: pln(5000), averageOrder: pln(5000) }, daily: [], accounts: [], statuses: { unpaid: 0, toShip: 1, shipped: 1, cancelled: 0 }, missingRates: [],
    }))
    .on("get_dashboard_monthly", () => ({ currency: "PLN", months: [], goal: null, missingRates: [] }))
    .on("get_dashboard_regions", (args) => ({ currency: "PLN", ...range(args), countries: [], voivodeships: [], unknownPostalCode: 0, withoutAddress: 0, missingRates: [] }))
    .on("get_dashboard_top_offers", (args) => ({ currency: "PLN", ...range(args), offers: [], missingRates: [] }))
    .on("get_dashboard_order_hours", (args) => ({ ...range(args), cells: Array.from({ length: 7 }, () => Array<number>(24).fill(0)), max: 0 }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  setProgramClockOffset(null);
});

function openDashboard() {
  render(
    <MemoryRouter>
      <DashboardScreen />
    </MemoryRouter>,
  );
}

describe("dashboard", () => {
  it("asks each panel once when it opens, even when the rates are new", async () => {
    openDashboard();
    await screen.findByText("Pracujesz do 16:00");
    await waitFor(() => expect(fake.commandsCalled()).toContain("get_dashboard_top_offers"));
    await new Promise((r) => setTimeout(r, 50));
    await waitFor(() => expect(fake.commandCounts()).toEqual({
      get_dashboard_settings: 1,
      get_dashboard_exchange_rates: 1,
      get_dashboard_today: 1,
      // One for today's inflow chart, one for the period's heat map.
      get_dashboard_order_hours: 2,
      get_dashboard_sales: 1,
      get_dashboard_monthly: 1,
      get_dashboard_regions: 1,
      get_dashboard_top_offers: 1,
    }));
  });

  it("asks for the order hours once when the period is today alone", async () => {
    sessionStorage.setItem("vestrano:dashboard:range", JSON.stringify({ preset: "today", from: "", to: "" }));
    openDashboard();
    await screen.findByText("Pracujesz do 16:00");
    await waitFor(() => expect(fake.commandsCalled()).toContain("get_dashboard_top_offers"));
    await new Promise((r) => setTimeout(r, 50));
    await waitFor(() => expect(fake.commandsCalled().filter((c) => c === "get_dashboard_order_hours")).toHaveLength(1));
  });

  it("reads the shift and the working hours on the program's clock, not the browser's", async () => {
    openDashboard();
    expect(await screen.findByText("Pracujesz do 16:00")).toBeTruthy();
    expect(screen.getByText("08:00")).toBeTruthy();
    expect(screen.getByText("16:00")).toBeTruthy();
    expect(screen.getByText("Godziny pracy 08:00–16:00")).toBeTruthy();
    // The day of the inflow chart is the program's day.
    const hours = fake.calls.filter((c) => c.cmd === "get_dashboard_order_hours").map((c) => range(c.args));
    expect(hours).toContainEqual({ from: "2026-12-17", to: "2026-12-17" });
  });
});

describe("amounts without a rate", () => {
  it("the best offers and the map say which currencies their revenue leaves out", async () => {
    fake.on("get_dashboard_top_offers", (args) => ({
      currency: "PLN", ...range(args), missingRates: ["EUR"],
      offers: [{ offerId: 1, externalId: "E1", title: "Kubek", imageUrl: null, platform: "allegro", account: "sklep", quantity: 3, orders: 2, revenue: pln(0) }],
    }));
    fake.on("get_dashboard_regions", (args) => ({
      currency: "PLN", ...range(args), unknownPostalCode: 0, withoutAddress: 0, missingRates: ["CZK", "EUR"],
      countries: [{ country: "DE", orders: 2, revenue: pln(0) }], voivodeships: [],
    }));
    openDashboard();
    const note = (codes: string) => `Kwoty w walutach bez kursu NBP nie są wliczone: ${codes}`;
    const top = (await screen.findByText("Najlepiej sprzedające się oferty")).closest("section")!;
    await waitFor(() => expect(top.textContent).toContain("Kubek"));
    expect(top.textContent).toContain(note("EUR"));
    const map = (await screen.findByText("Gdzie trafiają zamówienia")).closest("section")!;
    await waitFor(() => expect(map.textContent).toContain(note("CZK, EUR")));
  });
});

describe("the average order against the previous period", () => {
  it("compares with the previous period's average over the orders its revenue counts", async () => {
    // The previous period: 5000 zł from one order in złoty, and one in a currency without a rate.
    fake.on("get_dashboard_sales", (args) => ({
      currency: "PLN", ...range(args), orders: 2, cancelled: 0, items: 2, revenue: pln(12000), averageOrder: pln(6000), byCurrency: [pln(12000)],
      previous: { ...range(args), orders: 2, items: 2, revenue: pln(5000), averageOrder: pln(5000) }, daily: [], accounts: [],
      statuses: { unpaid: 0, toShip: 1, shipped: 1, cancelled: 0 }, missingRates: ["SEK"],
    }));
    openDashboard();
    const card = (await screen.findByText("Średnia wartość")).parentElement!;
    // 6000 against 5000, not against 5000 over both orders.
    await waitFor(() => expect(card.textContent).toContain("+20%"));
    expect(card.textContent).not.toContain("140");
  });
});

describe("a screen left open into a new year", () => {
  it("asks for the months again at the program's midnight and forecasts the new month, not the last one", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
    vi.setSystemTime(new Date("2026-12-31T22:50:00Z")); // 23:50 on New Year's Eve in Warsaw
    setProgramClockOffset(60, "Europe/Warsaw");
    // The program's answer ends with its current month: 3100 zł in December, 50 zł so far in January.
    fake.on("get_dashboard_monthly", () => {
      const january = Date.now() >= Date.parse("2026-12-31T23:00:00Z");
      const last = january ? { month: "2027-01", orders: 1, items: 1, revenue: pln(5000) } : { month: "2026-12", orders: 31, items: 31, revenue: pln(310000) };
      return { currency: "PLN", months: [{ month: "2026-11", orders: 0, items: 0, revenue: pln(0) }, last], goal: null, missingRates: [] };
    });
    openDashboard();
    const forecast = () => (screen.queryByText(/^Prognoza na koniec miesiąca/)?.textContent ?? "").replace(/\s/g, " ");
    await waitFor(() => expect(forecast()).toContain("3100,00 zł"));
    const asked = () => fake.calls.filter((c) => c.cmd === "get_dashboard_monthly").length;
    expect(asked()).toBe(1);

    // The screen's five-minute renewal comes at 00:05 on 1 January.
    vi.advanceTimersByTime(900_000);
    await waitFor(() => expect(asked()).toBe(2));
    // 50 zł on the first of 31 days; December's 3100 zł over one day would forecast 96 100 zł.
    await waitFor(() => expect(forecast()).toContain("1550,00 zł"));
    expect(forecast()).not.toContain("96 100,00");
  });
});

describe("pictures and flags", () => {
  it("shows a stored offer picture through the asset route, a web one as it is, and flags for currencies", async () => {
    const offer = (n: number, imageUrl: string | null) => ({
      offerId: n, externalId: `E${n}`, title: `Oferta ${n}`, imageUrl, platform: "allegro", account: "sklep", quantity: 3, orders: 2, revenue: pln(9000),
    });
    fake.on("get_dashboard_top_offers", (args) => ({
      currency: "PLN", ...range(args), missingRates: [],
      offers: [offer(1, "/home/sprzedawca/.local/share/vestrano/images/1/kubek.jpg"), offer(2, "https://a.allegroimg.com/s128/kubek.jpg")],
    }));
    openDashboard();
    await screen.findByText("Oferta 1");
    const pictures = [...document.querySelectorAll("img")].map((img) => img.getAttribute("src"));
    expect(pictures).toContain(`/asset/${encodeURIComponent("/home/sprzedawca/.local/share/vestrano/images/1/kubek.jpg")}`);
    expect(pictures).toContain("https://a.allegroimg.com/s128/kubek.jpg");
    // The currency picker shows the flag of Poland beside "PLN", and the euro's is the European Union's.
    const picker = (await screen.findAllByRole("button", { name: /Waluta prezentacji:\s*PLN/ }))[0];
    expect(picker.querySelector("[data-flag]")?.getAttribute("data-flag")).toBe("PL");
    fireEvent.click(picker);
    const euro = (await screen.findByText("EUR")).closest("button")!;
    expect(euro.querySelector("[data-flag]")?.textContent).toBe("🇪🇺");
  });
});

describe("dashboard settings dialog", () => {
  // A monthly goal is typed as Polish writes amounts, thousands grouped by a space.
  it.each([
    ["20 000", 2000000],
    ["12\u00a0500,50", 1250050],
  ])("saves a goal typed as %j as %s minor units", async (typed, amountMinor) => {
    fake.on("save_dashboard_settings", (args) => args.settings);
    let saved: DashboardSettings | null = null;
    render(<SettingsDialog open settings={SETTINGS} currency="PLN" shownGoal={null} onClose={() => {}} onSaved={(s) => (saved = s)} />);
    const dialog = screen.getByRole("dialog", { name: "Ustawienia dashboardu" });
    fireEvent.change(within(dialog).getByRole("textbox", { name: /^Cel miesięczny/ }), { target: { value: typed } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Zapisz" }));
    await waitFor(() => expect(saved).not.toBeNull());
    expect(saved!.monthlyRevenueGoal).toEqual({ amountMinor, currency: "PLN" });
  });
});
