// The map dialog of the pick-up point field: a place search, the state of the
// service's local catalogue (when it has one), the map of points around the
// place in view and the list of those points.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { Loader2, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Modal } from "../../../controls/Modal";
import { Button } from "../../../controls/Button";
import { SearchInput } from "../../../controls/fields";
import { useErrorMessage } from "../../../errors/errorTable";
import { pointsDownloadKey, pointsDownloadStore, usePointsDownload } from "../../../stores/pointsDownload";
import { PointLine } from "./PointLine";
import LeafletView, { type MapHandle, type MapViewProps } from "./LeafletView";
import {
  getPointsCatalog,
  loadMapTileConfig,
  searchMapPlaces,
  type CatalogKey,
  type GeoBounds,
  type MapSearchPlace,
  type MapTileConfig,
  type PointSearch,
  type PointsCatalogInfo,
  type SendParcelPoint,
} from "./pointsApi";
import { FIT_PLACE_MAX_ZOOM, MIN_POINTS_ZOOM, MOVE_QUERY_DELAY_MS, PLACE_ZOOM } from "./mapConstants";

export interface PointMapDialogProps {
  open: boolean;
  onClose: () => void;
  value: string;
  onPick: (point: SendParcelPoint) => void;
  search: PointSearch;
  catalogKey: CatalogKey | null;
  /** The map view; tests put a stand-in here. */
  MapView?: React.ForwardRefExoticComponent<MapViewProps & React.RefAttributes<MapHandle>>;
}

export default function PointMapDialog(props: PointMapDialogProps) {
  const { t } = useTranslation();
  return (
    <Modal open={props.open} label={t("courierOrder.pointMap.title")} onClose={props.onClose}>
      {props.open && <DialogBody {...props} />}
    </Modal>
  );
}

