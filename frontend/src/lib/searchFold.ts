/**
 * The search fold of the program's lists, for a screen that filters its own rows: case folded
 * (so "ß" and "SS", "ς" and "σ" are one) and the diacritics removed: each letter taken apart
 * canonically (NFD), its nonspacing marks dropped (accents, the Greek tonos and dialytika), a
 * Latin letter with a stroke ("ł", "ø", "đ" ...) made its plain letter, and the rest put together
 * again (NFC). A filter that folds both sides with it finds what a search of the lists finds:
 * "Muller" finds "Müller", "lodz" finds "Łódź".
 */
const STROKED: Readonly<Record<string, string>> = {
  ø: "o", đ: "d", ħ: "h", ł: "l", ŧ: "t", ƀ: "b", ƶ: "z", ǥ: "g", ȼ: "c", ɇ: "e",
  ɉ: "j", ɍ: "r", ɏ: "y", ɨ: "i", ᵽ: "p", ⱥ: "a", ꝁ: "k", ꞙ: "f", ꞹ: "u",
};
const STROKED_LETTER = new RegExp(`[${Object.keys(STROKED).join("")}]`, "gu");
const NONSPACING_MARK = /\p{Mn}/gu;

export function foldSearch(text: string): string {
  // Capitals first, then small letters: the full folds ("ß" to "ss", "ﬁ" to "fi") and the
  // letters that have two small forms ("ς", "ſ", "ϐ") come out as the program folds them; small
  // letters put the final sigma back, which the fold does not keep.
  const folded = text.toUpperCase().toLowerCase().replace(/ς/g, "σ");
  return folded
    .normalize("NFD")
    .replace(NONSPACING_MARK, "")
    .replace(STROKED_LETTER, (letter) => STROKED[letter] ?? letter)
    .normalize("NFC");
}

/** Whether the folded text holds the folded search (an empty search is held by every text). */
export function holdsSearch(text: string, search: string): boolean {
  return foldSearch(text).includes(foldSearch(search));
}
