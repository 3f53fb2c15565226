// The run-and-report pattern shared by the returns synchronisation and the two invoice
// operations: a start command accepted by the native side, then progress, end and error events,
// and a status command that brings in a run started elsewhere (by a scheduler or another screen).
import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";
import { callCommand } from "../api/commands";
import { errorCodeOf, failureText } from "../api/failure";
import { onOwnerChange, ownerGuard, type OperationEvent } from "../api/operationEvents";
import { getOwnerId } from "../api/session";
import { Attached, messageOf } from "./attach";
import type { RunEvents } from "../api/events";

export interface RunState {
  running: boolean;
  progress: unknown;
  summary: unknown;
  error: string | null;
  revision: number;
  /** Starts a run with the start command's arguments. */
  run: (args?: Record<string, unknown>) => Promise<void>;
  dismiss: () => void;
  reset: () => void;
}

export interface RunStoreOptions<Extra extends object> {
  startCommand: string;
  statusCommand: string;
  events: RunEvents;
  /** Invoice operations test the busy failure on the failure's text and keep `running` while they look. */
  invoiceBusyRule?: boolean;
  extra: Extra;
  extraHandlers?: (store: StoreApi<RunState & Extra>) => Record<string, (event: OperationEvent) => void>;
}

export interface RunStore<Extra extends object> {
  store: StoreApi<RunState & Extra>;
  loadStatus: () => Promise<void>;
  startListener: () => Promise<void>;
  useOperation: <T>(selector: (s: RunState & Extra) => T) => T;
}

interface SyncStatus {
  running: boolean;
  progress: unknown;
  summary: unknown;
  error: string | null;
}

export function createRunStore<Extra extends object>(options: RunStoreOptions<Extra>): RunStore<Extra> {
  const attached = new Attached();
  const start = () => ({ running: false, progress: null, summary: null, error: null, ...options.extra });

  const store = createStore<RunState & Extra>()(
    (set, get) =>
      ({
        ...start(),
        revision: 0,
        async run(args = {}) {
          const guard = ownerGuard();
          if (getOwnerId() === null || get().running) return;
          attached.events++;
          set({ running: true, progress: null, summary: null, error: null } as Partial<RunState & Extra>);
          try {
            await callCommand(options.startCommand, args);
          } catch (failure) {
            if (!guard()) return;
            const busy = options.invoiceBusyRule
              ? failureText(failure) === "err_local_busy"
              : errorCodeOf(failure) === "err_local_busy";
            if (busy) {
              if (!options.invoiceBusyRule) set({ running: false } as Partial<RunState & Extra>);
              await loadStatus();
              const s = get();
              if (!s.running && s.summary === null && s.error === null) {
                set({ error: "err_local_busy" } as Partial<RunState & Extra>);
              }
            } else if (get().running) {
              set({ running: false, progress: null, error: errorCodeOf(failure) } as Partial<RunState & Extra>);
            }
          }
        },
        dismiss() {
          set({ summary: null, error: null } as Partial<RunState & Extra>);
        },
        reset() {
          attached.resets++;
          set((s) => ({ ...start(), revision: s.revision + 1 }) as Partial<RunState & Extra>);
        },
      }) as RunState & Extra,
  );

  async function loadStatus(): Promise<void> {
    const answer = await attached.askStatus<SyncStatus>(options.statusCommand);
    if (!answer || answer.stale) return;
    const status = answer.status;
    store.setState({
      running: Boolean(status.running),
      progress: status.running ? (status.progress ?? null) : null,
      summary: status.summary ?? null,
      error: status.error ?? null,
    } as Partial<RunState & Extra>);
  }

  function startListener(): Promise<void> {
    const { events } = options;
    return attached.attach({
      [events.progress]: (e) => {
        attached.events++;
        store.setState({ running: true, progress: e.payload, error: null } as Partial<RunState & Extra>);
      },
      [events.end]: (e) => {
        attached.events++;
        store.setState(
          (s) => ({ running: false, progress: null, summary: e.payload, error: null, revision: s.revision + 1 }) as Partial<RunState & Extra>,
        );
      },
      [events.error]: (e) => {
        attached.events++;
        store.setState(
          (s) =>
            ({
              running: false,
              progress: null,
              summary: null,
              error: messageOf(e.payload),
              revision: s.revision + 1,
            }) as Partial<RunState & Extra>,
        );
      },
      ...(options.extraHandlers?.(store) ?? {}),
    });
  }

  onOwnerChange(() => store.getState().reset());

  return { store, loadStatus, startListener, useOperation: (selector) => useStore(store, selector) };
}
