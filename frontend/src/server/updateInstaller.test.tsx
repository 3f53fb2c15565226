import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { FakeTransport, flush } from "../test/fakeTransport";
import { setTransport } from "../transport/transport";
import { UPDATER_PROGRESS_EVENT, nextProgress, useUpdateInstaller } from "./updates";

describe("update installer", () => {
  it("checks, follows the download's progress by the update's id, then restarts", async () => {
    const transport = new FakeTransport()
      .on("plugin:updater|check", () => ({ rid: 7, currentVersion: "1.2.21", version: "1.3.0", date: null, body: null }))
      .on("plugin:updater|download_and_install", () => {
        transport.emit(UPDATER_PROGRESS_EVENT, { event: "Started", data: { contentLength: 200 } });
        transport.emit(UPDATER_PROGRESS_EVENT, { event: "Progress", data: { chunkLength: 50 } });
        transport.emit(UPDATER_PROGRESS_EVENT, { event: "Finished" });
        return null;
      })
      .on("plugin:process|restart", () => null);
    setTransport(transport);
    const percents: number[] = [];
    const { result } = renderHook(() => {
      const installer = useUpdateInstaller();
      if (installer.progress) percents.push(installer.progress.percent);
      return installer;
    });
    await act(async () => {
      await result.current.install();
    });
    expect(transport.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["plugin:updater|check", {}],
      ["plugin:updater|download_and_install", { rid: 7 }],
      ["plugin:process|prepare_restart", {}],
      ["plugin:process|restart", {}],
    ]);
    expect(percents.at(-1)).toBe(100);
    expect(result.current.failed).toBe(false);
    expect(transport.listenerCount(UPDATER_PROGRESS_EVENT)).toBe(0);
  });

  it.each([
    ["no update found", (t: FakeTransport) => t.on("plugin:updater|check", () => null)],
    [
      "a refused package",
      (t: FakeTransport) =>
        t
          .on("plugin:updater|check", () => ({ rid: 1 }))
          .fail("plugin:updater|download_and_install", "the update package was refused"),
    ],
  ])("marks the installation failed on %s and never restarts", async (_, script) => {
    const transport = script(new FakeTransport());
    setTransport(transport);
    const { result } = renderHook(() => useUpdateInstaller());
    await act(async () => {
      await result.current.install();
      await flush();
    });
    expect(result.current.failed).toBe(true);
    expect(result.current.busy).toBe(false);
    expect(transport.commandsCalled()).not.toContain("plugin:process|restart");
  });

  it("adds chunk lengths up to a percentage of the announced length", () => {
    let progress = nextProgress({ downloaded: 0, total: 0, percent: 0 }, { event: "Started", data: { contentLength: 200 } });
    progress = nextProgress(progress, { event: "Progress", data: { chunkLength: 50 } });
    expect(progress).toEqual({ downloaded: 50, total: 200, percent: 25 });
    progress = nextProgress(progress, { event: "Progress", data: { chunkLength: 101 } });
    expect(progress.percent).toBe(76);
    expect(nextProgress(progress, { event: "Finished" }).percent).toBe(100);
  });

  it("counts progress as 0 while the length is unknown", () => {
    const started = nextProgress({ downloaded: 0, total: 0, percent: 0 }, { event: "Started", data: { contentLength: null } });
    expect(nextProgress(started, { event: "Progress", data: { chunkLength: 10 } })).toEqual({
      downloaded: 10,
      total: 0,
      percent: 0,
    });
  });
});
