import { describe, expect, it } from "vitest";
import { baseName, parsePresetNumber } from "./api";

describe("parcel template numbers", () => {
  it.each([
    ["2", 2],
    [" 2,5 ", 2.5],
    ["0.25", 0.25],
    ["1000", 1000],
    ["0", null],
    ["0,0", null],
    ["2kg", null],
    ["2 kg", null],
    ["-1", null],
    [",5", null],
    ["5.", null],
    ["", null],
    ["1e3", null],
  ])("reads %j as %j", (text, value) => {
    expect(parsePresetNumber(text)).toBe(value);
  });
});

describe("baseName", () => {
  it.each([
    ["/home/jan/kopie/vestrano-backup.zip", "vestrano-backup.zip"],
    ["C:\\Users\\jan\\kopia.zip", "kopia.zip"],
    ["kopia.zip", "kopia.zip"],
  ])("%s gives %s", (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});
