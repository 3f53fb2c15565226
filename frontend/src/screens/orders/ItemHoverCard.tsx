// An order line's picture with the card that opens when the pointer rests on
// it: a 224-pixel card beside the picture with the picture, the name and the
// offer action. Leaving the picture or the card closes it after 120 ms unless
// the pointer comes back; a scroll elsewhere or a window resize closes it at once.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { ExternalLink, ImageOff } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { openExternal } from "../../shell/appearance";
import { assetUrl } from "../../transport/transport";

export const CARD_WIDTH = 224;
const CARD_HEIGHT = 300;
const MARGIN = 6;
const CLOSE_DELAY_MS = 120;

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/**
 * Where the card goes: right of the picture when 224 + 12 px remain there, else
 * left of it, kept 6 px inside the viewport; level with the picture's top when
 * 300 + 6 px fit below it, else ending 6 px above the viewport's bottom.
 */
export function placeItemCard(anchor: Box, viewport: { width: number; height: number }): { left: number; top: number } {
  const toRight = viewport.width - anchor.right >= CARD_WIDTH + 2 * MARGIN;
  const left = toRight ? anchor.right + MARGIN : anchor.left - MARGIN - CARD_WIDTH;
  const top = viewport.height - anchor.top >= CARD_HEIGHT + MARGIN ? anchor.top : viewport.height - MARGIN - CARD_HEIGHT;
  return {
    left: Math.max(MARGIN, Math.min(left, viewport.width - MARGIN - CARD_WIDTH)),
    top: Math.max(MARGIN, top),
  };
}

function Picture(props: { url: string | null; className: string }) {
  const [broken, setBroken] = useState(false);
  if (!props.url || broken) {
    return (
      <span className={`flex items-center justify-center bg-sunken text-faint ${props.className}`}>
        <ImageOff size={16} aria-hidden />
      </span>
    );
  }
  return <img src={assetUrl(props.url)} alt="" className={`object-cover ${props.className}`} onError={() => setBroken(true)} />;
}

export function ItemPicture(props: { imgUrl: string | null; name: string; offerUrl: string | null; meta?: ReactNode }) {
  const { t } = useTranslation();
  const anchor = useRef<HTMLSpanElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  const cancelClose = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const closeSoon = () => {
    cancelClose();
    timer.current = setTimeout(() => setPlace(null), CLOSE_DELAY_MS);
  };
  const open = () => {
    cancelClose();
    const box = anchor.current?.getBoundingClientRect();
    if (box) setPlace(placeItemCard(box, { width: window.innerWidth, height: window.innerHeight }));
  };

  useEffect(() => {
    if (!place) return;
    const close = (event: Event) => {
      if (event.type === "scroll" && event.target instanceof Node && card.current?.contains(event.target)) return;
      cancelClose();
      setPlace(null);
    };
    window.addEventListener("scroll", close, true);
    window.addEventListener("resize", close);
    return () => {
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("resize", close);
    };
  }, [place]);
  useEffect(() => cancelClose, []);

  const offerUrl = props.offerUrl?.trim() ? props.offerUrl : null;
  return (
    <>
      <span ref={anchor} className="shrink-0" onMouseEnter={open} onMouseLeave={closeSoon}>
        <Picture url={props.imgUrl} className="size-10 rounded-md border border-line" />
      </span>
      {place &&
        createPortal(
          <div
            ref={card}
            role="tooltip"
            style={{ left: place.left, top: place.top, width: CARD_WIDTH }}
            className="fixed z-50 flex flex-col gap-2 rounded-xl border border-line bg-elevated p-3 text-sm shadow-lg"
            onMouseEnter={cancelClose}
            onMouseLeave={closeSoon}
          >
            <Picture url={props.imgUrl} className="aspect-square w-full rounded-lg" />
            <p className="line-clamp-3 font-medium text-strong">{props.name}</p>
            {props.meta && <p className="text-xs text-muted">{props.meta}</p>}
            {offerUrl && (
              <Button size="sm" variant="outline" icon={ExternalLink} onClick={() => void openExternal(offerUrl)}>
                {t("orderDetails.lines.openOffer")}
              </Button>
            )}
          </div>,
          document.body,
        )}
    </>
  );
}
