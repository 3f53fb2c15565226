// Fixed tables that name and picture carriers and platforms. The logos are the program's own
// badges (public/logos), not the brands' artwork.
import type { UploadBound } from "../api/upload";

/**
 * A connected marketplace or carrier account. Two connected accounts may bear one name; a list the
 * seller picks one account from gives each its integration's id, which the command then acts on.
 */
export interface ShipmentChannel {
  platform: string;
  account: string;
  integrationId?: number;
}

/** Channels are compared and remembered by platform and account joined by a colon. */
export function channelKey(channel: ShipmentChannel): string {
  return `${channel.platform}:${channel.account}`;
}

/** The key of one account the seller picks: its channel's key, and its integration where the list gives it. */
export function accountKey(channel: ShipmentChannel): string {
  return channel.integrationId === undefined ? channelKey(channel) : `${channelKey(channel)}#${channel.integrationId}`;
}

/** The account a kept key names: by its own key, else (a key kept before accounts carried their integration) the first of that channel. */
export function findAccount<T extends ShipmentChannel>(accounts: readonly T[], key: string | null): T | undefined {
  if (key === null) return undefined;
  return accounts.find((a) => accountKey(a) === key) ?? accounts.find((a) => channelKey(a) === key);
}

export interface Carrier {
  code: string;
  /** A fixed label, or a catalogue key when `labelKey` is set. */
  label?: string;
  labelKey?: string;
  logo: string | null;
}

export const CARRIERS: readonly Carrier[] = [
  { code: "inpost", label: "InPost", logo: "/logos/inpost.svg" },
  { code: "dpd", label: "DPD", logo: "/logos/dpd.svg" },
  { code: "dhl", label: "DHL", logo: "/logos/dhl.svg" },
  { code: "orlen", label: "Orlen Paczka", logo: "/logos/orlen.svg" },
  { code: "poczta-polska", label: "Poczta Polska", logo: "/logos/poczta-polska.svg" },
  { code: "gls", label: "GLS", logo: "/logos/gls.svg" },
  { code: "ups", label: "UPS", logo: "/logos/ups.svg" },
  { code: "fedex", label: "FedEx", logo: "/logos/fedex.svg" },
  { code: "packeta", label: "Packeta", logo: "/logos/packeta.svg" },
  { code: "other", labelKey: "orderDetails.carrier.other", logo: null },
];

export function findCarrier(code: string): Carrier | undefined {
  return CARRIERS.find((c) => c.code === code);
}

export function carrierLabel(code: string, t: (key: string) => string): string {
  // The marketplaces hand over carrier codes in either case ("inpost", "INPOST").
  const carrier = findCarrier(code.trim().toLowerCase());
  if (!carrier) return code;
  return carrier.labelKey ? t(carrier.labelKey) : (carrier.label ?? code);
}

export const PLATFORM_LOGOS: Readonly<Record<string, string>> = {
  allegro: "/logos/allegro.svg",
  erli: "/logos/erli.svg",
  inpost: "/logos/inpost.svg",
  inpost_merchant: "/logos/inpost.svg",
  shoper: "/logos/shoper.svg",
  woocommerce: "/logos/woocommerce.svg",
  prestashop: "/logos/prestashop.svg",
  empikplace: "/logos/empikplace.svg",
  amazon: "/logos/amazon.svg",
  ebay: "/logos/ebay.svg",
  etsy: "/logos/etsy.svg",
  olx: "/logos/olx.svg",
  kaufland: "/logos/kaufland.svg",
  idosell: "/logos/idosell.svg",
  furgonetka: "/logos/furgonetka.svg",
  dpd: "/logos/dpd.svg",
  dhl_ecommerce: "/logos/dhl.svg",
  gls: "/logos/gls.svg",
  orlen_paczka: "/logos/orlen.svg",
  skyshop: "/logos/skyshop.svg",
  eurohermes: "/logos/eurohermes.svg",
};

export const PRODUCT_LOGO = "/logos/vestrano.svg?v=2";

/** The logo of a platform, looked up by its code trimmed and lower-cased; undefined when unknown. */
export function platformLogo(code: string | null | undefined): string | undefined {
  if (!code) return undefined;
  const key = code.trim().toLowerCase();
  return Object.prototype.hasOwnProperty.call(PLATFORM_LOGOS, key) ? PLATFORM_LOGOS[key] : undefined;
}

export const MARKETPLACE_PLATFORMS = [
  "allegro",
  "erli",
  "inpost_merchant",
  "empikplace",
  "shoper",
  "woocommerce",
  "amazon",
  "ebay",
  "etsy",
  "olx",
  "kaufland",
  "idosell",
  "skyshop",
] as const;

export const PARCEL_STAGES = ["created", "sent", "in-transit", "ready-for-pickup", "delivered"] as const;

