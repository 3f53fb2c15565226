// The map tab: yard tabs, the editor of the active yard and the backup dialog. Edits apply to a
// local copy at once and go to the program through one serial queue, layouts 600 ms after the
// last change of their yard.
import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ArchiveRestore, Plus, X } from "lucide-react";
import { Button } from "../../../controls/Button";
import { Modal } from "../../../controls/Modal";
import { TextInput } from "../../../controls/fields";
import { useDismiss } from "../../../controls/useDismiss";
import { useMenuKeys } from "../../../controls/useMenuKeys";
import { FailureAlert } from "../../../errors/FailureAlert";
import { YARD_IMPORT_HELP } from "../../../shell/links";
import { openExternal } from "../../../shell/appearance";
import { cutToCharacters } from "../../../lib/cutText";
import { StorageKeys } from "../../../lib/storage";
import { useSessionState } from "../../../lib/usePersistentState";
import {
  createYard,
  deleteYard,
  loadMap,
  renameYard,
  saveLayout,
  savePlace,
  type MapObject,
  type MapPlace,
  type PlacedProduct,
  type WarehouseMap,
} from "../api";
import { chooseFileName } from "../files";
import { DialogFrame, isImportReplaced } from "../parts";
import { BackupDialog } from "./BackupDialog";
import { isPlace, normalise } from "./geometry";
import { SaveQueue } from "./saveQueue";

const MapEditor = lazy(() => import("./MapEditor"));

/** The local copy after a layout change: the yard's objects replaced, placements of vanished places dropped. */
export function applyLayout(map: WarehouseMap, yardId: number, objects: MapObject[]): WarehouseMap {
  const yards = map.yards.map((y) => (y.id === yardId ? { ...y, objects } : y));
  const places = new Set(yards.flatMap((y) => y.objects.filter(isPlace).map((o) => o.id)));
  return { yards, placements: map.placements.filter((p) => places.has(p.placeId)) };
}

/** A name taken from a file: without its extension, at most 40 characters, never half of one. */
export function yardNameFromFile(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  return cutToCharacters(dot > 0 ? fileName.slice(0, dot) : fileName, 40);
}

