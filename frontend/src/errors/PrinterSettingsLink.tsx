// Under a label printing failure that the seller mends in the settings (no printer chosen, the
// chosen one gone): a link to the printer card of the settings screen.
import { Printer } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { errorCodeOf } from "../api/failure";

const PRINTER_SETUP = new Set(["err_label_printer_no_default", "err_label_printer_unavailable"]);

/** The settings address that opens on the label printer card. */
export const PRINTER_SETTINGS_PATH = "/ustawienia?karta=drukarka";

export function PrinterSettingsLink(props: { failure: unknown }) {
  const { t } = useTranslation();
  if (props.failure === null || props.failure === undefined || !PRINTER_SETUP.has(errorCodeOf(props.failure))) return null;
  return (
    <Link to={PRINTER_SETTINGS_PATH} className="inline-flex items-center gap-1 text-sm font-semibold text-accent-label underline-offset-2 hover:underline">
      <Printer size={14} aria-hidden />
      {t("settings.labelPrinter.openSettings")}
    </Link>
  );
}