export const SHIPPING_EXTRAS_ORDER = [
  "cod",
  "insurance",
  "sms",
  "saturday",
  "fragile",
  "deliveryConfirmation",
  "returnLabel",
] as const;

export type PlatformCategory = "marketplace" | "courier" | "other";
export type ConnectMethod = "oauth" | "apiKey" | "certificate";

export interface PlatformField {
  name: string;
  secret?: boolean;
  optional?: boolean;
  /** A file chosen in the native file dialog, with its extensions. */
  file?: string[];
  /** Sent exactly as typed (every other text field is trimmed). */
  untrimmed?: boolean;
  /** The connect command's argument the value goes to, when it is not named as the field. */
  arg?: string;
  /** The sizes of the file that the connect command takes, and its answer to any other. */
  fileBound?: UploadBound;
}

export interface PlatformEntry {
  code: string;
  label: string;
  category: PlatformCategory;
  method: ConnectMethod;
  fields: PlatformField[];
  /** The connect command and the names of its arguments, in order. */
  connect: { command: string; args: string[] };
}

const f = (name: string, extra: Omit<PlatformField, "name"> = {}): PlatformField => ({ name, ...extra });

/**
 * The most bytes KSeF's connect reads of a certificate or a key file (kCredentialFileLimit in
 * orchestrators/invoices/integration.hpp); an empty file or a larger one is refused with the
 * field's own error code.
 */
export const KSEF_CREDENTIAL_FILE_MAX_BYTES = 64 * 1024;
const credentialFile = (refusal: string): UploadBound => ({ least: 1, most: KSEF_CREDENTIAL_FILE_MAX_BYTES, refusal });
const secret = (name: string) => f(name, { secret: true });
const accountName = f("accountName", { optional: true });
const oauth = { command: "integration_oauth_url", args: [] as string[] };
const keyed = (command: string, fields: PlatformField[]) => ({ command, args: fields.map((x) => x.name) });

function apiKeyEntry(code: string, label: string, category: PlatformCategory, fields: PlatformField[], command: string): PlatformEntry {
  return { code, label, category, method: "apiKey", fields, connect: keyed(command, fields) };
}

function oauthEntry(code: string, label: string, category: PlatformCategory): PlatformEntry {
  return { code, label, category, method: "oauth", fields: [], connect: oauth };
}

const storeFields = () => [f("storeUrl"), secret("apiKey"), accountName];

export const PLATFORM_CATALOGUE: readonly PlatformEntry[] = [
  oauthEntry("allegro", "Allegro", "marketplace"),
  apiKeyEntry("erli", "ERLI", "marketplace", [secret("apiKey")], "connect_erli"),
  oauthEntry("inpost_merchant", "InPost Merchant", "marketplace"),
  apiKeyEntry("shoper", "Shoper", "marketplace", storeFields(), "connect_shoper"),
  apiKeyEntry(
    "woocommerce",
    "WooCommerce",
    "marketplace",
    [f("storeUrl"), secret("consumerKey"), secret("consumerSecret"), accountName],
    "connect_woocommerce",
  ),
  apiKeyEntry("prestashop", "PrestaShop", "marketplace", storeFields(), "connect_prestashop"),
  apiKeyEntry("empikplace", "Empik Place", "marketplace", [secret("apiKey"), f("shopId", { optional: true })], "connect_empikplace"),
  oauthEntry("amazon", "Amazon", "marketplace"),
  oauthEntry("ebay", "eBay", "marketplace"),
  oauthEntry("etsy", "Etsy", "marketplace"),
  oauthEntry("olx", "OLX", "marketplace"),
  apiKeyEntry("kaufland", "Kaufland", "marketplace", [secret("clientKey"), secret("secretKey"), accountName], "connect_kaufland"),
  apiKeyEntry("idosell", "IdoSell", "marketplace", storeFields(), "connect_idosell"),
  apiKeyEntry("skyshop", "Sky-Shop", "marketplace", storeFields(), "connect_skyshop"),
  {
    code: "inpost",
    label: "InPost ShipX",
    category: "courier",
    method: "apiKey",
    fields: [secret("apiKey")],
    connect: { command: "connect_inpost", args: ["apiKey", "organizationId"] },
  },
  apiKeyEntry("apaczka", "Apaczka", "courier", [f("appId"), secret("appSecret"), accountName], "connect_apaczka"),
  oauthEntry("furgonetka", "Furgonetka", "courier"),
  apiKeyEntry("dpd", "DPD", "courier", [f("login"), secret("password"), f("masterFid"), accountName], "connect_dpd"),
  apiKeyEntry("dhl_ecommerce", "DHL eCommerce", "courier", [f("login"), secret("password"), accountName], "connect_dhl_ecommerce"),
  apiKeyEntry("gls", "GLS", "courier", [f("login"), secret("password"), accountName], "connect_gls"),
  apiKeyEntry("orlen_paczka", "ORLEN Paczka", "courier", [f("partnerId"), secret("partnerKey"), accountName], "connect_orlen_paczka"),
  apiKeyEntry(
    "eurohermes",
    "EuroHermes",
    "courier",
    [f("login"), f("password", { secret: true, untrimmed: true }), accountName],
    "connect_eurohermes",
  ),
  {
    code: "ksef",
    label: "KSeF",
    category: "other",
    method: "certificate",
    fields: [
      f("nip"),
      f("certificateFile", { file: ["crt", "pem"], arg: "certificatePath", fileBound: credentialFile("err_ksef_certificate_file") }),
      f("privateKeyFile", { file: ["key", "pem"], arg: "privateKeyPath", fileBound: credentialFile("err_ksef_key_file") }),
      f("keyPassword", { secret: true, optional: true }),
      f("offlineCertificateFile", {
        file: ["crt", "pem"],
        optional: true,
        arg: "offlineCertificatePath",
        fileBound: credentialFile("err_ksef_offline_certificate_file"),
      }),
      f("offlinePrivateKeyFile", {
        file: ["key", "pem"],
        optional: true,
        arg: "offlinePrivateKeyPath",
        fileBound: credentialFile("err_ksef_offline_key_file"),
      }),
      f("offlineKeyPassword", { secret: true, optional: true }),
    ],
    connect: {
      command: "connect_ksef",
      args: [
        "nip",
        "certificatePath",
        "privateKeyPath",
        "keyPassword",
        "offlineCertificatePath",
        "offlinePrivateKeyPath",
        "offlineKeyPassword",
      ],
    },
  },
];

