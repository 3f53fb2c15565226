import { ExternalLink, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { dismissOpenFailure, isOfferableAddress, useOpenFailure } from "./openFailure";

/** Says that an address could not be opened, why, and offers it as a link of this page. */
export function OpenFailureNotice() {
  const { t } = useTranslation();
  const failure = useOpenFailure();
  if (!failure) return null;
  const offerable = isOfferableAddress(failure.url);
  return (
    <div
      role="alert"
      data-testid="open-failure"
      className="fixed bottom-4 right-4 z-50 flex max-w-md items-start gap-3 rounded-xl border border-danger bg-elevated p-4 text-sm shadow-xl"
    >
      <div className="min-w-0 flex-1">
        <p className="font-medium text-danger-fg">{t("openFailure.title")}</p>
        <p className="mt-1 break-words text-muted">
          {failure.reason === null ? t("openFailure.blocked") : t("openFailure.reason", { reason: failure.reason })}
        </p>
        {offerable ? (
          <a
            href={failure.url}
            target="_blank"
            rel="noopener noreferrer"
            onClick={dismissOpenFailure}
            className="mt-2 inline-flex items-center gap-1 break-all font-medium text-accent-fg underline"
          >
            <ExternalLink size={14} aria-hidden />
            {failure.url}
          </a>
        ) : (
          <p className="mt-2 break-all font-mono text-body">{failure.url}</p>
        )}
      </div>
      <button type="button" onClick={dismissOpenFailure} aria-label={t("openFailure.close")} className="text-muted hover:text-strong">
        <X size={16} aria-hidden />
      </button>
    </div>
  );
}
