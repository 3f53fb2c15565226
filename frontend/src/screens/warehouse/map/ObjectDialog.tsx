// Editing one map object: a place's levels, products and note, or a zone's name.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Plus, Trash2, X } from "lucide-react";
import { Button } from "../../../controls/Button";
import { Modal } from "../../../controls/Modal";
import { Select, TextInput } from "../../../controls/fields";
import type { MapPlace, MapZone, PlacedProduct } from "../api";
import { DialogFrame, ProductPickerDialog, Thumb } from "../parts";
import { MAX_LEVELS, removeLevel, type LevelAssignment } from "./geometry";

export type ObjectPatch = Partial<Pick<MapPlace, "levels" | "filled" | "note">> | Partial<Pick<MapZone, "name">>;

export function ObjectDialog(props: {
  object: MapPlace | MapZone;
  placements: PlacedProduct[];
  onSave: (patch: ObjectPatch, assignments: PlacedProduct[]) => void;
  onDelete: () => void;
  onClose: () => void;
}) {
  const o = props.object;
  const [picking, setPicking] = useState(false);
  const [armed, setArmed] = useState(false);
  const title = o.kind === "zone" ? o.name : o.code;
  const close = () => !picking && props.onClose();
  return (
    <Modal open label={title} onClose={close}>
      {o.kind === "zone" ? (
        <ZoneForm zone={o} armed={armed} onArm={() => setArmed(true)} {...props} />
      ) : (
        <PlaceForm place={o} armed={armed} onArm={() => setArmed(true)} picking={picking} setPicking={setPicking} {...props} />
      )}
    </Modal>
  );
}

interface FormProps {
  placements: PlacedProduct[];
  onSave: (patch: ObjectPatch, assignments: PlacedProduct[]) => void;
  onDelete: () => void;
  onClose: () => void;
  armed: boolean;
  onArm: () => void;
}

