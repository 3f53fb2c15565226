// What the last save of the offer editor did, told on the list the editor returns to: the editor
// closes after a save, and a save that closes it silently leaves the seller guessing.
import { CircleCheck, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { platformLabel } from "../../../catalog/platforms";
import { Button } from "../../../controls/Button";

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
