// The photo download of one multi-listing job as its screen follows it: events of that job
// only, the status asked once the listeners are in place, a stalled download restarted. A
// download that ended before the listeners were in place sent its end to nobody: the status then
// tells of it, and it is handled as that end (the screen reads its rows again), since rows read
// while it ran may be older than its last picture.
import { listenOperationEvent } from "../../../api/operationEvents";
import { EVENTS } from "../../../api/events";
import { fetchJobAssets, jobAssetsStatus, type JobAssetsStatus } from "../api";

export interface JobAssetsWatch {
  stop: () => void;
}

export function watchJobAssets(
  jobId: number,
  handlers: { onProgress: (p: JobAssetsStatus) => void; onEnd: () => void; onError: (message: unknown) => void },
): JobAssetsWatch {
  let active = true;
  let eventSeen = false;
  const ours = (payload: unknown) => active && payload !== null && typeof payload === "object" && (payload as { jobId?: unknown }).jobId === jobId;
  const subscriptions = Promise.all([
    listenOperationEvent<JobAssetsStatus>(EVENTS.offersJobAssets.progress, (e) => {
      if (!ours(e.payload)) return;
      eventSeen = true;
      handlers.onProgress(e.payload);
    }),
    listenOperationEvent(EVENTS.offersJobAssets.end, (e) => {
      if (!ours(e.payload)) return;
      eventSeen = true;
      handlers.onEnd();
    }),
    listenOperationEvent<{ message?: string }>(EVENTS.offersJobAssets.error, (e) => {
      if (!ours(e.payload)) return;
      eventSeen = true;
      handlers.onError(e.payload.message);
    }),
  ]);
  void subscriptions.then(async (unlisten) => {
    if (!active) {
      for (const u of unlisten) u();
      return;
    }
    stopListening = () => unlisten.forEach((u) => u());
    if (eventSeen) return;
    try {
      const status = await jobAssetsStatus(jobId);
      if (!active || eventSeen) return;
      if (!status.running && status.done < status.total) {
        // A download that stopped is started again at once; its events follow.
        handlers.onProgress({ ...status, running: true });
        await fetchJobAssets(jobId).catch((e) => {
          if (active) handlers.onError(e);
        });
      } else {
        handlers.onProgress(status);
        if (!status.running) handlers.onEnd();
      }
    } catch (e) {
      console.warn("offers_job_assets_status:", e);
    }
  });
  let stopListening: () => void = () => undefined;
  return {
    stop: () => {
      active = false;
      stopListening();
    },
  };
}
