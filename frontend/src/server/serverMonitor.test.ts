import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeTransport } from "../test/fakeTransport";
import { setTransport } from "../transport/transport";
import { checkServerNow, getServerStatus, resetServerMonitorForTests, retryDelay, startServerMonitor } from "./serverMonitor";

let stop: (() => void) | null = null;

beforeEach(() => {
  vi.useFakeTimers();
  resetServerMonitorForTests();
});

afterEach(() => {
  stop?.();
  stop = null;
  vi.useRealTimers();
});

describe("server monitor", () => {
  it("spreads the delays by ±20% around the table", () => {
    expect(retryDelay(1, () => 0)).toBe(1600);
    expect(retryDelay(1, () => 1)).toBeCloseTo(2400);
    expect(retryDelay(2, () => 0.5)).toBe(2000);
    expect(retryDelay(3, () => 0.5)).toBe(5000);
    expect(retryDelay(99, () => 0.5)).toBe(120000);
  });

  it("one failure keeps the server reachable, the second shows the outage, checks back off", async () => {
    const fake = new FakeTransport();
    let pings = 0;
    fake.on("ping_server", () => {
      pings++;
      return "serverDown";
    });
    setTransport(fake);
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    stop = startServerMonitor();
    await vi.advanceTimersByTimeAsync(0);
    expect(pings).toBe(1);
    expect(getServerStatus().reachable).toBe(true);
    await vi.advanceTimersByTimeAsync(1999);
    expect(pings).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(pings).toBe(2);
    expect(getServerStatus().reachable).toBe(false);
    await vi.advanceTimersByTimeAsync(2000);
    expect(pings).toBe(3);
    await vi.advanceTimersByTimeAsync(4999);
    expect(pings).toBe(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(pings).toBe(4);
  });

  it("a rejected ping changes nothing and schedules nothing", async () => {
    const fake = new FakeTransport().fail("ping_server", new Error("socket closed"));
    setTransport(fake);
    await checkServerNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(getServerStatus()).toMatchObject({ reachable: true, checking: false, lastFailureAt: null });
    await vi.advanceTimersByTimeAsync(300000);
    expect(fake.calls).toHaveLength(1);
  });

  it("an answer of offline marks the computer offline", async () => {
    setTransport(new FakeTransport().on("ping_server", () => "offline"));
    await checkServerNow();
    expect(getServerStatus().offline).toBe(true);
  });
});
