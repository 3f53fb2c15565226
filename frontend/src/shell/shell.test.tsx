import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, useLocation, useNavigate } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { getOwnerId, getSignOutReason, resetSessionForTests, signIn, signOut } from "../api/session";
import { loadProfile } from "../auth/profile";
import { readOwnerCache } from "../lib/ownerCache";
import { checkSession } from "../auth/sessionCheck";
import { SignInScreen } from "../auth/SignInScreen";
import "../i18n";
import { badgeText } from "../server/NotificationBell";
import { notificationLink } from "../server/notifications";
import { putOffUpdate, readReminder, reminderAllows } from "../server/updates";
import { FakeTransport, flush } from "../test/fakeTransport";
import { setTransport } from "../transport/transport";
import { openExternal, storedPageScale, storedTheme } from "./appearance";
import { openFailureStore } from "./openFailure";
import { OpenFailureNotice } from "./OpenFailureNotice";
import { AppRoutes } from "./routes";
import { useOwnerEffects } from "./Shell";
import { activeNavKey, fittingEntryCount } from "./UpperBar";

let fake: FakeTransport;

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signOut("manual");
  resetSessionForTests();
});

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

describe("routes", () => {
  it.each(["/", "/nieznana/sciezka"])("%s lands on the orders list", async (path) => {
    render(
      <MemoryRouter initialEntries={[path]}>
        <AppRoutes />
        <Where />
      </MemoryRouter>,
    );
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/zamowienia"));
    // The orders screen itself: without the program it ends on its failure card.
    expect(await screen.findByText("Błąd aplikacji")).toBeTruthy();
    expect(screen.queryByText("Ten ekran nie jest jeszcze dostępny")).toBeNull();
  });

  it("keeps child routes of a screen", async () => {
    render(
      <MemoryRouter initialEntries={["/roruz-ivudivi/42"]}>
        <AppRoutes />
        <Where />
      </MemoryRouter>,
    );
    // The courier screen stays mounted (hidden) under the order's details.
    expect((await screen.findAllByText("Zamów kuriera")).length).toBeGreaterThan(0);
    expect(screen.getByTestId("where").textContent).toBe("/roruz-ivudivi/42");
  });

  it.each([
    [[80, 90, 100], 500, 3],
    [[80, 90, 100], 174, 2],
    [[80, 90, 100], 173, 1],
    [[80, 90, 100], 79, 0],
    [[], 10, 0],
  ])("entries %j in %i px: %i fit", (widths, available, count) => {
    expect(fittingEntryCount(widths, available, 4)).toBe(count);
  });

  it("marks the navigation entry of the first segment", () => {
    expect(activeNavKey("/zamowienia/42")).toBe("zamowienia");
    expect(activeNavKey("/ustawienia")).toBeUndefined();
    expect(activeNavKey("/oferty/7/edycja")).toBe("oferty");
  });
});

describe("owner effects", () => {
  function Harness() {
    useOwnerEffects();
    const navigate = useNavigate();
    return (
      <>
        <button onClick={() => navigate("/oferty")}>go offers</button>
        <button onClick={() => navigate("/zwroty")}>go returns</button>
        <Where />
      </>
    );
  }

  it("run when the owner changes, not on every navigation", async () => {
    fake.on("get_notifications", () => []).on("get_profile", () => ({ fullName: "Jan", email: "j@x.pl" }));
    signIn(7);
    render(
      <MemoryRouter initialEntries={["/zamowienia"]}>
        <Harness />
      </MemoryRouter>,
    );
    await flush();
    const before = fake.commandsCalled().length;
    expect(before).toBeGreaterThan(0);
    fireEvent.click(screen.getByText("go offers"));
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/oferty"));
    fireEvent.click(screen.getByText("go returns"));
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/zwroty"));
    await flush();
    expect(fake.commandsCalled().slice(before)).toEqual([]);
  });
});