/** The catalogue entry of a platform; a code that is not listed counts as "other", labelled by its code. */
export function platformEntry(code: string): PlatformEntry {
  return (
    PLATFORM_CATALOGUE.find((p) => p.code === code) ?? {
      code,
      label: code,
      category: "other",
      method: "apiKey",
      fields: [],
      connect: { command: "", args: [] },
    }
  );
}

/** How a platform is named on screen: the catalogue's label, looked up by the code trimmed and lower-cased; an unlisted code shows as it is. */
export function platformLabel(code: string | null | undefined): string {
  if (!code) return "";
  const key = code.trim().toLowerCase();
  const entry = PLATFORM_CATALOGUE.find((p) => p.code === key);
  return entry ? entry.label : code;
}

/** How a carrier service is named on screen; the program and the marketplaces hand over the service codes. */
export const SERVICE_NAMES: Readonly<Record<string, string>> = {
  inpost_locker_standard: "Paczkomat InPost",
  inpost_locker_standard_smart: "Paczkomat InPost (Smart)",
  inpost_locker_economy: "Paczkomat InPost ekonomiczny",
  inpost_locker_allegro: "Paczkomat InPost (Allegro)",
  inpost_locker_allegro_smart: "Paczkomat InPost (Allegro Smart)",
  inpost_locker_pass_thru: "Paczkomat InPost (przesyłka przelotowa)",
  inpost_courier_standard: "Kurier InPost",
  inpost_courier_express_1000: "Kurier InPost Express do 10:00",
  inpost_courier_express_1200: "Kurier InPost Express do 12:00",
  inpost_courier_express_1700: "Kurier InPost Express do 17:00",
  inpost_courier_palette: "Kurier InPost Paleta",
  inpost_courier_allegro: "Kurier InPost (Allegro)",
  inpost_courier_c2c: "Kurier InPost C2C",
  inpost_courier_alcohol: "Kurier InPost (alkohol)",
  inpost_letter_allegro: "List InPost (Allegro)",
};

/** The name of a carrier service: a known service code gives its name, any other text (already a name) shows as it is. */
export function serviceLabel(text: string | null | undefined): string {
  if (!text) return "";
  const key = text.trim().toLowerCase();
  return Object.prototype.hasOwnProperty.call(SERVICE_NAMES, key) ? SERVICE_NAMES[key] : text;
}

/**
 * A run's account label ("erli / sklep-abc", as the synchronisations report
 * accounts, sometimes followed by " / zwrot 12") as screens name it:
 * "Erli · sklep-abc".
 */
export function runAccountLabel(label: string): string {
  const cut = label.indexOf(" / ");
  return cut < 0 ? label : `${platformLabel(label.slice(0, cut))} · ${label.slice(cut + 3)}`;
}

/** A connected account as screens name it: "Allegro · sklep-abc". */
export function channelLabel(channel: ShipmentChannel, separator = " · "): string {
  return `${platformLabel(channel.platform)}${separator}${channel.account}`;
}
