import { useState, type ReactNode } from "react";
import { ImageOff } from "lucide-react";
import { CountBadge } from "./tabs";

/** `level`: the heading's level under the page's own headings (3 unless the card sits right under the page's h1). */
export function SectionCard(props: { label: ReactNode; children?: ReactNode; action?: ReactNode; className?: string; level?: 2 | 3 }) {
  const Heading = props.level === 2 ? "h2" : "h3";
  return (
    <section className={`rounded-xl border border-line bg-surface p-4 ${props.className ?? ""}`}>
      <div className="mb-3 flex items-center justify-between gap-2">
        <Heading className="text-xs font-semibold tracking-wide text-muted uppercase">{props.label}</Heading>
        {props.action}
      </div>
      {props.children}
    </section>
  );
}

/** A section card with an optional action at the right of its heading. */
export const DetailsCard = SectionCard;

function Thumb(props: { src?: string | null; alt: string; className: string }) {
  const [failed, setFailed] = useState(false);
  if (!props.src || failed) {
    return (
      <span className={`flex items-center justify-center bg-chip text-faint ${props.className}`}>
        <ImageOff size={18} aria-hidden />
      </span>
    );
  }
  return <img src={props.src} alt={props.alt} loading="lazy" onError={() => setFailed(true)} className={`object-cover ${props.className}`} />;
}

export function ProductCard(props: { image?: string | null; name: string; meta?: ReactNode; action?: ReactNode }) {
  return (
    <div className="relative flex gap-3 rounded-xl border border-line bg-surface p-3">
      <Thumb src={props.image} alt={props.name} className="size-16 shrink-0 rounded-lg" />
      <div className="min-w-0 flex-1">
        <p className="line-clamp-3 text-sm font-medium text-strong">{props.name}</p>
        {props.meta && <p className="mt-1 text-xs text-muted">{props.meta}</p>}
      </div>
      {props.action && <div className="absolute top-2 right-2">{props.action}</div>}
    </div>
  );
}

export interface ListItem {
  id: string;
  imageSrc?: string | null;
  title: string;
  meta?: ReactNode;
  badge?: ReactNode;
}

export function ItemList(props: {
  label: string;
  items: ListItem[];
  footer?: ReactNode;
  onImageEnter?: (item: ListItem, event: React.MouseEvent) => void;
  onImageLeave?: (item: ListItem) => void;
}) {
  return (
    <div aria-label={props.label} className="flex flex-col divide-y divide-line">
      {props.items.map((item) => (
        <div key={item.id} className="flex items-center gap-3 py-2">
          <span onMouseEnter={(e) => props.onImageEnter?.(item, e)} onMouseLeave={() => props.onImageLeave?.(item)}>
            <Thumb src={item.imageSrc} alt={item.title} className="size-10 rounded-md" />
          </span>
          <div className="min-w-0 flex-1">
            <p className="line-clamp-2 text-sm text-strong">{item.title}</p>
            {item.meta && <p className="text-xs text-muted">{item.meta}</p>}
          </div>
          {item.badge}
        </div>
      ))}
      {props.footer}
    </div>
  );
}

export function PlatformTile(props: {
  image?: ReactNode;
  label?: string;
  count?: number;
  active?: boolean;
  disabled?: boolean;
  onClick?: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={Boolean(props.active)}
      disabled={props.disabled}
      onClick={props.onClick}
      className={`relative flex h-16 w-24 items-center justify-center rounded-xl border bg-surface p-2 disabled:opacity-50 ${
        props.active ? "border-accent ring-2 ring-accent/40" : "border-line hover:border-line-strong"
      }`}
    >
      {props.image ?? <span className="text-sm font-semibold text-strong">{props.label}</span>}
      {props.count !== undefined && <CountBadge value={props.count} tone="solid" className="absolute -top-2 -right-2" />}
    </button>
  );
}
