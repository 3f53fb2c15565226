// Pieces of the orders screens that other order screens reuse: the status
// badge, the items preview and the small menus.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { ExternalLink, ImageOff } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { useDismiss } from "../../controls/useDismiss";
import { useMenuKeys } from "../../controls/useMenuKeys";
import { openExternal } from "../../shell/appearance";
import type { OrderItemImage, ShipmentStatus } from "./api";
import { HOVER_CLOSE_MS, ITEM_CARD_WIDTH, ITEMS_LIST_WIDTH, itemCardPlacement, itemsListPlacement, MAX_LISTED_ITEMS, type Rect } from "./itemsHover";

const BADGE_TONES: Record<ShipmentStatus, string> = {
  unpaid: "bg-warning/15 text-warning-fg",
  "to-ship": "bg-accent/15 text-accent-label",
  shipped: "border border-line-strong text-muted",
  cancelled: "bg-danger/15 text-danger-fg",
};

export function OrderStatusBadge(props: { status: ShipmentStatus }) {
  const { t } = useTranslation();
  return (
    <span className={`inline-flex h-6 items-center rounded-full px-2 text-xs font-semibold whitespace-nowrap ${BADGE_TONES[props.status]}`}>
      {t(`orders.table.status.${props.status}`)}
    </span>
  );
}

function PreviewImage(props: { url: string; className?: string }) {
  const [broken, setBroken] = useState(false);
  if (!props.url || broken)
    return (
      <span className={`flex items-center justify-center bg-sunken text-faint ${props.className ?? ""}`}>
        <ImageOff size={14} aria-hidden />
      </span>
    );
  return <img src={props.url} alt="" className={`object-cover ${props.className ?? ""}`} onError={() => setBroken(true)} />;
}

/** The items preview: a square of up to four pictures that opens the items list on hover. */
export function OrderItemsPreview(props: { items: OrderItemImage[]; itemCount: number | null }) {
  const shown = props.items.slice(0, 4);
  const count = props.itemCount ?? props.items.length;
  const grid = shown.length <= 1 ? "grid-cols-1 grid-rows-1" : shown.length === 2 ? "grid-cols-1 grid-rows-2" : "grid-cols-2 grid-rows-2";
  const hover = useItemsHover();
  return (
    <span
      ref={hover.squareRef}
      className="relative inline-block h-11 w-11 shrink-0"
      data-testid="order-items-preview"
      onMouseEnter={hover.enterSquare}
      onMouseLeave={hover.leave}
    >
      <span className={`grid h-11 w-11 gap-px overflow-hidden rounded-lg border border-line bg-line ${grid}`}>
        {shown.length === 0 ? <PreviewImage url="" className="h-full w-full" /> : shown.map((i, n) => <PreviewImage key={n} url={i.imgUrl} className="h-full w-full" />)}
      </span>
      {count > 1 && (
        <span className="absolute -right-1.5 -bottom-1.5 rounded-full bg-accent px-1.5 text-[10px] font-bold text-on-accent">{count}</span>
      )}
      {hover.open && props.items.length > 0 && <ItemsHoverList items={props.items} hover={hover} />}
    </span>
  );
}

type ItemsHover = ReturnType<typeof useItemsHover>;

/** Open state of the items list and its picture card, with the 120 ms grace when the pointer moves between them. */
function useItemsHover() {
  const squareRef = useRef<HTMLSpanElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const cardRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [card, setCard] = useState<{ item: OrderItemImage; anchor: Rect } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelClose = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  }, []);
  const closeNow = useCallback(() => {
    cancelClose();
    setOpen(false);
    setCard(null);
  }, [cancelClose]);
  const leave = useCallback(() => {
    cancelClose();
    timer.current = setTimeout(closeNow, HOVER_CLOSE_MS);
  }, [cancelClose, closeNow]);
  const enterSquare = useCallback(() => {
    cancelClose();
    setOpen(true);
  }, [cancelClose]);
  useEffect(() => cancelClose, [cancelClose]);
  // A scroll outside the list and the card, or a resize, closes both at once.
  useEffect(() => {
    if (!open) return;
    const onScroll = (event: Event) => {
      const target = event.target;
      if (target instanceof Node && (listRef.current?.contains(target) || cardRef.current?.contains(target))) return;
      closeNow();
    };
    window.addEventListener("scroll", onScroll, true);
    window.addEventListener("resize", closeNow);
    return () => {
      window.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("resize", closeNow);
    };
  }, [open, closeNow]);
  return { squareRef, listRef, cardRef, open, card, setCard, enterSquare, enter: cancelClose, leave };
}