function DialogBody(props: PointMapDialogProps) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const MapView = props.MapView ?? LeafletView;
  const map = useRef<MapHandle>(null);
  const [tiles, setTiles] = useState<MapTileConfig | null>(null);
  const [points, setPoints] = useState<SendParcelPoint[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [fitted, setFitted] = useState(false);
  const [zoomedOut, setZoomedOut] = useState(false);
  const [moves, setMoves] = useState(0);
  const requests = useRef(0);
  const fittedRef = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const { search } = props;

  const markFitted = useCallback(() => {
    fittedRef.current = true;
    setFitted(true);
  }, []);

  const query = useCallback(
    (area: GeoBounds | null, first = false) => {
      const id = ++requests.current;
      setZoomedOut(false);
      setError(null);
      setLoading(true);
      search({ query: "", area }).then(
        (found) => {
          if (id !== requests.current) return;
          setPoints(found);
          setLoading(false);
          if (first && found.length === 0) {
            markFitted();
            setMoves((n) => n + 1);
          }
        },
        (failure: unknown) => {
          if (id !== requests.current) return;
          setError(failure);
          setLoading(false);
        },
      );
    },
    [search, markFitted],
  );

  // The view decides: zoomed out below the points' zoom, or its bounds queried.
  const checkView = useCallback(
    (delay: number) => {
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
      const view = map.current?.view();
      if (!view) return;
      if (view.zoom < MIN_POINTS_ZOOM) {
        requests.current += 1;
        setZoomedOut(true);
        setLoading(false);
        setError(null);
        setPoints([]);
        return;
      }
      if (delay === 0) query(view.bounds);
      else timer.current = setTimeout(() => query(view.bounds), delay);
    },
    [query],
  );

  useEffect(() => {
    void loadMapTileConfig().then(setTiles);
  }, []);

  useEffect(() => {
    query(null, true);
    return () => {
      requests.current += 1;
      if (timer.current) clearTimeout(timer.current);
    };
  }, [query]);

  useEffect(() => {
    if (fitted || points.length === 0 || !map.current) return;
    map.current.fitPoints(points);
    markFitted();
  }, [fitted, points, markFitted, tiles]);

  // The map is there only once its tile settings have come; a view asked for before that is checked then.
  useEffect(() => {
    if (moves > 0 && tiles) checkView(0);
  }, [moves, checkView, tiles]);

  const onMoveEnd = useCallback(() => {
    if (fittedRef.current) checkView(MOVE_QUERY_DELAY_MS);
  }, [checkView]);

  const pick = (point: SendParcelPoint) => {
    props.onPick(point);
    props.onClose();
  };

  const moveToPlace = (place: MapSearchPlace) => {
    markFitted();
    if (place.bounds) map.current?.fitBounds(place.bounds, FIT_PLACE_MAX_ZOOM);
    else map.current?.setView(place.lat, place.lng, PLACE_ZOOM);
  };

  const onCatalogReady = useCallback(() => {
    markFitted();
    setMoves((n) => n + 1);
  }, [markFitted]);

  return (
    <div className="pointer-events-auto fixed inset-x-0 top-[10vh] mx-auto flex h-[80vh] w-[calc(100%-2rem)] max-w-[64rem] flex-col overflow-hidden rounded-xl border border-line bg-elevated shadow-xl">
      <header className="flex items-center gap-3 border-b border-line px-4 py-3">
        <h2 className="shrink-0 text-base font-semibold text-strong">{t("courierOrder.pointMap.title")}</h2>
        <PlaceSearch onMove={moveToPlace} />
        {loading && <Loader2 size={18} className="shrink-0 animate-spin text-muted" aria-label={t("courierOrder.pointMap.loading")} />}
        <Button
          variant="ghost"
          size="sm"
          icon={X}
          iconPosition="only"
          aria-label={t("courierOrder.pointMap.close")}
          title={t("courierOrder.pointMap.close")}
          onClick={props.onClose}
        />
      </header>
      {props.catalogKey && <CatalogBar catalogKey={props.catalogKey} onReady={onCatalogReady} />}
      <div className="flex min-h-0 flex-1">
        <div className="relative min-w-0 flex-1">
          {tiles && (
            <MapView
              ref={map}
              tiles={tiles}
              points={points}
              selectedId={props.value}
              onPick={pick}
              onMoveEnd={onMoveEnd}
            />
          )}
          {zoomedOut && (
            <div className="pointer-events-none absolute inset-x-0 top-3 z-[1000] flex justify-center">
              <span className="rounded-full bg-elevated px-3 py-1 text-sm text-strong shadow">
                {t("courierOrder.pointMap.zoomIn")}
              </span>
            </div>
          )}
        </div>
        <ul className="w-[18rem] shrink-0 overflow-y-auto border-l border-line" aria-label={t("courierOrder.pointMap.list")}>
          {error != null ? (
            <li className="p-4 text-sm text-danger-fg">{errorMessage(error)}</li>
          ) : !loading && points.length === 0 ? (
            <li className="p-4 text-sm text-muted">
              {zoomedOut ? t("courierOrder.pointMap.zoomIn") : t("courierOrder.pointMap.empty")}
            </li>
          ) : null}
          {error == null &&
            points.map((point) => (
              <li key={point.id}>
                <button
                  type="button"
                  onClick={() => pick(point)}
                  aria-current={point.id === props.value || undefined}
                  className={`flex w-full items-start gap-2 px-4 py-2 text-left text-sm hover:bg-hover ${
                    point.id === props.value ? "bg-accent/15" : ""
                  }`}
                >
                  <PointLine point={point} />
                </button>
              </li>
            ))}
        </ul>
      </div>
      <footer className="border-t border-line px-4 py-2 text-xs text-muted">{t("courierOrder.pointMap.hint")}</footer>
    </div>
  );
}

