// The products that make up one offer (a set), with the pieces of each.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Minus, Plus } from "lucide-react";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { SearchInput } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { searchProducts, type Page, type ProductBrief } from "./api";
import { DialogFrame, Thumb, useDebounced } from "./parts";
import { pieceCounts } from "./rules";

export const MAX_PIECES = 99;

/** The starting choice: this product first with at least one piece, then the other members. */
export function startingPieces(productId: number, composition: number[]): [number, number][] {
  const counts = pieceCounts(composition);
  const own = Math.max(1, counts.get(productId) ?? 0);
  counts.delete(productId);
  return [[productId, own], ...counts];
}

/** The composition given back: each product repeated by its pieces. */
export const expandPieces = (pieces: [number, number][]) => pieces.flatMap(([id, n]) => Array<number>(n).fill(id));

export function CompositionDialog(props: {
  product: ProductBrief;
  offerTitle: string;
  composition: number[];
  known: ProductBrief[];
  onSave: (productIds: number[], products: ProductBrief[]) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [pieces, setPieces] = useState<[number, number][]>(() => startingPieces(props.product.id, props.composition));
  const [products, setProducts] = useState<Map<number, ProductBrief>>(() => new Map([props.product, ...props.known].map((p) => [p.id, p])));
  const [text, setText] = useState("");
  const search = useDebounced(text);
  const [page, setPage] = useState<Page<ProductBrief> | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  useEffect(() => {
    let current = true;
    searchProducts({ search: search.trim(), pageIndex: 0, pageSize: 50 }).then(
      (answer) => {
        if (!current) return;
        setPage(answer);
        setFailure(null);
      },
      (error: unknown) => current && setFailure(error),
    );
    return () => {
      current = false;
    };
  }, [search]);
  const chosen = new Set(pieces.map(([id]) => id));
  const others = (page?.rows ?? []).filter((p) => !chosen.has(p.id));
  const total = pieces.reduce((sum, [, n]) => sum + n, 0);
  const setCount = (id: number, n: number) => setPieces((l) => l.map(([x, c]) => (x === id ? [x, Math.min(MAX_PIECES, Math.max(1, n))] : [x, c])));
  const choose = (p: ProductBrief) => {
    setProducts((m) => new Map(m).set(p.id, p));
    setPieces((l) => [...l, [p.id, 1]]);
  };
  return (
    <Modal open label={t("warehouse.composition.title")} onClose={props.onClose}>
      <DialogFrame
        title={t("warehouse.composition.title")}
        subtitle={props.offerTitle}
        footer={
          <>
            <Button variant="ghost" onClick={props.onClose}>
              {t("warehouse.composition.cancel")}
            </Button>
            <Button variant="primary" onClick={() => props.onSave(expandPieces(pieces), [...products.values()])}>
              {t("warehouse.composition.save", { count: total })}
            </Button>
          </>
        }
      >
        <p className="text-sm text-muted">{t("warehouse.composition.hint")}</p>
        <ul className="flex flex-col gap-1">
          {pieces.map(([id, n]) => {
            const p = products.get(id);
            const own = id === props.product.id;
            return (
              <li key={id} className="flex items-center gap-3 rounded-lg bg-accent/10 p-2">
                <input
                  type="checkbox"
                  checked
                  disabled={own}
                  aria-label={p?.name ?? `#${id}`}
                  onChange={() => setPieces((l) => l.filter(([x]) => x !== id))}
                  className="accent-accent"
                />
                <Thumb src={p?.thumbnailUrl} />
                <span className="min-w-0 flex-1 truncate text-sm text-strong">
                  {p?.name ?? `#${id}`}
                  {own && <span className="ml-2 text-xs text-muted">{t("warehouse.composition.thisProduct")}</span>}
                </span>
                <Button size="sm" variant="ghost" iconPosition="only" icon={Minus} aria-label={`${t("warehouse.composition.fewer")}: ${p?.name ?? id}`} disabled={n <= 1} onClick={() => setCount(id, n - 1)} />
                <span className="w-6 text-center text-sm tabular-nums">{n}</span>
                <Button size="sm" variant="ghost" iconPosition="only" icon={Plus} aria-label={`${t("warehouse.composition.more")}: ${p?.name ?? id}`} disabled={n >= MAX_PIECES} onClick={() => setCount(id, n + 1)} />
              </li>
            );
          })}
        </ul>
        <SearchInput label={t("warehouse.composition.search")} value={text} onChange={setText} />
        <ul className="flex max-h-64 flex-col gap-1 overflow-y-auto">
          {others.map((p) => (
            <li key={p.id}>
              <label className="flex cursor-pointer items-center gap-3 rounded-lg p-2 hover:bg-hover">
                <input type="checkbox" checked={false} onChange={() => choose(p)} className="accent-accent" aria-label={p.name} />
                <Thumb src={p.thumbnailUrl} />
                <span className="min-w-0 flex-1 truncate text-sm text-strong">{p.name}</span>
              </label>
            </li>
          ))}
        </ul>
        {page && others.length === 0 && <p className="text-sm text-muted">{t("warehouse.composition.empty")}</p>}
        {page && page.total > page.rows.length && <p className="text-xs text-muted">{t("warehouse.link.shown", { shown: page.rows.length, total: page.total })}</p>}
        <FailureAlert failure={failure} />
      </DialogFrame>
    </Modal>
  );
}
