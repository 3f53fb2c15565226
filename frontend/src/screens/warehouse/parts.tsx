// Pieces the warehouse screens share: the product picker, the product thumbnail with its offers,
// the event status badge, progress bar, paused notice and retry status line.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ChevronLeft, ChevronRight, ExternalLink, Package } from "lucide-react";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { SearchInput } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { errorCodeOf } from "../../api/failure";
import { useErrorMessage } from "../../errors/errorTable";
import { formatMoney } from "../../lib/money";
import { openExternal } from "../../shell/appearance";
import { useWarehouseEvent } from "../../stores/warehouseEvent";
import { imageSource, searchProducts, type EventStatus, type LinkedOffer, type Page, type ProductBrief } from "./api";
import { popoverPlacement, progressPercent } from "./rules";

/** A value that settles `delay` ms after the last change. */
export function useDebounced<T>(value: T, delay = 300): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay]);
  return settled;
}

export function DialogFrame(props: { title: string; subtitle?: ReactNode; children: ReactNode; footer?: ReactNode }) {
  return (
    <div className="flex max-h-[90vh] flex-col gap-4 overflow-y-auto rounded-2xl border border-line bg-surface p-6 shadow-xl">
      <div>
        <h2 className="text-lg font-semibold text-strong">{props.title}</h2>
        {props.subtitle && <p className="mt-1 text-sm text-muted">{props.subtitle}</p>}
      </div>
      {props.children}
      {props.footer && <div className="flex flex-wrap justify-end gap-2">{props.footer}</div>}
    </div>
  );
}

export function Thumb(props: { src: string | null | undefined; size?: number; alt?: string }) {
  const [failed, setFailed] = useState(false);
  const src = imageSource(props.src);
  const size = props.size ?? 36;
  useEffect(() => setFailed(false), [src]);
  return (
    <span className="inline-flex shrink-0 items-center justify-center overflow-hidden rounded-md bg-sunken" style={{ width: size, height: size }}>
      {src && !failed ? (
        <img src={src} alt={props.alt ?? ""} className="size-full object-cover" onError={() => setFailed(true)} />
      ) : (
        <Package size={Math.round(size / 2)} className="text-faint" aria-hidden />
      )}
    </span>
  );
}

/** The product's picture; pointing at it shows its linked offers beside it. */
export function ProductThumbnail(props: { src: string | null; name: string; offers: LinkedOffer[]; onLink: () => void }) {
  const { t, i18n } = useTranslation();
  const anchor = useRef<HTMLSpanElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number; width: number } | null>(null);
  const closing = useRef<ReturnType<typeof setTimeout> | null>(null);
  const keep = () => {
    if (closing.current) clearTimeout(closing.current);
    closing.current = null;
  };
  const open = () => {
    keep();
    const r = anchor.current?.getBoundingClientRect();
    if (!r) return;
    setPlace(popoverPlacement({ thumb: r, windowWidth: window.innerWidth, windowHeight: window.innerHeight, offers: props.offers.length }));
  };
  const leave = () => {
    keep();
    closing.current = setTimeout(() => setPlace(null), 120);
  };
  useEffect(() => {
    if (!place) return;
    const close = () => setPlace(null);
    window.addEventListener("scroll", close, true);
    window.addEventListener("resize", close);
    return () => {
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("resize", close);
    };
  }, [place]);
  useEffect(() => keep, []);
  return (
    <span ref={anchor} onPointerEnter={open} onPointerLeave={leave} className="inline-flex">
      {/* The product's name is written beside its picture: the picture itself adds nothing to read. */}
      <Thumb src={props.src} alt="" />
      {place && (
        <div
          onPointerEnter={keep}
          onPointerLeave={leave}
          className="fixed z-50 rounded-xl border border-line bg-elevated p-3 text-sm shadow-xl"
          style={{ left: place.left, top: place.top, width: place.width }}
        >
          {props.offers.length === 0 ? (
            <div className="flex flex-col gap-2">
              <Thumb src={props.src} size={198} alt="" />
              <p className="font-medium text-strong">{props.name}</p>
              <p className="text-muted">
                {t("warehouse.thumb.noOffers")}{" "}
                <button type="button" className="text-accent-fg underline" onClick={props.onLink}>
                  {t("warehouse.thumb.link")}
                </button>
              </p>
            </div>
          ) : (
            <div className="flex flex-col">
              <p className="mb-1 font-medium text-strong">{t("warehouse.thumb.offers", { count: props.offers.length })}</p>
              {props.offers.map((o) => (
                <div key={o.offerId} className="flex h-11 items-center gap-2">
                  <PlatformLogo platform={o.channel.platform} size={20} />
                  <span className="min-w-0 flex-1 truncate text-body">{o.channel.account}</span>
                  <span className="text-strong tabular-nums">{formatMoney(o.price, i18n.language)}</span>
                  <span className="w-10 text-right text-muted tabular-nums">× {o.quantity}</span>
                  <Button
                    size="sm"
                    variant="ghost"
                    iconPosition="only"
                    icon={ExternalLink}
                    aria-label={t("warehouse.thumb.open")}
                    disabled={!o.url}
                    onClick={() => o.url && void openExternal(o.url)}
                  />
                </div>
              ))}
            </div>
          )}
        </div>
      )}
    </span>
  );
}

