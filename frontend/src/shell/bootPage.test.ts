// The boot page's own scripts (index.html): the theme class before the first paint, the page's
// language and the loading messages, run here on the test's document with a storage and a timer
// of the test's own.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";

const page = readFileSync(resolve(process.cwd(), "index.html"), "utf8");

type Storage = Record<string, string> | "unreadable";

interface Booted {
  /** One turn of the message timer. */
  tick: () => void;
  timerCleared: () => boolean;
  message: () => HTMLElement | null;
}

function boot(storage: Storage): Booted {
  const parsed = new DOMParser().parseFromString(page, "text/html");
  const root = document.documentElement;
  root.className = "";
  root.lang = parsed.documentElement.lang;
  // Scripts set through innerHTML do not run: the page's inline scripts run below, in order.
  document.body.innerHTML = parsed.body.innerHTML;

  const fakeWindow = {
    localStorage: {
      getItem(key: string): string | null {
        if (storage === "unreadable") throw new Error("SecurityError");
        return storage[key] ?? null;
      },
    },
  };
  let interval: (() => void) | null = null;
  let cleared = false;
  const setInterval = (callback: () => void) => {
    interval = callback;
    return 1;
  };
  const clearInterval = () => {
    cleared = true;
  };
  for (const script of parsed.querySelectorAll("script:not([src])")) {
    new Function("window", "document", "setInterval", "clearInterval", script.textContent ?? "")(
      fakeWindow,
      document,
      setInterval,
      clearInterval,
    );
  }
  return {
    tick: () => interval?.(),
    timerCleared: () => cleared,
    message: () => document.getElementById("boot-message"),
  };
}

afterEach(() => {
  document.documentElement.className = "";
  document.body.innerHTML = "";
});

describe("the boot page", () => {
  it("puts the theme class on the root before anything is painted", () => {
    const cases: { storage: Storage; theme: string }[] = [
      { storage: { "vestrano:theme": "light" }, theme: "light" },
      { storage: { "vestrano:theme": "Light" }, theme: "dark" },
      { storage: { "vestrano:theme": "dark" }, theme: "dark" },
      { storage: {}, theme: "dark" },
      { storage: "unreadable", theme: "dark" },
    ];
    for (const { storage, theme } of cases) {
      boot(storage);
      expect(document.documentElement.className, JSON.stringify(storage)).toBe(theme);
    }
  });

  it("speaks English only when the stored language is exactly en, and marks the page in it", () => {
    const cases: { storage: Storage; lang: string; first: string }[] = [
      { storage: { "vestrano:language": "en" }, lang: "en", first: "Starting Vestrano…" },
      { storage: { "vestrano:language": "EN" }, lang: "pl", first: "Uruchamiamy Vestrano…" },
      { storage: { "vestrano:language": "pl" }, lang: "pl", first: "Uruchamiamy Vestrano…" },
      { storage: "unreadable", lang: "pl", first: "Uruchamiamy Vestrano…" },
    ];
    for (const { storage, lang, first } of cases) {
      const booted = boot(storage);
      expect(document.documentElement.lang, JSON.stringify(storage)).toBe(lang);
      expect(booted.message()?.textContent).toBe(first);
    }
  });

  it("shows each message in a fresh element and stays on the last one", () => {
    const booted = boot({});
    const seen: string[] = [booted.message()?.textContent ?? ""];
    let element = booted.message();
    for (let i = 0; i < 7; i++) {
      booted.tick();
      const fresh = booted.message();
      expect(fresh).not.toBe(element);
      expect(fresh?.getAttribute("role")).toBe("status");
      seen.push(fresh?.textContent ?? "");
      element = fresh;
    }
    expect(seen).toEqual([
      "Uruchamiamy Vestrano…",
      "Zbieramy zamówienia…",
      "Śledzimy przesyłki…",
      "Przeglądamy oferty…",
      "Liczymy paczki…",
      "Budzimy kurierów…",
      "Porządkujemy magazyn…",
      "Jeszcze chwilka…",
    ]);
    booted.tick();
    expect(booted.message()?.textContent).toBe("Jeszcze chwilka…");
    expect(booted.timerCleared()).toBe(false);
  });

  it("stops its timer once the front end has replaced the loading screen", () => {
    const booted = boot({});
    booted.tick();
    document.getElementById("root")!.replaceChildren();
    booted.tick();
    expect(booted.timerCleared()).toBe(true);
    expect(booted.message()).toBeNull();
  });
});
