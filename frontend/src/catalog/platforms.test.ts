import { describe, expect, it } from "vitest";
import { CARRIERS, carrierLabel, channelKey, platformEntry, platformLogo } from "./platforms";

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
