// One invoice: its document as printed, its KSeF data, the actions allowed for it (correct,
// download, check in KSeF, send) and the extra tabs. A draft opens in the editor instead.
import { useEffect, useState } from "react";
import { ArrowLeft, Copy, Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams } from "react-router";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { Button } from "../../controls/Button";
import { SectionCard } from "../../controls/cards";
import { LabelValue } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatDateTime } from "../../lib/format";
import { formatDecimalMoney } from "../../lib/money";
import { getInvoiceDetails, type InvoiceDetails, type InvoiceStatus } from "./api";
import { formatDay } from "./documentFormat";
import { DocumentGuard } from "./formParts";
import { InvoiceDocument } from "./InvoiceDocument";
import { ActionsCard, ExtraCard } from "./InvoiceExtras";
import { NewInvoiceScreen } from "./InvoiceEditors";

const BADGE: Record<InvoiceStatus, string> = {
  draft: "bg-chip text-muted",
  pending: "bg-warning/10 text-warning-fg",
  processing: "bg-info/10 text-info-fg",
  accepted: "bg-success/10 text-success-fg",
  rejected: "bg-danger/10 text-danger-fg",
};

export function InvoiceStatusBadge(props: { status: InvoiceStatus }) {
  const { t } = useTranslation();
  return (
    <span className={`inline-flex h-6 items-center rounded-full px-2 text-xs font-semibold whitespace-nowrap ${BADGE[props.status]}`}>
      {t(`invoices.table.status.${props.status}`)}
    </span>
  );
}

function KsefCard(props: { details: InvoiceDetails }) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const k = props.details.ksef;
  const time = (v: string | null) => (v ? formatDateTime(v, locale) : undefined);
  return (
    <SectionCard label={t("invoiceView.ksef.title")}>
      <dl>
        {k.ksefNumber ? (
          <LabelValue
            label={t("invoiceView.ksef.number")}
            value={
              <span className="flex items-center gap-1 font-mono text-xs">
                {k.ksefNumber}
                <Button
                  size="sm"
                  variant="ghost"
                  icon={Copy}
                  iconPosition="only"
                  aria-label={t("invoiceView.ksef.copy")}
                  title={t("invoiceView.ksef.copy")}
                  onClick={() => void navigator.clipboard?.writeText(k.ksefNumber ?? "")}
                />
              </span>
            }
          />
        ) : (
          <LabelValue label={t("invoiceView.ksef.number")} value={t(`invoices.table.status.${props.details.status}`)} />
        )}
        <LabelValue label={t("invoiceView.ksef.form")} value={k.formCode ?? undefined} />
        <LabelValue label={t("invoiceView.ksef.issueDate")} value={formatDay(k.issueDate, locale)} />
        <LabelValue label={t("invoiceView.ksef.invoicingDate")} value={time(k.invoicingDate)} />
        <LabelValue label={t("invoiceView.ksef.acquisitionDate")} value={time(k.acquisitionDate)} />
        <LabelValue label={t("invoiceView.ksef.storageDate")} value={time(k.permanentStorageDate)} />
        <LabelValue label={t("invoiceView.ksef.net")} value={formatDecimalMoney(k.net, locale)} />
        <LabelValue label={t("invoiceView.ksef.vat")} value={formatDecimalMoney(k.vat, locale)} />
        <LabelValue label={t("invoiceView.ksef.gross")} value={formatDecimalMoney(k.gross, locale)} />
      </dl>
      {(k.isSelfInvoicing || k.hasAttachment) && (
        <div className="mt-2 flex gap-2">
          {k.isSelfInvoicing && <span className="rounded-full bg-chip px-2 py-0.5 text-xs text-body">{t("invoiceView.ksef.selfInvoicing")}</span>}
          {k.hasAttachment && <span className="rounded-full bg-chip px-2 py-0.5 text-xs text-body">{t("invoiceView.ksef.attachment")}</span>}
        </div>
      )}
    </SectionCard>
  );
}

function DocumentColumn(props: { details: InvoiceDetails; generation: number; onRetry: () => void; onFetched: (d: InvoiceDetails) => void }) {
  const { t } = useTranslation();
  const describe = useErrorMessage();
  const { details } = props;
  const [fetching, setFetching] = useState(false);
  const [fetchError, setFetchError] = useState<unknown>(null);
  if (details.document) {
    return (
      <DocumentGuard key={props.generation} fallback={<p className="text-sm text-danger-fg">{t("invoiceView.previewFailed")}</p>}>
        <InvoiceDocument document={details.document} type={details.type} />
      </DocumentGuard>
    );
  }
  const unreadable = details.documentIssue?.kind === "unreadable";
  const fetchState = details.capabilities.fetchXml;
  return (
    <div className="flex flex-col items-start gap-2 rounded-xl border border-line bg-surface p-6 text-sm">
      <p className="font-semibold text-strong">{t(unreadable ? "invoiceView.unreadableTitle" : "invoiceView.missingTitle")}</p>
      <p className="text-muted">
        {unreadable ? t("invoiceView.unreadable") : t(fetchState === "enabled" ? "invoiceView.missingCanFetch" : "invoiceView.missing")}
      </p>
      {details.documentIssue?.message && <p className="text-xs text-muted">{describe(details.documentIssue.message)}</p>}
      {unreadable && <Button onClick={props.onRetry}>{t("invoiceView.retry")}</Button>}
      {fetchState !== "hidden" && (
        <Button
          isLoading={fetching}
          disabled={fetchState === "disabled" || fetching}
          onClick={() => {
            setFetching(true);
            setFetchError(null);
            getInvoiceDetails(details.id, true)
              .then(props.onFetched)
              .catch(setFetchError)
              .finally(() => setFetching(false));
          }}
        >
          {t("invoiceView.fetch")}
        </Button>
      )}
      <FailureAlert failure={fetchError} />
    </div>
  );
}

