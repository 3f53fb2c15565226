// The offers table, shared by the offers screen and the multi-listing screens: thumbnail with a
// preview card, title, SKU and last error, status, price, quantity, VAT, update time and channel.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { AlertTriangle, ChevronRight, ExternalLink, ImageOff, Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { platformLabel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatMoney } from "../../lib/money";
import { updatedLabel } from "../../lib/relativeDay";
import { isRowClick } from "../../lib/rowClick";
import { openExternal } from "../../shell/appearance";
import { assetUrl } from "../../transport/transport";
import { SelectBox } from "../orders/OrdersSelectionBar";
import type { OfferRow, OfferStatus } from "./api";

const STATUS_TONES: Record<OfferStatus, string> = {
  active: "border border-success/40 text-success-fg",
  "on-hold": "bg-warning/15 text-warning-fg",
  "sold-out": "border border-line-strong text-muted",
  draft: "bg-accent/15 text-accent-label",
  rejected: "bg-danger/15 text-danger-fg",
  "sync-error": "bg-danger/15 text-danger-fg",
  ended: "bg-chip text-muted",
};

export function OfferStatusBadge(props: { status: OfferStatus | null }) {
  const { t } = useTranslation();
  if (props.status === null) return <span className="text-muted">—</span>;
  return (
    <span className={`inline-flex h-6 items-center rounded-full px-2 text-xs font-semibold whitespace-nowrap ${STATUS_TONES[props.status] ?? "bg-chip text-muted"}`}>
      {t(`offers.status.${props.status}`)}
    </span>
  );
}

/** Where the preview card goes: right of the thumbnail when it fits, else left; top-aligned unless it would overflow. */
export function previewPlacement(thumb: { left: number; right: number; top: number }, window: { width: number; height: number }): { left: number; top: number } {
  const width = 224;
  const left = thumb.right + 6 + width + 6 <= window.width ? thumb.right + 6 : Math.max(6, thumb.left - 6 - width);
  const top = thumb.top + 300 + 6 <= window.height ? thumb.top : Math.max(6, window.height - 6 - 300);
  return { left, top };
}

function Thumbnail(props: { row: OfferRow }) {
  const { t } = useTranslation();
  const { row } = props;
  const [broken, setBroken] = useState(false);
  const [card, setCard] = useState<{ left: number; top: number } | null>(null);
  const box = useRef<HTMLSpanElement>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const src = row.thumbnailUrl ? assetUrl(row.thumbnailUrl) : null;
  const hasImage = src !== null && !broken;

  useEffect(() => {
    if (!card) return;
    const hide = () => setCard(null);
    window.addEventListener("scroll", hide, true);
    window.addEventListener("resize", hide);
    return () => {
      window.removeEventListener("scroll", hide, true);
      window.removeEventListener("resize", hide);
    };
  }, [card]);
  useEffect(() => () => clearTimeout(hideTimer.current), []);

  const enter = () => {
    clearTimeout(hideTimer.current);
    if (!hasImage || !box.current) return;
    const r = box.current.getBoundingClientRect();
    setCard(previewPlacement(r, { width: window.innerWidth, height: window.innerHeight }));
  };
  const leave = () => {
    clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => setCard(null), 120);
  };

  return (
    <span ref={box} className="flex size-10 shrink-0 overflow-hidden rounded-md border border-line bg-sunken" onPointerEnter={enter} onPointerLeave={leave}>
      {hasImage ? (
        <img src={src} alt="" className="size-full object-cover" onError={() => setBroken(true)} />
      ) : (
        <span className="flex size-full items-center justify-center text-faint">
          <ImageOff size={16} aria-hidden />
        </span>
      )}
      {card &&
        hasImage &&
        createPortal(
          <div
            className="fixed z-50 flex w-56 flex-col gap-2 rounded-xl border border-line bg-elevated p-2 text-sm shadow-xl"
            style={{ left: card.left, top: card.top }}
            onPointerEnter={() => clearTimeout(hideTimer.current)}
            onPointerLeave={leave}
          >
            <img src={src} alt="" className="aspect-square w-full rounded-lg object-contain" />
            <p className="line-clamp-3 text-strong">{row.title}</p>
            {row.url && (
              <Button size="sm" variant="outline" icon={ExternalLink} onClick={() => void openExternal(row.url!)}>
                {t("offers.table.openOffer")}
              </Button>
            )}
          </div>,
          document.body,
        )}
    </span>
  );
}

