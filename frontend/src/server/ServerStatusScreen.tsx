import { useTranslation } from "react-i18next";
import { Button } from "../controls/Button";
import { currentLocale } from "../i18n";
import { formatTime } from "../lib/format";
import { FullWindow } from "../shell/FullWindow";
import { checkServerNow, useServerStatus } from "./serverMonitor";

export function ServerStatusScreen() {
  const { t } = useTranslation();
  const status = useServerStatus();
  const footer = [t("serverInactive.autoRetry")];
  if (status.lastFailureAt !== null) footer.push(t("serverInactive.lastTry", { time: formatTime(status.lastFailureAt, currentLocale()) }));
  return (
    <FullWindow logoAlt={t("upperBar.logoAlt")}>
      <div className="flex max-w-md flex-col items-center gap-3 text-center">
        <h1 className="text-2xl font-bold text-strong">{status.offline ? t("serverInactive.offlineTitle") : t("serverInactive.title")}</h1>
        <p className="text-sm text-subtle">{status.offline ? t("serverInactive.offlineDescription") : t("serverInactive.description")}</p>
      </div>
      <Button variant="primary" isLoading={status.checking} onClick={() => void checkServerNow()}>
        {t("serverInactive.retry")}
      </Button>
      <p className="flex items-center gap-2 text-xs text-faint">
        <span className="size-2 animate-pulse rounded-full bg-warning" aria-hidden />
        {footer.join(" · ")}
      </p>
    </FullWindow>
  );
}
