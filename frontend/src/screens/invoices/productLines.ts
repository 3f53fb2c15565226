// Invoice lines made from warehouse products: the name, one piece, and as the gross unit price the
// price its linked offers ask most often in the invoice's currency.
import { callCommand } from "../../api/commands";
import { currencyDigits, type Money } from "../../lib/money";
import type { LinkedOffer, ProductBrief } from "../warehouse/api";
import { newLine, type FormLine } from "./rules";

export interface ProductOffers {
  productId: number;
  offers: LinkedOffer[];
}

export function warehouseProductOffers(productIds: number[]): Promise<ProductOffers[]> {
  return callCommand<ProductOffers[]>("warehouse_product_offers", { productIds });
}

/** The most frequent price among the offers in `currency` (a tie goes to the price met first), as form text; "" when none. */
export function commonPrice(prices: readonly Money[], currency: string): string {
  const counts = new Map<number, number>();
  for (const price of prices) if (price.currency === currency) counts.set(price.amountMinor, (counts.get(price.amountMinor) ?? 0) + 1);
  let best: number | null = null;
  // Maps keep the order of first insertion, so the first price met wins a tie.
  for (const [amount, count] of counts) if (best === null || count > (counts.get(best) ?? 0)) best = amount;
  if (best === null) return "";
  const digits = currencyDigits(currency);
  return (best / 10 ** digits).toFixed(digits);
}

/**
 * The form's lines with one line per product: lines whose name and price are both empty give way,
 * the new lines follow the others. `offers` may be null when the prices could not be read.
 */
export function withProductLines(
  lines: readonly FormLine[],
  products: readonly ProductBrief[],
  offers: readonly ProductOffers[] | null,
  currency: string,
  nextKey: () => number,
): FormLine[] {
  const kept = lines.filter((l) => l.name.trim() !== "" || l.unitPrice.trim() !== "");
  const added = products.map((product) => {
    const own = offers?.find((o) => o.productId === product.id)?.offers ?? [];
    return { ...newLine(nextKey()), name: product.name, unit: "szt.", quantity: "1", basis: "gross" as const, unitPrice: commonPrice(own.map((o) => o.price), currency) };
  });
  return [...kept, ...added];
}

/** Whether an answer of the number suggestion may replace the number field: empty or still the last suggestion. */
export function takesSuggestion(current: string, lastSuggestion: string | null): boolean {
  return current.trim() === "" || (lastSuggestion !== null && current === lastSuggestion);
}
