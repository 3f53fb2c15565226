// The built-in text catalogue: Polish by default, English as the fallback language.
import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { StorageKeys, readText, writeText } from "../lib/storage";
import { en } from "./en";
import { pl } from "./pl";

export type Language = "pl" | "en";

/** The start language: the stored one when it is "pl" or "en", otherwise Polish. */
export function storedLanguage(): Language {
  const value = readText("local", StorageKeys.language);
  return value === "en" || value === "pl" ? value : "pl";
}

export const i18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources: structuredClone({ pl: { translation: pl }, en: { translation: en } }),
  lng: storedLanguage(),
  fallbackLng: "en",
  supportedLngs: ["pl", "en"],
  interpolation: { escapeValue: false },
  returnNull: false,
  nsSeparator: false,
  initAsync: false,
});

/** `<html lang>` follows the chosen language, so that the browser reads and hyphenates the page in it. */
function markDocumentLanguage(language: string): void {
  if (typeof document !== "undefined") document.documentElement.lang = language === "en" ? "en" : "pl";
}
markDocumentLanguage(i18n.language);
i18n.on("languageChanged", markDocumentLanguage);

export function currentLanguage(): Language {
  return i18n.language === "en" ? "en" : "pl";
}

/** Switches the catalogue at once and remembers the choice for the next start. */
export function setLanguage(language: Language): void {
  void i18n.changeLanguage(language);
  writeText("local", StorageKeys.language, language);
}

/** The locale of number and date formatting. */
export function currentLocale(): string {
  return currentLanguage();
}
