import { useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { useOwnerId } from "../api/session";
import { clearProfile, loadProfile } from "../auth/profile";
import { checkSession } from "../auth/sessionCheck";
import { SignInScreen } from "../auth/SignInScreen";
import { AnnouncementsStrip } from "../server/Announcements";
import { startNotificationPolling } from "../server/notifications";
import { startServerMonitor, useServerReachable } from "../server/serverMonitor";
import { ServerStatusScreen } from "../server/ServerStatusScreen";
import { UpdateGate } from "../server/UpdateGate";
import { loadOperationStatuses, startOperationListeners } from "../stores";
import { useConnectionState } from "../transport/connection";
import { ConnectionLostScreen } from "./ConnectionLostScreen";
import { OpenFailureNotice } from "./OpenFailureNotice";
import { followHandover } from "./restart";
import { AppRoutes } from "./routes";
import { UpperBar } from "./UpperBar";

let started = false;

/** Start-up work done once for the life of the page. */
function startOnce(): void {
  if (started) return;
  started = true;
  void checkSession();
  startServerMonitor();
  void startOperationListeners();
}

function WorkingLayout() {
  return (
    <div className="flex h-full flex-col">
      <UpperBar />
      <AnnouncementsStrip />
      {/* Focusable by the program only: where the focus goes when what had it is gone. */}
      <main tabIndex={-1} className="page-scale-gutter flex-1 overflow-y-auto outline-none [scrollbar-gutter:stable]">
        <div className="page-scale-content">
          <AppRoutes />
        </div>
      </main>
    </div>
  );
}

/**
 * Follows the signed-in owner: loads the runs, the profile and the notifications, or clears them.
 * Runs on a change of owner only; `navigate` changes with every navigation, so it is read through a ref.
 */
export function useOwnerEffects(): void {
  const owner = useOwnerId();
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  const previous = useRef<number | null>(owner);
  useEffect(() => {
    const before = previous.current;
    previous.current = owner;
    if (owner === null) {
      clearProfile();
      if (before !== null) navigateRef.current("/", { replace: true });
      return;
    }
    void loadOperationStatuses();
    void loadProfile();
    return startNotificationPolling();
  }, [owner]);
}

/** The page starts afresh when the program is reachable again after a loss: its state belongs to the lost connection. */
function useReloadWhenBack(): ReturnType<typeof useConnectionState> {
  const connection = useConnectionState();
  const wasLost = useRef(false);
  useEffect(() => {
    if (connection === "replaced" && followHandover()) return;
    if (connection === "lost" || connection === "replaced") wasLost.current = true;
    else if (connection === "open" && wasLost.current) window.location.reload();
  }, [connection]);
  return connection;
}

export function Shell() {
  startOnce();
  useOwnerEffects();
  const connection = useReloadWhenBack();
  const reachable = useServerReachable();
  const owner = useOwnerId();
  if (connection === "lost" || connection === "replaced") return <ConnectionLostScreen state={connection} />;
  if (!reachable) return <ServerStatusScreen />;
  return (
    <UpdateGate>
      {owner === null ? <SignInScreen /> : <WorkingLayout />}
      <OpenFailureNotice />
    </UpdateGate>
  );
}
