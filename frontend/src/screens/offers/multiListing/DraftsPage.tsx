// The drafts of one base offer of a multi-listing job: edited, changed in bulk or removed; the
// drafts already listed are shown apart.
import { useCallback, useEffect, useRef, useState } from "react";
import { ArrowLeft, Pencil, SlidersHorizontal, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Navigate, useNavigate, useOutlet, useOutletContext, useParams } from "react-router";
import { platformLabel } from "../../../catalog/platforms";
import { Button } from "../../../controls/Button";
import { PlatformLogo } from "../../../controls/PlatformLogo";
import { SelectionToolbar, type ToolbarAction } from "../../../controls/SelectionToolbar";
import { updatedLabel } from "../../../lib/relativeDay";
import { offersBulkEditStore } from "../../../stores/offersBulkEdit";
import { pageCheck, toggleId, togglePage } from "../../orders/selection";
import { jobListings, type JobListingsData } from "../api";
import { BulkEditDialog } from "../BulkEditDialog";
import type { BulkField } from "../bulkEdit";
import { RemoveDialog } from "../dialogs";
import { OfferOutcomeNotice } from "../editor/outcome";
import { OffersTable } from "../OffersTable";
import type { JobOutletContext } from "./JobPage";

export default function MultiListingDraftsPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const outlet = useOutlet();
  const { baseOffers } = useOutletContext<JobOutletContext>();
  const params = useParams();
  const jobId = Number(params.jobId);
  const templateId = Number(params.templateId);
  const [data, setData] = useState<JobListingsData | null>(null);
  const [failed, setFailed] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<number>>(() => new Set());
  const [dialog, setDialog] = useState<null | "remove" | "bulk">(null);
  const [bulkField, setBulkField] = useState<BulkField>("price");

  const closeDialog = useCallback(() => setDialog(null), []);
  const load = useCallback(() => {
    jobListings(jobId, templateId)
      .then((answer) => {
        setData(answer);
        setFailed(false);
      })
      .catch((e) => {
        console.warn("offers_job_listings:", e);
        setFailed(true);
      });
  }, [jobId, templateId]);
  useEffect(load, [load]);

  // Closing the editor clears the selection and brings the drafts up to date.
  const childOpen = outlet !== null;
  const wasOpen = useRef(childOpen);
  useEffect(() => {
    if (wasOpen.current && !childOpen) {
      setSelected(new Set());
      load();
    }
    wasOpen.current = childOpen;
  }, [childOpen, load]);

  if (baseOffers !== null && !baseOffers.some((o) => o.id === templateId)) return <Navigate to={`/oferty/multi-listing/${jobId}`} replace />;
  const base = baseOffers?.find((o) => o.id === templateId);
  const drafts = data?.offers ?? [];
  const listed = (data?.listings ?? []).filter((l) => l.state !== "draft");
  const ids = drafts.filter((d) => selected.has(d.id)).map((d) => d.id);
  const single = ids.length === 1 ? drafts.find((d) => d.id === ids[0]) : undefined;
  const clear = () => setSelected(new Set());

  const actions: ToolbarAction[] = [
    {
      id: "bulk",
      label: t("offers.selection.bulkEdit"),
      icon: SlidersHorizontal,
      onClick: () => {
        setBulkField("price");
        setDialog("bulk");
      },
    },
    {
      id: "edit",
      label: t("offers.selection.edit"),
      icon: Pencil,
      singleOnly: true,
      disabled: single !== undefined && !single.assetsReady,
      title: single !== undefined && !single.assetsReady ? t("offers.table.assetsPending") : undefined,
      onClick: () => single && navigate(`${single.id}/edycja`),
    },
    { id: "remove", label: t("offers.selection.remove"), icon: Trash2, variant: "danger", separatorBefore: true, onClick: () => setDialog("remove") },
  ];

  return (
    <>
      <div className="flex flex-col gap-4 p-6" hidden={childOpen}>
        <div>
          <Button variant="ghost" size="sm" icon={ArrowLeft} onClick={() => navigate(`/oferty/multi-listing/${jobId}`)}>
            {t("offers.multiListing.drafts.back")}
          </Button>
        </div>
        <h1 className="text-2xl font-bold text-strong">{t("offers.multiListing.drafts.title", { title: base?.title ?? "" })}</h1>
        <OfferOutcomeNotice />
        {failed ? (
          <p role="alert" className="text-sm text-danger-fg">
            {t("offers.multiListing.drafts.error")}
          </p>
        ) : data === null ? (
          <p className="text-sm text-muted">{t("offers.table.loading")}</p>
        ) : (
          <OffersTable
            rows={drafts}
            fit
            selection={{
              selected,
              pageState: pageCheck(selected, drafts.map((d) => d.id)),
              onToggle: (id) => setSelected((s) => toggleId(s, id)),
              onTogglePage: () => setSelected((s) => togglePage(s, drafts.map((d) => d.id))),
            }}
          />
        )}
        {listed.length > 0 && (
          <section className="flex flex-col gap-2">
            <h2 className="font-semibold text-strong">{t("offers.multiListing.drafts.listedTitle", { count: listed.length })}</h2>
            <ul className="flex flex-col gap-2">
              {listed.map((l) => {
                const when = l.listedAt ? updatedLabel(t, l.listedAt) : null;
                return (
                  <li key={l.id} className="flex items-center gap-3 rounded-lg border border-dashed border-line bg-surface-alt px-3 py-2 text-sm text-muted">
                    <span className="opacity-60">
                      <PlatformLogo platform={l.channel.platform} label={platformLabel(l.channel.platform)} size={24} />
                    </span>
                    <div className="min-w-0 flex-1">
                      <p className="truncate text-body">
                        {platformLabel(l.channel.platform)} · {l.channel.account}
                      </p>
                      <p className="text-xs text-muted">
                        {l.state === "deleted" ? t("offers.multiListing.drafts.listedDeleted") : t("offers.multiListing.drafts.listedOnMainList")}
                      </p>
                    </div>
                    {when && (
                      <span className="text-xs text-muted" title={when.title}>
                        {when.label}
                      </span>
                    )}
                  </li>
                );
              })}
            </ul>
          </section>
        )}
        {!childOpen && (
          <SelectionToolbar
            count={ids.length}
            label={t("offers.selection.count", { count: ids.length })}
            actions={actions}
            onCancel={dialog ? undefined : clear}
            cancelLabel={t("offers.selection.cancel")}
          />
        )}
      </div>
      {outlet}
      <RemoveDialog
        open={dialog === "remove"}
        ids={ids}
        onClose={closeDialog}
        onRemoved={() => {
          setDialog(null);
          clear();
          load();
        }}
      />
      <BulkEditDialog
        open={dialog === "bulk"}
        field={bulkField}
        count={ids.length}
        onFieldChange={setBulkField}
        onCancel={closeDialog}
        onConfirm={(edit) => {
          setDialog(null);
          void offersBulkEditStore.getState().startOffersBulkEditJob({ kind: "ids", ids }, edit).then(load);
        }}
      />
    </>
  );
}