const PICKER_PAGE = 5;

/**
 * Choosing warehouse products: a search over the catalogue, five products a page; the products
 * given are ticked on opening. Reused by deliveries, the map's place dialog and invoices.
 */
export function ProductPickerDialog(props: {
  open: boolean;
  selected: ProductBrief[];
  title?: string;
  onConfirm: (products: ProductBrief[]) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const title = props.title ?? t("warehouse.picker.title");
  const [text, setText] = useState("");
  const search = useDebounced(text);
  const [pageIndex, setPageIndex] = useState(0);
  const [ticked, setTicked] = useState<ProductBrief[]>([]);
  const [page, setPage] = useState<Page<ProductBrief> | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const { open } = props;

  useEffect(() => {
    if (!open) return;
    setTicked(props.selected);
    setText("");
    setPageIndex(0);
    // The ticked products are those given when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);
  useEffect(() => setPageIndex(0), [search]);
  useEffect(() => {
    if (!open) return;
    let current = true;
    searchProducts({ search: search.trim(), pageIndex, pageSize: PICKER_PAGE }).then(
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
  }, [open, search, pageIndex]);

  const toggle = (p: ProductBrief) =>
    setTicked((list) => (list.some((x) => x.id === p.id) ? list.filter((x) => x.id !== p.id) : [...list, p]));
  const pages = Math.max(1, Math.ceil((page?.total ?? 0) / PICKER_PAGE));
  return (
    <Modal open={props.open} label={title} onClose={props.onClose}>
      <DialogFrame
        title={title}
        footer={
          <>
            <Button variant="ghost" onClick={props.onClose}>
              {t("warehouse.picker.cancel")}
            </Button>
            <Button variant="primary" onClick={() => props.onConfirm(ticked)}>
              {t("warehouse.picker.confirm", { count: ticked.length })}
            </Button>
          </>
        }
      >
        <SearchInput label={t("warehouse.picker.search")} placeholder={t("warehouse.picker.searchPlaceholder")} value={text} onChange={setText} />
        <ul className="flex flex-col gap-1">
          {page?.rows.map((p) => {
            const on = ticked.some((x) => x.id === p.id);
            return (
              <li key={p.id}>
                <label className={`flex cursor-pointer items-center gap-3 rounded-lg p-2 hover:bg-hover ${on ? "bg-accent/10" : ""}`}>
                  <input type="checkbox" checked={on} onChange={() => toggle(p)} className="accent-accent" />
                  <Thumb src={p.thumbnailUrl} />
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-sm text-strong">{p.name}</span>
                    <span className="block truncate text-xs text-muted">{[p.ean, p.sku].filter(Boolean).join(" · ")}</span>
                  </span>
                </label>
              </li>
            );
          })}
        </ul>
        {page && page.rows.length === 0 && <p className="text-sm text-muted">{t("warehouse.picker.empty")}</p>}
        <FailureAlert failure={failure} />
        <div className="flex items-center justify-end gap-2 text-sm text-muted">
          <Button size="sm" variant="ghost" iconPosition="only" icon={ChevronLeft} aria-label={t("warehouse.picker.prev")} disabled={pageIndex === 0} onClick={() => setPageIndex((i) => i - 1)} />
          <span className="tabular-nums">
            {pageIndex + 1} / {pages}
          </span>
          <Button size="sm" variant="ghost" iconPosition="only" icon={ChevronRight} aria-label={t("warehouse.picker.next")} disabled={pageIndex >= pages - 1} onClick={() => setPageIndex((i) => i + 1)} />
        </div>
      </DialogFrame>
    </Modal>
  );
}

const STATUS_TONE: Record<EventStatus, string> = {
  running: "bg-accent/15 text-accent-fg",
  success: "bg-success/15 text-success-fg",
  partial: "bg-warning/15 text-warning-fg",
  error: "bg-danger/15 text-danger-fg",
};

export function EventStatusBadge(props: { status: EventStatus }) {
  const { t } = useTranslation();
  return (
    <span className={`inline-flex rounded-full px-2 py-0.5 text-xs font-medium ${STATUS_TONE[props.status]}`}>
      {t(`warehouse.eventLog.status.${props.status}`)}
    </span>
  );
}

export function Badge(props: { tone: "muted" | "success" | "warning" | "danger"; children: ReactNode }) {
  const tone = {
    muted: "bg-chip text-subtle",
    success: "bg-success/15 text-success-fg",
    warning: "bg-warning/15 text-warning-fg",
    danger: "bg-danger/15 text-danger-fg",
  }[props.tone];
  return <span className={`inline-flex rounded-full px-2 py-0.5 text-xs font-medium ${tone}`}>{props.children}</span>;
}

export function EventProgress(props: { done: number; total: number }) {
  const { t } = useTranslation();
  const percent = progressPercent(props.done, props.total);
  return (
    <span className="inline-flex items-center gap-2">
      <span
        role="progressbar"
        aria-label={t("warehouse.eventLog.status.running")}
        aria-valuenow={percent}
        aria-valuemin={0}
        aria-valuemax={100}
        className="h-2 w-24 overflow-hidden rounded-full bg-chip"
      >
        <span className="block h-full bg-accent" style={{ width: `${percent}%` }} />
      </span>
      <span className="text-xs text-muted tabular-nums">
        {props.done} / {props.total}
      </span>
    </span>
  );
}

export function PausedNotice() {
  const { t } = useTranslation();
  return <p className="rounded-lg border border-warning/40 bg-warning/10 p-3 text-sm text-warning-fg">{t("warehouse.eventLog.paused")}</p>;
}

/** An offer push's failure in the user's words; pushes to a platform not supported yet say so. */
export function usePushError(): (error: unknown) => string {
  const { t } = useTranslation();
  const describe = useErrorMessage();
  return (error) => (error === "err_not_available" ? t("warehouse.eventLog.notAvailable") : describe(error));
}

export function RetryStatusLine(props: { eventId?: number; onDetails?: (eventId: number) => void }) {
  const { t } = useTranslation();
  const retry = useWarehouseEvent((s) => s.retry);
  const pushError = usePushError();
  if (!retry) return null;
  if (props.eventId !== undefined && Number(retry.eventId) !== props.eventId) return null;
  const tone =
    retry.status === "success" ? "text-success-fg" : retry.status === "partial" ? "text-warning-fg" : retry.status === "error" ? "text-danger-fg" : "text-accent-fg";
  return (
    <div role="status" className={`flex flex-wrap items-center gap-2 text-sm ${tone}`}>
      <span>{t(`warehouse.eventLog.retry.${retry.status}`, { id: retry.eventId })}</span>
      {retry.error && <span>{pushError(retry.error)}</span>}
      {props.onDetails && retry.status !== "running" && (
        <Button size="sm" variant="ghost" onClick={() => props.onDetails!(Number(retry.eventId))}>
          {t("warehouse.eventLog.details")}
        </Button>
      )}
    </div>
  );
}

export { Segmented } from "../../controls/Segmented";

/** A write the program refused because a warehouse import replaced what it names. */
export function isImportReplaced(failure: unknown): boolean {
  return failure !== null && failure !== undefined && errorCodeOf(failure) === "err_warehouse_import_replaced";
}

/**
 * A dialog's failure; one that says a warehouse import replaced the product it edits is told so, with
 * the way on (the catalogue opened again) instead of a retry that cannot succeed.
 */
export function ProductFailure(props: { failure: unknown; onReopen: () => void }) {
  const { t } = useTranslation();
  if (!isImportReplaced(props.failure)) return <FailureAlert failure={props.failure} />;
  return (
    <div role="alert" className="flex flex-col gap-2 rounded-lg border border-warning/40 bg-warning/10 p-3 text-sm">
      <span className="text-strong">{t("warehouse.product.importReplaced")}</span>
      <span>
        <Button size="sm" variant="outline" onClick={props.onReopen}>
          {t("warehouse.product.reopenCatalog")}
        </Button>
      </span>
    </div>
  );
}

/** The submit wrapper of the tabs' dialogs: busy while running, the failure kept for the dialog. */
export function useSubmit() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const run = async (command: () => Promise<unknown>, onSuccess: () => void): Promise<boolean> => {
    setBusy(true);
    setError(null);
    try {
      await command();
      onSuccess();
      return true;
    } catch (failure) {
      setError(failure);
      return false;
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, setError, run };
}
