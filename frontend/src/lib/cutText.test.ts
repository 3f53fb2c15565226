import { describe, expect, it } from "vitest";
import { yardNameFromFile } from "../screens/warehouse/map/MapTab";
import { countryInput } from "../screens/orders/orderEdits";
import { cutToCharacters, fitEdit } from "./cutText";

// Whether a text holds a surrogate without its other half: what the program refuses.
const holdsHalfACharacter = (text: string) => /\p{Cs}/u.test(text);

describe("cutToCharacters", () => {
  it.each([
    { name: "a short text as it is", text: "Hala", max: 40, cut: "Hala" },
    { name: "Polish letters as one each", text: "Łódź-Żółć", max: 4, cut: "Łódź" },
    { name: "an emoji that would cross the length goes whole", text: "abc😀", max: 4, cut: "abc😀" },
    { name: "an emoji past the length goes", text: "abcd😀", max: 4, cut: "abcd" },
    { name: "an emoji with its skin tone never halved", text: "ab👍🏽", max: 3, cut: "ab" },
    { name: "a flag never halved", text: "a🇵🇱", max: 2, cut: "a" },
    { name: "a letter kept with its combining accent", text: "Mu\u0308ller", max: 3, cut: "Mu\u0308" },
    { name: "a letter without room for its accent goes whole", text: "Mu\u0308ller", max: 2, cut: "M" },
    { name: "nothing for no room", text: "😀", max: 0, cut: "" },
  ])("$name", ({ text, max, cut }) => {
    expect(cutToCharacters(text, max)).toBe(cut);
  });

  it("never leaves half a character at any length", () => {
    const text = "Plan 😀👍🏽🇵🇱 Mu\u0308ller 𝔘 ";
    for (let max = 0; max <= [...text].length; max++) {
      const cut = cutToCharacters(text, max);
      expect(holdsHalfACharacter(cut)).toBe(false);
      expect([...cut].length).toBeLessThanOrEqual(max);
      expect(text.startsWith(cut)).toBe(true);
    }
  });
});

describe("names cut before they are sent", () => {
  it("takes a yard's name from a file by characters", () => {
    const name = yardNameFromFile("Plan hali magazynowej nr 3 - wersja 2a 😀 final.png");
    expect(holdsHalfACharacter(name)).toBe(false);
    // 40 characters, the emoji the 40th (41 UTF-16 units).
    expect(name).toBe("Plan hali magazynowej nr 3 - wersja 2a 😀");
    expect(yardNameFromFile("Plan hali magazynowej nr 3 - wersja 2ab 😀 final.png")).toBe(
      "Plan hali magazynowej nr 3 - wersja 2ab ",
    );
    expect(yardNameFromFile("Hala A.json")).toBe("Hala A");
  });

  it("keeps a country of two characters whole", () => {
    expect(countryInput("a🇵🇱")).toBe("A");
    expect(holdsHalfACharacter(countryInput("p😀"))).toBe(false);
    expect(countryInput("pl")).toBe("PL");
  });
});

describe("fitEdit: a box at its length", () => {
  const FAMILY = ["\u{1F468}", "\u200D", "\u{1F469}", "\u200D", "\u{1F467}"];
  it.each([
    { name: "a letter typed before a full code is refused, the caret stays", before: "PL", after: "EPL", caret: 1, max: 2, text: "PL", at: 0 },
    { name: "a letter typed at the end of a full code is refused", before: "PLN", after: "PLNE", caret: 4, max: 3, text: "PLN", at: 3 },
    { name: "a letter typed between the letters of a full code is refused", before: "DE", after: "DPE", caret: 2, max: 2, text: "DE", at: 1 },
    { name: "the same letter typed between its twins is placed by the caret", before: "PL", after: "PLL", caret: 2, max: 2, text: "PL", at: 1 },
    { name: "a letter replacing a selection fits", before: "PL", after: "PD", caret: 2, max: 2, text: "PD", at: 2 },
    { name: "a combining mark after a full box is refused, its letter stays", before: "Mue", after: "Mue\u0301", caret: 4, max: 3, text: "Mue", at: 3 },
    { name: "a combining mark with room joins its letter", before: "Mue", after: "Mue\u0301", caret: 4, max: 4, text: "Mue\u0301", at: 4 },
    { name: "a paste keeps what fits of it, between characters", before: "ab", after: "ab\u{1F44D}\u{1F3FD}cd", caret: 6, max: 3, text: "ab", at: 2 },
    { name: "a paste in the middle keeps what fits and the end stays", before: "ad", after: "abcd", caret: 3, max: 3, text: "abd", at: 2 },
    { name: "a deletion is taken", before: "PLN", after: "PN", caret: 1, max: 3, text: "PN", at: 1 },
    { name: "an emoji is never halved where its halves share a unit", before: "\u{1F600}", after: "\u{1F600}\u{1F603}", caret: 4, max: 1, text: "\u{1F600}", at: 2 },
  ])("$name", ({ before, after, caret, max, text, at }) => {
    expect(fitEdit(before, after, max, caret)).toEqual({ text, caret: at });
  });

  it("refuses a joiner with no room after it, typed code point by code point", () => {
    let text = "";
    for (const point of FAMILY) {
      const typed = text + point;
      text = fitEdit(text, typed, 2, typed.length).text;
      expect(text.endsWith("\u200D"), `after ${JSON.stringify(text)}`).toBe(false);
      expect(holdsHalfACharacter(text)).toBe(false);
      expect([...text].length).toBeLessThanOrEqual(2);
    }
    expect(text).toBe("\u{1F468}\u{1F469}");
    // With room for the whole family, it comes whole.
    let whole = "";
    for (const point of FAMILY) whole = fitEdit(whole, whole + point, 5, (whole + point).length).text;
    expect(whole).toBe(FAMILY.join(""));
  });
});
