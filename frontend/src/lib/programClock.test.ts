import { afterEach, describe, expect, it, vi } from "vitest";
import { loadProgramClock, programDateText, setProgramClockOffset, toProgramWall } from "./programClock";

const browserZone = process.env.TZ;
afterEach(() => {
  process.env.TZ = browserZone;
  setProgramClockOffset(null);
  vi.unstubAllGlobals();
});

describe("program clock", () => {
  it.each([
    ["Europe/Warsaw", 0, "2026-12-17T08:00:00Z", 8],
    ["Europe/Warsaw", 60, "2026-12-17T08:00:00Z", 9],
    ["America/New_York", 60, "2026-07-01T22:30:00Z", 23],
    ["Asia/Kolkata", -300, "2026-12-17T03:00:00Z", 22],
  ])("with the browser in %s and the program %i minutes east of UTC, %s reads %i o'clock", (zone, offset, instant, hour) => {
    process.env.TZ = zone;
    expect(toProgramWall(new Date(instant), offset).getHours()).toBe(hour);
  });

  it("keeps the browser's clock until the program has answered, then asks no more", async () => {
    process.env.TZ = "Europe/Warsaw";
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ utcOffsetMinutes: 0 }), { status: 200 }));
    vi.stubGlobal("fetch", fetchMock);
    const d = new Date("2026-12-17T08:00:00Z");
    expect(toProgramWall(d).getHours()).toBe(9);
    setProgramClockOffset(null);
    await loadProgramClock();
    await loadProgramClock();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(toProgramWall(d).getHours()).toBe(8);
  });
});

describe("the program's zone across a change of the clocks", () => {
  // Warsaw moves to summer time on 31 March 2024 and back on 27 October 2024.
  it.each([
    // Asked on the Saturday before the change (UTC+1): Monday's 08:00 shift start is 06:00 UTC.
    ["Europe/Warsaw", "Europe/Warsaw", 60, "2024-04-01T06:00:00Z", 8],
    ["Europe/Warsaw", "Europe/Warsaw", 120, "2024-10-28T07:00:00Z", 8],
    // A page left open from winter into summer: 00:30 on 1 April is that day, not 23:30 the day before.
    ["Europe/Warsaw", "Europe/Warsaw", 60, "2024-03-31T22:30:00Z", 0],
    // The browser elsewhere: the program's zone still decides.
    ["UTC", "Europe/Warsaw", 60, "2024-07-01T06:00:00Z", 8],
    ["Europe/Warsaw", "UTC", 0, "2024-07-01T06:00:00Z", 6],
    ["America/New_York", "Europe/Warsaw", 60, "2024-03-31T22:30:00Z", 0],
  ])("with the browser in %s and the program in %s (%i minutes when asked), %s reads %i o'clock", (browser, zone, offset, instant, hour) => {
    process.env.TZ = browser;
    setProgramClockOffset(offset, zone);
    expect(toProgramWall(new Date(instant)).getHours()).toBe(hour);
  });

  it("reads the zone the program names, and keeps its offset when the zone is unknown", async () => {
    process.env.TZ = "Europe/Warsaw";
    const answer = { utcOffsetMinutes: 60, zone: "Europe/Warsaw" };
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify(answer), { status: 200 })));
    setProgramClockOffset(null);
    await loadProgramClock();
    expect(toProgramWall(new Date("2024-04-01T06:00:00Z")).getHours()).toBe(8);
    expect(programDateText(new Date("2024-03-31T22:30:00Z"))).toBe("2024-04-01");
    answer.zone = "Europe/Nowhere";
    setProgramClockOffset(null);
    await loadProgramClock();
    expect(toProgramWall(new Date("2024-04-01T06:00:00Z")).getHours()).toBe(7);
  });
});

describe("the seller's date", () => {
  it("names a warehouse backup by the program's day, not the UTC one", async () => {
    const { backupFileName } = await import("../screens/warehouse/map/BackupDialog");
    // 23:30 UTC on 31 December is already 1 January in Warsaw (UTC+1).
    const late = new Date(Date.UTC(2026, 11, 31, 23, 30));
    expect(backupFileName("magazyn", late, 60)).toBe("magazyn-2027-01-01.vestrmagazyn");
    expect(backupFileName("magazyn", late, 0)).toBe("magazyn-2026-12-31.vestrmagazyn");
  });
});

describe("the dates a form proposes follow the program's day, not the browser's", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  // The program counts days in Warsaw; the page is open in a browser whose zone is another one.
  // Each instant is the last hour or so of a day in the browser's zone and already the next day in
  // Warsaw: the year's turn, the nights before the clocks change both ways (a 23- and a 25-hour
  // day), a leap day.
  it.each([
    ["UTC", "2026-12-31T23:30:00Z", "2027-01-01"],
    ["UTC", "2027-03-27T23:30:00Z", "2027-03-28"],
    ["UTC", "2027-03-28T22:30:00Z", "2027-03-29"],
    ["UTC", "2027-10-30T22:30:00Z", "2027-10-31"],
    ["UTC", "2027-10-31T23:30:00Z", "2027-11-01"],
    ["UTC", "2028-02-28T23:30:00Z", "2028-02-29"],
    ["UTC", "2028-02-29T23:30:00Z", "2028-03-01"],
    ["America/New_York", "2026-12-31T23:30:00-05:00", "2027-01-01"],
    // And the other way: the browser already in the next day while it is still today in Warsaw.
    ["Asia/Tokyo", "2027-01-01T07:30:00+09:00", "2026-12-31"],
  ])("with the browser in %s at %s the program's day is %s", async (browser, instant, day) => {
    const { newForm } = await import("../screens/invoices/rules");
    const { newForm: newShipmentForm } = await import("../screens/courier/newShipment");
    process.env.TZ = browser;
    setProgramClockOffset(60, "Europe/Warsaw");
    vi.useFakeTimers();
    vi.setSystemTime(new Date(instant));
    expect(programDateText()).toBe(day);
    // A hand-made invoice is dated (and so numbered) on that day, like the program's own invoices.
    expect(newForm(1).issueDate).toBe(day);
    expect(newShipmentForm(undefined).extras.shipDate).toBe(day);
  });

  it("keeps the browser's day until the program has said its zone", async () => {
    const { newForm } = await import("../screens/invoices/rules");
    process.env.TZ = "UTC";
    setProgramClockOffset(null);
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-12-31T23:30:00Z"));
    expect(newForm(1).issueDate).toBe("2026-12-31");
  });

  it("lists a courier's pickup until its hours are over on the program's clock", async () => {
    const { upcomingPickups } = await import("../screens/courier/pickupRules");
    const pickup = (id: string, date: string, from: string | null, to: string | null) => ({
      id, date, from, to, carrier: "dpd", channel: { platform: "allegro", account: "a" }, shipments: 1, fee: { kind: "contract" },
    }) as unknown as import("../screens/courier/shipmentsApi").PlannedPickup;
    const list = [pickup("evening", "2027-01-04", "14:00", "16:00"), pickup("next", "2027-01-05", "10:00", "12:00")];
    process.env.TZ = "UTC";
    setProgramClockOffset(60, "Europe/Warsaw");
    // 15:30 UTC is 16:30 in Warsaw: the courier's 14:00–16:00 is over.
    expect(upcomingPickups(list, Date.parse("2027-01-04T15:30:00Z")).map((p) => p.id)).toEqual(["next"]);
    expect(upcomingPickups(list, Date.parse("2027-01-04T14:30:00Z")).map((p) => p.id)).toEqual(["evening", "next"]);
  });
});
