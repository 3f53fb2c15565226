import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../i18n";
import { FakeTransport } from "../test/fakeTransport";
import { setTransport } from "../transport/transport";
import { resetServerMonitorForTests, checkServerNow } from "./serverMonitor";
import { ServerStatusScreen } from "./ServerStatusScreen";
import { UpdateGate } from "./UpdateGate";

const status = (over: object) => ({
  currentVersion: "1.0.0",
  latestVersion: "1.2.0",
  updateAvailable: true,
  updateRequired: false,
  releaseNotes: null,
  ...over,
});

beforeEach(() => resetServerMonitorForTests());
afterEach(() => vi.useRealTimers());

describe("update gate", () => {
  it("a required update blocks everything beneath it", async () => {
    setTransport(new FakeTransport().on("check_update", () => status({ updateRequired: true })));
    render(
      <UpdateGate>
        <p>Zaloguj się</p>
      </UpdateGate>,
    );
    expect(await screen.findByText("Wymagana aktualizacja")).toBeTruthy();
    expect(screen.queryByText("Zaloguj się")).toBeNull();
    expect(screen.getByText("Poprawki błędów i usprawnienia działania aplikacji.")).toBeTruthy();
  });

  it("prompts for an available update only after three seconds, and not while put off", async () => {
    vi.useFakeTimers();
    setTransport(new FakeTransport().on("check_update", () => status({})));
    const view = render(
      <UpdateGate>
        <p>Praca</p>
      </UpdateGate>,
    );
    await act(() => vi.advanceTimersByTimeAsync(2900));
    expect(screen.queryByText("Dostępna nowa wersja")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(screen.getByText("Dostępna nowa wersja")).toBeTruthy();
    expect(screen.getByText("Praca")).toBeTruthy();
    act(() => screen.getByRole("button", { name: "Przypomnij później" }).click());
    expect(screen.queryByText("Dostępna nowa wersja")).toBeNull();
    expect(JSON.parse(localStorage.getItem("vestrano:update:reminder")!)).toMatchObject({ version: "1.2.0", dismissals: 1 });
    view.unmount();
    render(
      <UpdateGate>
        <p>Praca</p>
      </UpdateGate>,
    );
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(screen.queryByText("Dostępna nowa wersja")).toBeNull();
  });

  it("a failed check keeps the last status in force", async () => {
    let required = true;
    const fake = new FakeTransport().on("check_update", () => {
      if (required) return status({ updateRequired: true });
      throw "err_server_unavailable";
    });
    fake.on("ping_server", () => "ok");
    setTransport(fake);
    render(
      <UpdateGate>
        <p>Praca</p>
      </UpdateGate>,
    );
    expect(await screen.findByText("Wymagana aktualizacja")).toBeTruthy();
    required = false;
    act(() => document.dispatchEvent(new Event("visibilitychange")));
    expect(screen.getByText("Wymagana aktualizacja")).toBeTruthy();
  });
});

describe("server status screen", () => {
  it("tells an offline computer from a server outage", async () => {
    setTransport(new FakeTransport().on("ping_server", () => "offline"));
    await checkServerNow();
    render(<ServerStatusScreen />);
    expect(screen.getByText("Brak połączenia z internetem")).toBeTruthy();
    expect(screen.getByText(/^Sprawdzamy automatycznie · ostatnia próba /)).toBeTruthy();
  });

  it("shows the maintenance texts for a server that does not answer", async () => {
    setTransport(new FakeTransport().on("ping_server", () => "serverDown"));
    await checkServerNow();
    render(<ServerStatusScreen />);
    expect(screen.getByText("Przerwa techniczna")).toBeTruthy();
  });
});
