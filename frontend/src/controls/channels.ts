import { callCommand } from "../api/commands";
import { platformEntry, type ShipmentChannel } from "../catalog/platforms";

interface Integration {
  id: number;
  platform: string;
  accountName: string;
  status: string;
}

/** The connected accounts, in the order the native side lists them. */
export async function listConnectedChannels(): Promise<ShipmentChannel[]> {
  const integrations = await callCommand<Integration[]>("list_integrations");
  return (integrations ?? [])
    .filter((i) => i.status === "CONNECTED")
    .map((i) => ({ platform: i.platform, account: i.accountName, integrationId: i.id }));
}

/** The connected sales channels: marketplace and shop accounts, without carrier and KSeF accounts. */
export async function listSalesChannels(): Promise<ShipmentChannel[]> {
  return (await listConnectedChannels()).filter((c) => platformEntry(c.platform).category === "marketplace");
}