function ItemsHoverList(props: { items: OrderItemImage[]; hover: ItemsHover }) {
  const { t } = useTranslation();
  const { hover } = props;
  const shown = props.items.slice(0, MAX_LISTED_ITEMS);
  const rest = props.items.length - shown.length;
  const square = hover.squareRef.current?.getBoundingClientRect();
  if (!square) return null;
  const place = itemsListPlacement(square, { width: window.innerWidth, height: window.innerHeight }, shown.length, rest > 0);
  return createPortal(
    <>
      <div
        ref={hover.listRef}
        role="dialog"
        aria-label={t("orders.table.items", { total: props.items.length })}
        onMouseEnter={hover.enter}
        onMouseLeave={hover.leave}
        style={{ left: place.left, top: place.top, bottom: place.bottom, maxHeight: place.maxHeight, width: ITEMS_LIST_WIDTH }}
        className="fixed z-50 flex flex-col overflow-hidden rounded-xl border border-line bg-elevated text-sm shadow-xl"
      >
        <p className="border-b border-line px-3 py-2 text-xs font-semibold tracking-wide text-muted uppercase">{t("orders.table.items", { total: props.items.length })}</p>
        <ul className="flex-1 overflow-y-auto">
          {shown.map((item, n) => (
            <li key={n} className="flex items-center gap-3 border-b border-line px-3 py-2 last:border-0">
              <span
                className="shrink-0"
                onMouseEnter={(e) => {
                  // The card sits beside the list, level with the hovered picture.
                  const list = hover.listRef.current?.getBoundingClientRect();
                  const image = e.currentTarget.getBoundingClientRect();
                  hover.setCard({ item, anchor: list ? { left: list.left, right: list.right, top: image.top, bottom: image.bottom } : image });
                }}
              >
                <PreviewImage url={item.imgUrl} className="h-12 w-12 rounded-md border border-line" />
              </span>
              <span className="min-w-0 flex-1">
                <span className="line-clamp-2 text-strong">{item.offerName}</span>
                <span className="block truncate text-xs text-muted">{item.offerId}</span>
              </span>
              <span className="shrink-0 font-semibold text-strong tabular-nums">×{item.count}</span>
            </li>
          ))}
        </ul>
        {rest > 0 && <p className="border-t border-line px-3 py-2 text-xs text-muted">{t("orders.table.moreItems", { count: rest })}</p>}
      </div>
      {hover.card && <ItemCard item={hover.card.item} anchor={hover.card.anchor} hover={hover} />}
    </>,
    document.body,
  );
}

function ItemCard(props: { item: OrderItemImage; anchor: Rect; hover: ItemsHover }) {
  const { t } = useTranslation();
  const place = itemCardPlacement(props.anchor, { width: window.innerWidth, height: window.innerHeight });
  const url = props.item.offerUrl.trim();
  return (
    <div
      ref={props.hover.cardRef}
      onMouseEnter={props.hover.enter}
      onMouseLeave={props.hover.leave}
      style={{ left: place.left, top: place.top, bottom: place.bottom, width: ITEM_CARD_WIDTH }}
      className="fixed z-50 flex flex-col gap-2 rounded-xl border border-line bg-elevated p-3 text-sm shadow-xl"
    >
      <PreviewImage url={props.item.imgUrl} className="aspect-square w-full rounded-lg border border-line" />
      <p className="line-clamp-3 font-semibold text-strong">{props.item.offerName}</p>
      <p className="text-xs text-muted">
        ×{props.item.count} · {props.item.offerId}
      </p>
      {url !== "" && (
        <Button size="sm" variant="outline" icon={ExternalLink} onClick={() => void openExternal(url)}>
          {t("orders.table.openOffer")}
        </Button>
      )}
    </div>
  );
}

/** A button that opens a small menu; closes on a choice, outside press and Escape. */
export function MenuButton(props: {
  label: string;
  button: (open: boolean) => ReactNode;
  children: (close: () => void) => ReactNode;
  align?: "left" | "right";
  highlighted?: boolean;
  disabled?: boolean;
  className?: string;
}) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useMenuKeys(menu, trigger, open);
  // A choice (or Escape) takes away the item that had the focus: it goes back to the menu's own
  // button instead of falling to the page. A press elsewhere keeps the focus where it went.
  const close = useCallback(() => {
    const inside = ref.current?.contains(document.activeElement) ?? false;
    setOpen(false);
    if (inside) trigger.current?.focus();
  }, []);
  useDismiss(ref, open, close);
  return (
    <div ref={ref} className={`relative inline-block ${props.className ?? ""}`}>
      <button
        ref={trigger}
        type="button"
        aria-label={props.label}
        title={props.label}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={props.disabled}
        onClick={() => setOpen(!open)}
        className={`inline-flex items-center gap-1 rounded-md px-1.5 py-1 hover:bg-hover disabled:opacity-60 ${props.highlighted ? "text-accent-label" : ""}`}
      >
        {props.button(open)}
      </button>
      {open && (
        <div
          ref={menu}
          role="menu"
          aria-label={props.label}
          className={`absolute z-30 mt-1 min-w-52 rounded-lg border border-line bg-elevated p-1 text-sm normal-case shadow-lg ${props.align === "right" ? "right-0" : "left-0"}`}
        >
          {props.children(close)}
        </div>
      )}
    </div>
  );
}

export function MenuItem(props: { checked?: boolean; disabled?: boolean; onSelect: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={props.checked ?? false}
      disabled={props.disabled}
      onClick={props.onSelect}
      className={`flex w-full items-center justify-between gap-3 rounded-md px-3 py-1.5 text-left font-normal text-strong hover:bg-hover disabled:opacity-50 ${props.checked ? "font-semibold" : ""}`}
    >
      {props.children}
      {props.checked && <span aria-hidden>✓</span>}
    </button>
  );
}
