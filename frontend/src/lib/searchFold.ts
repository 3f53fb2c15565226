/**
 * The search fold of the program's lists, for a screen that filters its own rows: the program's
 * own fold, one code point at a time, from the table the program writes of it
 * (searchFoldTable.json, made by the build target "fold_table"): full Unicode case folding (so "ß",
 * "ẞ" and "SS" are one, as are "ς" and "σ"), the diacritics removed (accents, the Greek tonos and
 * dialytika, "ł" made "l") and nothing else ("ı" stays "ı", as on the lists). A filter that folds
 * both sides with it finds what a search of the lists finds: "Muller" finds "Müller", "lodz" finds
 * "Łódź".
 */
import table from "./searchFoldTable.json";

interface FoldTable {
  version: number;
  /** Ranges of code points, first and last, that fold to nothing (the combining marks). */
  dropped: Array<[number, number]>;
  /** Each code point by its distance from the one before it, then its folded text. */
  mapped: Array<number | string>;
}

let folds: Map<number, string> | null = null;

function foldsOf(source: FoldTable): Map<number, string> {
  const out = new Map<number, string>();
  for (const [first, last] of source.dropped) for (let cp = first; cp <= last; cp++) out.set(cp, "");
  let cp = 0;
  for (let i = 0; i + 1 < source.mapped.length; i += 2) {
    cp += source.mapped[i] as number;
    out.set(cp, source.mapped[i + 1] as string);
  }
  return out;
}


export function foldSearch(text: string): string {
  folds ??= foldsOf(table as FoldTable);
  let out = "";
  // By code point: a character outside the first plane is one, half of one (which the program
  // never stores) stays as it is.
  for (const character of text) {
    const folded = folds.get(character.codePointAt(0)!);
    out += folded ?? character;
  }
  return out;
}

/** Whether the folded text holds the folded search (an empty search is held by every text). */
export function holdsSearch(text: string, search: string): boolean {
  return foldSearch(text).includes(foldSearch(search));
}
