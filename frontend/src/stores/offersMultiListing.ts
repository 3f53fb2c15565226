// The creation of a multi-listing job; the offers screen opens the job once it has its id.
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { errorCodeOf } from "../api/failure";
import { onOwnerChange, ownerGuard } from "../api/operationEvents";
import { getOwnerId } from "../api/session";
import { createJob, type GetCreateJobParams } from "../screens/offers/api";

export interface OffersMultiListingState {
  isRunning: boolean;
  error: string | null;
  jobId: number | null;
  startOffersCreateMultiListingJob: (params: GetCreateJobParams) => Promise<void>;
  clearJobId: () => void;
}

const IDLE = { isRunning: false, error: null, jobId: null } satisfies Partial<OffersMultiListingState>;

export const offersMultiListingStore = createStore<OffersMultiListingState>()((set, get) => ({
  ...IDLE,

  async startOffersCreateMultiListingJob(params) {
    const guard = ownerGuard();
    if (getOwnerId() === null || get().isRunning) return;
    set({ isRunning: true, error: null, jobId: null });
    try {
      const jobId = await createJob(params);
      if (guard()) set({ jobId });
    } catch (failure) {
      if (guard()) set({ error: errorCodeOf(failure) });
    } finally {
      if (guard()) set({ isRunning: false });
    }
  },

  clearJobId() {
    set({ jobId: null });
  },
}));

onOwnerChange(() => offersMultiListingStore.setState({ ...IDLE }));

export function useOffersMultiListing<T>(selector: (s: OffersMultiListingState) => T): T {
  return useStore(offersMultiListingStore, selector);
}
