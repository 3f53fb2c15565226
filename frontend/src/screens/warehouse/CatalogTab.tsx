// The catalogue tab: warehouse products with their stock, and the dialogs that add, edit, link,
// and remove them and choose when stock goes to the offers.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, ImagePlus, Layers, MapPin, Plus, RefreshCw, Settings2, Square, Trash2, Upload } from "lucide-react";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Pagination, pageView } from "../../controls/Pagination";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { SelectionToolbar } from "../../controls/SelectionToolbar";
import { SearchInput, Select, Switch, TextInput } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { isRowClick } from "../../lib/rowClick";
import { StorageKeys } from "../../lib/storage";
import { usePersistentState, useSessionState } from "../../lib/usePersistentState";
import { formatMoney } from "../../lib/money";
import { useWarehouseEvent } from "../../stores/warehouseEvent";
import {
  STOCK_SYNC_MODES,
  createProduct,
  deleteProducts,
  getSyncMode,
  importOffers,
  importUnlinkedOffersPage,
  linkOffers,
  bundleProductStocks,
  offerCandidates,
  offersByIds,
  productsPage,
  setSyncMode,
  updateProduct,
  type OfferCandidate,
  type ProductBrief,
  type ProductStock,
  type StockFilter,
  type StockSyncMode,
  type WarehouseProduct,
} from "./api";
import { chooseFile, type PickedFile } from "./files";
import { PlacesDialog } from "./PlacesDialog";
import { ImportOffersDialog } from "./ImportOffersDialog";
import { UnlinkedOffersView } from "./UnlinkedOffersView";
import { CompositionDialog } from "./CompositionDialog";
import { useMapLoading } from "./map/mapLoading";
import { DialogFrame, isImportReplaced, ProductFailure, ProductThumbnail, Thumb, useDebounced, useSubmit } from "./parts";
import {
  changeLabel,
  compositionWith,
  deleteSelection,
  digitsValue,
  emptySelection,
  isSelected,
  keptComposition,
  linkRequest,
  offerCapacities,
  pieceCounts,
  productQuantityValue,
  priceText,
  selectedCount,
  selectionIds,
  stockTone,
  togglePage,
  toggleSelected,
  wholeOrZero,
  available,
  sameProductQuery,
  type ProductQuery,
  type Selection,
} from "./rules";

const PAGE_SIZES = [20, 50, 100];
const STOCK_FILTERS: StockFilter[] = ["all", "low", "out", "available", "error"];
const COUNT_ONLY = { pageIndex: 0, pageSize: 1 };
const PHOTO_FILTER = (name: string) => ({ name, extensions: ["jpg", "jpeg", "png", "webp", "gif", "avif"] });

/** The products a delete takes: read when its dialog opens, sent as these ids once confirmed. */
type Removal = { state: "reading" } | { state: "ready"; ids: number[] } | { state: "failed"; failure: unknown };

const productIdsPage = (query: ProductQuery, pageIndex: number, pageSize: number) => productsPage({ ...query, pageIndex, pageSize });

type Dialog =
  | { kind: "add" }
  | { kind: "sync" }
  | { kind: "import" }
  | { kind: "settings"; product: WarehouseProduct }
  | { kind: "link"; product: WarehouseProduct }
  | { kind: "remove" }
  | null;

