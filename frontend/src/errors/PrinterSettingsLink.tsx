// Under a label printing failure that the seller mends in the settings (no printer chosen, the
// chosen one gone): a link to the printer card of the settings screen.
import { Printer } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link, useInRouterContext } from "react-router";
import { errorCodeOf } from "../api/failure";

const PRINTER_SETUP = new Set(["err_label_printer_no_default", "err_label_printer_unavailable"]);

/** The settings address that opens on the label printer card. */
export const PRINTER_SETTINGS_PATH = "/ustawienia?karta=drukarka";

export function PrinterSettingsLink(props: { failure: unknown }) {
  const { t } = useTranslation();
  const routed = useInRouterContext();
  if (props.failure === null || props.failure === undefined || !PRINTER_SETUP.has(errorCodeOf(props.failure))) return null;
  const className = "inline-flex items-center gap-1 text-sm font-semibold text-accent-label underline-offset-2 hover:underline";
  const body = (
    <>
      <Printer size={14} aria-hidden />
      {t("settings.labelPrinter.openSettings")}
    </>
  );
  // Panels drawn outside the router (in tests, previews) still get a working address: the app's routes live in the hash.
  return routed ? (
    <Link to={PRINTER_SETTINGS_PATH} className={className}>
      {body}
    </Link>
  ) : (
    <a href={`#${PRINTER_SETTINGS_PATH}`} className={className}>
      {body}
    </a>
  );
}