function ErrorLine(props: { error: string }) {
  const errorMessage = useErrorMessage();
  return <p className="truncate text-xs text-danger-fg" title={errorMessage(props.error)}>{errorMessage(props.error)}</p>;
}

interface Column {
  id: string;
  width: number;
  header: ReactNode;
  className?: string;
}

export interface OffersTableProps {
  rows: OfferRow[];
  /** Check boxes per row and for the page; none when not given. */
  selection?: { selected: ReadonlySet<number>; onToggle: (id: number) => void; onTogglePage: () => void; pageState: "all" | "some" | "none" };
  showStatus?: boolean;
  /** The open column: a button per row, or a spinner while the row's pictures download. */
  onOpen?: (row: OfferRow) => void;
  /** The pictures' download has ended without the rows still pending: they show a failure, not a spinner. */
  assetsFailed?: boolean;
  fit?: boolean;
  /** Sort menus put into the price, quantity and update headers. */
  sortMenus?: { price?: ReactNode; quantity?: ReactNode; updatedAt?: ReactNode };
  overlay?: ReactNode;
}

export function OffersTable(props: OffersTableProps) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const showStatus = props.showStatus ?? true;
  // A table without a selection has no selection column (and so no header cell without a name).
  const columns: Column[] = [
    ...(props.selection
      ? [
          {
            id: "select",
            width: 4,
            header: (
              <SelectBox
                label={t("offers.table.selectPage")}
                checked={props.selection.pageState === "all"}
                mixed={props.selection.pageState === "some"}
                onChange={props.selection.onTogglePage}
              />
            ),
          },
        ]
      : []),
    { id: "product", width: 26, header: t("offers.table.columns.product") },
    ...(showStatus ? [{ id: "status", width: 14, header: t("offers.table.columns.status") }] : []),
    { id: "price", width: 11, header: <SortHeader label={t("offers.table.columns.price")} menu={props.sortMenus?.price} />, className: "text-right" },
    { id: "quantity", width: 9, header: <SortHeader label={t("offers.table.columns.quantity")} menu={props.sortMenus?.quantity} />, className: "text-right" },
    { id: "vat", width: 7, header: t("offers.table.columns.vat") },
    // Wide enough for its header with the sort button in a window 1024 px wide.
    { id: "updatedAt", width: 15, header: <SortHeader label={t("offers.table.columns.updatedAt")} menu={props.sortMenus?.updatedAt} /> },
    { id: "channel", width: 14, header: t("offers.table.columns.channel") },
    ...(props.onOpen ? [{ id: "open", width: 5, header: <span className="sr-only">{t("offers.table.columns.open")}</span> }] : []),
  ];
  const sum = columns.reduce((a, c) => a + c.width, 0);
  const { selection } = props;

  return (
    <div className="relative overflow-x-auto rounded-xl border border-line bg-surface">
      <table className={`w-full table-fixed text-sm ${props.fit ? "" : "min-w-[960px]"}`}>
        <thead className="border-b border-line text-left text-xs font-semibold tracking-wide text-muted uppercase">
          <tr>
            {columns.map((c) => (
              <th key={c.id} style={{ width: `${(c.width / sum) * 100}%` }} className={`px-3 py-2 ${c.className ?? ""}`}>
                {c.header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {props.rows.length === 0 && (
            <tr>
              <td colSpan={columns.length} className="px-3 py-12 text-center text-muted">
                {t("offers.table.empty")}
              </td>
            </tr>
          )}
          {props.rows.map((row) => {
            const checked = selection?.selected.has(row.id) ?? false;
            const updated = updatedLabel(t, row.updatedAt);
            return (
              <tr
                key={row.id}
                data-offer-id={row.id}
                aria-selected={selection ? checked : undefined}
                className={`border-b border-line last:border-0 hover:bg-hover ${selection ? "cursor-pointer" : ""} ${checked ? "bg-accent/5" : ""}`}
                onClick={(e) => {
                  if (selection && isRowClick(e)) selection.onToggle(row.id);
                }}
              >
                {selection && (
                  <td className="px-3 py-2">
                    <SelectBox label={t("offers.table.selectRow", { title: row.title || row.sku || row.id })} checked={checked} onChange={() => selection.onToggle(row.id)} />
                  </td>
                )}
                <td className="px-3 py-2">
                  <div className="flex items-center gap-3">
                    <Thumbnail row={row} />
                    <div className="min-w-0">
                      <p className="truncate font-semibold text-strong" title={row.title}>
                        {row.title || "—"}
                      </p>
                      <p className="truncate text-xs text-muted">{row.sku}</p>
                      {row.errorMessage && <ErrorLine error={row.errorMessage} />}
                    </div>
                  </div>
                </td>
                {showStatus && (
                  <td className="px-3 py-2">
                    <OfferStatusBadge status={row.status} />
                  </td>
                )}
                <td className="px-3 py-2 text-right font-semibold text-strong tabular-nums">{formatMoney(row.price, locale)}</td>
                <td className={`px-3 py-2 text-right tabular-nums ${row.quantity === 0 ? "text-faint" : "text-body"}`}>{row.quantity}</td>
                <td className="px-3 py-2 tabular-nums">{row.vatRate === null || row.vatRate === undefined ? "-" : `${row.vatRate}%`}</td>
                <td className="px-3 py-2 text-muted" title={updated.title}>
                  {updated.label}
                </td>
                <td className="px-3 py-2">
                  <div className="flex items-center gap-2">
                    <PlatformLogo platform={row.channel.platform} label={platformLabel(row.channel.platform)} size={24} />
                    <div className="min-w-0">
                      <p className="truncate text-xs text-muted">{platformLabel(row.channel.platform)}</p>
                      <p className="truncate">{row.channel.account}</p>
                    </div>
                  </div>
                </td>
                {props.onOpen && (
                  <td className="px-3 py-2 text-right">
                    {row.assetsReady ? (
                      <Button
                        size="sm"
                        variant="ghost"
                        icon={ChevronRight}
                        iconPosition="only"
                        aria-label={t("offers.table.openRow", { name: row.title })}
                        title={t("offers.table.openRow", { name: row.title })}
                        onClick={() => props.onOpen!(row)}
                      />
                    ) : props.assetsFailed ? (
                      <span className="inline-flex size-8 items-center justify-center text-danger-fg" title={t("offers.table.assetsFailed")} role="img" aria-label={t("offers.table.assetsFailed")}>
                        <AlertTriangle size={16} aria-hidden />
                      </span>
                    ) : (
                      <span className="inline-flex size-8 items-center justify-center text-muted" title={t("offers.table.assetsPending")} role="img" aria-label={t("offers.table.assetsPending")}>
                        <Loader2 size={16} className="animate-spin" aria-hidden />
                      </span>
                    )}
                  </td>
                )}
              </tr>
            );
          })}
        </tbody>
      </table>
      {props.overlay}
    </div>
  );
}

function SortHeader(props: { label: string; menu?: ReactNode }) {
  if (!props.menu) return <>{props.label}</>;
  return (
    <span className="inline-flex items-center gap-1">
      {props.label}
      {props.menu}
    </span>
  );
}
