// Calls and records of the pick-up point field and its map.
import { callCommand } from "../../../api/commands";
import type { ShipmentChannel } from "../../../catalog/platforms";

/** One point of a carrier's service (`SendParcelPoint`). */
export interface SendParcelPoint {
  id: string;
  label: string;
  lat: number;
  lng: number;
}

/** A rectangle on the map, in degrees (`GeoBounds`). */
export interface GeoBounds {
  south: number;
  west: number;
  north: number;
  east: number;
}

/** A place found by the map search (`MapSearchPlace`). */
export interface MapSearchPlace {
  label: string;
  lat: number;
  lng: number;
  bounds: GeoBounds | null;
}

/** The state of a service's local point catalogue (`PointsCatalogState`). */
export interface PointsCatalogInfo {
  downloadedAt: string | null;
  count: number;
  progress: number | null;
}

/** How the seller gives the point: typing its code, suggestions, or the map. */
export type PointSource = "code" | "search" | "map";

export interface CatalogKey {
  channel: ShipmentChannel;
  serviceId: number;
}

export type PointSearch = (request: { query: string; area: GeoBounds | null }) => Promise<SendParcelPoint[]>;

/** The point search of one service of one shipping account. */
export function servicePointSearch(channel: ShipmentChannel, serviceId: number): PointSearch {
  return ({ query, area }) =>
    callCommand<SendParcelPoint[]>("get_send_parcel_service_points", { channel, serviceId, query, area });
}

export function getPointsCatalog(key: CatalogKey): Promise<PointsCatalogInfo | null> {
  return callCommand<PointsCatalogInfo | null>("get_send_parcel_service_points_catalog", {
    channel: key.channel,
    serviceId: key.serviceId,
  });
}

export function searchMapPlaces(query: string): Promise<MapSearchPlace[]> {
  return callCommand<MapSearchPlace[]>("search_map_places", { query });
}

/** The map's background tiles as the program's settings give them ("" for none). */
export interface MapTileConfig {
  tileUrl: string;
  attribution: string;
}

const NO_TILES: MapTileConfig = { tileUrl: "", attribution: "" };
let tileConfig: Promise<MapTileConfig> | null = null;

/** Read once from the program; a failed read leaves the map without tiles. */
export function loadMapTileConfig(): Promise<MapTileConfig> {
  tileConfig ??= fetch("/map-config.json", { credentials: "same-origin" })
    .then((response): Promise<Partial<MapTileConfig>> | Partial<MapTileConfig> => (response.ok ? response.json() : {}))
    .then((value: Partial<MapTileConfig>) => ({
      tileUrl: typeof value.tileUrl === "string" ? value.tileUrl : "",
      attribution: typeof value.attribution === "string" ? value.attribution : "",
    }))
    .catch(() => NO_TILES);
  return tileConfig;
}
