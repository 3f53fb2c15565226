import { Moon, Sun } from "lucide-react";
import { useTranslation } from "react-i18next";
import { setLanguage } from "../i18n";
import { useTheme } from "./appearance";

/** "PL" / "EN" and a dark-light toggle, on the full-window screens. */
export function LanguageThemeSwitch() {
  const { t, i18n } = useTranslation();
  const [theme, setTheme] = useTheme();
  const active = i18n.language === "en" ? "en" : "pl";
  const langButton = (code: "pl" | "en") => (
    <button
      type="button"
      aria-pressed={active === code}
      onClick={() => setLanguage(code)}
      className={`h-8 rounded-md px-2.5 text-xs font-semibold ${active === code ? "bg-surface text-strong shadow" : "text-muted hover:text-strong"}`}
    >
      {code.toUpperCase()}
    </button>
  );
  return (
    <div className="flex items-center gap-2">
      <div role="group" aria-label={t("auth.language")} className="inline-flex rounded-lg bg-sunken p-1">
        {langButton("pl")}
        {langButton("en")}
      </div>
      <button
        type="button"
        onClick={() => setTheme(theme === "dark" ? "light" : "dark")}
        className="inline-flex h-10 items-center gap-2 rounded-lg px-3 text-sm text-subtle hover:bg-hover"
      >
        {theme === "dark" ? <Sun size={16} /> : <Moon size={16} />}
        {theme === "dark" ? t("settings.themeLight") : t("settings.themeDark")}
      </button>
    </div>
  );
}