function DeleteButton(p: { armed: boolean; onArm: () => void; onDelete: () => void }) {
  const { t } = useTranslation();
  return p.armed ? (
    <Button variant="danger" onClick={p.onDelete}>
      {t("warehouse.map.object.deleteConfirm")}
    </Button>
  ) : (
    <Button variant="ghost" icon={Trash2} onClick={p.onArm}>
      {t("warehouse.map.object.delete")}
    </Button>
  );
}
function ZoneForm(p: FormProps & { zone: MapZone }) {
  const { t } = useTranslation();
  const props = p;
  const [name, setName] = useState(p.zone.name);
  return (
    <DialogFrame
      title={p.zone.name}
      footer={
        <>
          <DeleteButton armed={p.armed} onArm={p.onArm} onDelete={p.onDelete} />
          <Button variant="ghost" onClick={props.onClose}>
            {t("warehouse.map.object.cancel")}
          </Button>
          <Button variant="primary" disabled={name.trim() === ""} onClick={() => props.onSave({ name: name.trim() }, [])}>
            {t("warehouse.map.object.save")}
          </Button>
        </>
      }
    >
      <TextInput label={t("warehouse.map.object.zoneName")} value={name} onChange={setName} maxLength={40} />
    </DialogFrame>
  );
}
function PlaceForm(p: FormProps & { place: MapPlace; picking: boolean; setPicking: (v: boolean) => void }) {
  const { t } = useTranslation();
  const props = p;
  const rack = p.place.kind === "rack";
  const [state, setState] = useState<{ levels: number; filled: boolean[]; products: LevelAssignment[] }>(() => ({
    levels: p.place.levels,
    filled: Array.from({ length: p.place.levels }, (_, i) => p.place.filled[i] === true),
    products: props.placements.map((x) => ({ product: x.product, level: x.level })),
  }));
  const [note, setNote] = useState(p.place.note);
  const assigned = (level: number) => state.products.filter((x) => x.level === level).length;
  const occupied = (level: number) => state.filled[level] || assigned(level) > 0;
  const filledCount = Array.from({ length: state.levels }, (_, i) => i).filter(occupied).length;
  const levelName = (i: number) => t(rack ? "warehouse.map.object.levelRack" : "warehouse.map.object.levelPallet", { number: i + 1 });
  const unassigned = state.products.filter((x) => x.level === null).length;
  const ordered = [...state.products].sort((a, b) => (b.level ?? -1) - (a.level ?? -1));
  const save = () =>
    props.onSave(
      { levels: state.levels, filled: state.filled.slice(0, state.levels), note: note.trim() },
      state.products.map((x) => ({ placeId: p.place.id, level: x.level, product: x.product })),
    );
  return (
    <>
      <DialogFrame
        title={p.place.code}
        subtitle={t(rack ? "warehouse.map.object.rack" : "warehouse.map.object.pallet")}
        footer={
          <>
            <DeleteButton armed={p.armed} onArm={p.onArm} onDelete={p.onDelete} />
            <Button variant="ghost" onClick={props.onClose}>
              {t("warehouse.map.object.cancel")}
            </Button>
            <Button variant="primary" onClick={save}>
              {t("warehouse.map.object.save")}
            </Button>
          </>
        }
      >
        <section className="flex flex-col gap-2">
          <div className="flex items-center justify-between">
            <h3 className="text-sm font-semibold text-strong">
              {t(rack ? "warehouse.map.object.levelsRack" : "warehouse.map.object.levelsPallet")}{" "}
              <span className="font-normal text-muted">{t("warehouse.map.object.filled", { filled: filledCount, total: state.levels })}</span>
            </h3>
            <Button
              size="sm"
              variant="outline"
              icon={Plus}
              disabled={state.levels >= MAX_LEVELS[p.place.kind]}
              onClick={() => setState((s) => ({ ...s, levels: s.levels + 1, filled: [...s.filled, false] }))}
            >
              {t(rack ? "warehouse.map.object.addRack" : "warehouse.map.object.addPallet")}
            </Button>
          </div>
          {Array.from({ length: state.levels }, (_, i) => state.levels - 1 - i).map((level) => {
            const locked = assigned(level) > 0;
            return (
              <div key={level} className="flex items-center gap-2">
                <button
                  type="button"
                  aria-pressed={occupied(level)}
                  disabled={locked}
                  title={locked ? t("warehouse.map.object.lockedLevel") : undefined}
                  onClick={() => setState((s) => ({ ...s, filled: s.filled.map((f, j) => (j === level ? !f : f)) }))}
                  className={`flex-1 rounded-lg border px-3 py-2 text-left text-sm ${occupied(level) ? "border-warning/50 bg-warning/10 text-strong" : "border-line text-body"}`}
                >
                  {levelName(level)} — {occupied(level) ? t("warehouse.map.object.occupied") : t("warehouse.map.object.free")}
                  {assigned(level) > 0 && <span className="text-muted"> · {assigned(level)}</span>}
                </button>
                <Button
                  size="sm"
                  variant="ghost"
                  iconPosition="only"
                  icon={X}
                  aria-label={`${t(rack ? "warehouse.map.object.removeRack" : "warehouse.map.object.removePallet")}: ${levelName(level)}`}
                  disabled={state.levels <= 1}
                  onClick={() => setState((s) => removeLevel(s, level))}
                />
              </div>
            );
          })}
        </section>
        <section className="flex flex-col gap-2">
          <div className="flex items-center justify-between">
            <h3 className="text-sm font-semibold text-strong">
              {t("warehouse.map.object.products")}{" "}
              {unassigned > 0 && <span className="font-normal text-muted">{t("warehouse.map.object.unassignedCount", { count: unassigned })}</span>}
            </h3>
            <Button size="sm" variant="outline" onClick={() => p.setPicking(true)}>
              {t("warehouse.map.object.linkProducts")}
            </Button>
          </div>
          {ordered.length === 0 && <p className="text-sm text-muted">{t("warehouse.map.object.noProducts")}</p>}
          {ordered.map((x) => (
            <div key={x.product.id} className="flex items-center gap-2">
              <Thumb src={x.product.thumbnailUrl} />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm text-strong">{x.product.name}</span>
                <span className="block truncate text-xs text-muted">{[x.product.ean, x.product.sku].filter(Boolean).join(" · ")}</span>
              </span>
              <div className="w-36">
                <Select
                  aria-label={`${t("warehouse.map.object.level")}: ${x.product.name}`}
                  value={x.level === null ? "" : String(x.level)}
                  options={[
                    { value: "", label: t("warehouse.map.object.unassigned") },
                    ...Array.from({ length: state.levels }, (_, i) => ({ value: String(i), label: levelName(i) })),
                  ]}
                  onChange={(v) =>
                    setState((s) => ({
                      ...s,
                      products: s.products.map((y) => (y.product.id === x.product.id ? { ...y, level: v === "" ? null : Number(v) } : y)),
                    }))
                  }
                />
              </div>
              <Button
                size="sm"
                variant="ghost"
                iconPosition="only"
                icon={X}
                aria-label={`${t("warehouse.map.object.unpin")}: ${x.product.name}`}
                onClick={() => setState((s) => ({ ...s, products: s.products.filter((y) => y.product.id !== x.product.id) }))}
              />
            </div>
          ))}
        </section>
        <label className="flex flex-col gap-1.5 text-sm">
          <span className="text-muted">{t("warehouse.map.object.note")}</span>
          <textarea
            rows={2}
            maxLength={300}
            value={note}
            onChange={(e) => setNote(e.target.value)}
            className="rounded-lg border border-line bg-sunken px-3 py-2 text-sm text-strong outline-none focus:border-accent"
          />
        </label>
      </DialogFrame>
      <ProductPickerDialog
        open={p.picking}
        selected={state.products.map((x) => x.product)}
        onClose={() => p.setPicking(false)}
        onConfirm={(picked) => {
          setState((s) => ({
            ...s,
            products: picked.map((product) => s.products.find((x) => x.product.id === product.id) ?? { product, level: null }),
          }));
          p.setPicking(false);
        }}
      />
    </>
  );
}
