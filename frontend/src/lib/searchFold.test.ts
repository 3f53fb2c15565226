import { describe, expect, it } from "vitest";
import { foldSearch, holdsSearch } from "./searchFold";
import table from "./searchFoldTable.json";

// The names of the program's own fold tests, each in every form a seller types it.
const NAMES: Array<{ forms: string[]; folded: string }> = [
  { forms: ["Олена Коваль", "олена коваль", "ОЛЕНА КОВАЛЬ"], folded: "олена коваль" },
  { forms: ["Hans MÜLLER", "hans müller", "Hans Muller", "HANS MULLER"], folded: "hans muller" },
  { forms: ["Petr Šťastný", "PETR ŠŤASTNÝ", "Petr Stastny"], folded: "petr stastny" },
  { forms: ["Åse Ørsted", "ÅSE ØRSTED", "Ase Orsted"], folded: "ase orsted" },
  { forms: ["Ζωή Παπαδοπούλου", "ΖΩΉ ΠΑΠΑΔΟΠΟΎΛΟΥ", "Ζωη Παπαδοπουλου"], folded: "ζωη παπαδοπουλου" },
  { forms: ["Łódź", "ŁÓDŹ", "Lodz", "lodz"], folded: "lodz" },
  { forms: ["Wójcik", "WÓJCIK", "Wojcik"], folded: "wojcik" },
  { forms: ["Straße", "STRASSE", "strasse", "STRAẞE"], folded: "strasse" },
  // The dotless "ı" is a letter of its own, as the program's full case folding keeps it.
  { forms: ["Yıldız", "yıldız"], folded: "yıldız" },
  { forms: ["Yildiz", "YILDIZ", "yildiz"], folded: "yildiz" },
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

// The fold of every code point, as the program wrote it (its own test holds the file to the
// program's fold): the page reads each one back from the file, and a text is its code points.
describe("foldSearch against the program's table", () => {
  const folds = new Map<number, string>();
  for (const [first, last] of table.dropped) for (let cp = first; cp <= last; cp++) folds.set(cp, "");
  let at = 0;
  for (let i = 0; i < table.mapped.length; i += 2) {
    at += table.mapped[i] as number;
    folds.set(at, table.mapped[i + 1] as string);
  }

  it("folds every code point as the program does", () => {
    let differing = 0;
    for (let cp = 0; cp <= 0x10ffff; cp++) {
      if (cp >= 0xd800 && cp <= 0xdfff) continue;
      const character = String.fromCodePoint(cp);
      if (foldSearch(character) !== (folds.get(cp) ?? character)) differing++;
    }
    expect(differing).toBe(0);
  });

  it("folds a text a code point at a time, and keeps half a character as it is", () => {
    expect(foldSearch("ẞ\u{10400}\u01c4\u0301x")).toBe("ss\u{10428}\u01c6x");
    expect(foldSearch("a\ud83d")).toBe("a\ud83d");
  });
});
