import { Construction } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Outlet } from "react-router";

/** Stands in for a screen that this version does not have yet; shows no data. */
export default function Placeholder(props: { titleKey: string }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-6 p-6">
      <div className="flex flex-col items-center gap-3 rounded-2xl border border-dashed border-line-strong bg-surface-alt px-6 py-16 text-center">
        <Construction size={32} className="text-faint" aria-hidden />
        <p className="text-xs font-semibold tracking-wide text-muted uppercase">{t(props.titleKey)}</p>
        <h1 className="text-xl font-bold text-strong">{t("placeholder.title")}</h1>
        <p className="max-w-md text-sm text-subtle">{t("placeholder.description")}</p>
      </div>
      <Outlet />
    </div>
  );
}
