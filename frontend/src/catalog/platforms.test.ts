import { describe, expect, it } from "vitest";
import { CARRIERS, carrierLabel, channelKey, channelLabel, platformEntry, platformLabel, platformLogo, serviceLabel } from "./platforms";

describe("carrier and platform catalogue", () => {
  it("finds logos by the trimmed, lower-cased code", () => {
    expect(platformLogo(" Allegro ")).toBe("/logos/allegro.svg");
    expect(platformLogo("unknown")).toBeUndefined();
    expect(platformLogo("constructor")).toBeUndefined();
    expect(platformLogo("inpost")).toBe(platformLogo("inpost_merchant"));
    expect(platformLogo("dhl_ecommerce")).toBe("/logos/dhl.svg");
  });

  it("groups an unlisted platform under other, labelled by its code", () => {
    expect(platformEntry("tiktok")).toMatchObject({ code: "tiktok", label: "tiktok", category: "other" });
    expect(platformEntry("inpost").connect).toEqual({ command: "connect_inpost", args: ["apiKey", "organizationId"] });
    expect(platformEntry("eurohermes").fields.find((f) => f.name === "password")).toMatchObject({ secret: true, untrimmed: true });
  });

  it("keeps the carriers in order, other last and translated", () => {
    expect(CARRIERS.map((c) => c.code)).toEqual(["inpost", "dpd", "dhl", "orlen", "poczta-polska", "gls", "ups", "fedex", "packeta", "other"]);
    expect(carrierLabel("other", (k) => (k === "orderDetails.carrier.other" ? "Inny" : k))).toBe("Inny");
    expect(channelKey({ platform: "allegro", account: "sklep" })).toBe("allegro:sklep");
  });
});

describe("names shown for codes", () => {
  it.each([
    ["inpost_merchant", "InPost Merchant"],
    ["inpost", "InPost ShipX"],
    ["allegro", "Allegro"],
    ["erli", "ERLI"],
    [" Erli ", "ERLI"],
    ["nieznana", "nieznana"],
  ])("platform %j is shown as %j", (code, label) => {
    expect(platformLabel(code)).toBe(label);
  });

  it.each([
    ["inpost_locker_standard", "Paczkomat InPost"],
    ["inpost_courier_standard", "Kurier InPost"],
    ["Allegro Paczkomaty InPost", "Allegro Paczkomaty InPost"],
  ])("service %j is shown as %j", (code, label) => {
    expect(serviceLabel(code)).toBe(label);
  });

  it("names an account by its platform's label", () => {
    expect(channelLabel({ platform: "inpost_merchant", account: "sklep" })).toBe("InPost Merchant · sklep");
    expect(channelLabel({ platform: "erli", account: "b" }, " / ")).toBe("ERLI / b");
  });
});
