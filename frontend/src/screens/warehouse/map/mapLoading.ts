// The map as other screens use it: yards, each yard's completed objects and every place with its yard.
import { useEffect, useState } from "react";
import { loadMap, type MapObject, type MapPlace } from "../api";
import { isPlace, normalise } from "./geometry";

export interface PlaceRef {
  id: string;
  code: string;
  kind: MapPlace["kind"];
  yardId: number;
  yardName: string;
}

export interface LoadedMap {
  yards: { id: number; name: string }[];
  layouts: Map<number, MapObject[]>;
  places: PlaceRef[];
  error: unknown;
  loaded: boolean;
}

export function useMapLoading(enabled: boolean): LoadedMap {
  const [state, setState] = useState<LoadedMap>({ yards: [], layouts: new Map(), places: [], error: null, loaded: false });
  useEffect(() => {
    if (!enabled) return;
    let current = true;
    loadMap().then(
      (map) => {
        if (!current) return;
        const layouts = new Map(map.yards.map((y) => [y.id, normalise(y.objects, () => "")]));
        const places = map.yards.flatMap((y) =>
          (layouts.get(y.id) ?? []).filter(isPlace).map((o) => ({ id: o.id, code: o.code, kind: o.kind, yardId: y.id, yardName: y.name })),
        );
        setState({ yards: map.yards.map((y) => ({ id: y.id, name: y.name })), layouts, places, error: null, loaded: true });
      },
      (error: unknown) => current && setState((s) => ({ ...s, error })),
    );
    return () => {
      current = false;
    };
  }, [enabled]);
  return state;
}
