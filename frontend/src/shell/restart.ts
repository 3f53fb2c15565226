// Restarting the program from the page (after a restore or an update) without losing the tab: the
// program hands out a launch code of its next run first, and the page opens it once the restarted
// program answers. The code is the usual one-time launch code (single use, short-lived) and is kept
// in this page's memory only; a program that cannot hand one over leaves the page waiting for a
// new launch, as before.
import { pluginCall } from "../transport/transport";

let handover: string | null = null;

/** Asks for the next run's launch address, then restarts the program. */
export async function restartProgram(): Promise<void> {
  handover = null;
  try {
    const answer = await pluginCall<{ launch?: unknown } | null>("process", "prepare_restart");
    const launch = answer?.launch;
    if (typeof launch === "string" && /^\/\?launch=[0-9a-f]{64}$/.test(launch)) handover = launch;
  } catch {
    /* the restart goes on without a handed-over address */
  }
  await pluginCall("process", "restart");
}

/**
 * When the restarted program no longer knows this page's session: opens the handed-over launch
 * address (once), which gives the page a new session. False when there is none.
 */
export function followHandover(go: (url: string) => void = (url) => window.location.replace(url)): boolean {
  const launch = handover;
  if (!launch) return false;
  handover = null;
  go(launch);
  return true;
}