export default function MapTab() {
  const { t } = useTranslation();
  const [map, setMap] = useState<WarehouseMap | null>(null);
  const mapRef = useRef<WarehouseMap | null>(null);
  mapRef.current = map;
  const [activeId, setActiveId] = useSessionState<number | null>(StorageKeys.warehouseActiveYard, null);
  const [failure, setFailure] = useState<unknown>(null);
  const [busy, setBusy] = useState(0);
  const [backupOpen, setBackupOpen] = useState(false);
  const [deleting, setDeleting] = useState<{ id: number; name: string } | null>(null);
  const creatingFirst = useRef(false);
  const area = useRef<HTMLDivElement>(null);
  const [areaTop, setAreaTop] = useState(0);

  const queue = useMemo(
    () =>
      new SaveQueue({
        saveLayout,
        onFailure: (error) => setFailure(error),
        onBusy: setBusy,
        reload: async (apply) => {
          const loaded = await loadMap();
          if (apply() || mapRef.current === null) setMap(loaded);
        },
      }),
    [],
  );
  useEffect(() => {
    void queue.reload().catch((error: unknown) => setFailure(error));
    return () => void queue.flushAll();
  }, [queue]);

  // The editor fills the window below its top edge; the page's main area does not scroll meanwhile.
  useLayoutEffect(() => {
    const measure = () => setAreaTop(area.current?.getBoundingClientRect().top ?? 0);
    measure();
    window.addEventListener("resize", measure);
    const main = area.current?.closest("main");
    const before = main?.style.overflow;
    if (main) main.style.overflow = "hidden";
    return () => {
      window.removeEventListener("resize", measure);
      if (main) main.style.overflow = before ?? "";
    };
  }, [map !== null]); // eslint-disable-line react-hooks/exhaustive-deps

  const yards = map?.yards ?? [];
  const active = yards.find((y) => y.id === activeId) ?? yards[0] ?? null;
  const zoneName = useCallback((n: number) => t("warehouse.map.zoneName", { number: n }), [t]);
  const objects = useMemo(() => (active ? normalise(active.objects, zoneName) : []), [active, zoneName]);

  const addYard = useCallback(
    async (given: string) => {
      const current = mapRef.current;
      if (!current) return;
      const name = given.trim() || t("warehouse.map.defaultYard", { number: current.yards.length + 1 });
      try {
        const created = await queue.run(() => createYard(name), { reloadOnFailure: false });
        setMap((m) => (m ? { ...m, yards: [...m.yards, { id: created.id, name: created.name, objects: [] }] } : m));
        setActiveId(created.id);
      } catch (error) {
        setFailure(error);
      }
    },
    [queue, setActiveId, t],
  );

  useEffect(() => {
    if (map && map.yards.length === 0 && !creatingFirst.current) {
      creatingFirst.current = true;
      void addYard("").finally(() => (creatingFirst.current = false));
    }
  }, [map, addYard]);

  const change = (objectsNext: MapObject[]) => {
    if (!active) return;
    setMap((m) => (m ? applyLayout(m, active.id, objectsNext) : m));
    queue.schedule(active.id, objectsNext);
  };
  const saveOnePlace = (place: MapPlace, placements: PlacedProduct[]) => {
    if (!active) return;
    setMap((m) => (m ? { ...m, placements: [...m.placements.filter((p) => p.placeId !== place.id), ...placements] } : m));
    void queue
      .run(() => savePlace(active.id, place, placements.map((p) => ({ productId: p.product.id, level: p.level }))))
      .catch(() => undefined);
  };
  const rename = (yardId: number, name: string) => {
    setMap((m) => (m ? { ...m, yards: m.yards.map((y) => (y.id === yardId ? { ...y, name } : y)) } : m));
    void queue.run(() => renameYard(yardId, name)).catch(() => undefined);
  };
  const remove = async (yardId: number) => {
    const cancelled = queue.cancel(yardId);
    try {
      await queue.run(() => deleteYard(yardId));
      setMap((m) => {
        if (!m) return m;
        const gone = new Set(m.yards.find((y) => y.id === yardId)?.objects.map((o) => o.id) ?? []);
        return { yards: m.yards.filter((y) => y.id !== yardId), placements: m.placements.filter((p) => !gone.has(p.placeId)) };
      });
      setDeleting(null);
    } catch {
      if (cancelled) queue.schedule(yardId, cancelled);
    }
  };

  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-2">
        <YardTabs yards={yards} activeId={active?.id ?? null} onSelect={setActiveId} onRename={rename} onDelete={(y) => setDeleting(y)} />
        <AddYardMenu onCreate={(name) => void addYard(name)} />
        <div className="ml-auto flex items-center gap-2">
          <Button variant="outline" icon={ArchiveRestore} disabled={map === null} onClick={() => setBackupOpen(true)}>
            {t("warehouse.map.backupButton")}
          </Button>
        </div>
      </div>
      {/* A save a warehouse import's swap overtook is told as such: the map shown is the imported one. */}
      {isImportReplaced(failure) ? (
        <p role="alert" className="rounded-lg border border-warning/40 bg-warning/10 p-3 text-sm text-strong">
          {t("warehouse.map.importReplaced")}
        </p>
      ) : (
        <FailureAlert failure={failure} />
      )}
      <div ref={area} style={{ minHeight: areaTop ? `calc(100vh - ${areaTop}px - 24px)` : undefined }} aria-busy={busy > 0 || undefined}>
        {map !== null &&
          (active === null ? (
            <p className="py-12 text-center text-sm text-muted">{t("warehouse.map.noYard")}</p>
          ) : (
            <Suspense fallback={null}>
              <MapEditor key={active.id} yardName={active.name} objects={objects} placements={map.placements} onChange={change} onSavePlace={saveOnePlace} />
            </Suspense>
          ))}
      </div>
      {deleting && <DeleteYardDialog yard={deleting} busy={busy > 0} onCancel={() => setDeleting(null)} onConfirm={() => void remove(deleting.id)} />}
      {backupOpen && map && (
        <BackupDialog
          yards={map.yards}
          queue={queue}
          onClose={() => setBackupOpen(false)}
          onImported={(loaded) => {
            setFailure(null);
            setMap(loaded);
          }}
        />
      )}
    </div>
  );
}

function YardTabs(props: {
  yards: { id: number; name: string }[];
  activeId: number | null;
  onSelect: (id: number) => void;
  onRename: (id: number, name: string) => void;
  onDelete: (yard: { id: number; name: string }) => void;
}) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState<number | null>(null);
  const [text, setText] = useState("");
  const finish = (yard: { id: number; name: string }) => {
    const name = text.trim();
    setEditing(null);
    if (name !== "" && name !== yard.name) props.onRename(yard.id, name);
  };
  return (
    <div role="group" aria-label={t("warehouse.map.yards")} className="flex flex-wrap gap-1 rounded-lg bg-sunken p-1">
      {props.yards.map((y) => {
        const on = y.id === props.activeId;
        return (
          <span key={y.id} className={`inline-flex items-center rounded-md ${on ? "bg-surface shadow" : ""}`}>
            {editing === y.id ? (
              <input
                autoFocus
                aria-label={t("warehouse.map.renameYard")}
                maxLength={40}
                value={text}
                onFocus={(e) => e.target.select()}
                onChange={(e) => setText(e.target.value)}
                onBlur={() => finish(y)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") finish(y);
                  if (e.key === "Escape") {
                    e.stopPropagation();
                    setEditing(null);
                  }
                }}
                className="h-8 w-40 rounded-md border border-accent bg-sunken px-2 text-sm text-strong outline-none"
              />
            ) : (
              <button
                type="button"
                aria-pressed={on}
                onClick={() => props.onSelect(y.id)}
                onDoubleClick={() => {
                  setText(y.name);
                  setEditing(y.id);
                }}
                className={`h-8 px-3 text-sm font-medium ${on ? "text-strong" : "text-muted hover:text-strong"}`}
              >
                {y.name}
              </button>
            )}
            <button
              type="button"
              aria-label={`${t("warehouse.map.deleteYard")}: ${y.name}`}
              title={t("warehouse.map.deleteYard")}
              onClick={() => props.onDelete(y)}
              className="mr-1 inline-flex size-6 items-center justify-center rounded text-muted hover:bg-hover hover:text-danger-fg"
            >
              <X size={12} />
            </button>
          </span>
        );
      })}
    </div>
  );
}

