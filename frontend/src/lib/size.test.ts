import { describe, expect, it } from "vitest";
import { formatBytes } from "./size";

const KiB = 1024;
const MiB = 1024 * KiB;
const GiB = 1024 * MiB;

describe("sizes", () => {
  it.each([
    [0, "pl", "0 B"],
    [1, "pl", "1 B"],
    [900, "pl", "900 B"],
    [1023, "pl", "1023 B"],
    [1023, "en", "1,023 B"],
    [KiB, "pl", "1 KiB"],
    [KiB + 51, "pl", "1 KiB"],
    [KiB + 52, "pl", "1,1 KiB"],
    [1536, "pl", "1,5 KiB"],
    [1536, "en", "1.5 KiB"],
    [2970, "pl", "2,9 KiB"],
    [MiB - 52, "pl", "1023,9 KiB"],
    // Just below a step the figure would round up to 1024 of the smaller unit: it is the next one.
    [MiB - 51, "pl", "1 MiB"],
    [MiB - 1, "pl", "1 MiB"],
    [MiB, "pl", "1 MiB"],
    [MiB, "en", "1 MiB"],
    [5 * MiB, "en", "5 MiB"],
    [10 * MiB, "pl", "10 MiB"],
    [10 * MiB + 1, "pl", "10 MiB"],
    // The upload that read "152 MB": 152.02 MiB, or 159.4 MB.
    [159_400_984, "pl", "152 MiB"],
    [159_400_984, "en", "152 MiB"],
    [GiB - 1, "pl", "1 GiB"],
    [GiB, "pl", "1 GiB"],
    [2 * GiB, "pl", "2 GiB"],
    [5 * GiB + 107_374_182, "en", "5.1 GiB"],
    [5 * GiB + 107_374_182, "pl", "5,1 GiB"],
    // GiB is the largest unit: past 1024 of them the figure grows, grouped as the language groups.
    [12_345 * GiB, "pl", "12\u00a0345 GiB"],
    [12_345 * GiB, "en", "12,345 GiB"],
  ])("writes %d bytes in %s as %j", (bytes, language, text) => {
    expect(formatBytes(bytes, language)).toBe(text);
  });
});
