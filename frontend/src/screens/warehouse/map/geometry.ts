// The map model's rules in plain numbers: bounds, moves, selection, codes, occupancy, snapping,
// the view (zoom and keep-in-view) and the grid. Drawing lives in the editor and mini map.
import type { MapObject, MapPlace, MapPoint, MapZone, PlacedProduct } from "../api";

export const UNIT_PX = 40;
export const SNAP = 0.5;
export const MIN_PLACE = 1;
export const NEW_SIZE = { pallet: { width: 6, height: 4 }, rack: { width: 2, height: 4 } } as const;
export const DEFAULT_LEVELS = { pallet: 1, rack: 4 } as const;
export const MAX_LEVELS = { pallet: 5, rack: 10 } as const;
export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 5;
export const WHEEL_FACTOR = 1.1;
export const BUTTON_FACTOR = 1.25;
export const CLOSE_DISTANCE = 12;
export const VIEW_MARGIN = 64;
export const GRID_BASE = 5;

export interface Bounds {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export interface View {
  x: number;
  y: number;
  scale: number;
}

export const isPlace = (o: MapObject): o is MapPlace => o.kind === "pallet" || o.kind === "rack";

export function bounds(o: MapObject): Bounds {
  if (isPlace(o)) return { minX: o.x, minY: o.y, maxX: o.x + o.width, maxY: o.y + o.height };
  const xs = o.points.map((p) => p.x);
  const ys = o.points.map((p) => p.y);
  return { minX: Math.min(...xs), minY: Math.min(...ys), maxX: Math.max(...xs), maxY: Math.max(...ys) };
}

export function unionBounds(objects: MapObject[]): Bounds | null {
  if (objects.length === 0) return null;
  return objects.map(bounds).reduce((a, b) => ({
    minX: Math.min(a.minX, b.minX),
    minY: Math.min(a.minY, b.minY),
    maxX: Math.max(a.maxX, b.maxX),
    maxY: Math.max(a.maxY, b.maxY),
  }));
}

export function moveObject<T extends MapObject>(o: T, dx: number, dy: number): T {
  if (isPlace(o)) return { ...o, x: o.x + dx, y: o.y + dy };
  return { ...o, points: o.points.map((p) => ({ x: p.x + dx, y: p.y + dy })) } as T;
}

/** Rubber band: a zone only when wholly inside; a wall or place when it touches or overlaps (edges count). */
export function objectsInRect(objects: MapObject[], rect: Bounds): MapObject[] {
  return objects.filter((o) => {
    const b = bounds(o);
    if (o.kind === "zone") return b.minX >= rect.minX && b.maxX <= rect.maxX && b.minY >= rect.minY && b.maxY <= rect.maxY;
    return b.maxX >= rect.minX && b.minX <= rect.maxX && b.maxY >= rect.minY && b.minY <= rect.maxY;
  });
}

export function rectFromPoints(a: MapPoint, b: MapPoint): Bounds {
  return { minX: Math.min(a.x, b.x), minY: Math.min(a.y, b.y), maxX: Math.max(a.x, b.x), maxY: Math.max(a.y, b.y) };
}

function codeNumber(code: string): number {
  const rest = code.slice(1);
  const n = /^\d+$/.test(rest) ? Number(rest) : 0;
  return Number.isFinite(n) ? n : 0;
}

/** "P" or "R" and 1 + the largest number of the codes of that kind. */
export function nextCode(kind: MapPlace["kind"], codes: string[]): string {
  const prefix = kind === "pallet" ? "P" : "R";
  return prefix + String(1 + codes.reduce((max, c) => Math.max(max, codeNumber(c)), 0));
}

export function placeCodes(objects: MapObject[], kind: MapPlace["kind"]): string[] {
  return objects.filter((o): o is MapPlace => o.kind === kind).map((o) => o.code);
}

export function occupiedLevels(place: MapPlace, placements: PlacedProduct[]): boolean[] {
  return Array.from({ length: place.levels }, (_, i) =>
    place.filled[i] === true || placements.some((p) => p.placeId === place.id && p.level === i),
  );
}

export function occupancy(objects: MapObject[], placements: PlacedProduct[]): { filled: number; total: number } {
  let filled = 0;
  let total = 0;
  for (const o of objects) {
    if (!isPlace(o)) continue;
    total += o.levels;
    filled += occupiedLevels(o, placements).filter(Boolean).length;
  }
  return { filled, total };
}

/** Loaded objects made whole: places get a code, levels and marks; zones a name (numbered, or empty). */
export function normalise(objects: MapObject[], zoneName: (n: number) => string): MapObject[] {
  const codes = { pallet: placeCodes(objects, "pallet").filter(Boolean), rack: placeCodes(objects, "rack").filter(Boolean) };
  let zones = 0;
  return objects.map((raw) => {
    if (raw.kind === "zone") {
      zones++;
      return raw.name ? raw : { ...raw, name: zoneName(zones) };
    }
    if (!isPlace(raw)) return raw;
    const o = raw as Partial<MapPlace> & MapPlace;
    let code = o.code;
    if (!code) {
      code = nextCode(o.kind, codes[o.kind]);
      codes[o.kind].push(code);
    }
    const levels = Number.isInteger(o.levels) && o.levels >= 1 ? o.levels : DEFAULT_LEVELS[o.kind];
    const filled = Array.isArray(o.filled) ? Array.from({ length: levels }, (_, i) => o.filled[i] === true) : Array(levels).fill(false);
    return { ...o, code, levels, filled, note: o.note ?? "" };
  });
}

/** A "#rrggbb" colour with transparency as rgba(); any other colour text unchanged. */
export function withAlpha(colour: string, alpha: number): string {
  const m = /^#([0-9a-f]{6})$/i.exec(colour.trim());
  if (!m) return colour;
  const n = parseInt(m[1], 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

export const snap = (v: number, step = SNAP) => Math.round(v / step) * step;
export const snapPoint = (p: MapPoint): MapPoint => ({ x: snap(p.x), y: snap(p.y) });

export function toScreen(view: View, p: MapPoint): MapPoint {
  return { x: view.x + p.x * UNIT_PX * view.scale, y: view.y + p.y * UNIT_PX * view.scale };
}

export function toMap(view: View, p: MapPoint): MapPoint {
  return { x: (p.x - view.x) / (UNIT_PX * view.scale), y: (p.y - view.y) / (UNIT_PX * view.scale) };
}

export const clampScale = (s: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, s));

/** Zoom to a scale keeping the map point under the screen point where it is. */
export function zoomAt(view: View, scale: number, at: MapPoint): View {
  const s = clampScale(scale);
  const m = toMap(view, at);
  return { scale: s, x: at.x - m.x * UNIT_PX * s, y: at.y - m.y * UNIT_PX * s };
}

export const sliderPosition = (scale: number) => Math.round((Math.log(scale / ZOOM_MIN) / Math.log(ZOOM_MAX / ZOOM_MIN)) * 1000);
export const sliderScale = (position: number) => ZOOM_MIN * Math.exp((position / 1000) * Math.log(ZOOM_MAX / ZOOM_MIN));

/**
 * Keeps some object visible enough: when none shows at least min(64, its size) px inside the
 * canvas, the view moves by the smallest correction that brings one in.
 */
export function keepInView(view: View, objects: MapObject[], width: number, height: number): View {
  if (objects.length === 0 || width <= 0 || height <= 0) return view;
  let best: { dx: number; dy: number } | null = null;
  for (const o of objects) {
    const b = bounds(o);
    const a = toScreen(view, { x: b.minX, y: b.minY });
    const z = toScreen(view, { x: b.maxX, y: b.maxY });
    const mx = Math.min(VIEW_MARGIN, Math.max(z.x - a.x, 8));
    const my = Math.min(VIEW_MARGIN, Math.max(z.y - a.y, 8));
    const axis = (lo: number, hi: number, size: number, margin: number) => {
      if (hi < margin) return margin - hi;
      if (lo > size - margin) return size - margin - lo;
      return 0;
    };
    const dx = axis(a.x, z.x, width, mx);
    const dy = axis(a.y, z.y, height, my);
    if (dx === 0 && dy === 0) return view;
    if (!best || Math.abs(dx) + Math.abs(dy) < Math.abs(best.dx) + Math.abs(best.dy)) best = { dx, dy };
  }
  return best ? { ...view, x: view.x + best.dx, y: view.y + best.dy } : view;
}

export interface GridLevel {
  spacing: number; // on screen, px
  opacity: number;
  offsetX: number;
  offsetY: number;
}

/** The grid's levels: 5^k units apart, each further level ×5, drawn only when over 12 px apart. */
export function gridLevels(view: View): GridLevel[] {
  const k = Math.floor(Math.log(12 / (UNIT_PX * view.scale)) / Math.log(GRID_BASE));
  const levels: GridLevel[] = [];
  for (let units = GRID_BASE ** k; ; units *= GRID_BASE) {
    const n = units * UNIT_PX * view.scale;
    if (n >= 4000) break;
    if (n > 12) {
      const opacity = Math.min(1, (n - 12) / 28) * (n >= 48 ? 0.55 : 0.3);
      const mod = (v: number) => ((v % n) + n) % n;
      levels.push({ spacing: n, opacity, offsetX: mod(view.x), offsetY: mod(view.y) });
    }
  }
  return levels;
}

/** The mini map's view: all objects fitted and centred, at most 2×; scale 1 at the origin when empty. */
export function fitView(objects: MapObject[], width: number, height: number): View {
  const b = unionBounds(objects);
  if (!b) return { x: 0, y: 0, scale: 1 };
  const w = (b.maxX - b.minX) * UNIT_PX;
  const h = (b.maxY - b.minY) * UNIT_PX;
  const scale = Math.min((width - 48) / Math.max(w, 1), (height - 48) / Math.max(h, 1), 2);
  return {
    scale,
    x: width / 2 - (b.minX * UNIT_PX + w / 2) * scale,
    y: height / 2 - (b.minY * UNIT_PX + h / 2) * scale,
  };
}

/** A finished resize: sizes snapped and at least one unit, the corner snapped. */
export function finishResize(p: { x: number; y: number; width: number; height: number }) {
  return {
    x: snap(p.x),
    y: snap(p.y),
    width: Math.max(MIN_PLACE, snap(p.width)),
    height: Math.max(MIN_PLACE, snap(p.height)),
  };
}

/** A resize that would make the place smaller than one unit on screen is refused. */
export const resizeAllowed = (widthPx: number, heightPx: number, scale: number) =>
  widthPx >= UNIT_PX * scale * MIN_PLACE && heightPx >= UNIT_PX * scale * MIN_PLACE;

/** A new point of a wall or zone; the same position as the last point adds nothing. */
export function addPoint(points: MapPoint[], p: MapPoint): MapPoint[] {
  const last = points[points.length - 1];
  if (last && last.x === p.x && last.y === p.y) return points;
  return [...points, p];
}

/** With three points or more, a pointer within 12 screen px of the first point closes the zone. */
export function closesZone(points: MapPoint[], pointer: MapPoint, view: View): boolean {
  if (points.length < 3) return false;
  const a = toScreen(view, points[0]);
  const b = toScreen(view, pointer);
  return Math.hypot(a.x - b.x, a.y - b.y) <= CLOSE_DISTANCE;
}

export function newZone(id: string, points: MapPoint[], existing: MapObject[], name: (n: number) => string): MapZone {
  const number = existing.filter((o) => o.kind === "zone").length + 1;
  return { id, kind: "zone", name: name(number), points };
}

/** A new pallet or rack centred (snapped) on the pointer. */
export function newPlace(id: string, kind: MapPlace["kind"], at: MapPoint, existing: MapObject[]): MapPlace {
  const size = NEW_SIZE[kind];
  const levels = DEFAULT_LEVELS[kind];
  return {
    id,
    kind,
    code: nextCode(kind, placeCodes(existing, kind)),
    levels,
    filled: Array(levels).fill(false),
    note: "",
    x: snap(at.x - size.width / 2),
    y: snap(at.y - size.height / 2),
    width: size.width,
    height: size.height,
  };
}

/** The floating "Edytuj" button over a selected place, kept inside the canvas. */
export function editButtonPosition(place: { left: number; right: number; top: number }, width: number, height: number): MapPoint {
  const x = Math.min(Math.max((place.left + place.right) / 2, 56), Math.max(56, width - 56));
  const y = Math.min(Math.max(place.top - 44, 8), Math.max(8, height - 44));
  return { x, y };
}

// ---- a place's levels and assignments (object dialog) -------------------------------------

export interface LevelAssignment {
  product: PlacedProduct["product"];
  level: number | null;
}

/** Removes a level: its mark goes, its products become unassigned, products above move down one. */
export function removeLevel(
  state: { levels: number; filled: boolean[]; products: LevelAssignment[] },
  level: number,
): { levels: number; filled: boolean[]; products: LevelAssignment[] } {
  if (state.levels <= 1) return state;
  const filled = state.filled.filter((_, i) => i !== level);
  const products = state.products.map((p) => {
    if (p.level === null) return p;
    if (p.level === level) return { ...p, level: null };
    if (p.level > level) return { ...p, level: p.level - 1 };
    return p;
  });
  return { levels: state.levels - 1, filled, products };
}