function AddYardMenu(props: { onCreate: (name: string) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState(false);
  const [name, setName] = useState("");
  const [left, setLeft] = useState(8);
  const button = useRef<HTMLSpanElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const close = useCallback(() => {
    setOpen(false);
    setForm(false);
    setName("");
  }, []);
  useDismiss(menu, open, close);
  useMenuKeys(menu, button, open);
  const toggle = () => {
    const r = button.current?.getBoundingClientRect();
    if (r) setLeft(Math.max(8, Math.min(r.left, window.innerWidth - 288 - 8)));
    setOpen((v) => !v);
  };
  const top = (button.current?.getBoundingClientRect().bottom ?? 0) + 6;
  return (
    <>
      <span ref={button} className="inline-flex">
        <Button variant="outline" size="sm" iconPosition="only" icon={Plus} aria-label={t("warehouse.map.addYard")} title={t("warehouse.map.addYard")} onClick={toggle} />
      </span>
      {open && (
        <div ref={menu} role="menu" aria-label={t("warehouse.map.addYard")} className="fixed z-40 flex w-72 flex-col gap-2 rounded-xl border border-line bg-elevated p-3 shadow-xl" style={{ left, top }}>
          {form ? (
            <form
              className="flex flex-col gap-2"
              onSubmit={(e) => {
                e.preventDefault();
                props.onCreate(name);
                close();
              }}
            >
              <TextInput label={t("warehouse.map.yardName")} placeholder={t("warehouse.map.yardNamePlaceholder")} value={name} onChange={setName} maxLength={40} />
              <div className="flex justify-end gap-2">
                <Button size="sm" variant="ghost" onClick={() => setForm(false)}>
                  {t("warehouse.map.back")}
                </Button>
                <Button size="sm" variant="primary" type="submit">
                  {t("warehouse.map.create")}
                </Button>
              </div>
            </form>
          ) : (
            <>
              <button type="button" role="menuitem" className="rounded-lg px-3 py-2 text-left text-sm text-strong hover:bg-hover" onClick={() => setForm(true)}>
                {t("warehouse.map.newYard")}
              </button>
              <div>
                <button
                  type="button"
                  role="menuitem"
                  className="w-full rounded-lg px-3 py-2 text-left text-sm text-strong hover:bg-hover"
                  onClick={async () => {
                    const fileName = await chooseFileName(t("warehouse.map.fromFile"), { name: t("warehouse.map.fromFile"), extensions: [] }).catch(() => null);
                    if (fileName) props.onCreate(yardNameFromFile(fileName));
                    close();
                  }}
                >
                  {t("warehouse.map.fromFile")}
                </button>
                <button
                  type="button"
                  role="menuitem"
                  className="block px-3 text-left text-xs text-accent-fg underline"
                  onClick={() => void openExternal(YARD_IMPORT_HELP)}
                >
                  {t("warehouse.map.readMore")}
                </button>
              </div>
            </>
          )}
        </div>
      )}
    </>
  );
}

function DeleteYardDialog(props: { yard: { id: number; name: string }; busy: boolean; onCancel: () => void; onConfirm: () => void }) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState("");
  return (
    <Modal open label={t("warehouse.map.deleteDialog.title")} onClose={props.onCancel}>
      <DialogFrame
        title={t("warehouse.map.deleteDialog.title")}
        footer={
          <>
            <Button variant="ghost" onClick={props.onCancel}>
              {t("warehouse.map.deleteDialog.cancel")}
            </Button>
            <Button variant="danger" isLoading={props.busy} disabled={typed.trim() !== props.yard.name} onClick={props.onConfirm}>
              {t("warehouse.map.deleteDialog.confirm")}
            </Button>
          </>
        }
      >
        <p className="text-sm text-body">{t("warehouse.map.deleteDialog.body", { name: props.yard.name })}</p>
        <p className="text-sm text-danger-fg">{t("warehouse.map.deleteDialog.warning")}</p>
        <TextInput label={t("warehouse.map.deleteDialog.confirmField", { name: props.yard.name })} value={typed} onChange={setTyped} />
      </DialogFrame>
    </Modal>
  );
}
