import { describe, expect, it } from "vitest";
import { foldSearch, holdsSearch } from "./searchFold";

// The names of the program's own fold tests, each in every form a seller types it.
const NAMES: Array<{ forms: string[]; folded: string }> = [
  { forms: ["Олена Коваль", "олена коваль", "ОЛЕНА КОВАЛЬ"], folded: "олена коваль" },
  { forms: ["Hans MÜLLER", "hans müller", "Hans Muller", "HANS MULLER"], folded: "hans muller" },
  { forms: ["Petr Šťastný", "PETR ŠŤASTNÝ", "Petr Stastny"], folded: "petr stastny" },
  { forms: ["Åse Ørsted", "ÅSE ØRSTED", "Ase Orsted"], folded: "ase orsted" },
  { forms: ["Ζωή Παπαδοπούλου", "ΖΩΉ ΠΑΠΑΔΟΠΟΎΛΟΥ", "Ζωη Παπαδοπουλου"], folded: "ζωη παπαδοπουλου" },
  { forms: ["Łódź", "ŁÓDŹ", "Lodz", "lodz"], folded: "lodz" },
  { forms: ["Wójcik", "WÓJCIK", "Wojcik"], folded: "wojcik" },
  { forms: ["Straße", "STRASSE", "strasse"], folded: "strasse" },
  { forms: ["ΟΔΟΣ", "οδος", "οδοσ", "Οδός"], folded: "οδοσ" },
  { forms: ["Đorđe Ħaġar", "ĐORĐE ĦAĠAR", "Dorde Hagar"], folded: "dorde hagar" },
  { forms: ["Mu\u0308ller"], folded: "muller" },
  { forms: ["한국"], folded: "한국" },
];

describe("foldSearch", () => {
  it.each(NAMES)("folds every form of $folded alike", ({ forms, folded }) => {
    for (const form of forms) expect(foldSearch(form)).toBe(folded);
  });

  it("finds a name by any of its forms, and not by another name", () => {
    expect(holdsSearch("Dostawa od Hans MÜLLER", "muller")).toBe(true);
    expect(holdsSearch("Przyjęcie na magazyn", "PRZYJECIE")).toBe(true);
    expect(holdsSearch("Łódź", "")).toBe(true);
    expect(holdsSearch("Łódź", "Lodzia")).toBe(false);
  });
});