describe("appearance", () => {
  it.each([
    ["light", "light"],
    ["Light", "dark"],
    ["blue", "dark"],
  ])("stored theme %s starts as %s", (stored, theme) => {
    localStorage.setItem("vestrano:theme", stored);
    expect(storedTheme()).toBe(theme);
  });

  it("a page scale outside 1–3 gives 1", () => {
    localStorage.setItem("vestrano:pageScale", "4");
    expect(storedPageScale()).toBe("1");
  });

  it("opens a new window only for web addresses when the opener fails, and says so when nothing opens", async () => {
    const child = { opener: window } as unknown as Window;
    const open = vi.spyOn(window, "open").mockReturnValue(child);
    fake.fail("plugin:opener|open_url", "xdg-open exited with status 3");
    await openExternal("https://vestrano.pl/kontakt");
    expect(open).toHaveBeenCalledWith("https://vestrano.pl/kontakt", "_blank");
    expect(child.opener).toBeNull();
    expect(openFailureStore.getState().failure).toBeNull();
    open.mockClear();
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.pl", "not a url"]) await openExternal(url);
    expect(open).not.toHaveBeenCalled();
    expect(openFailureStore.getState().failure).toEqual({ url: "not a url", reason: "xdg-open exited with status 3" });
    // A blocked window is a failure too, shown with the opener's answer and the address as a link.
    open.mockReturnValue(null);
    await openExternal("https://vestrano.pl/pomoc");
    render(<OpenFailureNotice />);
    expect(screen.getByRole("alert").textContent).toContain("xdg-open exited with status 3");
    expect(screen.getByRole("link").getAttribute("href")).toBe("https://vestrano.pl/pomoc");
    fireEvent.click(screen.getByRole("button"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("does not open a window when the opener succeeds", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    fake.on("plugin:opener|open_url", () => null);
    await openExternal("https://vestrano.pl");
    expect(open).not.toHaveBeenCalled();
    expect(fake.calls[0]).toEqual({ cmd: "plugin:opener|open_url", args: { url: "https://vestrano.pl" } });
  });
});

describe("session check at start-up", () => {
  it("a stored owner whose native session ended is signed out as expired", async () => {
    localStorage.setItem("vestrano:ownerId", "4");
    resetSessionForTests();
    fake.on("get_current_user", () => null);
    await checkSession();
    expect(getOwnerId()).toBeNull();
    expect(getSignOutReason()).toBe("expired");
  });

  it("a failed check keeps the stored owner", async () => {
    localStorage.setItem("vestrano:ownerId", "4");
    resetSessionForTests();
    fake.fail("get_current_user", "err_server_unavailable");
    fake.on("ping_server", () => "ok");
    await checkSession();
    expect(getOwnerId()).toBe(4);
  });

  it("signs in the owner the native side knows", async () => {
    fake.on("get_current_user", () => ({ ownerId: 9, email: "a@b.pl", requiresPhoneVerification: false }));
    await checkSession();
    expect(getOwnerId()).toBe(9);
  });
});

describe("sign-in screen", () => {
  it("a cancelled browser sign-in shows no error; another failure is shown", async () => {
    fake.fail("browser_login", "err_browser_login_cancelled");
    render(<SignInScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Zaloguj się" }));
    // The buttons come back once the cancelled sign-in has ended.
    const again = await screen.findByRole("button", { name: "Zaloguj się" });
    expect(screen.queryByRole("alert")).toBeNull();
    fake.fail("browser_login", "err_browser_login_timeout");
    fireEvent.click(again);
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Logowanie w przeglądarce trwało za długo. Spróbuj jeszcze raz.");
    expect(fake.calls.at(-1)).toEqual({ cmd: "browser_login", args: { screen: "login", language: "pl" } });
  });

  it("opens a sign-in address the system could not open in a new tab and offers it as a link while waiting", async () => {
    const child = { opener: window } as unknown as Window;
    const open = vi.spyOn(window, "open").mockReturnValue(child);
    let finish: (reply: unknown) => void = () => undefined;
    fake.on("browser_login", () => new Promise((resolve) => (finish = resolve)));
    render(<SignInScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Zaloguj się" }));
    await waitFor(() => expect(fake.listenerCount("browser-login-url")).toBe(1));
    fake.emit("browser-login-url", { url: "file:///etc/passwd" });
    await flush();
    expect(open).not.toHaveBeenCalled();
    const url = "http://127.0.0.1:4100/login?client=desktop&state=x";
    fake.emit("browser-login-url", { url });
    expect(open).toHaveBeenCalledWith(url, "_blank");
    expect(child.opener).toBeNull();
    const link = await screen.findByRole("link", { name: "Otwórz stronę logowania" });
    expect(link.getAttribute("href")).toBe(url);
    expect(screen.getByText(/Przeglądarka systemowa się nie otworzyła/)).toBeTruthy();
    finish({ ownerId: 6, email: "a@b.pl", requiresPhoneVerification: false });
    await waitFor(() => expect(getOwnerId()).toBe(6));
    expect(fake.listenerCount("browser-login-url")).toBe(0);
    open.mockRestore();
  });

  it("shows the expired subtitle after an expired session", () => {
    signIn(3);
    signOut("expired");
    render(<SignInScreen />);
    expect(screen.getByText("Sesja wygasła — zaloguj się ponownie.")).toBeTruthy();
  });

  it("the phone step refuses a short number without asking the native side", async () => {
    fake.on("browser_login", () => ({ ownerId: 5, email: "a@b.pl", requiresPhoneVerification: true }));
    render(<SignInScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Zaloguj się" }));
    const field = await screen.findByRole("textbox", { name: "Telefon" });
    fireEvent.change(field, { target: { value: "12" } });
    fireEvent.click(screen.getByRole("button", { name: "Wyślij kod SMS" }));
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Podaj numer w formacie międzynarodowym, np. +48500600700.");
    expect(fake.commandsCalled()).not.toContain("resend_phone_code");

    fake.on("resend_phone_code", () => null);
    fake.on("verify_phone_code", () => null);
    fireEvent.change(field, { target: { value: "600 700-800" } });
    expect(screen.getByText("Wyślemy SMS na: +48600700800")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Wyślij kod SMS" }));
    const code = await screen.findByRole("textbox", { name: "Kod z SMS-a" });
    fireEvent.change(code, { target: { value: "123" } });
    expect(screen.getByRole("button", { name: "Potwierdź numer" })).toHaveProperty("disabled", true);
    fireEvent.change(code, { target: { value: "123456789012" } });
    expect((code as HTMLInputElement).value).toBe("1234567890");
    fireEvent.click(screen.getByRole("button", { name: "Potwierdź numer" }));
    await waitFor(() => expect(getOwnerId()).toBe(5));
    expect(fake.calls.find((c) => c.cmd === "verify_phone_code")?.args).toEqual({ phone: "+48600700800", code: "1234567890" });
  });
});

describe("updates and notifications", () => {
  it("putting an update off twice hides it for 48 hours; a newer version shows again", () => {
    const now = 1_000_000;
    putOffUpdate("2.0.0", now);
    expect(readReminder()?.snoozedUntil).toBe(now + 86400000);
    const second = putOffUpdate("2.0.0", now);
    expect(second).toEqual({ version: "2.0.0", dismissals: 2, snoozedUntil: now + 2 * 86400000 });
    expect(reminderAllows(second, "2.0.0", now + 86400000)).toBe(false);
    expect(reminderAllows(second, "2.1.0", now)).toBe(true);
    expect(putOffUpdate("2.1.0", now).dismissals).toBe(1);
  });

  it("links: in-program paths and https only", () => {
    expect(notificationLink("/faktury")).toEqual({ kind: "internal", url: "/faktury" });
    expect(notificationLink("https://vestrano.pl/x")).toEqual({ kind: "external", url: "https://vestrano.pl/x" });
    expect(notificationLink("http://vestrano.pl/x")).toBeNull();
    expect(notificationLink("/Faktury")).toBeNull();
    expect(badgeText(150)).toBe("99+");
    expect(badgeText(99)).toBe("99");
  });
});

describe("profile", () => {
  it("uses a summary cached less than a day ago and refreshes an older one", async () => {
    signIn(5);
    const write = (savedAt: number) =>
      localStorage.setItem(
        "vestrano:cache:profile",
        JSON.stringify({ ownerId: 5, savedAt, value: { email: "a@b.pl", fullName: "Jan Kowalski" } }),
      );
    fake.on("get_profile", () => ({ email: "a@b.pl", name: "Janina", surname: "Nowak" }));
    write(Date.now() - 20 * 3600 * 1000);
    const { loadProfile: fresh } = await import("../auth/profile");
    expect((await fresh()).fullName).toBe("Jan Kowalski");
    expect(fake.commandsCalled()).not.toContain("get_profile");
    expect((await loadProfile(true)).fullName).toBe("Janina Nowak");
  });

  it("keeps no summary that answered for the owner signed in before", async () => {
    signIn(5);
    let answerFirst: (profile: unknown) => void = () => {};
    fake.on("get_profile", () => new Promise((resolve) => (answerFirst = resolve)));
    const first = loadProfile(true);
    await flush();
    // Another seller signs in while the first one's profile is still on its way.
    signOut("manual");
    signIn(6);
    fake.on("get_profile", () => ({ email: "b@x.pl", name: "Beata", surname: "Wiśniewska" }));
    const second = loadProfile();
    answerFirst({ email: "a@x.pl", name: "Adam", surname: "Nowak" });
    expect((await first).email).toBe("a@x.pl");
    expect(await second).toEqual({ email: "b@x.pl", fullName: "Beata Wiśniewska" });
    await flush();
    // What the account menu reads now, and what a reload reads from the cache, is the second seller's.
    expect(await loadProfile()).toEqual({ email: "b@x.pl", fullName: "Beata Wiśniewska" });
    expect(readOwnerCache("profile")?.value).toEqual({ email: "b@x.pl", fullName: "Beata Wiśniewska" });
  });
});
