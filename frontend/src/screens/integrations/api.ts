// The integrations screen's records and calls.
import { callCommand } from "../../api/commands";

export type IntegrationStatus = "CONNECTED" | "ERROR";

/** One connected account, as `list_integrations` answers it. */
export interface Integration {
  id: number;
  platform: string;
  accountName: string;
  status: IntegrationStatus;
  storeUrl?: string | null;
  externalAccountId?: string | null;
  /** Set while a connect of this program (perhaps from another window) is repairing it. */
  repairing?: boolean;
  /**
   * A repair's sign-in made this integration of the account's name, which the platform does not tie
   * to it; it waits for the seller's answer (`answerIntegrationSignIn`).
   */
  signInOffer?: number;
}

export function listIntegrations(): Promise<Integration[]> {
  return callCommand<Integration[]>("list_integrations");
}

export function listConnectablePlatforms(): Promise<string[]> {
  return callCommand<string[]>("list_connectable_platforms");
}

/** `repairIntegrationId`: the integration "Połącz ponownie" was pressed on, which the sign-in replaces. */
export function integrationOauthUrl(platform: string, language: string, repairIntegrationId?: number): Promise<string> {
  return callCommand<string>(
    "integration_oauth_url",
    repairIntegrationId === undefined ? { platform, language } : { platform, language, repairIntegrationId },
  );
}

/**
 * A browser repair of a platform: null (none), awaited while `refusal` is absent, or refused with
 * the reason (an error code text) once its sign-in made another account's integration, or was not
 * finished.
 */
export type ConnectState = null | { repairIntegrationId: number; refusal?: string; questionIntegrationId?: number };

export function integrationConnectState(platform: string): Promise<ConnectState> {
  return callCommand<ConnectState>("integration_connect_state", { platform });
}

/** The seller's answer about a sign-in's new integration: use it for the row, or keep it as another account. */
export function answerIntegrationSignIn(repairIntegrationId: number, useForRow: boolean): Promise<void> {
  return callCommand<void>("answer_integration_sign_in", { repairIntegrationId, useForRow });
}

/** `repairIntegrationId`: the integration "Połącz ponownie" was pressed on, which the connection replaces. */
export function connectIntegration(
  command: string,
  args: Record<string, unknown>,
  repairIntegrationId?: number,
): Promise<Integration> {
  return callCommand<Integration>(command, repairIntegrationId === undefined ? args : { ...args, repairIntegrationId });
}

// Null, or the note that the local clean-up after the disconnect is still pending.
export type DisconnectResult = null | { cleanupPending: boolean };

export function disconnectIntegration(integrationId: number, removeOffers: boolean): Promise<DisconnectResult> {
  return callCommand<DisconnectResult>("disconnect_integration", { integrationId, removeOffers });
}

/** The KSeF accounts of this computer, in the shape of the other integrations (platform "ksef"). */
export function listKsefIntegrations(): Promise<Integration[]> {
  return callCommand<Integration[]>("list_ksef_integrations");
}

export function disconnectKsef(id: number): Promise<void> {
  return callCommand<void>("disconnect_ksef", { id });
}

export type KsefBackupState = "MISSING" | "OUTDATED" | "CURRENT" | "AVAILABLE";

export interface KsefBackupStatus {
  nip: string;
  accountId: number | null;
  state: KsefBackupState;
  updatedAt: string | null;
}

export function listKsefBackups(): Promise<KsefBackupStatus[]> {
  return callCommand<KsefBackupStatus[]>("list_ksef_backups");
}

export function saveKsefBackup(id: number, password: string): Promise<void> {
  return callCommand<void>("save_ksef_backup", { id, password });
}

export function restoreKsefBackup(nip: string, password: string): Promise<void> {
  return callCommand<void>("restore_ksef_backup", { nip, password });
}
