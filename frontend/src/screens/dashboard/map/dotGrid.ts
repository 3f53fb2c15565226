// Dot-matrix maps: a hexagonal grid of dots, each keyed by the region its centre falls in
// (even-odd test against the region's outline rings), built once per map and kept for the run.

export interface CountryOutline {
  /** [longitude, latitude] inside the country, for countries too small to catch a grid dot. */
  label: [number, number];
  /** Closed outlines as flat lists lon, lat, lon, lat … */
  rings: number[][];
}

export interface Region {
  key: string;
  outline: CountryOutline;
}

export interface Box {
  lonMin: number;
  lonMax: number;
  latMin: number;
  latMax: number;
}

export interface Dot {
  x: number;
  y: number;
  key: string;
  edge: boolean;
}

export interface DotMap {
  width: number;
  height: number;
  radius: number;
  keys: string[];
  dots: Map<string, Dot[]>;
  hit: (x: number, y: number) => Dot | null;
}

export const SPACING = 10;

function ringBox(ring: number[]): Box {
  const box = { lonMin: Infinity, lonMax: -Infinity, latMin: Infinity, latMax: -Infinity };
  for (let i = 0; i < ring.length; i += 2) {
    box.lonMin = Math.min(box.lonMin, ring[i]);
    box.lonMax = Math.max(box.lonMax, ring[i]);
    box.latMin = Math.min(box.latMin, ring[i + 1]);
    box.latMax = Math.max(box.latMax, ring[i + 1]);
  }
  return box;
}

function inBox(b: Box, lon: number, lat: number): boolean {
  return lon >= b.lonMin && lon <= b.lonMax && lat >= b.latMin && lat <= b.latMax;
}

/** Even-odd crossing test along a horizontal ray. */
function crosses(ring: number[], lon: number, lat: number): boolean {
  let inside = false;
  const n = ring.length / 2;
  for (let i = 0, j = n - 1; i < n; j = i++) {
    const xi = ring[2 * i];
    const yi = ring[2 * i + 1];
    const xj = ring[2 * j];
    const yj = ring[2 * j + 1];
    if (yi > lat !== yj > lat && lon < ((xj - xi) * (lat - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

export function outlineBox(outline: CountryOutline): Box {
  const boxes = outline.rings.map(ringBox);
  return {
    lonMin: Math.min(...boxes.map((b) => b.lonMin)),
    lonMax: Math.max(...boxes.map((b) => b.lonMax)),
    latMin: Math.min(...boxes.map((b) => b.latMin)),
    latMax: Math.max(...boxes.map((b) => b.latMax)),
  };
}

export function buildDotMap(
  regions: Region[],
  box: Box,
  size: number,
  rekey?: (lon: number, lat: number, key: string) => string,
): DotMap {
  const Z = SPACING;
  const prepared = regions.map((r) => {
    const ringBoxes = r.outline.rings.map(ringBox);
    return { region: r, ringBoxes, box: outlineBox(r.outline) };
  });
  const a = Math.cos((((box.latMin + box.latMax) / 2) * Math.PI) / 180);
  const s = size / Math.max((box.lonMax - box.lonMin) * a, box.latMax - box.latMin);
  const W = Math.ceil((box.lonMax - box.lonMin) * a * s) + Z;
  const H = Math.ceil((box.latMax - box.latMin) * s) + Z;
  const lonOf = (x: number) => box.lonMin + (x - Z / 2) / (a * s);
  const latOf = (y: number) => box.latMax - (y - Z / 2) / s;

  const grid = new Map<string, Dot>();
  const cell = (r: number, c: number) => `${r}:${c}`;
  const found = new Set<string>();
  for (let r = 0; r * Z < H; r++) {
    for (let c = 0; c * Z < W; c++) {
      const x = c * Z + Z / 2 + (r % 2 === 1 ? Z / 2 : 0);
      const y = r * Z + Z / 2;
      const lon = lonOf(x);
      const lat = latOf(y);
      for (const p of prepared) {
        if (!inBox(p.box, lon, lat)) continue;
        let inside = false;
        p.region.outline.rings.forEach((ring, i) => {
          if (inBox(p.ringBoxes[i], lon, lat) && crosses(ring, lon, lat)) inside = !inside;
        });
        if (!inside) continue;
        const key = rekey ? rekey(lon, lat, p.region.key) : p.region.key;
        grid.set(cell(r, c), { x, y, key, edge: false });
        found.add(p.region.key);
        break;
      }
    }
  }
  // Regions too small for the grid get one dot at their label point.
  for (const p of prepared) {
    if (found.has(p.region.key)) continue;
    const [lon, lat] = p.region.outline.label;
    if (!inBox(box, lon, lat)) continue;
    const r = Math.round(((box.latMax - lat) * s) / Z);
    const c = Math.round(((lon - box.lonMin) * a * s - (r % 2 === 1 ? Z / 2 : 0)) / Z);
    const x = c * Z + Z / 2 + (r % 2 === 1 ? Z / 2 : 0);
    const y = r * Z + Z / 2;
    grid.set(cell(r, c), { x, y, key: p.region.key, edge: false });
  }
  for (const [id, dot] of grid) {
    const [r, c] = id.split(":").map(Number);
    const k = r % 2 === 1 ? 0 : -1;
    const neighbours = [
      [r, c - 1],
      [r, c + 1],
      [r - 1, c + k],
      [r - 1, c + k + 1],
      [r + 1, c + k],
      [r + 1, c + k + 1],
    ];
    dot.edge = neighbours.some(([nr, nc]) => {
      const other = grid.get(cell(nr, nc));
      return other !== undefined && other.key !== dot.key;
    });
  }
  const dots = new Map<string, Dot[]>();
  for (const dot of grid.values()) {
    const list = dots.get(dot.key) ?? [];
    list.push(dot);
    dots.set(dot.key, list);
  }
  const keys = [...dots.keys()].sort();
  const hit = (x: number, y: number): Dot | null => {
    const row = Math.round((y - Z / 2) / Z);
    let best: Dot | null = null;
    let bestDistance = (0.9 * Z) ** 2;
    for (let r = row - 1; r <= row + 1; r++) {
      const c = Math.round((x - Z / 2 - (r % 2 === 1 ? Z / 2 : 0)) / Z);
      for (const cc of [c - 1, c, c + 1]) {
        const dot = grid.get(cell(r, cc));
        if (!dot) continue;
        const d = (dot.x - x) ** 2 + (dot.y - y) ** 2;
        if (d < bestDistance) {
          best = dot;
          bestDistance = d;
        }
      }
    }
    return best;
  };
  return { width: W, height: H, radius: 0.36 * Z, keys, dots, hit };
}
