// The raster map of the point dialog over Leaflet: tiles from the program's
// setting, one circle marker per point, and the moves the dialog asks for.
import { forwardRef, useEffect, useImperativeHandle, useRef } from "react";
import L from "leaflet";
import "leaflet/dist/leaflet.css";
import type { GeoBounds, MapTileConfig, SendParcelPoint } from "./pointsApi";
import {
  FIT_POINTS_MAX_ZOOM,
  FIT_POINTS_PADDING_PX,
  MARKER_RADIUS,
  MARKER_RADIUS_SELECTED,
  START_CENTER,
  START_ZOOM,
} from "./mapConstants";

export interface MapView {
  zoom: number;
  bounds: GeoBounds;
}

/** What the dialog may ask of the map. */
export interface MapHandle {
  view(): MapView | null;
  fitPoints(points: SendParcelPoint[]): void;
  fitBounds(bounds: GeoBounds, maxZoom: number): void;
  setView(lat: number, lng: number, zoom: number): void;
}

export interface MapViewProps {
  tiles: MapTileConfig;
  points: SendParcelPoint[];
  selectedId: string;
  onPick: (point: SendParcelPoint) => void;
  /** Every end of a movement or zoom, by the seller or by the program. */
  onMoveEnd: () => void;
}

function themeColour(name: string, fallback: string): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value || fallback;
}

function boundsOf(map: L.Map): GeoBounds {
  const b = map.getBounds();
  return { south: b.getSouth(), west: b.getWest(), north: b.getNorth(), east: b.getEast() };
}

const LeafletView = forwardRef<MapHandle, MapViewProps>(function LeafletView(props, ref) {
  const container = useRef<HTMLDivElement>(null);
  const mapRef = useRef<L.Map | null>(null);
  const layerRef = useRef<L.LayerGroup | null>(null);
  const handlers = useRef(props);
  handlers.current = props;

  useEffect(() => {
    const element = container.current;
    if (!element) return;
    const map = L.map(element, { center: START_CENTER, zoom: START_ZOOM, zoomControl: true });
    map.attributionControl.setPrefix(false);
    if (props.tiles.tileUrl) {
      L.tileLayer(props.tiles.tileUrl, { attribution: props.tiles.attribution, maxZoom: 19 }).addTo(map);
    } else {
      map.attributionControl.addAttribution(props.tiles.attribution);
    }
    map.on("moveend", () => handlers.current.onMoveEnd());
    layerRef.current = L.layerGroup().addTo(map);
    mapRef.current = map;
    const resize = new ResizeObserver(() => map.invalidateSize());
    resize.observe(element);
    return () => {
      resize.disconnect();
      map.remove();
      mapRef.current = null;
      layerRef.current = null;
    };
    // The tile layer is set once per map; the dialog mounts the map after reading it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const layer = layerRef.current;
    if (!layer) return;
    layer.clearLayers();
    const success = themeColour("--p-success", "#16a34a");
    const accent = themeColour("--p-accent", "#2563eb");
    const accentStrong = themeColour("--p-accent-strong", "#1d4ed8");
    for (const point of props.points) {
      const selected = point.id === props.selectedId;
      L.circleMarker([point.lat, point.lng], {
        radius: selected ? MARKER_RADIUS_SELECTED : MARKER_RADIUS,
        weight: 2,
        fillOpacity: 0.85,
        color: selected ? success : accentStrong,
        fillColor: selected ? success : accent,
      })
        .bindTooltip(point.label)
        .on("click", () => handlers.current.onPick(point))
        .addTo(layer);
    }
  }, [props.points, props.selectedId]);

  useImperativeHandle(ref, () => ({
    view() {
      const map = mapRef.current;
      return map ? { zoom: map.getZoom(), bounds: boundsOf(map) } : null;
    },
    fitPoints(points) {
      const map = mapRef.current;
      if (!map || points.length === 0) return;
      const bounds = L.latLngBounds(points.map((p) => [p.lat, p.lng] as [number, number]));
      map.fitBounds(bounds, { padding: [FIT_POINTS_PADDING_PX, FIT_POINTS_PADDING_PX], maxZoom: FIT_POINTS_MAX_ZOOM });
    },
    fitBounds(bounds, maxZoom) {
      mapRef.current?.fitBounds(
        [
          [bounds.south, bounds.west],
          [bounds.north, bounds.east],
        ],
        { maxZoom },
      );
    },
    setView(lat, lng, zoom) {
      mapRef.current?.setView([lat, lng], zoom);
    },
  }));

  return <div ref={container} className="h-full w-full" data-testid="point-map" />;
});

export default LeafletView;
