// Products made from active marketplace offers: offers with one EAN become one product, and an offer
// with the EAN of a product already in the warehouse is assigned to it.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Pagination } from "../../controls/Pagination";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { AccountFilterDropdown } from "../../controls/AccountDropdowns";
import { SearchInput } from "../../controls/fields";
import { listConnectedChannels } from "../../controls/channels";
import { FailureAlert } from "../../errors/FailureAlert";
import { formatMoney } from "../../lib/money";
import type { ShipmentChannel } from "../../catalog/platforms";
import { offerCandidates, type ImportOffersSelection, type OfferCandidatesPage } from "./api";
import { DialogFrame, Thumb, useDebounced } from "./parts";
import { emptySelection, isSelected, selectedCount, selectionIds, togglePage, toggleSelected, type Selection } from "./rules";

const PAGE = 20;

/** The dialog's query without its page: what an "all" selection of offers stands for. */
interface CandidateQuery {
  search: string;
  channels: ShipmentChannel[];
}

const sameQuery = (a: CandidateQuery, b: CandidateQuery) => JSON.stringify(a) === JSON.stringify(b);

const candidatesPage = (query: CandidateQuery, pageIndex: number, pageSize: number) =>
  offerCandidates({ ...query, excludeOfferIds: [], ean: null, pageIndex, pageSize });

/**
 * What the program is sent for a selection: explicit ids, or a query it evaluates when it imports.
 * The dialog resolves an "all" selection to ids first (`selectionIds`).
 */
export function importSelection(s: Selection<number, CandidateQuery>): ImportOffersSelection {
  if (s.kind === "ids") return { kind: "ids", offerIds: [...s.ids] };
  return { kind: "filter", search: s.query.search, channels: s.query.channels, excludeOfferIds: [...s.excluded] };
}

