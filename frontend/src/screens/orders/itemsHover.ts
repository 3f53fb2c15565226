// Where the items list of an order row and its picture card open: pure
// arithmetic over the viewport, so that the rules can be checked without a
// browser.

export const ITEMS_LIST_WIDTH = 320;
export const ITEMS_LIST_MAX_HEIGHT = 340;
export const ITEM_CARD_WIDTH = 224;
export const MAX_LISTED_ITEMS = 10;
export const HOVER_CLOSE_MS = 120;

const GAP = 6;
const EDGE = 6;
const ROOM_MARGIN = 12;
const HEADER_HEIGHT = 34;
const ROW_HEIGHT = 69;
const MORE_HEIGHT = 33;
const CARD_HEIGHT = 300;

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}
export interface Viewport {
  width: number;
  height: number;
}

/** Fixed-position style of a floating box: exactly one of `top` and `bottom` is set. */
export interface Placement {
  left: number;
  top?: number;
  bottom?: number;
  maxHeight?: number;
}

const clampLeft = (left: number, width: number, viewport: Viewport) => Math.max(EDGE, Math.min(left, viewport.width - width - EDGE));

/** The list opens below the square when its likely height fits there or below has more room than above; else above. */
export function itemsListPlacement(square: Rect, viewport: Viewport, shownItems: number, cut: boolean): Placement {
  const below = viewport.height - square.bottom - ROOM_MARGIN;
  const above = square.top - ROOM_MARGIN;
  const wanted = Math.min(ITEMS_LIST_MAX_HEIGHT, HEADER_HEIGHT + ROW_HEIGHT * shownItems + (cut ? MORE_HEIGHT : 0));
  const left = clampLeft(square.left, ITEMS_LIST_WIDTH, viewport);
  if (below >= wanted || below >= above) {
    return { left, top: square.bottom + GAP, maxHeight: Math.max(0, Math.min(ITEMS_LIST_MAX_HEIGHT, below)) };
  }
  return { left, bottom: viewport.height - square.top + GAP, maxHeight: Math.max(0, Math.min(ITEMS_LIST_MAX_HEIGHT, above)) };
}

/**
 * The card sits to the right of `anchor` when there is room, else to its left;
 * level with its top when it fits below. The list passes its own sides with
 * the hovered picture's top, so the card never covers the list.
 */
export function itemCardPlacement(image: Rect, viewport: Viewport): Placement {
  const right = viewport.width - image.right >= ITEM_CARD_WIDTH + ROOM_MARGIN;
  const left = clampLeft(right ? image.right + GAP : image.left - ITEM_CARD_WIDTH - GAP, ITEM_CARD_WIDTH, viewport);
  if (image.top + CARD_HEIGHT + EDGE <= viewport.height) return { left, top: image.top };
  return { left, bottom: EDGE };
}
