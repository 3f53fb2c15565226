import { describe, expect, it } from "vitest";
import { i18n, storedLanguage } from ".";
import { en } from "./en";
import { pl } from "./pl";

function keys(tree: object, prefix = ""): string[] {
  return Object.entries(tree).flatMap(([name, value]) =>
    typeof value === "string" ? [prefix + name] : keys(value as object, `${prefix}${name}.`),
  );
}
const stripPlural = (key: string) => key.replace(/_(one|few|many|other)$/, "");

describe("text catalogue", () => {
  it.each([
    [1, "_one"],
    [3, "_few"],
    [5, "_many"],
    [12, "_many"],
    [22, "_few"],
    [25, "_many"],
  ])("Polish count %i chooses %s", (count, suffix) => {
    const t = i18n.getFixedT("pl");
    const texts = pl.notifications as Record<string, string>;
    expect(t("notifications.buttonUnread", { count })).toBe(
      texts["buttonUnread" + suffix].replace("{{count}}", String(count)),
    );
  });

  it("Polish fractions take _other; English has one and other", () => {
    expect(i18n.getFixedT("pl")("notifications.buttonUnread", { count: 1.5 })).toBe(
      "Powiadomienia — 1.5 nieprzeczytanego",
    );
    expect(i18n.getFixedT("en")("notifications.buttonUnread", { count: 1 })).toBe("Notifications — 1 unread");
    expect(i18n.getFixedT("en")("notifications.buttonUnread", { count: 3 })).toBe("Notifications — 3 unread");
  });

  it("falls back to English, then to the key itself", () => {
    i18n.addResource("en", "translation", "onlyInEnglish", "English text");
    expect(i18n.getFixedT("pl")("onlyInEnglish")).toBe("English text");
    expect(i18n.getFixedT("pl")("no.such.key")).toBe("no.such.key");
  });

  it("interpolates without escaping", () => {
    expect(i18n.getFixedT("pl")("auth.phoneHint", { phone: "+48 <600>" })).toBe("Wyślemy SMS na: +48 <600>");
  });

  it("both languages hold the same keys, plural variants aside", () => {
    const plKeys = new Set(keys(pl).map(stripPlural));
    const enKeys = new Set(keys(en).map(stripPlural));
    expect([...plKeys].filter((k) => !enKeys.has(k))).toEqual([]);
    expect([...enKeys].filter((k) => !plKeys.has(k))).toEqual([]);
  });

  it("every Polish count has its one, few, many and other forms", () => {
    const groups = new Map<string, Set<string>>();
    for (const key of keys(pl)) {
      const plural = /^(.*)_(one|few|many|other)$/.exec(key);
      if (plural) groups.set(plural[1], (groups.get(plural[1]) ?? new Set()).add(plural[2]));
    }
    const incomplete = [...groups].filter(([, forms]) => forms.size !== 4).map(([group]) => group);
    expect(incomplete).toEqual([]);
  });

  it.each([
    ["offers.selection.pageSelected", 1, "Zaznaczono 1 ofertę na tej stronie."],
    ["offers.selection.selectAll", 3, "Zaznacz wszystkie 3 oferty"],
    ["offers.selection.allSelected", 25, "Zaznaczono wszystkie 25 ofert."],
    ["warehouse.catalog.pageSelected", 22, "Zaznaczono 22 produkty na tej stronie."],
    ["warehouse.catalog.allSelected", 1, "Zaznaczono 1 produkt."],
    ["warehouse.import.selectAllChannels", 4, "Zaznacz wszystkie 4 aktywne oferty z wybranych kont"],
    ["dashboard.ending.daysLeft", 1, "Na 1 dzień"],
    ["dashboard.hero.vsPrevious", 7, "wobec poprzednich 7 dni"],
    ["courierOrder.newShipment.summary.parcels", 5, "5 paczek"],
    ["orders.syncControl.progressLabel", 1, "Synchronizacja: 1 z 1 konta"],
    ["returns.syncStrip.progress", 12, "Synchronizacja zwrotów: 1 z 12 kont"],
    ["offers.multiListing.job.assetsProgress", 2, "Pobieranie zdjęć: 1 z 2 ofert"],
  ])("Polish %s with %i reads as Polish", (key, count, text) => {
    expect(i18n.getFixedT("pl")(key, { count, current: 1, done: 1 })).toBe(text);
  });

  it.each([
    ["de", "pl"],
    ["en", "en"],
    ["pl", "pl"],
    [null, "pl"],
  ])("stored language %j starts in %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem("vestrano:language", stored);
    expect(storedLanguage()).toBe(expected);
  });
});
