// The two call layers over the program's commands.
//  - callServerCommand: keeps the server monitor informed (sign-in, sign-out, session and update checks).
//  - callCommand: also ends the session when the native side says it is gone (every other command).
import { invoke } from "../transport/transport";
import { reportPossibleOutage, reportServerAnswered } from "../server/serverMonitor";
import { signOut } from "./session";

export function invokeRaw<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return invoke<T>(cmd, args);
}

const LOCAL_FAILURES = new Set([
  "err_local_database",
  "err_local_disk_full",
  "err_local_timeout",
  "err_local_write_timeout",
  "err_server_no_session",
]);

export async function callServerCommand<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return await invokeRaw<T>(cmd, args);
  } catch (failure) {
    if (typeof failure === "string") {
      if (failure === "err_server_unavailable") reportPossibleOutage();
      // A local failure may carry a detail after its code ("err_local_write_timeout:{…}").
      else if (!LOCAL_FAILURES.has(failure.split(":", 1)[0])) reportServerAnswered();
    }
    throw failure;
  }
}

export async function callCommand<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return await callServerCommand<T>(cmd, args);
  } catch (failure) {
    if (failure === "err_server_unauthorized" || failure === "err_server_no_session") signOut("expired");
    throw failure;
  }
}
