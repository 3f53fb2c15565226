// The dashboard's maps, each built on first use and kept for the run.
import { buildDotMap, outlineBox, type DotMap } from "./dotGrid";
import { EUROPE_OUTLINES } from "./europeOutlines";
import { nearestVoivodeship } from "./voivodeships";

export const CONTINENTS = ["europe", "asia", "africa", "northAmerica", "southAmerica", "oceania"] as const;
export type Continent = (typeof CONTINENTS)[number];

export function continentCountries(continent: string): string[] {
  return continent === "europe" ? Object.keys(EUROPE_OUTLINES).sort() : [];
}

export interface MapView {
  scope: "continent" | "country";
  continent: string;
  country: string;
}

export function normaliseView(raw: unknown): MapView {
  const v = (raw && typeof raw === "object" ? raw : {}) as Partial<Record<keyof MapView, unknown>>;
  let continent = typeof v.continent === "string" ? v.continent : "europe";
  if (!(CONTINENTS as readonly string[]).includes(continent) || continentCountries(continent).length === 0) continent = "europe";
  const countries = continentCountries(continent);
  let country = typeof v.country === "string" ? v.country : "PL";
  if (!countries.includes(country)) country = countries.includes("PL") ? "PL" : countries[0];
  return { scope: v.scope === "continent" ? "continent" : "country", continent, country };
}

const built = new Map<string, DotMap>();

export function dotMapFor(view: MapView): DotMap {
  const id = view.scope === "continent" ? `continent:${view.continent}` : `country:${view.country}`;
  const cached = built.get(id);
  if (cached) return cached;
  let map: DotMap;
  if (view.scope === "continent") {
    const regions = Object.entries(EUROPE_OUTLINES).map(([key, outline]) => ({ key, outline }));
    map = buildDotMap(regions, { lonMin: -25, lonMax: 45, latMin: 34, latMax: 71.5 }, 900);
  } else {
    const outline = EUROPE_OUTLINES[view.country];
    const rekey = view.country === "PL" ? (lon: number, lat: number) => nearestVoivodeship(lon, lat) : undefined;
    map = buildDotMap([{ key: view.country, outline }], outlineBox(outline), 600, rekey);
  }
  built.set(id, map);
  return map;
}