export default function CatalogTab() {
  const { t, i18n } = useTranslation();
  const revision = useWarehouseEvent((s) => s.revision);
  const [pageSize, setPageSize] = usePersistentState(StorageKeys.warehousePageSize, 20);
  const [filters, setFilters] = useSessionState<{ stock: StockFilter; pageIndex: number }>(StorageKeys.warehouseFilters, {
    stock: "all",
    pageIndex: 0,
  });
  const [text, setText] = useState("");
  const applied = useDebounced(text);
  const [selection, setSelection] = useState<Selection<number, ProductQuery>>(emptySelection);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [reload, setReload] = useState(0);
  const [syncMode, setSyncModeShown] = useState<StockSyncMode | null>(null);
  const [syncFailure, setSyncFailure] = useState<unknown>(null);
  const submit = useSubmit();
  const [removal, setRemoval] = useState<Removal | null>(null);
  const removalRead = useRef(0);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30000);
    return () => clearInterval(timer);
  }, []);
  const firstSearch = useMemo(() => ({ value: applied }), []); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (firstSearch.value === applied) return;
    firstSearch.value = applied;
    setFilters((f) => ({ ...f, pageIndex: 0 }));
    setSelection((s) => (s.kind === "all" ? emptySelection() : s));
  }, [applied, firstSearch, setFilters]);
  useEffect(() => {
    getSyncMode().then(
      (mode) => setSyncModeShown(mode),
      (failure: unknown) => setSyncFailure(failure),
    );
  }, []);

  // The offers an import left without a product: a filter of their own while any are left.
  const [unlinkedView, setUnlinkedView] = useState(false);
  const unlinked = useKeyedFetch(COUNT_ONLY, importUnlinkedOffersPage, revision + reload * 1000003);
  const unlinkedCount = unlinked.value?.total ?? 0;
  const query: ProductQuery = { search: applied.trim(), stock: filters.stock };
  const input = { ...query, pageIndex: filters.pageIndex, pageSize };
  const page = useKeyedFetch(input, productsPage, revision + reload * 1000003);
  // The page shown stays while the next one loads, or when its read fails, with the query it came
  // from: "all" is offered, counted and sent only for the query whose page and total are shown.
  const [shown, setShown] = useState<{ query: ProductQuery; rows: WarehouseProduct[]; total: number } | null>(null);
  useEffect(() => {
    if (!page.value) return;
    setShown({ query, rows: page.value.rows, total: page.value.total });
    const view = pageView(page.value.total, pageSize, filters.pageIndex);
    if (view.index !== filters.pageIndex) setFilters((f) => ({ ...f, pageIndex: view.index }));
  }, [page.value]); // eslint-disable-line react-hooks/exhaustive-deps
  const rows = shown?.rows ?? [];
  const total = shown?.total ?? 0;
  const current = shown !== null && sameProductQuery(shown.query, query);
  const selectionTotal = shown !== null && selection.kind === "all" && sameProductQuery(shown.query, selection.query) ? shown.total : null;

  const count = selectedCount(selection, selectionTotal);
  const pageIds = rows.map((r) => r.id);
  const pageTicked = pageIds.filter((id) => isSelected(selection, id)).length;
  const everythingSelected = selection.kind === "all" && selection.excluded.size === 0;
  const close = useCallback(() => {
    if (submit.busy) return;
    removalRead.current++;
    setDialog(null);
  }, [submit.busy]);
  const done = () => {
    setDialog(null);
    setReload((n) => n + 1);
  };
  const open = (d: Dialog) => {
    submit.setError(null);
    setDialog(d);
  };
  // "All matching" stands for the products that match as the dialog opens: their ids are read
  // now, counted in the dialog and sent, so a product that comes to match later is not deleted.
  const openRemove = () => {
    open({ kind: "remove" });
    const read = ++removalRead.current;
    const chosen = selection;
    setRemoval(chosen.kind === "ids" ? { state: "ready", ids: [...chosen.ids] } : { state: "reading" });
    if (chosen.kind === "ids") return;
    selectionIds(chosen, productIdsPage, (p) => p.id).then(
      (ids) => read === removalRead.current && setRemoval({ state: "ready", ids }),
      (failure: unknown) => read === removalRead.current && setRemoval({ state: "failed", failure }),
    );
  };
  const removeIds = removal?.state === "ready" ? removal.ids : null;

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-end gap-3">
        <div className="w-72">
          <SearchInput label={t("warehouse.catalog.search")} placeholder={t("warehouse.catalog.searchPlaceholder")} value={text} onChange={setText} />
        </div>
        <div className="w-44">
          <Select
            label={t("warehouse.catalog.stock")}
            value={filters.stock}
            options={STOCK_FILTERS.map((s) => ({ value: s, label: t(`warehouse.catalog.stockFilter.${s}`) }))}
            onChange={(stock) => {
              setFilters({ stock: stock as StockFilter, pageIndex: 0 });
              setSelection((s) => (s.kind === "all" ? emptySelection() : s));
            }}
          />
        </div>
        {(unlinkedCount > 0 || unlinkedView) && (
          <label className="flex items-center gap-2 pb-2 text-sm text-body">
            <Switch
              checked={unlinkedView}
              onChange={setUnlinkedView}
              label={t("warehouse.catalog.unlinkedFilter", { count: unlinkedCount })}
            />
            {t("warehouse.catalog.unlinkedFilter", { count: unlinkedCount })}
          </label>
        )}
        <div className="ml-auto flex flex-wrap gap-2">
          <Button variant="primary" icon={Plus} onClick={() => open({ kind: "add" })}>
            {t("warehouse.catalog.add")}
          </Button>
          <Button variant="outline" icon={Upload} onClick={() => open({ kind: "import" })}>
            {t("warehouse.catalog.import")}
          </Button>
          <Button variant="outline" icon={RefreshCw} disabled={syncMode === null} onClick={() => open({ kind: "sync" })}>
            {t("warehouse.catalog.syncSettings")}
          </Button>
        </div>
      </div>
      <FailureAlert failure={page.error ?? syncFailure} />
      {current && pageTicked === rows.length && rows.length > 0 && total > rows.length && !everythingSelected && (
        <p className="text-sm text-body">
          {t("warehouse.catalog.pageSelected", { count: rows.length })}{" "}
          <button type="button" className="text-accent-fg underline" onClick={() => setSelection({ kind: "all", excluded: new Set(), query: shown.query })}>
            {t("warehouse.catalog.selectAll", { count: total })}
          </button>
        </p>
      )}
      {current && everythingSelected && selectionTotal !== null && total > rows.length && (
        <p className="text-sm text-body">
          {t("warehouse.catalog.allSelected", { count: total })}{" "}
          <button type="button" className="text-accent-fg underline" onClick={() => setSelection(emptySelection())}>
            {t("warehouse.catalog.clearSelection")}
          </button>
        </p>
      )}
      {unlinkedView ? (
        <UnlinkedOffersView revision={revision + reload * 1000003} onImported={() => setReload((n) => n + 1)} />
      ) : (
        <>
      <div className="overflow-x-auto rounded-xl border border-line bg-surface">
        <table className="w-full min-w-[900px] table-fixed text-sm [&_td]:px-2 [&_th]:px-2">
          <thead className="border-b border-line text-left text-xs font-semibold tracking-wide text-muted uppercase">
            <tr>
              <th className="w-[2rem] py-2">
                <input
                  type="checkbox"
                  aria-label={t("warehouse.catalog.selectPage")}
                  checked={pageTicked > 0 && pageTicked === rows.length}
                  ref={(el) => {
                    if (el) el.indeterminate = pageTicked > 0 && pageTicked < rows.length;
                  }}
                  onChange={() => setSelection((s) => togglePage(s, pageIds))}
                  className="accent-accent"
                />
              </th>
              {/* The product takes what the others leave. Those hold texts of a known length (a
                  13-digit EAN, "przed chwilą", "31 gru 2026", a one-word header), so they are as
                  wide as those, in rem: whole in a window 1024 px wide, in either language. */}
              <th className="py-2">{t("warehouse.catalog.columns.product")}</th>
              <th className="w-[6rem] py-2">{t("warehouse.catalog.columns.sku")}</th>
              <th className="w-[9rem] py-2">{t("warehouse.catalog.columns.ean")}</th>
              <th className="w-[6rem] py-2 text-right">{t("warehouse.catalog.columns.quantity")}</th>
              <th className="w-[7rem] py-2 text-right">{t("warehouse.catalog.columns.price")}</th>
              <th className="w-[7.5rem] py-2">{t("warehouse.catalog.columns.changed")}</th>
              <th className="w-[7rem] py-2">{t("warehouse.catalog.columns.marks")}</th>
              <th className="w-[3rem] py-2">
                <span className="sr-only">{t("warehouse.catalog.columns.actions")}</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 && page.value && (
              <tr>
                <td colSpan={9} className="px-3 py-12 text-center text-muted">
                  {t("warehouse.catalog.empty")}
                </td>
              </tr>
            )}
            {rows.map((p) => {
              const on = isSelected(selection, p.id);
              const tone = stockTone(p);
              const price = priceText(p.offers, i18n.language);
              const change = changeLabel(p.changedAt, now);
              const changeText =
                change.label.kind === "now"
                  ? t("warehouse.catalog.changed.now")
                  : change.label.kind === "minutes"
                    ? t("warehouse.catalog.changed.minutes", { count: change.label.count })
                    : change.label.kind === "hours"
                      ? t("warehouse.catalog.changed.hours", { count: change.label.count })
                      : change.label.text;
              const syncLit = p.syncStock && p.offers.length > 0;
              return (
                <tr
                  key={p.id}
                  className={`border-b border-line last:border-0 ${on ? "bg-accent/10" : "hover:bg-hover"}`}
                  onClick={(event) => {
                    if (isRowClick(event)) setSelection((s) => toggleSelected(s, p.id));
                  }}
                >
                  <td className="py-2">
                    <input
                      type="checkbox"
                      aria-label={t("warehouse.catalog.selectRow", { name: p.name })}
                      checked={on}
                      onChange={() => setSelection((s) => toggleSelected(s, p.id))}
                      className="accent-accent"
                    />
                  </td>
                  <td className="py-2" data-cell="product">
                    <span className="flex items-center gap-2">
                      <ProductThumbnail src={p.thumbnailUrl} name={p.name} offers={p.offers} onLink={() => open({ kind: "link", product: p })} />
                      <span data-name className="min-w-0 break-words text-strong" title={p.name}>{p.name}</span>
                    </span>
                  </td>
                  <td className="truncate py-2">{p.sku || "—"}</td>
                  <td className="truncate py-2 tabular-nums" data-cell="ean">{p.ean || "—"}</td>
                  <td className="py-2 text-right tabular-nums">
                    <span className="inline-flex items-center justify-end gap-1">
                      {p.quantity < 0 && (
                        <span title={t("warehouse.catalog.negative")}>
                          <AlertTriangle size={14} className="text-danger-fg" aria-label={t("warehouse.catalog.negative")} />
                        </span>
                      )}
                      <span className={tone === "out" ? "text-danger-fg" : tone === "low" ? "text-warning-fg" : "text-strong"}>{p.quantity}</span>
                      {p.reserved > 0 && <span className="text-muted">({available(p.quantity, p.reserved)})</span>}
                    </span>
                  </td>
                  <td className="truncate py-2 text-right tabular-nums">
                    {price.kind === "none" ? "—" : price.kind === "mixed" ? t("warehouse.catalog.mixedPrices") : price.text}
                  </td>
                  <td className="truncate py-2 text-muted" title={change.tooltip} data-cell="changed">
                    {changeText}
                  </td>
                  <td className="py-2">
                    <span className="inline-flex gap-2">
                      <RefreshCw
                        size={14}
                        className={syncLit ? "text-accent-fg" : "text-faint"}
                        aria-label={syncLit ? t("warehouse.catalog.syncOn") : t("warehouse.catalog.syncOff")}
                      >
                        <title>{syncLit ? t("warehouse.catalog.syncOn") : t("warehouse.catalog.syncOff")}</title>
                      </RefreshCw>
                      <MapPin
                        size={14}
                        className={p.placeIds.length > 0 ? "text-accent-fg" : "text-faint"}
                        aria-label={p.placeIds.length > 0 ? t("warehouse.catalog.placeOn") : t("warehouse.catalog.placeOff")}
                      >
                        <title>{p.placeIds.length > 0 ? t("warehouse.catalog.placeOn") : t("warehouse.catalog.placeOff")}</title>
                      </MapPin>
                    </span>
                  </td>
                  <td className="py-2 text-right">
                    <Button
                      size="sm"
                      variant="ghost"
                      iconPosition="only"
                      icon={Settings2}
                      aria-label={`${t("warehouse.catalog.settings")}: ${p.name}`}
                      title={t("warehouse.catalog.settings")}
                      onClick={() => open({ kind: "settings", product: p })}
                    />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <Pagination
        total={total}
        pageSize={pageSize}
        pageSizeOptions={PAGE_SIZES}
        pageIndex={filters.pageIndex}
        onPageIndexChange={(pageIndex) => setFilters((f) => ({ ...f, pageIndex }))}
        onPageSizeChange={(size) => {
          setPageSize(size);
          setFilters((f) => ({ ...f, pageIndex: 0 }));
        }}
      />
        </>
      )}
      <SelectionToolbar
        count={count}
        label={t("warehouse.catalog.selected", { count })}
        cancelLabel={t("warehouse.catalog.cancel")}
        onCancel={() => {
          if (dialog === null) setSelection(emptySelection());
        }}
        actions={[
          {
            id: "remove",
            label: t("warehouse.catalog.remove"),
            title: t("warehouse.catalog.removeTitle"),
            icon: Trash2,
            variant: "danger",
            onClick: openRemove,
          },
        ]}
      />

      <Modal open={dialog?.kind === "add"} label={t("warehouse.product.addTitle")} onClose={close}>
        <AddProductDialog busy={submit.busy} error={submit.error} onCancel={close} onSubmit={(input) => void submit.run(() => createProduct(input), done)} />
      </Modal>
      <Modal open={dialog?.kind === "sync"} label={t("warehouse.sync.title")} onClose={close}>
        {syncMode && (
          <SyncDialog
            mode={syncMode}
            busy={submit.busy}
            error={submit.error}
            onCancel={close}
            onSave={(mode) =>
              void submit.run(
                () => setSyncMode(mode),
                () => {
                  setSyncModeShown(mode);
                  setDialog(null);
                },
              )
            }
          />
        )}
      </Modal>
      <Modal open={dialog?.kind === "remove"} label={t("warehouse.remove.title")} onClose={close}>
        <DialogFrame
          title={t("warehouse.remove.title")}
          subtitle={removeIds !== null ? t("warehouse.remove.subtitle", { count: removeIds.length }) : t("warehouse.remove.reading")}
          footer={
            <>
              <Button variant="ghost" disabled={submit.busy} onClick={close}>
                {t("warehouse.remove.cancel")}
              </Button>
              <Button
                variant="danger"
                isLoading={submit.busy || removal?.state === "reading"}
                disabled={removeIds === null || removeIds.length === 0}
                onClick={() => {
                  if (removeIds === null || removeIds.length === 0) return;
                  void submit.run(
                    () => deleteProducts(deleteSelection({ kind: "ids", ids: new Set(removeIds) })),
                    () => {
                      setSelection(emptySelection());
                      done();
                    },
                  );
                }}
              >
                {t("warehouse.remove.confirm")}
              </Button>
            </>
          }
        >
          <p className="text-sm text-body">{t("warehouse.remove.body")}</p>
          <FailureAlert failure={submit.error ?? (removal?.state === "failed" ? removal.failure : null)} />
        </DialogFrame>
      </Modal>
      {dialog?.kind === "import" && (
        <ImportOffersDialog busy={submit.busy} error={submit.error} onClose={close} onImport={(selection) => void submit.run(() => importOffers(selection), done)} />
      )}
      {dialog?.kind === "link" && (
        <LinkOffersDialog
          product={dialog.product}
          busy={submit.busy}
          error={submit.error}
          onClose={close}
          onConfirm={(ticked, compositions) => {
            const request = linkRequest(ticked, compositions);
            void submit.run(() => linkOffers(dialog.product.id, request.offerIds, request.bundles), done);
          }}
        />
      )}
      {dialog?.kind === "settings" && (
        <Modal open label={t("warehouse.product.settingsTitle")} onClose={close}>
          <SettingsDialog
            product={dialog.product}
            busy={submit.busy}
            error={submit.error}
            onCancel={close}
            onReopen={done}
            onSave={(input) => void submit.run(() => updateProduct(dialog.product.id, input), done)}
          />
        </Modal>
      )}
    </div>
  );
}

function PhotoTile(props: { src: string | null; onPick: () => void; onRemove: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center gap-3">
      <Thumb src={props.src} size={72} alt={t("warehouse.product.photo")} />
      <div className="flex flex-col gap-1">
        <span className="text-sm text-muted">{t("warehouse.product.photo")}</span>
        <div className="flex gap-2">
          <Button size="sm" variant="outline" icon={ImagePlus} onClick={props.onPick}>
            {t("warehouse.product.uploadPhoto")}
          </Button>
          {props.src && (
            <Button size="sm" variant="ghost" onClick={props.onRemove}>
              {t("warehouse.product.removePhoto")}
            </Button>
          )}
        </div>
      </div>
    </div>
  );
}

function usePhotoPicker() {
  const { t } = useTranslation();
  const [photo, setPhoto] = useState<PickedFile | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const pick = async () => {
    setFailure(null);
    try {
      const picked = await chooseFile(t("warehouse.product.uploadPhoto"), PHOTO_FILTER(t("warehouse.product.photoFilter")));
      if (picked) setPhoto(picked);
    } catch (error) {
      setFailure(error);
    }
  };
  return { photo, setPhoto, failure, pick, shown: photo ? (photo.preview ?? photo.path) : null };
}

function AddProductDialog(props: {
  busy: boolean;
  error: unknown;
  onCancel: () => void;
  onSubmit: (input: { name: string; sku: string; ean: string | null; quantity: number; photo: string | null }) => void;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [sku, setSku] = useState("");
  const [ean, setEan] = useState("");
  const [quantity, setQuantity] = useState("0");
  const [tried, setTried] = useState(false);
  const photo = usePhotoPicker();
  const nameBad = name.trim() === "";
  const quantityValue = digitsValue(quantity);
  const submit = () => {
    setTried(true);
    if (nameBad || quantityValue === undefined) return;
    props.onSubmit({ name: name.trim(), sku: sku.trim(), ean: ean.trim() || null, quantity: quantityValue, photo: photo.photo?.path ?? null });
  };
  return (
    <DialogFrame
      title={t("warehouse.product.addTitle")}
      footer={
        <>
          <Button variant="ghost" onClick={props.onCancel}>
            {t("warehouse.product.cancel")}
          </Button>
          <Button variant="primary" isLoading={props.busy} onClick={submit}>
            {t("warehouse.product.add")}
          </Button>
        </>
      }
    >
      <PhotoTile src={photo.shown} onPick={() => void photo.pick()} onRemove={() => photo.setPhoto(null)} />
      <FailureAlert failure={photo.failure} />
      <AutoFocus>
        <TextInput label={t("warehouse.product.name")} value={name} onChange={setName} invalid={tried && nameBad} />
      </AutoFocus>
      <div className="grid grid-cols-2 gap-3">
        <TextInput label={t("warehouse.product.sku")} value={sku} onChange={setSku} />
        <TextInput label={t("warehouse.product.ean")} value={ean} onChange={setEan} inputMode="numeric" />
      </div>
      <TextInput label={t("warehouse.product.quantity")} value={quantity} onChange={setQuantity} inputMode="numeric" invalid={tried && quantityValue === undefined} />
      <FailureAlert failure={props.error} />
    </DialogFrame>
  );
}

/** Focuses the first field inside when it appears. */
function AutoFocus(props: { children: React.ReactNode }) {
  return (
    <div
      ref={(el) => {
        if (el && !el.dataset.focused) {
          el.dataset.focused = "1";
          el.querySelector<HTMLInputElement>("input,textarea")?.focus();
        }
      }}
    >
      {props.children}
    </div>
  );
}

function SyncDialog(props: { mode: StockSyncMode; busy: boolean; error: unknown; onCancel: () => void; onSave: (mode: StockSyncMode) => void }) {
  const { t } = useTranslation();
  const [mode, setMode] = useState(props.mode);
  return (
    <DialogFrame
      title={t("warehouse.sync.title")}
      subtitle={t("warehouse.sync.subtitle")}
      footer={
        <>
          <Button variant="ghost" onClick={props.onCancel}>
            {t("warehouse.sync.cancel")}
          </Button>
          <Button variant="primary" isLoading={props.busy} onClick={() => props.onSave(mode)}>
            {t("warehouse.sync.save")}
          </Button>
        </>
      }
    >
      <fieldset className="flex flex-col gap-1">
        <legend className="mb-2 text-sm text-muted">{t("warehouse.sync.frequency")}</legend>
        {STOCK_SYNC_MODES.map((m) => (
          <label key={m} className="flex cursor-pointer items-start gap-3 rounded-lg p-2 hover:bg-hover">
            <input type="radio" name="sync-mode" checked={mode === m} onChange={() => setMode(m)} className="mt-1 accent-accent" />
            <span className="flex flex-col">
              <span className="text-sm text-strong">
                {t(`warehouse.sync.mode.${m}`)}
                {m === "onOrders" && (
                  <span className="ml-2 rounded-full bg-accent/15 px-2 py-0.5 text-xs text-accent-fg">{t("warehouse.sync.recommended")}</span>
                )}
              </span>
              {m === "onOrders" && <span className="text-xs text-muted">{t("warehouse.sync.onOrdersHint")}</span>}
            </span>
          </label>
        ))}
      </fieldset>
      <p className="text-xs text-muted">{t("warehouse.sync.note")}</p>
      <FailureAlert failure={props.error} />
    </DialogFrame>
  );
}

/** The search a link dialog starts with: the EAN, else the SKU, else the name. */
export function initialLinkSearch(p: { ean: string | null; sku: string; name: string }): string {
  return p.ean || p.sku || p.name;
}

function LinkOffersDialog(props: {
  product: WarehouseProduct;
  exclude?: number[];
  busy: boolean;
  error: unknown;
  onClose: () => void;
  onConfirm: (ticked: number[], compositions: Map<number, number[]>, offers: OfferCandidate[]) => void;
}) {
  const { t, i18n } = useTranslation();
  const { product } = props;
  const [text, setText] = useState(() => initialLinkSearch(product));
  const search = useDebounced(text);
  const [rows, setRows] = useState<OfferCandidate[]>([]);
  const [total, setTotal] = useState(0);
  const [failure, setFailure] = useState<unknown>(null);
  const [ticked, setTicked] = useState<number[]>([]);
  const [compositions, setCompositions] = useState<Map<number, number[]>>(new Map());
  const [first, setFirst] = useState(true);
  const exclude = props.exclude ?? product.offers.map((o) => o.offerId);

  useEffect(() => {
    let current = true;
    offerCandidates({ search: search.trim(), channels: [], excludeOfferIds: exclude, ean: product.ean, pageIndex: 0, pageSize: 50 }).then(
      (page) => {
        if (!current) return;
        setRows(page.rows);
        setTotal(page.total);
        setFailure(null);
        if (first) {
          setFirst(false);
          const matching = page.rows.filter((r) => product.ean && r.ean === product.ean);
          setTicked(matching.map((r) => r.offerId));
          const next = new Map<number, number[]>();
          for (const r of matching) {
            const c = compositionWith(r.linkedProducts.map((p) => p.id), product.id);
            if (c) next.set(r.offerId, c);
          }
          setCompositions(next);
        }
      },
      (error: unknown) => current && setFailure(error),
    );
    return () => {
      current = false;
    };
  }, [search]); // eslint-disable-line react-hooks/exhaustive-deps

  const [composing, setComposing] = useState<OfferCandidate | null>(null);
  const [names, setNames] = useState<Map<number, string>>(new Map());
  const nameOf = (id: number) => names.get(id) ?? rows.flatMap((r) => r.linkedProducts).find((p) => p.id === id)?.name ?? (id === product.id ? product.name : `#${id}`);
  const toggle = (r: OfferCandidate) => {
    if (ticked.includes(r.offerId)) {
      setTicked((l) => l.filter((id) => id !== r.offerId));
      setCompositions((m) => {
        const next = new Map(m);
        next.delete(r.offerId);
        return next;
      });
      return;
    }
    setTicked((l) => [...l, r.offerId]);
    const c = compositionWith(r.linkedProducts.map((p) => p.id), product.id);
    if (c) setCompositions((m) => new Map(m).set(r.offerId, c));
  };
  return (
    <Modal open label={t("warehouse.link.title")} onClose={() => composing === null && props.onClose()} wide>
      <DialogFrame
        title={t("warehouse.link.title")}
        subtitle={product.name}
        footer={
          <>
            <Button variant="ghost" onClick={props.onClose}>
              {t("warehouse.link.cancel")}
            </Button>
            <Button
              variant="primary"
              isLoading={props.busy}
              disabled={ticked.length === 0}
              onClick={() => props.onConfirm(ticked, compositions, rows.filter((r) => ticked.includes(r.offerId)))}
            >
              {t("warehouse.link.confirm", { count: ticked.length })}
            </Button>
          </>
        }
      >
        <SearchInput label={t("warehouse.link.search")} placeholder={t("warehouse.link.searchPlaceholder")} value={text} onChange={setText} />
        <ul className="flex max-h-96 flex-col gap-1 overflow-y-auto">
          {rows.map((r) => {
            const on = ticked.includes(r.offerId);
            const c = compositions.get(r.offerId);
            const note = c
              ? t("warehouse.link.set", { count: c.length })
              : r.ean && product.ean
                ? r.ean === product.ean
                  ? t("warehouse.link.eanMatch")
                  : t("warehouse.link.eanOther")
                : null;
            return (
              <li key={r.offerId} className={`flex items-center gap-2 rounded-lg pr-2 hover:bg-hover ${on ? "bg-accent/10" : ""}`}>
                <label className="flex min-w-0 flex-1 cursor-pointer items-center gap-3 p-2">
                  <input type="checkbox" checked={on} onChange={() => toggle(r)} className="accent-accent" aria-label={r.title} />
                  <Thumb src={r.thumbnailUrl} />
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-sm text-strong">{r.title}</span>
                    <span className="flex items-center gap-1 text-xs text-muted">
                      <PlatformLogo platform={r.channel.platform} size={14} />
                      {r.channel.account}
                      {r.ean && <span> · {r.ean}</span>}
                    </span>
                  </span>
                  {note && (
                    <span className="text-xs text-muted" title={c ? c.map(nameOf).join(", ") : undefined}>
                      {note}
                    </span>
                  )}
                  <span className="text-sm text-strong tabular-nums">{formatMoney(r.price, i18n.language)}</span>
                  <span className="w-12 text-right text-sm text-muted tabular-nums">× {r.quantity}</span>
                </label>
                <Button size="sm" variant="ghost" onClick={() => setComposing(r)}>
                  {t("warehouse.link.isSet")}
                </Button>
              </li>
            );
          })}
        </ul>
        {rows.length === 0 && !failure && <p className="text-sm text-muted">{t("warehouse.link.empty")}</p>}
        {total > rows.length && <p className="text-xs text-muted">{t("warehouse.link.shown", { shown: rows.length, total })}</p>}
        <FailureAlert failure={failure ?? props.error} />
      </DialogFrame>
      {composing && (
        <CompositionDialog
          product={product}
          offerTitle={composing.title}
          composition={compositions.get(composing.offerId) ?? composing.linkedProducts.map((p) => p.id)}
          known={composing.linkedProducts}
          onClose={() => setComposing(null)}
          onSave={(ids, known) => {
            const offerId = composing.offerId;
            const kept = keptComposition(ids, composing.linkedProducts.length > 0);
            setNames((m) => new Map([...m, ...known.map((p) => [p.id, p.name] as [number, string])]));
            setCompositions((m) => {
              const next = new Map(m);
              if (kept) next.set(offerId, kept);
              else next.delete(offerId);
              return next;
            });
            setTicked((l) => (l.includes(offerId) ? l : [...l, offerId]));
            setComposing(null);
          }}
        />
      )}
    </Modal>
  );
}

function SettingsDialog(props: {
  product: WarehouseProduct;
  busy: boolean;
  error: unknown;
  onCancel: () => void;
  /** The product was replaced by a warehouse import: close and show the catalogue as it is now. */
  onReopen: () => void;
  onSave: (input: Parameters<typeof updateProduct>[1]) => void;
}) {
  const { t, i18n } = useTranslation();
  const p = props.product;
  const [name, setName] = useState(p.name);
  const [sku, setSku] = useState(p.sku);
  const [ean, setEan] = useState(p.ean ?? "");
  const [quantity, setQuantity] = useState(String(p.quantity));
  const [reserved, setReserved] = useState(String(p.reserved));
  const [lowStock, setLowStock] = useState(String(p.lowStockThreshold));
  const [syncStock, setSyncStock] = useState(p.syncStock);
  const [offers, setOffers] = useState(p.offers);
  const [bundles, setBundles] = useState<Map<number, number[]>>(new Map());
  const composition = useOfferCompositions(p.offers.map((o) => o.offerId));
  // Products met while editing compositions here, beside the loaded members.
  const [picked, setPicked] = useState<Map<number, ProductBrief>>(new Map());
  const [composing, setComposing] = useState<number | null>(null);
  const member = (id: number) => picked.get(id) ?? composition.members.get(id);
  const [removePhoto, setRemovePhoto] = useState(false);
  const [confirmUnlink, setConfirmUnlink] = useState<number | null>(null);
  const [linking, setLinking] = useState(false);
  const [placing, setPlacing] = useState(false);
  const map = useMapLoading(true);
  const [placeIds, setPlaceIds] = useState(p.placeIds);
  const places = map.places.filter((x) => placeIds.includes(x.id));
  const [tried, setTried] = useState(false);
  const photo = usePhotoPicker();
  const quantityValue = productQuantityValue(quantity, p.quantity);
  const shownPhoto = photo.shown ?? (removePhoto ? null : p.thumbnailUrl);
  // Compositions loaded for the offers, overridden by those edited here; a plain link is this product alone.
  const compositions = new Map<number, number[]>();
  for (const o of offers) {
    const edited = bundles.get(o.offerId);
    const loaded = composition.linked.get(o.offerId);
    if (edited) compositions.set(o.offerId, edited);
    else if (loaded) compositions.set(o.offerId, loaded.length > 0 ? loaded : [p.id]);
  }
  const stocks = useMemberStocks([...new Set([...compositions.values()].flat())]);
  const capacities =
    stocks === null || quantityValue === undefined
      ? null
      : offerCapacities({
          productId: p.id,
          quantity: quantityValue,
          reserved: wholeOrZero(reserved),
          offerIds: offers.map((o) => o.offerId),
          compositions,
          stocks,
        });
  const askStock = syncStock && offers.length > 0 && (capacities === null || offers.some((o) => capacities.get(o.offerId) !== o.quantity));
  const save = () => {
    setTried(true);
    if (name.trim() === "" || quantityValue === undefined) return;
    const offerIds = offers.map((o) => o.offerId);
    props.onSave({
      name: name.trim(),
      sku: sku.trim(),
      ean: ean.trim() || null,
      quantity: quantityValue,
      baseQuantity: p.quantity,
      photo: photo.photo?.path ?? null,
      removePhoto: removePhoto && !photo.photo,
      settings: {
        reserved: wholeOrZero(reserved),
        lowStockThreshold: wholeOrZero(lowStock),
        syncStock,
        placeIds: places.map((x) => x.id),
        stockQuantity: askStock ? quantityValue : null,
        offerIds,
        bundles: [...bundles].filter(([id]) => offerIds.includes(id)).map(([offerId, productIds]) => ({ offerId, productIds })),
      },
    });
  };
  return (
    <>
      <DialogFrame
        title={t("warehouse.product.settingsTitle")}
        subtitle={p.name}
        footer={
          <>
            <Button variant="ghost" onClick={props.onCancel}>
              {t("warehouse.product.cancel")}
            </Button>
            <Button variant="primary" isLoading={props.busy} disabled={!map.loaded || isImportReplaced(props.error)} onClick={save}>
              {t("warehouse.product.save")}
            </Button>
          </>
        }
      >
        <PhotoTile
          src={shownPhoto}
          onPick={() => void photo.pick()}
          onRemove={() => {
            photo.setPhoto(null);
            setRemovePhoto(true);
          }}
        />
        <FailureAlert failure={photo.failure} />
        <AutoFocus>
          <TextInput label={t("warehouse.product.name")} value={name} onChange={setName} invalid={tried && name.trim() === ""} />
        </AutoFocus>
        <div className="grid grid-cols-3 gap-3">
          <TextInput label={t("warehouse.product.quantity")} value={quantity} onChange={setQuantity} inputMode="numeric" invalid={tried && quantityValue === undefined} />
          <TextInput label={t("warehouse.product.sku")} value={sku} onChange={setSku} />
          <TextInput label={t("warehouse.product.ean")} value={ean} onChange={setEan} inputMode="numeric" />
        </div>
        <div className="grid grid-cols-2 gap-3">
          <div>
            <TextInput label={t("warehouse.product.reserved")} value={reserved} onChange={setReserved} inputMode="numeric" />
            <p className="mt-1 text-xs text-muted">{t("warehouse.product.reservedHint")}</p>
          </div>
          <div>
            <TextInput label={t("warehouse.product.lowStock")} value={lowStock} onChange={setLowStock} inputMode="numeric" />
            <p className="mt-1 text-xs text-muted">{t("warehouse.product.lowStockHint")}</p>
          </div>
        </div>
        <div className="flex items-start gap-3">
          <Switch checked={syncStock} onChange={setSyncStock} label={t("warehouse.product.syncStock")} />
          <span className="flex flex-col">
            <span className="text-sm text-strong">{t("warehouse.product.syncStock")}</span>
            <span className="text-xs text-muted">{t("warehouse.product.syncStockHint")}</span>
          </span>
        </div>
        {askStock && (
          <div className="flex flex-col gap-2 rounded-lg border border-accent/40 bg-accent/5 p-3">
            <p className="text-sm font-semibold text-strong">{t("warehouse.product.stockQuestion")}</p>
            <p className="text-xs text-muted">{t("warehouse.product.stockQuestionHint")}</p>
            <TextInput label={t("warehouse.product.stockQuantity")} value={quantity} onChange={setQuantity} inputMode="numeric" invalid={tried && quantityValue === undefined} />
          </div>
        )}
        <section className="flex flex-col gap-2">
          <div className="flex items-center justify-between">
            <h3 className="text-sm font-semibold text-strong">{t("warehouse.product.offers")}</h3>
            <Button size="sm" variant="outline" icon={Upload} onClick={() => setLinking(true)}>
              {t("warehouse.product.linkOffer")}
            </Button>
          </div>
          {offers.length === 0 && <p className="text-sm text-muted">{t("warehouse.product.noOffers")}</p>}
          {offers.map((o) => (
            <div key={o.offerId} className="flex items-center gap-2 text-sm">
              <PlatformLogo platform={o.channel.platform} size={18} />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-body">{o.channel.account}</span>
                {!composition.loaded && !composition.error && p.offers.some((x) => x.offerId === o.offerId) && (
                  <span className="block text-xs text-muted">{t("warehouse.product.compositionLoading")}</span>
                )}
                {composition.error !== null && (
                  <span className="block text-xs text-danger-fg" title={String(composition.error)}>
                    {t("warehouse.product.compositionFailed")}
                  </span>
                )}
                {compositions.has(o.offerId) && (
                  <button
                    type="button"
                    className="block text-left text-xs text-accent-fg hover:underline"
                    onClick={() => setComposing(o.offerId)}
                  >
                    {t(compositions.get(o.offerId)!.length > 1 ? "warehouse.product.editSet" : "warehouse.product.editComposition")}
                    {compositions.get(o.offerId)!.length > 1 && (
                      <span className="block text-muted">
                        {[...pieceCounts(compositions.get(o.offerId)!)].map(([id, n]) => `${n} × ${id === p.id ? name || p.name : member(id)?.name ?? `#${id}`}`).join(", ")}
                      </span>
                    )}
                  </button>
                )}
              </span>
              <span className="tabular-nums">{formatMoney(o.price, i18n.language)}</span>
              <span className="w-10 text-right text-muted tabular-nums">× {o.quantity}</span>
              {confirmUnlink === o.offerId ? (
                <>
                  <Button size="sm" variant="danger" onClick={() => setOffers((l) => l.filter((x) => x.offerId !== o.offerId))}>
                    {t("warehouse.product.unlinkConfirm")}
                  </Button>
                  <Button size="sm" variant="ghost" onClick={() => setConfirmUnlink(null)}>
                    {t("warehouse.product.cancel")}
                  </Button>
                </>
              ) : (
                <Button size="sm" variant="ghost" onClick={() => setConfirmUnlink(o.offerId)}>
                  {t("warehouse.product.unlink")}
                </Button>
              )}
            </div>
          ))}
        </section>
        <section className="flex flex-col gap-2">
          <div className="flex items-center justify-between">
            <h3 className="text-sm font-semibold text-strong">{t("warehouse.product.places")}</h3>
            <Button size="sm" variant="outline" disabled={!map.loaded} onClick={() => setPlacing(true)}>
              {t("warehouse.product.editPlaces")}
            </Button>
          </div>
          {map.loaded && places.length === 0 && <p className="text-sm text-muted">{t("warehouse.product.noPlaces")}</p>}
          <div className="flex flex-wrap gap-2">
            {places.map((x) => (
              <span key={x.id} title={x.yardName} className="inline-flex items-center gap-1 rounded-full bg-chip px-2 py-0.5 text-xs text-body">
                {x.kind === "rack" ? <Layers size={12} aria-hidden /> : <Square size={12} aria-hidden />}
                {x.code} · {x.yardName}
              </span>
            ))}
          </div>
        </section>
        <ProductFailure failure={props.error ?? map.error} onReopen={props.onReopen} />
      </DialogFrame>
      {placing && (
        <PlacesDialog
          map={map}
          selected={placeIds}
          onClose={() => setPlacing(false)}
          onConfirm={(ids) => {
            setPlaceIds(ids);
            setPlacing(false);
          }}
        />
      )}
      {composing !== null && (
        <CompositionDialog
            product={p}
            offerTitle={composition.titles.get(composing) ?? offers.find((o) => o.offerId === composing)?.channel.account ?? ""}
            composition={compositions.get(composing) ?? [p.id]}
            known={(compositions.get(composing) ?? []).flatMap((id) => {
              const known = member(id);
              return known && id !== p.id ? [known] : [];
            })}
            onClose={() => setComposing(null)}
            onSave={(ids, known) => {
              const offerId = composing;
              setPicked((m) => new Map([...m, ...known.map((x) => [x.id, x] as [number, ProductBrief])]));
              // A single piece of this product is a plain link; it is sent as such.
              setBundles((m) => new Map(m).set(offerId, ids.length > 0 ? ids : [p.id]));
              setComposing(null);
            }}
          />
      )}
      {linking && (
        <LinkOffersDialog
          product={p}
          exclude={offers.map((o) => o.offerId)}
          busy={false}
          error={null}
          onClose={() => setLinking(false)}
          onConfirm={(ids, compositions, chosen) => {
            setOffers((l) => [
              ...l,
              ...chosen
                .filter((c) => ids.includes(c.offerId))
                .map((c) => ({ offerId: c.offerId, channel: c.channel, quantity: c.quantity, price: c.price, url: c.url })),
            ]);
            setBundles((m) => new Map([...m, ...compositions]));
            setSyncStock(false);
            setLinking(false);
          }}
        />
      )}
    </>
  );
}

/** Each linked offer's products (a product repeated per piece), as the program holds them. */
function useOfferCompositions(offerIds: number[]) {
  const [state, setState] = useState<{
    linked: Map<number, number[]>;
    members: Map<number, ProductBrief>;
    titles: Map<number, string>;
    loaded: boolean;
    error: unknown;
  }>({
    linked: new Map(),
    members: new Map(),
    titles: new Map(),
    loaded: offerIds.length === 0,
    error: null,
  });
  const key = offerIds.join(",");
  useEffect(() => {
    if (key === "") return;
    let current = true;
    offersByIds(key.split(",").map(Number)).then(
      (offers) => {
        if (!current) return;
        const members = new Map<number, ProductBrief>();
        for (const o of offers) for (const p of o.linkedProducts) members.set(p.id, p);
        setState({
          linked: new Map(offers.map((o) => [o.offerId, o.linkedProducts.map((p) => p.id)])),
          members,
          titles: new Map(offers.map((o) => [o.offerId, o.title])),
          loaded: true,
          error: null,
        });
      },
      (error: unknown) => current && setState((s) => ({ ...s, error })),
    );
    return () => {
      current = false;
    };
  }, [key]);
  return state;
}

/** Stock of the members of the offers' sets; null until loaded or when the load fails. */
function useMemberStocks(productIds: number[]): ProductStock[] | null {
  const key = [...productIds].sort((a, b) => a - b).join(",");
  const [stocks, setStocks] = useState<{ key: string; value: ProductStock[] } | null>(null);
  useEffect(() => {
    if (key === "") {
      setStocks({ key, value: [] });
      return;
    }
    let current = true;
    bundleProductStocks(key.split(",").map(Number)).then(
      (value) => current && setStocks({ key, value }),
      () => current && setStocks(null),
    );
    return () => {
      current = false;
    };
  }, [key]);
  return stocks && stocks.key === key ? stocks.value : null;
}
