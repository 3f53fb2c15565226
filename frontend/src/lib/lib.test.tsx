import { act, render } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { resetSessionForTests, signIn, signOut } from "../api/session";
import { i18n } from "../i18n";
import { formatDecimalMoney, formatDecimalText, formatMoney, moneyToInput, parseMoneyInput } from "./money";
import { isFresh, readOwnerCache, writeOwnerCache } from "./ownerCache";
import { changedLabel, updatedLabel } from "./relativeDay";
import { StorageKeys } from "./storage";
import { usePersistentState, useSessionState } from "./usePersistentState";

beforeEach(() => {
  resetSessionForTests();
  signOut("manual");
});

describe("storage keys", () => {
  it("are the exact vestrano: keys", () => {
    expect(StorageKeys).toMatchObject({
      theme: "vestrano:theme",
      language: "vestrano:language",
      pageScale: "vestrano:pageScale",
      windowMode: "vestrano:windowMode",
      ownerId: "vestrano:ownerId",
      updateReminder: "vestrano:update:reminder",
      announcementsHidden: "vestrano:announcements:hidden",
      ordersFilters: "vestrano:zamowienia:filters:v7",
      ordersPageSize: "vestrano:zamowienia:pageSize:v1",
      offersFilters: "vestrano:oferty:filters:v4",
      invoicesFilters: "vestrano:faktury:filters:v3",
      deliveriesFilters: "vestrano:magazyn:deliveries:filters:v3",
      eventLogFilters: "vestrano:magazyn:eventlog:filters:v2",
      returnsFilters: "vestrano:zwroty:filters:v2",
      courierShipmentAccount: "vestrano:roruz-ivudivi:shipment-account:v1",
      integrationsSearch: "vestrano:integracje:search",
    });
    for (const key of Object.values(StorageKeys)) expect(key.startsWith("vestrano:")).toBe(true);
  });
});

describe("persistent state hooks", () => {
  function Probe(props: { kind: "local" | "session"; storageKey: string; onSet: (set: (v: unknown) => void) => void }) {
    const [value, setValue] = (props.kind === "local" ? usePersistentState : useSessionState)<unknown>(
      props.storageKey,
      { page: 1 },
    );
    props.onSet(setValue as (v: unknown) => void);
    return <span data-testid="v">{JSON.stringify(value)}</span>;
  }

  it("reads the stored JSON, writes later changes only", () => {
    localStorage.setItem(StorageKeys.ordersPageSize, "50");
    let set!: (v: unknown) => void;
    const view = render(<Probe kind="local" storageKey={StorageKeys.ordersPageSize} onSet={(s) => (set = s)} />);
    expect(view.getByTestId("v").textContent).toBe("50");
    act(() => set(100));
    expect(localStorage.getItem(StorageKeys.ordersPageSize)).toBe("100");
  });

  it("malformed JSON gives the default and the first value is not written", () => {
    sessionStorage.setItem(StorageKeys.ordersFilters, "{oops");
    const view = render(<Probe kind="session" storageKey={StorageKeys.ordersFilters} onSet={() => {}} />);
    expect(view.getByTestId("v").textContent).toBe('{"page":1}');
    expect(sessionStorage.getItem(StorageKeys.ordersFilters)).toBe("{oops");
  });

  it("sign-out removes session filters but keeps page sizes", () => {
    signIn(1);
    sessionStorage.setItem(StorageKeys.ordersFilters, "{}");
    sessionStorage.setItem(StorageKeys.announcementsHidden, "[]");
    localStorage.setItem(StorageKeys.ordersPageSize, "20");
    signOut("manual");
    expect(sessionStorage.getItem(StorageKeys.ordersFilters)).toBeNull();
    expect(sessionStorage.getItem(StorageKeys.announcementsHidden)).toBeNull();
    expect(localStorage.getItem(StorageKeys.ordersPageSize)).toBe("20");
  });
});

