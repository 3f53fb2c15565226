// The Polish tax identification number (NIP): its reading and its check digit.

const WEIGHTS = [6, 5, 7, 2, 3, 4, 5, 6, 7];

/** The text without white space and hyphens, as a NIP is stored. */
export function stripNip(text: string): string {
  return text.replace(/[\s-]/g, "");
}

/**
 * Ten digits whose first nine, weighted 6, 5, 7, 2, 3, 4, 5, 6, 7, give the
 * tenth modulo 11; a remainder of 10 never passes.
 */
export function isValidNip(text: string): boolean {
  const digits = stripNip(text);
  if (!/^\d{10}$/.test(digits)) return false;
  const sum = WEIGHTS.reduce((s, w, i) => s + w * Number(digits[i]), 0);
  return sum % 11 === Number(digits[9]);
}
