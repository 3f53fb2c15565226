import { afterEach, describe, expect, it, vi } from "vitest";
import { loadProgramClock, setProgramClockOffset, toProgramWall } from "./programClock";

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

describe("the seller's date", () => {
  it("names a warehouse backup by the program's day, not the UTC one", async () => {
    const { backupFileName } = await import("../screens/warehouse/map/BackupDialog");
    // 23:30 UTC on 31 December is already 1 January in Warsaw (UTC+1).
    const late = new Date(Date.UTC(2026, 11, 31, 23, 30));
    expect(backupFileName("magazyn", late, 60)).toBe("magazyn-2027-01-01.vestrmagazyn");
    expect(backupFileName("magazyn", late, 0)).toBe("magazyn-2026-12-31.vestrmagazyn");
  });
});