export function ImportOffersDialog(props: { busy: boolean; error: unknown; onClose: () => void; onImport: (selection: ImportOffersSelection) => void }) {
  const { t, i18n } = useTranslation();
  const [text, setText] = useState("");
  const search = useDebounced(text);
  const [channels, setChannels] = useState<ShipmentChannel[]>([]);
  const [options, setOptions] = useState<ShipmentChannel[]>([]);
  const [pageIndex, setPageIndex] = useState(0);
  // The page shown stays when the next read fails, with the query it came from.
  const [shown, setShown] = useState<{ query: CandidateQuery; page: OfferCandidatesPage } | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const [selection, setSelection] = useState<Selection<number, CandidateQuery>>(emptySelection);
  // "All" stands for the free offers that match when the import is pressed: their ids are read
  // then and sent. When their count is not the one shown, they become the selection, and the
  // seller sees the new count and presses again. `resolved` is what that read left, for the
  // selection it left it on: its failure, or the selection it made.
  const [resolving, setResolving] = useState(false);
  const [resolved, setResolved] = useState<{ selection: Selection<number, CandidateQuery>; failure: unknown } | null>(null);
  // The selection now; null once the dialog is gone, so that a read answering late sends nothing.
  const chosen = useRef<Selection<number, CandidateQuery> | null>(selection);
  chosen.current = selection;
  useEffect(
    () => () => {
      chosen.current = null;
    },
    [],
  );
  const query: CandidateQuery = { search: search.trim(), channels };

  useEffect(() => {
    listConnectedChannels().then(setOptions, () => setOptions([]));
  }, []);
  useEffect(() => {
    setPageIndex(0);
    setSelection((s) => (s.kind === "all" ? emptySelection() : s));
  }, [search, channels]);
  useEffect(() => {
    let current = true;
    const asked = { search: search.trim(), channels };
    offerCandidates({ ...asked, excludeOfferIds: [], ean: null, pageIndex, pageSize: PAGE }).then(
      (answer) => {
        if (!current) return;
        setShown({ query: asked, page: answer });
        setFailure(null);
      },
      (error: unknown) => current && setFailure(error),
    );
    return () => {
      current = false;
    };
  }, [search, channels, pageIndex]);

  const page = shown?.page ?? null;
  const rows = page?.rows ?? [];
  const free = rows.filter((r) => r.linkedProducts.length === 0).map((r) => r.offerId);
  const freeTotal = page?.freeTotal ?? 0;
  const current = shown !== null && sameQuery(shown.query, query);
  const count = selectedCount(selection, shown !== null && selection.kind === "all" && sameQuery(shown.query, selection.query) ? freeTotal : null);
  const ticked = free.filter((id) => isSelected(selection, id)).length;
  const everything = selection.kind === "all" && selection.excluded.size === 0;
  const left = resolved !== null && resolved.selection === selection ? resolved : null;
  const confirm = async () => {
    const asked = selection;
    if (asked.kind === "ids") {
      props.onImport(importSelection(asked));
      return;
    }
    const shownCount = count;
    setResolving(true);
    try {
      const ids = await selectionIds(asked, candidatesPage, (r) => r.offerId, (r) => r.linkedProducts.length === 0);
      if (chosen.current !== asked) return;
      if (ids.length === shownCount) props.onImport({ kind: "ids", offerIds: ids });
      else {
        const recounted: Selection<number, CandidateQuery> = { kind: "ids", ids: new Set(ids) };
        setSelection(recounted);
        setResolved({ selection: recounted, failure: null });
      }
    } catch (failure) {
      if (chosen.current === asked) setResolved({ selection: asked, failure });
    } finally {
      setResolving(false);
    }
  };
  return (
    <Modal open label={t("warehouse.import.title")} onClose={() => !props.busy && props.onClose()} wide>
      <DialogFrame
        title={t("warehouse.import.title")}
        subtitle={t("warehouse.import.subtitle")}
        footer={
          <>
            <Button variant="ghost" disabled={props.busy} onClick={props.onClose}>
              {t("warehouse.import.cancel")}
            </Button>
            <Button variant="primary" isLoading={props.busy || resolving} disabled={count === 0} onClick={() => void confirm()}>
              {t("warehouse.import.confirm", { count })}
            </Button>
          </>
        }
      >
        <div className="flex flex-wrap items-end gap-3">
          <div className="min-w-64 flex-1">
            <SearchInput label={t("warehouse.import.search")} placeholder={t("warehouse.import.searchPlaceholder")} value={text} onChange={setText} />
          </div>
          <AccountFilterDropdown
            label={t("warehouse.import.channel")}
            options={options}
            selected={channels}
            onChange={setChannels}
            allLabel={t("warehouse.import.channelAll")}
            noOptionsLabel={t("warehouse.import.empty")}
            manySelectedLabel={(n) => t("warehouse.import.channelMany", { count: n })}
          />
        </div>
        <label className="flex items-center gap-2 text-sm text-body">
          <input
            type="checkbox"
            className="accent-accent"
            checked={free.length > 0 && ticked === free.length}
            onChange={() => setSelection((s) => togglePage(s, free))}
          />
          {t("warehouse.import.selectPage")}
          <span className="text-muted">{t("warehouse.import.selectedCount", { count })}</span>
        </label>
        {current && ticked === free.length && free.length > 0 && freeTotal > free.length && !everything && (
          <p className="text-sm text-body">
            {t("warehouse.import.pageSelected", { count: free.length })}{" "}
            <button type="button" className="text-accent-fg underline" onClick={() => setSelection({ kind: "all", excluded: new Set(), query: shown.query })}>
              {channels.length > 0 ? t("warehouse.import.selectAllChannels", { count: freeTotal }) : t("warehouse.import.selectAll", { count: freeTotal })}
            </button>
          </p>
        )}
        {current && everything && freeTotal > free.length && (
          <p className="text-sm text-body">
            {t("warehouse.import.allSelected", { count: freeTotal })}{" "}
            <button type="button" className="text-accent-fg underline" onClick={() => setSelection(emptySelection())}>
              {t("warehouse.import.clearSelection")}
            </button>
          </p>
        )}
        <ul className="flex max-h-96 flex-col gap-1 overflow-y-auto">
          {rows.map((r) => {
            const linked = r.linkedProducts.length > 0;
            const on = !linked && isSelected(selection, r.offerId);
            return (
              <li key={r.offerId}>
                <label className={`flex items-center gap-3 rounded-lg p-2 ${linked ? "opacity-60" : "cursor-pointer hover:bg-hover"} ${on ? "bg-accent/10" : ""}`}>
                  <input type="checkbox" disabled={linked} checked={on} aria-label={r.title} onChange={() => setSelection((s) => toggleSelected(s, r.offerId))} className="accent-accent" />
                  <Thumb src={r.thumbnailUrl} />
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-sm text-strong">{r.title}</span>
                    <span className="flex items-center gap-1 text-xs text-muted">
                      <PlatformLogo platform={r.channel.platform} size={14} />
                      {r.channel.account}
                      {r.ean && <span> · {r.ean}</span>}
                    </span>
                    {linked ? (
                      <span className="text-xs text-muted">{t("warehouse.import.linked")}</span>
                    ) : (
                      r.eanProduct && <span className="text-xs text-accent-fg">{t("warehouse.import.assignsTo", { name: r.eanProduct.name })}</span>
                    )}
                  </span>
                  <span className="text-sm text-strong tabular-nums">{formatMoney(r.price, i18n.language)}</span>
                  <span className="w-12 text-right text-sm text-muted tabular-nums">× {r.quantity}</span>
                </label>
              </li>
            );
          })}
        </ul>
        {page && rows.length === 0 && <p className="text-sm text-muted">{t("warehouse.import.empty")}</p>}
        {(page?.total ?? 0) > PAGE && (
          <Pagination total={page!.total} pageSize={PAGE} pageSizeOptions={[PAGE]} pageIndex={pageIndex} onPageIndexChange={setPageIndex} onPageSizeChange={() => undefined} />
        )}
        {left !== null && left.failure === null && <p className="text-sm text-warning-fg">{t("warehouse.import.recounted", { count })}</p>}
        <FailureAlert failure={failure ?? left?.failure ?? props.error} />
      </DialogFrame>
    </Modal>
  );
}
