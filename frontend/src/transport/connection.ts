// The page's connection to the program as a store, for the shell's full-window states.
import { create } from "zustand";
import type { ConnectionState } from "./transport";

const connectionStore = create<{ state: ConnectionState }>(() => ({ state: "connecting" }));

export function publishConnectionState(state: ConnectionState): void {
  connectionStore.setState({ state });
}

export function useConnectionState(): ConnectionState {
  return connectionStore((s) => s.state);
}
