import { useTranslation } from "react-i18next";
import type { ConnectionState } from "../transport/connection";
import { FullWindow } from "./FullWindow";

/** Shown instead of everything else once the page has lost the program: nothing on it can work until the program is back. */
export function ConnectionLostScreen(props: { state: Extract<ConnectionState, "lost" | "replaced"> }) {
  const { t } = useTranslation();
  const replaced = props.state === "replaced";
  return (
    <FullWindow logoAlt={t("upperBar.logoAlt")}>
      <div role="alert" className="flex max-w-md flex-col items-center gap-3 text-center">
        <h1 className="text-2xl font-bold text-strong">{replaced ? t("connection.replacedTitle") : t("connection.lostTitle")}</h1>
        <p className="text-sm text-subtle">{replaced ? t("connection.replacedDescription") : t("connection.lostDescription")}</p>
      </div>
      {!replaced && (
        <p className="flex items-center gap-2 text-xs text-faint">
          <span className="size-2 animate-pulse rounded-full bg-warning" aria-hidden />
          {t("connection.waiting")}
        </p>
      )}
    </FullWindow>
  );
}