describe("owner cache", () => {
  it("offers an entry only to the owner who wrote it", () => {
    signIn(5);
    writeOwnerCache("profile", { email: "a@b.pl" });
    expect(readOwnerCache("profile")?.value).toEqual({ email: "a@b.pl" });
    signIn(6);
    expect(readOwnerCache("profile")).toBeUndefined();
    signOut("manual");
    expect(readOwnerCache("profile")).toBeUndefined();
  });

  it("refuses an entry without a numeric time", () => {
    signIn(5);
    localStorage.setItem("vestrano:cache:profile", JSON.stringify({ ownerId: 5, savedAt: "x", value: 1 }));
    expect(readOwnerCache("profile")).toBeUndefined();
  });

  it("freshness is 0 <= age < max", () => {
    expect(isFresh(1000, 500, 1000)).toBe(true);
    expect(isFresh(1000, 500, 1499)).toBe(true);
    expect(isFresh(1000, 500, 1500)).toBe(false);
    expect(isFresh(1000, 500, 999)).toBe(false);
  });
});

describe("money", () => {
  it.each([
    ["12,345", 1235],
    ["12.344", 1234],
    ["-0,00", 0],
    [",5", 50],
    ["-3.5", -350],
    [" +7 ", 700],
    ["1e3", undefined],
    [".", undefined],
    ["", undefined],
    ["1.2.3", undefined],
    ["99999999999999999", undefined],
    // Thousands grouped as Polish writes them, with a space or the no-break spaces of the locale's
    // formatting; only whole groups of three count.
    ["1 000,50", 100050],
    ["-1\u00a0234,56", -123456],
    ["12\u202f345", 1234500],
    ["1 00", undefined],
    ["1 000 0,5", undefined],
    ["99 999 999 999 999 999", undefined],
  ])("parseMoneyInput(%j, PLN) = %j", (text, expected) => {
    const value = parseMoneyInput(text, "PLN");
    expect(value).toBe(expected);
    if (value === 0) expect(Object.is(value, -0)).toBe(false);
  });

  it("uses the currency's digits", () => {
    expect(parseMoneyInput("1500", "JPY")).toBe(1500);
    expect(moneyToInput({ currency: "PLN", amountMinor: 2500 })).toBe("25.00");
    expect(formatMoney({ currency: "JPY", amountMinor: 1500 }, "en")).toBe("¥1,500");
    expect(formatMoney({ currency: "PL", amountMinor: 1234 }, "pl")).toBe("12.34 PL");
  });

  it("formats decimal texts without floating point", () => {
    expect(formatDecimalText("000123.4500", "pl", 2)).toBe("123,45");
    expect(formatDecimalText("-0.00", "pl")).toBe("0");
    expect(formatDecimalText("12a", "pl")).toBe("12a");
    expect(formatDecimalText("123456789012345678901.5", "en")).toBe("123,456,789,012,345,678,901.5");
  });

  it("formats decimal money with the locale's currency signs", () => {
    expect(formatDecimalMoney({ value: "1234.5", currency: "PLN" }, "pl")).toBe("1234,50\u00a0zł");
    expect(formatDecimalMoney({ value: "-1234.5", currency: "EUR" }, "en")).toBe("-€1,234.50");
    expect(formatDecimalMoney({ value: "abc", currency: "PLN" }, "pl")).toBe("abc PLN");
    expect(formatDecimalMoney({ value: "-5", currency: "XX" }, "pl")).toBe("-5,00 XX");
  });
});

describe("relative labels", () => {
  const t = i18n.getFixedT("pl");
  const now = new Date(2026, 5, 15, 12, 0, 0);
  it("changed label", () => {
    expect(changedLabel(t, new Date(now.getTime() - 30000).toISOString(), now).label).toBe(
      "warehouse.catalog.changed.justNow",
    );
    expect(changedLabel(t, new Date(now.getTime() + 60000).toISOString(), now).label).toMatch(/2026/);
    expect(changedLabel(t, "nonsense", now)).toEqual({ label: "nonsense" });
  });
  it("updated label", () => {
    expect(updatedLabel(t, new Date(2026, 5, 14, 23, 0).toISOString(), now).label).toBe("wczoraj");
    expect(updatedLabel(t, new Date(2026, 4, 18, 12, 0).toISOString(), now).label).toMatch(/2026, 12:00/);
  });
});
