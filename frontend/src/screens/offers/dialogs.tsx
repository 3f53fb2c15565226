// The remove and new-offer dialogs of the offers screens; their failures stay inside them.
import { useEffect, useState } from "react";
import { Check } from "lucide-react";
import { useTranslation } from "react-i18next";
import { accountKey, platformLabel, type ShipmentChannel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { FailureAlert } from "../../errors/FailureAlert";
import { createOffer, deleteOffers } from "./api";

export function RemoveDialog(props: { open: boolean; ids: number[]; onClose: () => void; onRemoved: () => void }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<unknown>(null);
  useEffect(() => {
    if (!props.open) setFailure(null);
  }, [props.open]);
  const remove = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await deleteOffers(props.ids);
      props.onRemoved();
    } catch (e) {
      setFailure(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal open={props.open} label={t("offers.remove.title")} onClose={busy ? () => undefined : props.onClose}>
      <div className="flex flex-col gap-3 rounded-xl border border-line bg-elevated p-5 shadow-xl">
        <h2 className="text-lg font-semibold text-strong">{t("offers.remove.title")}</h2>
        <p className="text-sm font-medium text-strong">{t("offers.remove.count", { count: props.ids.length })}</p>
        <p className="text-sm text-body">{t("offers.remove.body")}</p>
        <FailureAlert failure={failure} />
        <div className="flex justify-end gap-2">
          <Button variant="ghost" disabled={busy} onClick={props.onClose}>
            {t("offers.remove.cancel")}
          </Button>
          <Button variant="danger" disabled={busy} isLoading={busy} onClick={() => void remove()}>
            {t("offers.remove.confirm")}
          </Button>
        </div>
      </div>
    </Modal>
  );
}

export function NewOfferDialog(props: { open: boolean; accounts: ShipmentChannel[]; onClose: () => void; onCreated: (offerId: number) => void }) {
  const { t } = useTranslation();
  const [chosen, setChosen] = useState<ShipmentChannel | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<unknown>(null);
  useEffect(() => {
    if (!props.open) {
      setChosen(null);
      setFailure(null);
    }
  }, [props.open]);
  const create = async () => {
    if (!chosen) return;
    setBusy(true);
    setFailure(null);
    try {
      props.onCreated(await createOffer(chosen));
    } catch (e) {
      setFailure(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal open={props.open} label={t("offers.newOfferAccount.title")} onClose={props.onClose}>
      <div className="flex flex-col gap-3 rounded-xl border border-line bg-elevated p-5 shadow-xl">
        <h2 className="text-lg font-semibold text-strong">{t("offers.newOfferAccount.title")}</h2>
        <p className="text-sm text-muted">{t("offers.newOfferAccount.hint")}</p>
        <div role="radiogroup" aria-label={t("offers.newOfferAccount.hint")} className="flex max-h-72 flex-col gap-1 overflow-y-auto rounded-lg border border-line p-2 text-sm">
          {props.accounts.length === 0 ? (
            <p className="px-2 py-1 text-muted">{t("common.none")}</p>
          ) : (
            props.accounts.map((a) => {
              const active = chosen !== null && accountKey(chosen) === accountKey(a);
              return (
                <button key={accountKey(a)} type="button" role="radio" aria-checked={active} onClick={() => setChosen(a)} className="flex items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-hover">
                  <span className={`flex size-4 shrink-0 items-center justify-center rounded-full border ${active ? "border-accent" : "border-line-strong"}`}>
                    {active && <Check size={10} className="text-accent" />}
                  </span>
                  <PlatformLogo platform={a.platform} label={platformLabel(a.platform)} size={20} />
                  <span className="truncate">
                    <span className="text-muted">{platformLabel(a.platform)}</span> {a.account}
                  </span>
                </button>
              );
            })
          )}
        </div>
        <FailureAlert failure={failure} />
        <div className="flex justify-end gap-2">
          <Button variant="ghost" disabled={busy} onClick={props.onClose}>
            {t("offers.newOfferAccount.cancel")}
          </Button>
          <Button disabled={busy || chosen === null} isLoading={busy} onClick={() => void create()}>
            {t("offers.newOfferAccount.confirm")}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
