// The page's connection to the program as a store, for the shell's full-window states.
import { create } from "zustand";

/**
 * The page's link to the program: `connecting` until the first connection, `open` while
 * connected, `lost` once an open connection closed (the program stopped or dropped us), and
 * `replaced` when the program answers again but no longer knows this page's session (it was
 * restarted: the cookie of the old process is gone).
 */
export type ConnectionState = "connecting" | "open" | "lost" | "replaced";

const connectionStore = create<{ state: ConnectionState }>(() => ({ state: "connecting" }));

export function publishConnectionState(state: ConnectionState): void {
  connectionStore.setState({ state });
}

export function useConnectionState(): ConnectionState {
  return connectionStore((s) => s.state);
}