function PlaceSearch(props: { onMove: (place: MapSearchPlace) => void }) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const [found, setFound] = useState<MapSearchPlace[] | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const open = found !== null || failure != null;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const query = text.trim();
    if (!query || busy) return;
    setBusy(true);
    searchMapPlaces(query).then(
      (places) => {
        setBusy(false);
        setFailure(null);
        if (places.length === 1) {
          setFound(null);
          props.onMove(places[0]);
        } else {
          setFound(places);
        }
      },
      (error: unknown) => {
        setBusy(false);
        setFound(null);
        setFailure(error);
      },
    );
  };

  return (
    <form role="search" onSubmit={submit} className="relative min-w-0 flex-1">
      <SearchInput
        value={text}
        aria-label={t("courierOrder.pointMap.placePlaceholder")}
        placeholder={t("courierOrder.pointMap.placePlaceholder")}
        onChange={(value) => {
          setText(value);
          setFound(null);
          setFailure(null);
        }}
      />
      {open && (
        <ul className="absolute inset-x-0 top-11 z-[1100] max-h-64 overflow-y-auto rounded-lg border border-line bg-elevated shadow-lg">
          {failure != null ? (
            <li className="p-3 text-sm text-danger-fg">{errorMessage(failure)}</li>
          ) : found && found.length === 0 ? (
            <li className="p-3 text-sm text-muted">{t("courierOrder.pointMap.noPlace")}</li>
          ) : (
            found?.map((place, index) => (
              <li key={`${index}-${place.label}`}>
                <button
                  type="button"
                  className="w-full px-3 py-2 text-left text-sm text-body hover:bg-hover"
                  onClick={() => {
                    setFound(null);
                    props.onMove(place);
                  }}
                >
                  {place.label}
                </button>
              </li>
            ))
          )}
        </ul>
      )}
    </form>
  );
}

function CatalogBar(props: { catalogKey: CatalogKey; onReady: () => void }) {
  const { t, i18n } = useTranslation();
  const errorMessage = useErrorMessage();
  const { channel, serviceId } = props.catalogKey;
  const key = pointsDownloadKey(channel, serviceId);
  const entry = usePointsDownload((s) => s.downloads[key]);
  const [info, setInfo] = useState<PointsCatalogInfo | null>(null);
  const reads = useRef(0);
  const { onReady } = props;

  useEffect(() => {
    const id = ++reads.current;
    setInfo(null);
    getPointsCatalog({ channel, serviceId }).then(
      (read) => {
        if (id !== reads.current || !read) return;
        setInfo(read);
        const store = pointsDownloadStore.getState();
        if (read.progress != null) store.setInitialPointsProgress(key, read.progress);
        else if (read.downloadedAt == null && store.downloads[key]?.progress == null)
          void store.startPointsDownload({ channel, serviceId });
      },
      () => undefined,
    );
  }, [channel, serviceId, key]);

  const catalog = (entry?.catalog as { downloadedAt: string | null; count: number } | null | undefined) ?? info;
  const progress = entry?.progress ?? null;
  const downloaded = catalog?.downloadedAt ?? null;

  useEffect(() => {
    if (info && downloaded && progress == null) onReady();
  }, [info, downloaded, progress, onReady]);

  if (!info) return null;
  const start = () => void pointsDownloadStore.getState().startPointsDownload({ channel, serviceId });
  return (
    <div className="flex items-center gap-3 border-b border-line px-4 py-2 text-sm" data-testid="points-catalog">
      {progress != null ? (
        <>
          <span className="text-body">{t("courierOrder.pointMap.catalog.downloading")}</span>
          <progress className="h-2 flex-1" max={100} value={progress} />
          <span className="tabular-nums text-muted">{progress}%</span>
        </>
      ) : (
        <>
          <span className="text-body">
            {downloaded
              ? t("courierOrder.pointMap.catalog.from", {
                  date: new Intl.DateTimeFormat(i18n.language, { dateStyle: "short", timeStyle: "short" }).format(
                    new Date(downloaded),
                  ),
                  count: catalog?.count ?? 0,
                })
              : t("courierOrder.pointMap.catalog.none")}
          </span>
          {entry?.error && <span className="text-danger-fg">{errorMessage(entry.error)}</span>}
          <span className="flex-1" />
          <Button size="sm" variant="outline" onClick={start}>
            {downloaded ? t("courierOrder.pointMap.catalog.refresh") : t("courierOrder.pointMap.catalog.download")}
          </Button>
        </>
      )}
    </div>
  );
}
