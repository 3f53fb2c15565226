import { callServerCommand } from "../api/commands";
import { beginPhoneVerification, getOwnerId, signIn, signOut } from "../api/session";

export interface SignInReply {
  ownerId: number;
  email: string;
  requiresPhoneVerification: boolean;
}

/** Start-up: asks the native side who is signed in and brings the session in line. */
export async function checkSession(): Promise<void> {
  let user: SignInReply | null;
  try {
    user = await callServerCommand<SignInReply | null>("get_current_user");
  } catch {
    return; // the stored owner stays signed in
  }
  if (user === null || user === undefined) {
    signOut("expired");
  } else if (user.requiresPhoneVerification) {
    beginPhoneVerification(user.ownerId);
  } else if (user.ownerId !== getOwnerId()) {
    signIn(user.ownerId);
  }
}
