import { describe, expect, it } from "vitest";
import { yardNameFromFile } from "../screens/warehouse/map/MapTab";
import { countryInput } from "../screens/orders/orderEdits";
import { cutToCharacters } from "./cutText";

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
