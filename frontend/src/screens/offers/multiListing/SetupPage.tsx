// The multi-listing setup: the target accounts and the data shared with the base offers; it
// starts the job creation, which the offers screen follows to the job screen.
import { useEffect, useState } from "react";
import { Check } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Navigate, useLocation, useNavigate } from "react-router";
import { accountKey, platformLabel, type ShipmentChannel } from "../../../catalog/platforms";
import { Button } from "../../../controls/Button";
import { listConnectedChannels } from "../../../controls/channels";
import { PlatformLogo } from "../../../controls/PlatformLogo";
import { useErrorMessage } from "../../../errors/errorTable";
import { offersMultiListingStore, useOffersMultiListing } from "../../../stores/offersMultiListing";
import { supportedAccounts } from "../query";
import { COMMON_FIELDS, type CommonField, type GetCreateJobParams, type OfferCommonData, type OfferRow } from "../api";

/** The creation request of the setup's choice; null while it cannot be confirmed. */
export function createJobRequest(offers: readonly OfferRow[], accounts: readonly ShipmentChannel[], fields: ReadonlySet<CommonField>): GetCreateJobParams | null {
  if (accounts.length === 0 || fields.size === 0) return null;
  const commonData = Object.fromEntries(COMMON_FIELDS.map((f) => [f, fields.has(f)])) as OfferCommonData;
  // Each account as the list named it: its integration too where it has one, so that of two accounts of one name
  // the job copies to those picked.
  const named = (a: ShipmentChannel): ShipmentChannel =>
    a.integrationId === undefined ? { platform: a.platform, account: a.account } : { platform: a.platform, account: a.account, integrationId: a.integrationId };
  return { offerIds: offers.map((o) => o.id), commonData, accounts: accounts.map(named) };
}

function Toggle(props: { on: boolean; disabled: boolean; onClick: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={props.on}
      disabled={props.disabled}
      onClick={props.onClick}
      className={`flex items-center gap-3 rounded-lg border px-3 py-2 text-left text-sm disabled:opacity-60 ${props.on ? "border-accent bg-accent/10" : "border-line hover:bg-hover"}`}
    >
      <span className={`flex size-5 shrink-0 items-center justify-center rounded border ${props.on ? "border-accent bg-accent text-on-accent" : "border-line-strong"}`}>
        {props.on && <Check size={12} aria-hidden />}
      </span>
      {props.children}
    </button>
  );
}

export default function MultiListingSetupPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const errorMessage = useErrorMessage();
  const location = useLocation();
  const offers = (location.state as { offers?: OfferRow[] } | null)?.offers;
  const [accounts, setAccounts] = useState<ShipmentChannel[] | null>(null);
  const [chosen, setChosen] = useState<string[]>([]);
  const [fields, setFields] = useState<ReadonlySet<CommonField>>(() => new Set());
  const running = useOffersMultiListing((s) => s.isRunning);
  const error = useOffersMultiListing((s) => s.error);

  useEffect(() => {
    let live = true;
    listConnectedChannels()
      .then((list) => live && setAccounts(supportedAccounts(list)))
      .catch((e) => {
        console.warn("list_integrations:", e);
        if (live) setAccounts([]);
      });
    return () => {
      live = false;
    };
  }, []);

  if (!offers) return <Navigate to="/oferty" replace />;
  const picked = (accounts ?? []).filter((a) => chosen.includes(accountKey(a)));
  const request = createJobRequest(offers, picked, fields);

  return (
    <div className="flex flex-col gap-4 p-6">
      <header>
        <h1 className="text-2xl font-bold text-strong">{t("offers.multiListing.title")}</h1>
        <p className="text-sm text-muted">{t("offers.multiListing.subtitle", { count: offers.length })}</p>
      </header>
      <div className="grid gap-4 lg:grid-cols-2">
        <section className="flex flex-col gap-2 rounded-xl border border-line bg-surface p-4">
          <h2 className="font-semibold text-strong">{t("offers.multiListing.accounts")}</h2>
          <p className="text-sm text-muted">{t("offers.multiListing.accountsHint")}</p>
          {accounts === null ? (
            <p className="text-sm text-muted">{t("offers.multiListing.accountsLoading")}</p>
          ) : accounts.length === 0 ? (
            <p className="text-sm text-muted">{t("offers.multiListing.accountsEmpty")}</p>
          ) : (
            accounts.map((a) => {
              const key = accountKey(a);
              return (
                <Toggle key={key} on={chosen.includes(key)} disabled={running} onClick={() => setChosen((c) => (c.includes(key) ? c.filter((k) => k !== key) : [...c, key]))}>
                  <PlatformLogo platform={a.platform} label={platformLabel(a.platform)} size={24} />
                  <span className="min-w-0">
                    <span className="block truncate text-strong">{a.account}</span>
                    <span className="block truncate text-xs text-muted">{platformLabel(a.platform)}</span>
                  </span>
                </Toggle>
              );
            })
          )}
        </section>
        <section className="flex flex-col gap-2 rounded-xl border border-line bg-surface p-4">
          <h2 className="font-semibold text-strong">{t("offers.multiListing.common")}</h2>
          <p className="text-sm text-muted">{t("offers.multiListing.commonHint")}</p>
          <div className="grid grid-cols-2 gap-2">
            {COMMON_FIELDS.map((f) => (
              <Toggle
                key={f}
                on={fields.has(f)}
                disabled={running}
                onClick={() =>
                  setFields((s) => {
                    const next = new Set(s);
                    if (!next.delete(f)) next.add(f);
                    return next;
                  })
                }
              >
                <span className="text-strong">{t(`offers.multiListing.field.${f}`)}</span>
              </Toggle>
            ))}
          </div>
        </section>
      </div>
      <section className="flex flex-col gap-2 rounded-xl border border-line bg-surface p-4">
        <h2 className="font-semibold text-strong">{t("offers.multiListing.offers")}</h2>
        <ul className="flex flex-col divide-y divide-line text-sm">
          {offers.map((o) => (
            <li key={o.id} className="py-1.5">
              <p className="truncate text-strong">{o.title || "—"}</p>
              <p className="truncate text-xs text-muted">{o.sku}</p>
            </li>
          ))}
        </ul>
      </section>
      {error && (
        <div role="alert" className="rounded-lg border border-danger/40 bg-danger/10 px-4 py-3 text-sm">
          <p className="font-semibold text-danger-fg">{t("offers.multiListing.error")}</p>
          <p className="text-body">{errorMessage(error)}</p>
        </div>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="ghost" disabled={running} onClick={() => navigate("/oferty")}>
          {t("offers.multiListing.cancel")}
        </Button>
        <Button
          disabled={running || request === null}
          isLoading={running}
          title={request === null ? t("offers.multiListing.confirmHint") : undefined}
          onClick={() => request && void offersMultiListingStore.getState().startOffersCreateMultiListingJob(request)}
        >
          {t("offers.multiListing.confirm")}
        </Button>
      </div>
    </div>
  );
}
