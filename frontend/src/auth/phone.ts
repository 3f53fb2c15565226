// Phone countries of the verification step and the check of an international number.

import { foldSearch } from "../lib/searchFold";

export interface PhoneCountry {
  code: string;
  dial: string;
}

export const PHONE_COUNTRIES: readonly PhoneCountry[] = (
  [
    ["PL", "+48"], ["AT", "+43"], ["BE", "+32"], ["BG", "+359"], ["HR", "+385"], ["CY", "+357"], ["CZ", "+420"],
    ["DK", "+45"], ["EE", "+372"], ["FI", "+358"], ["FR", "+33"], ["GR", "+30"], ["ES", "+34"], ["NL", "+31"],
    ["IE", "+353"], ["LT", "+370"], ["LU", "+352"], ["LV", "+371"], ["MT", "+356"], ["DE", "+49"], ["PT", "+351"],
    ["RO", "+40"], ["SK", "+421"], ["SI", "+386"], ["SE", "+46"], ["HU", "+36"], ["IT", "+39"], ["GB", "+44"],
    ["NO", "+47"], ["CH", "+41"], ["IS", "+354"], ["UA", "+380"], ["RS", "+381"], ["BA", "+387"], ["MD", "+373"],
    ["AL", "+355"], ["MK", "+389"], ["ME", "+382"], ["TR", "+90"], ["US", "+1"], ["CA", "+1"], ["MX", "+52"],
    ["BR", "+55"], ["AU", "+61"], ["NZ", "+64"], ["JP", "+81"], ["CN", "+86"], ["IN", "+91"], ["KR", "+82"],
    ["IL", "+972"], ["AE", "+971"], ["ZA", "+27"],
  ] as const
).map(([code, dial]) => ({ code, dial }));

/** The flag of a region as its two regional-indicator symbols. */
export function flagOf(code: string): string {
  return String.fromCodePoint(...[...code.toUpperCase()].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65));
}

export function regionName(code: string, language: string): string {
  try {
    return new Intl.DisplayNames([language], { type: "region" }).of(code) ?? code;
  } catch {
    return code;
  }
}

/** "PL" first, then the others by display name in the interface language's collation. */
export function orderedCountries(language: string): PhoneCountry[] {
  const collator = new Intl.Collator(language);
  const [first, ...rest] = PHONE_COUNTRIES;
  return [first, ...[...rest].sort((a, b) => collator.compare(regionName(a.code, language), regionName(b.code, language)))];
}

export function filterCountries(countries: PhoneCountry[], search: string, language: string): PhoneCountry[] {
  const needle = foldSearch(search.trim());
  if (!needle) return countries;
  return countries.filter(
    (c) => foldSearch(regionName(c.code, language)).includes(needle) || foldSearch(c.code).includes(needle) || c.dial.includes(needle),
  );
}

/** The whole number from the dial code and what was typed (digits only); empty without digits. */
export function composeNumber(dial: string, typed: string): string {
  const digits = typed.replace(/\D/g, "");
  return digits ? dial + digits : "";
}

/** What the national field shows: the number without the dial code. */
export function nationalPart(number: string, dial: string): string {
  return number.startsWith(dial) ? number.slice(dial.length) : "";
}

export function normalisePhone(text: string): string {
  return text
    .replace(/\u00a0/g, "")
    .replace(/[\s().-]/g, "")
    .replace(/＋/g, "+");
}

/** An international number: "+", a first digit 1–9, then 7 to 14 more digits. */
export function isValidPhone(text: string): boolean {
  return /^\+[1-9]\d{7,14}$/.test(normalisePhone(text));
}
