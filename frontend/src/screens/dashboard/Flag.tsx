// Flags of the dashboard: a region's flag as the sign-in screen's phone countries show it (the
// European Union's "EU" is one too), and a chip with the code where there is no flag.
import { flagOf, PHONE_COUNTRIES } from "../../auth/phone";

const FLAGGED = new Set([...PHONE_COUNTRIES.map((c) => c.code), "EU"]);

/** The region whose flag stands for a currency: "EU" for the euro, else the issuing country. */
const CURRENCY_REGION: Record<string, string> = {
  PLN: "PL", EUR: "EU", USD: "US", GBP: "GB", CHF: "CH", CZK: "CZ", HUF: "HU", SEK: "SE", DKK: "DK", NOK: "NO", RON: "RO",
};
export const currencyRegion = (currency: string) => CURRENCY_REGION[currency] ?? currency.slice(0, 2);

/** A region's flag; a code without a flag picture is a small chip with the code. Beside a text that names it, so hidden from screen readers. */
export function RegionFlag(props: { code: string }) {
  const code = props.code.toUpperCase();
  if (FLAGGED.has(code)) return <span aria-hidden className="text-base leading-none" data-flag={code}>{flagOf(code)}</span>;
  return <span aria-hidden className="inline-flex h-4 min-w-6 items-center justify-center rounded bg-chip px-1 text-[10px] font-bold text-subtle">{code}</span>;
}

export function CurrencyFlag(props: { code: string }) {
  return <RegionFlag code={currencyRegion(props.code)} />;
}
