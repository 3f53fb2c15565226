import { describe, expect, it } from "vitest";
import type { Integration } from "./api";
import {
  brokenNames,
  categoryCounts,
  connectArguments,
  organizationsOf,
  showsOnlyBroken,
  visibleIntegrations,
  withoutUploads,
} from "./integrations";

const list: Integration[] = [
  { id: 1, platform: "allegro", accountName: "sklep-jan", status: "CONNECTED" },
  { id: 2, platform: "inpost", accountName: "Paczki", status: "ERROR" },
  { id: 3, platform: "shoper", accountName: "Sklep B", status: "CONNECTED", storeUrl: "https://b.example" },
  { id: 4, platform: "erli", accountName: "erli-1", status: "ERROR" },
  { id: 5, platform: "mystery", accountName: "x", status: "CONNECTED", externalAccountId: "EXT-9" },
];

describe("integrations list", () => {
  it.each([
    ["", { category: "all", status: "all" }, [2, 4, 1, 3, 5]],
    ["  SKLEP ", { category: "all", status: "all" }, [1, 3]],
    ["b.example", { category: "all", status: "all" }, [3]],
    ["ext-9", { category: "all", status: "all" }, [5]],
    ["inpost shipx", { category: "all", status: "all" }, [2]],
    ["", { category: "courier", status: "all" }, [2]],
    ["", { category: "marketplace", status: "CONNECTED" }, [1, 3]],
  ] as const)("search %j with %j shows %j, errors first", (search, filters, ids) => {
    expect(visibleIntegrations(list, search, filters).map((i) => i.id)).toEqual(ids);
  });

  it("counts searched accounts per category; unknown platforms are other", () => {
    expect(categoryCounts(list, "")).toEqual({ marketplace: 3, courier: 1, other: 1 });
    expect(categoryCounts(list, "sklep")).toEqual({ marketplace: 2, courier: 0, other: 0 });
  });

  it("names the first three broken accounts and counts the rest", () => {
    const broken = [...list, ...list].map((i) => ({ ...i, status: "ERROR" as const }));
    expect(brokenNames(broken.slice(0, 2))).toEqual({ names: "sklep-jan (Allegro), Paczki (InPost ShipX)", more: 0 });
    expect(brokenNames(broken).more).toBe(7);
  });

  it("knows when only the broken accounts are shown", () => {
    expect(showsOnlyBroken(" ", { category: "all", status: "ERROR" })).toBe(true);
    expect(showsOnlyBroken("a", { category: "all", status: "ERROR" })).toBe(false);
    expect(showsOnlyBroken("", { category: "courier", status: "ERROR" })).toBe(false);
  });
});

describe("connecting", () => {
  it("trims the fields, keeps untrimmed ones and sends every other argument empty", () => {
    const args = connectArguments(
      ["login", "password", "accountName"],
      [{ name: "login" }, { name: "password", untrimmed: true }],
      { login: " jan ", password: " tajne " },
    );
    expect(args).toEqual({ login: "jan", password: " tajne ", accountName: "" });
    expect(connectArguments(["apiKey", "organizationId"], [{ name: "apiKey" }], { apiKey: "k" }, "org-2")).toEqual({
      apiKey: "k",
      organizationId: "org-2",
    });
  });

  it("forgets the uploaded files after a try, which the program has removed, and keeps what was typed or chosen in a dialog", () => {
    const values = { nip: "5252248481", certificateFile: "upload:" + "a".repeat(64), privateKeyFile: "/home/jan/klucz.pem", keyPassword: "upload:tajne" };
    const fields = [{ name: "nip" }, { name: "certificateFile", file: ["crt"] }, { name: "privateKeyFile", file: ["key"] }, { name: "keyPassword" }];
    expect(withoutUploads(values, fields)).toEqual({ nip: "5252248481", privateKeyFile: "/home/jan/klucz.pem", keyPassword: "upload:tajne" });
    expect(withoutUploads({}, fields)).toEqual({});
  });

  it.each([
    ['[{"id":"1","name":"A"},{"id":"2"}]', [{ id: "1", name: "A" }]],
    [[{ id: "7", name: "" }], [{ id: "7", name: "" }]],
    ['{"id":"1","name":"A"}', null],
    ['[{"id":1,"name":"A"}]', null],
    ["not json", null],
    [[], null],
  ])("reads the organization detail %j", (detail, expected) => {
    expect(organizationsOf(detail)).toEqual(expected);
  });
});
