// Downloads of carriers' pick-up point catalogues, one entry per account and carrier service.
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { callCommand } from "../api/commands";
import { failureText } from "../api/failure";
import { onOwnerChange, type OperationEvent } from "../api/operationEvents";
import type { ShipmentChannel } from "../catalog/platforms";
import { Attached, messageOf } from "./attach";
import { EVENTS } from "../api/events";

export interface PointsDownloadEntry {
  progress: number | null;
  catalog: unknown;
  error: string | null;
}

export interface PointsDownloadState {
  downloads: Record<string, PointsDownloadEntry>;
  startPointsDownload: (request: { channel: ShipmentChannel; serviceId: number }) => Promise<void>;
  setInitialPointsProgress: (key: string, percent: number) => void;
}

export function pointsDownloadKey(channel: ShipmentChannel, serviceId: number): string {
  return `${channel.platform}:${channel.account}:${serviceId}`;
}

const EMPTY: PointsDownloadEntry = { progress: null, catalog: null, error: null };
const attached = new Attached();

function patch(key: string, change: Partial<PointsDownloadEntry>): void {
  pointsDownloadStore.setState((s) => ({
    downloads: { ...s.downloads, [key]: { ...(s.downloads[key] ?? EMPTY), ...change } },
  }));
}

export const pointsDownloadStore = createStore<PointsDownloadState>()((_set, get) => ({
  downloads: {},

  async startPointsDownload({ channel, serviceId }) {
    const key = pointsDownloadKey(channel, serviceId);
    if (get().downloads[key]?.progress != null) return;
    patch(key, { progress: 0, error: null });
    try {
      await callCommand("download_send_parcel_service_points", { channel, serviceId });
    } catch (failure) {
      patch(key, { progress: null, error: failureText(failure) });
    }
  },

  setInitialPointsProgress(key, percent) {
    if (get().downloads[key]?.progress != null) return;
    patch(key, { progress: percent, error: null });
  },
}));

function kindOf(event: OperationEvent): string | null {
  const kind = (event.payload as { kind?: unknown } | null)?.kind;
  return typeof kind === "string" ? kind : null;
}

export function startPointsDownloadListener(): Promise<void> {
  return attached.attach({
    [EVENTS.pointsDownload.progress]: (e) => {
      const key = kindOf(e);
      if (key) patch(key, { progress: (e.payload as { percent: number }).percent, error: null });
    },
    [EVENTS.pointsDownload.end]: (e) => {
      const key = kindOf(e);
      if (key) patch(key, { progress: null, catalog: (e.payload as { catalog: unknown }).catalog ?? null, error: null });
    },
    [EVENTS.pointsDownload.error]: (e) => {
      const key = kindOf(e);
      if (key) patch(key, { progress: null, error: messageOf(e.payload) });
    },
  });
}

onOwnerChange(() => pointsDownloadStore.setState({ downloads: {} }));

export function usePointsDownload<T>(selector: (s: PointsDownloadState) => T): T {
  return useStore(pointsDownloadStore, selector);
}
