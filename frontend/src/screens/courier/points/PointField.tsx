// The pick-up point field of the new-shipment form: the point's code typed,
// picked from suggestions while typing, or picked on the map of points.
import { lazy, Suspense, useEffect, useRef, useState } from "react";
import { Loader2, Map as MapIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../../controls/Button";
import { useDismiss } from "../../../controls/useDismiss";
import { SEARCH_MAX_LENGTH } from "../../../controls/fields";
import { useErrorMessage } from "../../../errors/errorTable";
import { PointLine } from "./PointLine";
import type { CatalogKey, PointSearch, PointSource, SendParcelPoint } from "./pointsApi";
import { SUGGESTION_DELAY_MS } from "./mapConstants";

// Leaflet and the dialog load only when the seller opens the map.
const PointMapDialog = lazy(() => import("./PointMapDialog"));

export interface PointFieldProps {
  id: string;
  label: string;
  /** The point id held by the form. */
  value: string;
  onChange: (pointId: string) => void;
  source: PointSource;
  search: PointSearch;
  catalogKey: CatalogKey | null;
  invalid?: boolean;
}

interface Suggestions {
  items: SendParcelPoint[];
  loading: boolean;
  error: unknown;
}

const NO_SUGGESTIONS: Suggestions = { items: [], loading: false, error: null };

export function PointField(props: PointFieldProps) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const { source, search, value, onChange } = props;
  const [picked, setPicked] = useState<SendParcelPoint | null>(null);
  const [suggestions, setSuggestions] = useState<Suggestions>(NO_SUGGESTIONS);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState<string | null>(null);
  const [mapOpen, setMapOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useDismiss(box, open, () => setOpen(false));

  const label = picked && picked.id === value ? picked.label : null;
  const shown = label ?? value;

  useEffect(() => {
    if (source !== "search" || query == null) return;
    let current = true;
    const timer = setTimeout(() => {
      setSuggestions({ items: [], loading: true, error: null });
      search({ query, area: null }).then(
        (items) => current && setSuggestions({ items, loading: false, error: null }),
        (error: unknown) => current && setSuggestions({ items: [], loading: false, error }),
      );
    }, SUGGESTION_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [source, query, search]);

  const choose = (point: SendParcelPoint) => {
    setPicked(point);
    onChange(point.id);
    setOpen(false);
  };

  const showList =
    open && source === "search" && (suggestions.loading || suggestions.error != null || suggestions.items.length > 0);

  return (
    <div ref={box} className="relative flex flex-col gap-1.5 text-sm">
      <label htmlFor={props.id} className="text-muted">
        {props.label}
      </label>
      <div className="flex gap-2">
        <input
          id={props.id}
          type="text"
          value={shown}
          maxLength={SEARCH_MAX_LENGTH}
          title={label ?? undefined}
          placeholder={t(`courierOrder.newShipment.point.placeholder.${source}`)}
          aria-invalid={props.invalid || undefined}
          aria-autocomplete={source === "search" ? "list" : undefined}
          aria-expanded={source === "search" ? showList : undefined}
          autoComplete="off"
          onFocus={(event) => {
            if (label) event.currentTarget.select();
            if (source === "search" && value) setOpen(true);
          }}
          onChange={(event) => {
            const text = event.target.value;
            setPicked(null);
            onChange(text);
            if (source === "search") {
              const trimmed = text.trim();
              setQuery(trimmed || null);
              setOpen(trimmed !== "");
            }
          }}
          className={`h-10 w-full min-w-0 rounded-lg border bg-sunken px-3 text-sm text-strong placeholder:text-faint outline-none focus:border-accent ${
            props.invalid ? "border-danger" : "border-line"
          }`}
        />
        {source === "map" && (
          <Button variant="outline" icon={MapIcon} onClick={() => setMapOpen(true)}>
            {t("courierOrder.newShipment.point.map")}
          </Button>
        )}
      </div>
      {showList && (
        <ul
          role="listbox"
          aria-label={props.label}
          className="absolute inset-x-0 top-full z-40 mt-1 max-h-72 overflow-y-auto rounded-lg border border-line bg-elevated shadow-lg"
        >
          {suggestions.loading ? (
            <li className="flex justify-center p-3">
              <Loader2 size={18} className="animate-spin text-muted" aria-label={t("courierOrder.pointMap.loading")} />
            </li>
          ) : suggestions.error != null ? (
            <li className="p-3 text-danger-fg">{errorMessage(suggestions.error)}</li>
          ) : (
            suggestions.items.map((point) => (
              <li key={point.id} role="option" aria-selected={point.id === value}>
                <button
                  type="button"
                  onClick={() => choose(point)}
                  className="flex w-full items-start gap-2 px-3 py-2 text-left hover:bg-hover"
                >
                  <PointLine point={point} />
                </button>
              </li>
            ))
          )}
        </ul>
      )}
      {mapOpen && (
        <Suspense fallback={null}>
          <PointMapDialog
            open={mapOpen}
            onClose={() => setMapOpen(false)}
            value={value}
            onPick={choose}
            search={search}
            catalogKey={props.catalogKey}
          />
        </Suspense>
      )}
    </div>
  );
}