export default function InvoiceDetailsScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { invoiceId = "" } = useParams();
  const [reload, setReload] = useState(0);
  const fetched = useKeyedFetch(invoiceId, (id: string) => getInvoiceDetails(id), reload);
  const [shown, setShown] = useState<InvoiceDetails | null>(null);
  const [fromKsef, setFromKsef] = useState<{ of: InvoiceDetails | undefined; details: InvoiceDetails } | null>(null);
  const [generation, setGeneration] = useState(0);
  if (fetched.value && fetched.value !== shown) {
    setShown(fetched.value);
    setGeneration((g) => g + 1);
  }
  const last = shown && shown.id === invoiceId ? shown : null;
  const details = fromKsef && fromKsef.of === fetched.value ? fromKsef.details : last;

  useEffect(() => {
    document.querySelector("main")?.scrollTo?.({ top: 0 });
  }, [invoiceId]);

  if (details?.status === "draft") return <NewInvoiceScreen invoiceId={invoiceId} />;

  const header = (
    <div className="flex items-start gap-3">
      <Button variant="ghost" icon={ArrowLeft} iconPosition="only" aria-label={t("invoiceForm.back", { page: t("nav.invoices") })} onClick={() => navigate("/faktury")} />
      <div className="flex-1">
        <p className="text-xs text-muted">{t("invoiceForm.eyebrow")}</p>
        <h1 className="flex items-center gap-3 text-2xl font-bold text-strong">
          {t("invoiceView.title", { number: details?.invoiceNumber ?? invoiceId })}
          {details && <InvoiceStatusBadge status={details.status} />}
        </h1>
        {details && (
          <p className="mt-1 text-sm text-muted">
            {[details.ksef.formCode, t(`invoices.type.${details.type}`), t(`invoices.mode.${details.invoicingMode}`)].filter(Boolean).join(" · ")}
          </p>
        )}
      </div>
    </div>
  );

  if (!details) {
    return (
      <div className="flex flex-col gap-4 p-6">
        {header}
        <div className="flex flex-col items-center gap-3 rounded-xl border border-line bg-surface p-12 text-muted">
          {fetched.error !== undefined ? (
            <>
              <FailureAlert failure={fetched.error} />
              <Button onClick={() => setReload((r) => r + 1)}>{t("invoiceView.retry")}</Button>
            </>
          ) : (
            <Loader2 size={24} className="animate-spin" aria-label={t("invoiceForm.loading")} />
          )}
        </div>
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-4 p-6">
      {header}
      {fetched.error !== undefined && (
        <div role="alert" className="flex items-center justify-between gap-3 rounded-lg border border-danger/40 bg-danger/10 p-3 text-sm text-danger-fg">
          <div className="flex flex-col gap-1">
            <p className="font-semibold">{t("invoiceView.refreshFailed")}</p>
            <FailureAlert failure={fetched.error} />
          </div>
          <Button size="sm" onClick={() => setReload((r) => r + 1)}>
            {t("invoiceView.retry")}
          </Button>
        </div>
      )}
      {details.statusMessage && (
        <div role={details.status === "rejected" ? "alert" : "status"} className="rounded-lg border border-line bg-surface-alt p-3 text-sm">
          <p className="font-semibold text-strong">{t(details.status === "rejected" ? "invoiceView.rejectionReason" : "invoiceView.statusMessage")}</p>
          <StatusMessage text={details.statusMessage} />
        </div>
      )}
      <div className="grid gap-4 xl:grid-cols-[minmax(0,1fr)_24rem]">
        <div className="min-w-0">
          <DocumentColumn details={details} generation={generation} onRetry={() => setReload((r) => r + 1)} onFetched={(d) => setFromKsef({ of: fetched.value, details: d })} />
        </div>
        <div className="flex min-w-0 flex-col gap-4">
          <KsefCard details={details} />
          <ActionsCard details={details} onChanged={() => setReload((r) => r + 1)} />
          <ExtraCard details={details} />
        </div>
      </div>
    </div>
  );
}

function StatusMessage(props: { text: string }) {
  const describe = useErrorMessage();
  return <p className="text-body">{describe(props.text)}</p>;
}
