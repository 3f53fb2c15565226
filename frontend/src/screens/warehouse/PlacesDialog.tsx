// Choosing the pallets and racks that hold a product, on the yards' mini maps.
import { lazy, Suspense, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { TabBar } from "../../controls/tabs";
import { DialogFrame } from "./parts";
import type { LoadedMap } from "./map/mapLoading";

// The canvas library comes with the mini map, loaded when the dialog opens.
const MiniMap = lazy(() => import("./map/MiniMap"));

export function PlacesDialog(props: { map: LoadedMap; selected: string[]; onConfirm: (placeIds: string[]) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const { map } = props;
  const [chosen, setChosen] = useState<Set<string>>(() => new Set(props.selected));
  const first = map.places.find((p) => chosen.has(p.id))?.yardId ?? map.yards[0]?.id ?? null;
  const [yardId, setYardId] = useState<number | null>(first);
  const codes = map.places.filter((p) => chosen.has(p.id)).map((p) => p.code);
  const toggle = (id: string) =>
    setChosen((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const yard = map.yards.find((y) => y.id === yardId);
  return (
    <Modal open label={t("warehouse.places.title")} onClose={props.onClose} wide>
      <DialogFrame
        title={t("warehouse.places.title")}
        subtitle={t("warehouse.places.hint")}
        footer={
          <>
            <Button variant="ghost" onClick={props.onClose}>
              {t("warehouse.places.cancel")}
            </Button>
            <Button variant="primary" disabled={map.places.length === 0} onClick={() => props.onConfirm([...chosen])}>
              {t("warehouse.places.save")}
            </Button>
          </>
        }
      >
        {map.places.length === 0 ? (
          <p className="text-sm text-muted">{t("warehouse.places.none")}</p>
        ) : (
          <>
            {map.yards.length > 1 && (
              <TabBar
                label={t("warehouse.map.yards")}
                value={String(yardId)}
                onChange={(v) => setYardId(Number(v))}
                options={map.yards.map((y) => ({
                  value: String(y.id),
                  label: `${y.name} (${map.places.filter((p) => p.yardId === y.id && chosen.has(p.id)).length})`,
                }))}
              />
            )}
            {yard && (
              <Suspense fallback={<div className="h-72" />}>
                <MiniMap key={yard.id} label={yard.name} objects={map.layouts.get(yard.id) ?? []} selectedIds={chosen} onToggle={toggle} />
              </Suspense>
            )}
            <p className="text-sm text-body">
              {t("warehouse.places.selected", { count: chosen.size })}
              {codes.length > 0 && <span className="text-muted"> {codes.join(", ")}</span>}
            </p>
          </>
        )}
      </DialogFrame>
    </Modal>
  );
}
