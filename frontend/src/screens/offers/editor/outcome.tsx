// What the last save of the offer editor did, told on the list the editor returns to: the editor
// closes after a save, and a save that closes it silently leaves the seller guessing.
import { CircleCheck, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { onOwnerChange } from "../../../api/operationEvents";
import { platformLabel } from "../../../catalog/platforms";
import { Button } from "../../../controls/Button";
import type { OfferEditorSchema } from "./api";

export interface OfferSaveOutcome {
  mode: "draft" | "send";
  title: string;
  platform: string;
}

export const offerOutcomeStore = createStore<{ outcome: OfferSaveOutcome | null }>()(() => ({ outcome: null }));

export function reportOfferSaved(outcome: OfferSaveOutcome): void {
  offerOutcomeStore.setState({ outcome });
}

export function clearOfferOutcome(): void {
  offerOutcomeStore.setState({ outcome: null });
}

/**
 * A send whose create the platform could not settle ("err_offer_create_uncertain"), by offer. It is
 * kept here, outside any editor, until the seller answers it: the editor that sent it may be gone
 * when the answer comes (a send can take a minute, and the screen gives way to the server-status
 * screen while the vendor's server is out of reach), and an editor opened on that offer later (after
 * an outage, a reload of its form, another offer's editor in between) shows it with its choices.
 */
export interface UncertainCreate {
  failure: unknown;
  /** The form that was sent: "Sprawdź ponownie" sends it again at once, before the editor's form
   *  has loaded (during an outage that can take a minute). */
  form: OfferEditorSchema;
}

export const uncertainCreateStore = createStore<{ byOffer: ReadonlyMap<number, UncertainCreate> }>()(() => ({ byOffer: new Map() }));

// Another seller signed in (or none): the offers of the one before are not theirs.
onOwnerChange(() => uncertainCreateStore.setState({ byOffer: new Map() }));

/** The offer's send was answered as uncertain (again): this answer replaces any earlier one. */
export function keepUncertainCreate(offerId: number, failure: unknown, form: OfferEditorSchema): void {
  const byOffer = new Map(uncertainCreateStore.getState().byOffer);
  byOffer.set(offerId, { failure, form });
  uncertainCreateStore.setState({ byOffer });
}

/** The offer's create is settled (a send went through, or the offer is linked to its listing). */
export function settleUncertainCreate(offerId: number): void {
  const kept = uncertainCreateStore.getState().byOffer;
  if (!kept.has(offerId)) return;
  const byOffer = new Map(kept);
  byOffer.delete(offerId);
  uncertainCreateStore.setState({ byOffer });
}

/** The offer's uncertain create waiting for the seller's answer, if any. */
export function useUncertainCreate(offerId: number): UncertainCreate | undefined {
  return useStore(uncertainCreateStore, (s) => s.byOffer.get(offerId));
}

export function OfferOutcomeNotice() {
  const { t } = useTranslation();
  const outcome = useStore(offerOutcomeStore, (s) => s.outcome);
  if (!outcome) return null;
  const title = outcome.title.trim() || t("offerEditor.untitled");
  return (
    <div role="status" data-testid="offer-saved" className="flex items-center gap-2 rounded-lg border border-line bg-success/15 px-3 py-2 text-sm text-success-fg">
      <CircleCheck size={16} aria-hidden />
      <span className="flex-1">
        {outcome.mode === "send" ? t("offerEditor.sentOutcome", { title, platform: platformLabel(outcome.platform) }) : t("offerEditor.savedOutcome", { title })}
      </span>
      <Button size="sm" variant="ghost" icon={X} iconPosition="only" aria-label={t("offerEditor.dismissOutcome")} onClick={clearOfferOutcome} />
    </div>
  );
}
