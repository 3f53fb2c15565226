// A multi-listing job: its base offers with the progress of their photo download; each base
// offer whose photos are in opens the screen of its drafts.
import { useCallback, useEffect, useState } from "react";
import { ArrowLeft } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate, useOutlet, useParams } from "react-router";
import { Button } from "../../../controls/Button";
import { useErrorMessage } from "../../../errors/errorTable";
import { onOwnerChange } from "../../../api/operationEvents";
import { fetchJobAssets, loadJob, type JobAssetsStatus, type OfferRow } from "../api";
import { OffersTable } from "../OffersTable";
import { watchJobAssets } from "./jobAssets";

/** What the drafts screen receives from the job screen. */
export interface JobOutletContext {
  baseOffers: OfferRow[] | null;
}

export default function MultiListingJobPage() {
  const { t } = useTranslation();
  const describe = useErrorMessage();
  const navigate = useNavigate();
  const jobId = Number(useParams().jobId);
  const [baseOffers, setBaseOffers] = useState<OfferRow[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [assets, setAssets] = useState<JobAssetsStatus | null>(null);
  const [assetsError, setAssetsError] = useState<unknown>(null);

  const load = useCallback(() => {
    loadJob(jobId)
      .then((rows) => {
        setBaseOffers(rows);
        setFailed(false);
      })
      .catch((e) => {
        console.warn("offers_job_load:", e);
        setFailed(true);
      });
  }, [jobId]);
  useEffect(load, [load]);

  useEffect(() => {
    const watch = watchJobAssets(jobId, {
      onProgress: setAssets,
      onEnd: () => {
        setAssets((a) => (a ? { ...a, running: false } : a));
        load();
      },
      onError: (message) => {
        setAssetsError(message ?? null);
        setAssets((a) => (a ? { ...a, running: false } : a));
      },
    });
    const off = onOwnerChange(() => setAssets(null));
    return () => {
      watch.stop();
      off();
    };
  }, [jobId, load]);

  const retry = () => {
    setAssetsError(null);
    setAssets((a) => (a ? { ...a, running: true } : a));
    fetchJobAssets(jobId).catch((e) => {
      setAssetsError(e);
      setAssets((a) => (a ? { ...a, running: false } : a));
    });
  };
  // The download has ended with offers still without their pictures: each such row says so, and
  // the seller can try again; nothing spins once nothing runs.
  const assetsFailed = assets !== null && !assets.running && assets.done < assets.total;

  const context: JobOutletContext = { baseOffers };
  const child = useOutlet(context);

  return (
    <>
      <div className="flex flex-col gap-4 p-6" hidden={child !== null}>
        <div>
          <Button variant="ghost" size="sm" icon={ArrowLeft} onClick={() => navigate("/oferty")}>
            {t("offers.multiListing.job.back")}
          </Button>
        </div>
        <header className="flex flex-wrap items-center gap-3">
          <h1 className="text-2xl font-bold text-strong">{t("offers.multiListing.job.title")}</h1>
          {assets && assets.running && assets.done < assets.total && (
            <span role="status" className="flex items-center gap-2 text-sm text-muted">
              {t("offers.multiListing.job.assetsProgress", { done: assets.done, count: assets.total })}
            </span>
          )}
        </header>
        {assets && assetsFailed && (
          <div role="alert" data-testid="job-assets-failed" className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-danger/40 bg-danger/10 px-3 py-2 text-sm text-danger-fg">
            <span>
              {t("offers.multiListing.job.assetsFailed", { count: assets.total - assets.done, total: assets.total })}
              {assetsError !== null && assetsError !== undefined && ` ${describe(assetsError)}`}
            </span>
            <Button size="sm" variant="outline" onClick={retry}>
              {t("offers.multiListing.job.assetsRetry")}
            </Button>
          </div>
        )}
        {failed ? (
          <p role="alert" className="text-sm text-danger-fg">
            {t("offers.multiListing.job.error")}
          </p>
        ) : baseOffers === null ? (
          <p className="text-sm text-muted">{t("offers.table.loading")}</p>
        ) : (
          <OffersTable
            rows={baseOffers}
            showStatus={false}
            fit
            assetsFailed={assetsFailed}
            onOpen={(row) => navigate(`/oferty/multi-listing/${jobId}/${row.id}`)}
          />
        )}
      </div>
      {child}
    </>
  );
}
