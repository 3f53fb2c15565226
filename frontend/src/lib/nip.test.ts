import { describe, expect, it } from "vitest";
import { isValidNip, stripNip } from "./nip";

describe("NIP check", () => {
  it.each([
    ["ten ones: weighted sum 45, remainder 1", "1111111111", true],
    ["the last digit changed", "1111111112", false],
    ["remainder 10 never passes", "1234567890", false],
    ["a real number with hyphens", "525-224-84-81", true],
    ["spaces and tabs are ignored", " 525 224\t8481 ", true],
    ["nine digits", "525224848", false],
    ["eleven digits", "52522484811", false],
    ["a letter inside", "52522484A1", false],
    ["a country prefix is not part of it", "PL5252248481", false],
  ])("%s", (_name, text, valid) => {
    expect(isValidNip(text)).toBe(valid);
  });

  it("strips white space and hyphens only", () => {
    expect(stripNip(" 525-224 84-81 ")).toBe("5252248481");
  });
});
