// The last address the system could not open, shown by <OpenFailureNotice> until dismissed.
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { failureText } from "../api/failure";

export interface OpenFailure {
  url: string;
  /** What the system answered (the opener's own text); null when the browser refused a new window. */
  reason: string | null;
}

export const openFailureStore = createStore<{ failure: OpenFailure | null }>()(() => ({ failure: null }));

export function reportOpenFailure(url: string, failure: unknown): void {
  openFailureStore.setState({ failure: { url, reason: failure === null ? null : failureText(failure) } });
}

/** The answer of the label open commands where the program has no window: the page opens the labels itself. */
export interface LabelsToOpen {
  urls: string[];
}

/** Opens each label address of the program in a new window of this browser; a refused window is offered as a link. */
export function openLabelPages(answer: LabelsToOpen | null): void {
  if (!answer) return;
  for (const url of answer.urls) {
    const opened = window.open(url, "_blank");
    if (opened) opened.opener = null;
    else reportOpenFailure(new URL(url, window.location.href).href, null);
  }
}

export function dismissOpenFailure(): void {
  openFailureStore.setState({ failure: null });
}

export function useOpenFailure(): OpenFailure | null {
  return useStore(openFailureStore, (s) => s.failure);
}

/** Only these addresses are offered as links: what the system opener itself would open. */
export function isOfferableAddress(url: string): boolean {
  return /^(https?:\/\/|mailto:|tel:)/.test(url);
}
