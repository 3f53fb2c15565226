// Pieces of the orders screens that other order screens reuse: the status
// badge, the items preview and the small menus.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { ImageOff } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useDismiss } from "../../controls/useDismiss";
import type { OrderItemImage, ShipmentStatus } from "./api";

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

/** A 44-pixel square with up to four item images and the item count in its corner. */
export function OrderItemsPreview(props: { items: OrderItemImage[]; itemCount: number | null }) {
  const { t } = useTranslation();
  const shown = props.items.slice(0, 4);
  const count = props.itemCount ?? props.items.length;
  const title = [t("orders.table.items", { total: props.items.length }), ...props.items.slice(0, 10).map((i) => `${i.offerName} ×${i.count}`)]
    .concat(props.items.length > 10 ? [t("orders.table.moreItems", { count: props.items.length - 10 })] : [])
    .join("\n");
  const grid = shown.length <= 1 ? "grid-cols-1 grid-rows-1" : shown.length === 2 ? "grid-cols-1 grid-rows-2" : "grid-cols-2 grid-rows-2";
  return (
    <span className="relative inline-block h-11 w-11 shrink-0" title={title}>
      <span className={`grid h-11 w-11 gap-px overflow-hidden rounded-lg border border-line bg-line ${grid}`}>
        {shown.length === 0 ? <PreviewImage url="" className="h-full w-full" /> : shown.map((i, n) => <PreviewImage key={n} url={i.imgUrl} className="h-full w-full" />)}
      </span>
      {count > 1 && (
        <span className="absolute -right-1.5 -bottom-1.5 rounded-full bg-accent px-1.5 text-[10px] font-bold text-on-accent">{count}</span>
      )}
    </span>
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
  const close = useCallback(() => setOpen(false), []);
  useDismiss(ref, open, close);
  return (
    <div ref={ref} className={`relative inline-block ${props.className ?? ""}`}>
      <button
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
          role="menu"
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
