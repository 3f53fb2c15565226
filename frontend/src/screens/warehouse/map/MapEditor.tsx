// The interactive plan of one yard: tools for walls, zones, pallets and racks, selection, dragging,
// resizing, zoom and pan. Every edit goes out through onChange with the yard's whole new object
// list; the editor itself never calls a command.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { useTranslation } from "react-i18next";
import { Circle, Group, Layer, Line, Rect, Shape, Stage, Text, Transformer } from "react-konva";
import type Konva from "konva";
import { BoxSelect, Grid2x2, Layers, Minus, MousePointer2, Pentagon, Plus, Square } from "lucide-react";
import { Button } from "../../../controls/Button";
import type { MapObject, MapPlace, MapPoint, MapZone, PlacedProduct } from "../api";
import {
  BUTTON_FACTOR,
  UNIT_PX,
  WHEEL_FACTOR,
  addPoint,
  closesZone,
  editButtonPosition,
  finishResize,
  gridLevels,
  isPlace,
  keepInView,
  moveObject,
  newPlace,
  newZone,
  objectsInRect,
  occupancy,
  occupiedLevels,
  rectFromPoints,
  resizeAllowed,
  sliderPosition,
  sliderScale,
  snap,
  snapPoint,
  toMap,
  zoomAt,
  type View,
} from "./geometry";
import { ObjectDialog, type ObjectPatch } from "./ObjectDialog";
import { useMapColours } from "./colours";

export type Tool = "select" | "marquee" | "wall" | "zone" | "pallet" | "rack";
const TOOLS: { tool: Tool; icon: ComponentType<{ size?: number }> }[] = [
  { tool: "select", icon: MousePointer2 },
  { tool: "marquee", icon: BoxSelect },
  { tool: "wall", icon: Minus },
  { tool: "zone", icon: Pentagon },
  { tool: "pallet", icon: Square },
  { tool: "rack", icon: Layers },
];

function newId(): string {
  return crypto.randomUUID();
}

function useSize(ref: React.RefObject<HTMLDivElement | null>): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setSize({ width: Math.floor(el.clientWidth), height: Math.floor(el.clientHeight) });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

const inTextField = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName));

export default function MapEditor(props: {
  yardName: string;
  objects: MapObject[];
  placements: PlacedProduct[];
  onChange: (objects: MapObject[]) => void;
  onSavePlace: (place: MapPlace, placements: PlacedProduct[]) => void;
}) {
  const { t } = useTranslation();
  const colours = useMapColours();
  const box = useRef<HTMLDivElement>(null);
  const size = useSize(box);
  const { objects, onChange } = props;
  const [view, setView] = useState<View>({ x: 0, y: 0, scale: 1 });
  const [tool, setToolState] = useState<Tool>("select");
  const [selected, setSelected] = useState<string | null>(null);
  const [group, setGroup] = useState<Set<string>>(new Set());
  const [band, setBand] = useState<{ from: MapPoint; to: MapPoint } | null>(null);
  const [points, setPoints] = useState<MapPoint[]>([]);
  const [pointer, setPointer] = useState<MapPoint | null>(null);
  const [groupShift, setGroupShift] = useState<MapPoint | null>(null);
  // The shift of the one object being dragged outside the marquee tool, so its label moves with it.
  const [dragShift, setDragShift] = useState<(MapPoint & { id: string }) | null>(null);
  const [resizing, setResizing] = useState(false);
  const [showNames, setShowNames] = useState(true);
  const [showCodes, setShowCodes] = useState(true);
  const [showOccupancy, setShowOccupancy] = useState(false);
  const [zoneEditing, setZoneEditing] = useState(false);
  const [dialogId, setDialogId] = useState<string | null>(null);
  const pan = useRef<{ x: number; y: number } | null>(null);
  const [panning, setPanning] = useState(false);
  const transformer = useRef<Konva.Transformer>(null);
  const placeNodes = useRef(new Map<string, Konva.Rect>());
  const k = UNIT_PX * view.scale;

  const changeView = (next: View) => setView(keepInView(next, objects, size.width, size.height));
  useEffect(() => {
    setView((v) => keepInView(v, objects, size.width, size.height));
  }, [objects, size.width, size.height]);

  const setTool = (next: Tool) => {
    setToolState(next);
    setPoints([]);
    setSelected(null);
    setGroup(new Set());
    setBand(null);
  };
  const setZoneMode = (on: boolean) => {
    setZoneEditing(on);
    setTool("select");
  };

  const selectedPlace = objects.find((o): o is MapPlace => o.id === selected && isPlace(o)) ?? null;
  useEffect(() => {
    const tr = transformer.current;
    if (!tr) return;
    const node = selectedPlace && tool === "select" && !zoneEditing ? placeNodes.current.get(selectedPlace.id) : undefined;
    tr.nodes(node ? [node] : []);
    tr.getLayer()?.batchDraw();
  }, [selectedPlace, tool, zoneEditing, objects]);

  const remove = (ids: Set<string>) => {
    if (ids.size === 0) return;
    onChange(objects.filter((o) => !ids.has(o.id)));
    setSelected(null);
    setGroup(new Set());
  };
  const finishWall = () => {
    if (points.length >= 2) onChange([...objects, { id: newId(), kind: "wall", points }]);
    setPoints([]);
  };

  // Keys, outside text fields and while no dialog is open.
  const keyState = useRef({ points, group, selected, tool, zoneEditing, dialogId, finishWall, remove });
  keyState.current = { points, group, selected, tool, zoneEditing, dialogId, finishWall, remove };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const s = keyState.current;
      if (s.dialogId !== null || inTextField(event.target) || document.querySelector('[role="dialog"]')) return;
      if (event.key === "Escape") {
        if (s.points.length > 0) setPoints([]);
        else if (s.group.size > 0) setGroup(new Set());
        else if (s.tool === "select") {
          if (s.selected) setSelected(null);
          else if (s.zoneEditing) setZoneMode(false);
        } else setTool("select");
      } else if (event.key === "Enter") {
        if (s.tool === "wall") s.finishWall();
      } else if (event.key === "Delete" || event.key === "Backspace") {
        if (s.tool === "select" && s.selected) s.remove(new Set([s.selected]));
        else if (s.tool === "marquee") s.remove(s.group);
      } else return;
      event.preventDefault();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const mapPointer = (stage: Konva.Stage | null): MapPoint | null => {
    const p = stage?.getPointerPosition();
    return p ? toMap(view, p) : null;
  };

  const onStageDown = (e: Konva.KonvaEventObject<MouseEvent>) => {
    const stage = e.target.getStage();
    const onBackground = e.target === stage;
    const p = mapPointer(stage);
    if (!p || !stage) return;
    if (e.evt.button === 1 && onBackground) {
      e.evt.preventDefault();
      pan.current = stage.getPointerPosition();
      setPanning(true);
      return;
    }
    if (e.evt.button === 2) {
      if (tool === "wall") finishWall();
      if (tool === "zone") setPoints([]);
      return;
    }
    if (e.evt.button !== 0) return;
    if (tool === "select" && onBackground) {
      setSelected(null);
      pan.current = stage.getPointerPosition();
      setPanning(true);
    } else if (tool === "marquee" && onBackground) {
      setGroup(new Set());
      setBand({ from: p, to: p });
    } else if (tool === "wall") {
      setPoints((list) => addPoint(list, snapPoint(p)));
    } else if (tool === "zone") {
      const at = snapPoint(p);
      if (closesZone(points, at, view)) {
        onChange([...objects, newZone(newId(), points, objects, (n) => t("warehouse.map.zoneName", { number: n }))]);
        setPoints([]);
      } else setPoints((list) => addPoint(list, at));
    } else if (tool === "pallet" || tool === "rack") {
      onChange([...objects, newPlace(newId(), tool, p, objects)]);
    }
  };
  const onStageMove = (e: Konva.KonvaEventObject<MouseEvent>) => {
    const stage = e.target.getStage();
    const screen = stage?.getPointerPosition();
    if (!screen) return;
    if (pan.current) {
      const dx = screen.x - pan.current.x;
      const dy = screen.y - pan.current.y;
      pan.current = screen;
      changeView({ ...view, x: view.x + dx, y: view.y + dy });
      return;
    }
    const p = toMap(view, screen);
    if (band) setBand({ from: band.from, to: p });
    if (tool !== "select" && tool !== "marquee") setPointer(p);
  };
  const onStageUp = () => {
    if (pan.current) {
      pan.current = null;
      setPanning(false);
    }
    if (band) {
      setGroup(new Set(objectsInRect(objects, rectFromPoints(band.from, band.to)).map((o) => o.id)));
      setBand(null);
    }
  };
  const onWheel = (e: Konva.KonvaEventObject<WheelEvent>) => {
    e.evt.preventDefault();
    const at = e.target.getStage()?.getPointerPosition();
    if (!at) return;
    const factor = e.evt.deltaY < 0 ? WHEEL_FACTOR : 1 / WHEEL_FACTOR;
    changeView(zoomAt(view, view.scale * factor, at));
  };
  const zoomCentre = (scale: number) => changeView(zoomAt(view, scale, { x: size.width / 2, y: size.height / 2 }));

  const objectDown = (e: Konva.KonvaEventObject<MouseEvent>, o: MapObject) => {
    if (e.evt.button !== 0) return;
    if (tool === "select") {
      e.cancelBubble = true;
      setSelected(o.id);
    } else if (tool === "marquee") {
      e.cancelBubble = true;
      if (!group.has(o.id)) setGroup(new Set([o.id]));
    }
  };
  const draggable = (o: MapObject) => (tool === "select" || (tool === "marquee" && group.has(o.id))) && (zoneEditing ? o.kind === "zone" : o.kind !== "zone");
  const dragMove = (e: Konva.KonvaEventObject<DragEvent>, o: MapObject) => {
    const node = e.target;
    if (isPlace(o)) {
      node.position({ x: snap(node.x()), y: snap(node.y()) });
    } else {
      node.position({ x: snap(node.x()), y: snap(node.y()) });
    }
    const shift = isPlace(o) ? { x: node.x() - o.x, y: node.y() - o.y } : { x: node.x(), y: node.y() };
    if (tool === "marquee") setGroupShift(shift);
    else setDragShift({ id: o.id, ...shift });
  };
  const dragEnd = (e: Konva.KonvaEventObject<DragEvent>, o: MapObject) => {
    const node = e.target;
    const dx = isPlace(o) ? snap(node.x()) - o.x : snap(node.x());
    const dy = isPlace(o) ? snap(node.y()) - o.y : snap(node.y());
    if (!isPlace(o)) node.position({ x: 0, y: 0 });
    setGroupShift(null);
    setDragShift(null);
    if (dx === 0 && dy === 0) return;
    const moving = tool === "marquee" ? group : new Set([o.id]);
    onChange(objects.map((x) => (moving.has(x.id) ? moveObject(x, dx, dy) : x)));
  };
  const shiftOf = (o: MapObject) => {
    if (groupShift && tool === "marquee" && group.has(o.id)) return groupShift;
    return dragShift && dragShift.id === o.id ? dragShift : null;
  };

  const occupancyTotals = useMemo(() => occupancy(objects, props.placements), [objects, props.placements]);
  const dialogObject = objects.find((o) => o.id === dialogId) ?? null;
  const hint = zoneEditing ? "zones" : tool;
  const cursor = panning ? "grabbing" : tool === "select" ? "default" : "crosshair";
  const placeColour = (o: MapPlace) => {
    if (!showOccupancy) return o.kind === "pallet" ? colours.pallet : colours.rack;
    const used = occupiedLevels(o, props.placements).filter(Boolean).length;
    return used === 0 ? colours.success : used === o.levels ? colours.danger : colours.warning;
  };
  const editButton = selectedPlace && tool === "select" && !resizing && !zoneEditing
    ? editButtonPosition(
        { left: view.x + selectedPlace.x * k, right: view.x + (selectedPlace.x + selectedPlace.width) * k, top: view.y + selectedPlace.y * k },
        size.width,
        size.height,
      )
    : null;

  const zoneShapes = (editing: boolean) =>
    objects
      .filter((o): o is MapZone => o.kind === "zone")
      .map((z) => (
        <Line
          key={z.id}
          points={z.points.flatMap((p) => [p.x, p.y])}
          closed
          stroke={z.id === selected ? colours.accent : colours.zone}
          strokeWidth={2}
          strokeScaleEnabled={false}
          dash={[14 / k, 8 / k]}
          hitStrokeWidth={16 / k}
          listening={editing}
          draggable={editing && draggable(z)}
          onMouseDown={(e) => objectDown(e, z)}
          onDragMove={(e) => dragMove(e, z)}
          onDragEnd={(e) => dragEnd(e, z)}
          onDblClick={() => setDialogId(z.id)}
        />
      ));

  return (
    <div className="flex flex-col gap-2">
      <div className="relative flex gap-2" style={{ height: "calc(100vh - 330px)", minHeight: 420 }}>
        {!zoneEditing && (
          <div role="toolbar" aria-label={t("warehouse.map.tools.label")} aria-orientation="vertical" className="flex flex-col gap-1 rounded-xl border border-line bg-surface p-1">
            {TOOLS.map(({ tool: value, icon }) => (
              <Button
                key={value}
                size="md"
                variant={tool === value ? "primary" : "ghost"}
                iconPosition="only"
                icon={icon}
                aria-label={t(`warehouse.map.tools.${value}`)}
                aria-pressed={tool === value}
                title={t(`warehouse.map.tools.${value}`)}
                onClick={() => setTool(value)}
              />
            ))}
          </div>
        )}
        <div ref={box} className="relative min-w-0 flex-1 overflow-hidden rounded-xl border border-line bg-sunken" style={{ cursor }} onContextMenu={(e) => e.preventDefault()}>
          {size.width > 0 && (
            <Stage
              width={size.width}
              height={size.height}
              onMouseDown={onStageDown}
              onMouseMove={onStageMove}
              onMouseUp={onStageUp}
              onMouseLeave={onStageUp}
              onWheel={onWheel}
              onDblClick={(e) => {
                if (tool === "wall" && e.target === e.target.getStage()) finishWall();
              }}
              aria-label={t("warehouse.map.canvas", { name: props.yardName })}
            >
              <Layer listening={false}>
                <Shape
                  sceneFunc={(ctx) => {
                    ctx.beginPath();
                    for (const level of gridLevels(view)) {
                      ctx.globalAlpha = level.opacity;
                      ctx.beginPath();
                      for (let x = level.offsetX; x < size.width; x += level.spacing) {
                        const px = Math.round(x) + 0.5;
                        ctx.moveTo(px, 0);
                        ctx.lineTo(px, size.height);
                      }
                      for (let y = level.offsetY; y < size.height; y += level.spacing) {
                        const py = Math.round(y) + 0.5;
                        ctx.moveTo(0, py);
                        ctx.lineTo(size.width, py);
                      }
                      ctx.strokeStyle = colours.grid;
                      ctx.lineWidth = 1;
                      ctx.stroke();
                    }
                    ctx.globalAlpha = 1;
                  }}
                />
              </Layer>
              <Layer>
                <Group x={view.x} y={view.y} scaleX={k} scaleY={k}>
                  {!zoneEditing && zoneShapes(false)}
                  {objects.map((o) => {
                    if (o.kind !== "wall") return null;
                    const shift = shiftOf(o);
                    return (
                      <Line
                        key={o.id}
                        x={shift?.x ?? 0}
                        y={shift?.y ?? 0}
                        points={o.points.flatMap((p) => [p.x, p.y])}
                        stroke={o.id === selected || group.has(o.id) ? colours.accent : colours.wall}
                        strokeWidth={3}
                        strokeScaleEnabled={false}
                        lineCap="round"
                        lineJoin="round"
                        hitStrokeWidth={14 / k}
                        opacity={zoneEditing ? 0.35 : 1}
                        listening={!zoneEditing}
                        draggable={draggable(o)}
                        onMouseDown={(e) => objectDown(e, o)}
                        onDragMove={(e) => dragMove(e, o)}
                        onDragEnd={(e) => dragEnd(e, o)}
                      />
                    );
                  })}
                  {objects.filter(isPlace).map((o) => {
                    const colour = placeColour(o);
                    const on = o.id === selected || group.has(o.id);
                    const shift = shiftOf(o);
                    return (
                      <Rect
                        key={o.id}
                        ref={(node) => {
                          if (node) placeNodes.current.set(o.id, node);
                          else placeNodes.current.delete(o.id);
                        }}
                        x={o.x + (shift?.x ?? 0)}
                        y={o.y + (shift?.y ?? 0)}
                        width={o.width}
                        height={o.height}
                        fill={colours.alpha(colour, showOccupancy ? 0.35 : 0.25)}
                        stroke={on ? colours.accent : colour}
                        strokeWidth={on ? 2.5 : 2}
                        strokeScaleEnabled={false}
                        opacity={zoneEditing ? 0.35 : 1}
                        listening={!zoneEditing}
                        draggable={draggable(o)}
                        onMouseDown={(e) => objectDown(e, o)}
                        onDragMove={(e) => dragMove(e, o)}
                        onDragEnd={(e) => dragEnd(e, o)}
                        onDblClick={() => setDialogId(o.id)}
                        onTransformStart={() => setResizing(true)}
                        onTransformEnd={(e) => {
                          const node = e.target as Konva.Rect;
                          const next = finishResize({ x: node.x(), y: node.y(), width: node.width() * node.scaleX(), height: node.height() * node.scaleY() });
                          node.scale({ x: 1, y: 1 });
                          node.position({ x: next.x, y: next.y });
                          setResizing(false);
                          onChange(objects.map((x) => (x.id === o.id ? { ...o, ...next } : x)));
                        }}
                      />
                    );
                  })}
                  {!zoneEditing &&
                    (showCodes || showOccupancy) &&
                    objects.filter(isPlace).map((o) => {
                      if (o.width * k < 28 || o.height * k < 18) return null;
                      const used = occupiedLevels(o, props.placements).filter(Boolean).length;
                      const lines = [showCodes ? o.code : null, showOccupancy ? `${used}/${o.levels}` : null].filter(Boolean).join("\n");
                      const shift = shiftOf(o);
                      return (
                        <Text
                          key={`label-${o.id}`}
                          x={o.x + (shift?.x ?? 0)}
                          y={o.y + (shift?.y ?? 0)}
                          width={o.width}
                          height={o.height}
                          text={lines}
                          align="center"
                          verticalAlign="middle"
                          fontStyle="bold"
                          fontSize={13 / k}
                          fill={colours.wall}
                          listening={false}
                        />
                      );
                    })}
                  {zoneEditing && zoneShapes(true)}
                  {showNames &&
                    objects
                      .filter((o): o is MapZone => o.kind === "zone")
                      .map((z) => {
                        const xs = z.points.map((p) => p.x);
                        const ys = z.points.map((p) => p.y);
                        const cx = (Math.min(...xs) + Math.max(...xs)) / 2;
                        const cy = (Math.min(...ys) + Math.max(...ys)) / 2;
                        const w = 240 / k;
                        return (
                          <Text
                            key={`name-${z.id}`}
                            x={cx - w / 2}
                            y={cy - (13 * 1.15) / k / 2}
                            width={w}
                            align="center"
                            text={z.name}
                            fontStyle="bold"
                            fontSize={(13 * 1.15) / k}
                            fill={colours.zone}
                            listening={false}
                          />
                        );
                      })}
                  {zoneEditing &&
                    objects
                      .filter((o): o is MapZone => o.kind === "zone" && o.id === selected)
                      .flatMap((z) =>
                        z.points.map((p, i) => (
                          <Circle
                            key={`${z.id}-${i}`}
                            x={p.x}
                            y={p.y}
                            radius={6 / k}
                            fill={colours.surface}
                            stroke={colours.accent}
                            strokeWidth={2}
                            strokeScaleEnabled={false}
                            draggable
                            onMouseDown={(e) => (e.cancelBubble = true)}
                            onDragMove={(e) => e.target.position({ x: snap(e.target.x()), y: snap(e.target.y()) })}
                            onDragEnd={(e) => {
                              const at = { x: snap(e.target.x()), y: snap(e.target.y()) };
                              onChange(objects.map((o) => (o.id === z.id ? { ...z, points: z.points.map((q, j) => (j === i ? at : q)) } : o)));
                            }}
                          />
                        )),
                      )}
                  {(tool === "wall" || tool === "zone") && points.length > 0 && (
                    <Line
                      points={[...points, ...(pointer ? [snapPoint(pointer)] : [])].flatMap((p) => [p.x, p.y])}
                      stroke={tool === "zone" ? colours.zone : colours.wall}
                      strokeWidth={2}
                      strokeScaleEnabled={false}
                      dash={[6 / k, 4 / k]}
                      listening={false}
                    />
                  )}
                  {tool === "zone" &&
                    points.map((p, i) => {
                      const closing = i === 0 && pointer !== null && closesZone(points, snapPoint(pointer), view);
                      return (
                        <Circle
                          key={`pt-${i}`}
                          x={p.x}
                          y={p.y}
                          radius={(closing ? 8 : 5) / k}
                          fill={closing ? colours.accent : colours.surface}
                          stroke={colours.accent}
                          strokeWidth={1.5}
                          strokeScaleEnabled={false}
                          listening={false}
                        />
                      );
                    })}
                  {(tool === "pallet" || tool === "rack") && pointer && (
                    <Rect
                      {...(() => {
                        const preview = newPlace("preview", tool, pointer, objects);
                        return { x: preview.x, y: preview.y, width: preview.width, height: preview.height };
                      })()}
                      stroke={tool === "pallet" ? colours.pallet : colours.rack}
                      strokeWidth={1.5}
                      strokeScaleEnabled={false}
                      dash={[6 / k, 4 / k]}
                      listening={false}
                    />
                  )}
                  {band && (
                    <Rect
                      {...(() => {
                        const r = rectFromPoints(band.from, band.to);
                        return { x: r.minX, y: r.minY, width: r.maxX - r.minX, height: r.maxY - r.minY };
                      })()}
                      fill={colours.alpha(colours.accent, 0.1)}
                      stroke={colours.accent}
                      strokeWidth={1}
                      strokeScaleEnabled={false}
                      dash={[4 / k, 4 / k]}
                      listening={false}
                    />
                  )}
                </Group>
                <Transformer
                  ref={transformer}
                  rotateEnabled={false}
                  flipEnabled={false}
                  anchorSize={9}
                  anchorStroke={colours.accent}
                  anchorFill={colours.surface}
                  borderStroke={colours.accent}
                  ignoreStroke
                  boundBoxFunc={(oldBox, newBox) => (resizeAllowed(newBox.width, newBox.height, view.scale) ? newBox : oldBox)}
                />
              </Layer>
            </Stage>
          )}
          {editButton && (
            <div className="absolute" style={{ left: editButton.x, top: editButton.y, transform: "translateX(-50%)" }}>
              <Button size="sm" variant="primary" onClick={() => setDialogId(selectedPlace!.id)}>
                {t("warehouse.map.edit")}
              </Button>
            </div>
          )}
          <div role="toolbar" aria-label={t("warehouse.map.viewOptions")} className="absolute top-2 right-2 flex flex-wrap items-center gap-1 rounded-lg border border-line bg-surface p-1 text-sm">
            {zoneEditing ? (
              <>
                <span className="px-2 text-strong">{t("warehouse.map.zoneEditing")}</span>
                <Button size="sm" variant="primary" onClick={() => setZoneMode(false)}>
                  {t("warehouse.map.done")}
                </Button>
              </>
            ) : (
              <>
                <Button size="sm" variant={showNames ? "secondary" : "ghost"} aria-pressed={showNames} onClick={() => setShowNames((v) => !v)}>
                  {t("warehouse.map.zoneNames")}
                </Button>
                <Button size="sm" variant={showCodes ? "secondary" : "ghost"} aria-pressed={showCodes} onClick={() => setShowCodes((v) => !v)}>
                  {t("warehouse.map.codes")}
                </Button>
                <Button size="sm" variant={showOccupancy ? "secondary" : "ghost"} aria-pressed={showOccupancy} onClick={() => setShowOccupancy((v) => !v)}>
                  {t("warehouse.map.occupancy")}
                  {showOccupancy && occupancyTotals.total > 0 && (
                    <span className="tabular-nums">
                      {" "}
                      {occupancyTotals.filled}/{occupancyTotals.total} ({Math.round((occupancyTotals.filled / occupancyTotals.total) * 100)}%)
                    </span>
                  )}
                </Button>
                <Button size="sm" variant="ghost" icon={Grid2x2} onClick={() => setZoneMode(true)}>
                  {t("warehouse.map.editZones")}
                </Button>
              </>
            )}
          </div>
          <div className="absolute right-2 bottom-2 flex items-center gap-1 rounded-lg border border-line bg-surface p-1">
            <Button size="sm" variant="ghost" iconPosition="only" icon={Minus} aria-label={t("warehouse.map.zoom.out")} onClick={() => zoomCentre(view.scale / BUTTON_FACTOR)} />
            <input
              type="range"
              min={0}
              max={1000}
              value={sliderPosition(view.scale)}
              aria-label={t("warehouse.map.zoom.slider")}
              onChange={(e) => zoomCentre(sliderScale(Number(e.target.value)))}
              className="w-28 accent-accent"
            />
            <Button size="sm" variant="ghost" iconPosition="only" icon={Plus} aria-label={t("warehouse.map.zoom.in")} onClick={() => zoomCentre(view.scale * BUTTON_FACTOR)} />
            <Button size="sm" variant="ghost" title={t("warehouse.map.zoom.reset")} onClick={() => zoomCentre(1)}>
              {Math.round(view.scale * 100)}%
            </Button>
          </div>
        </div>
      </div>
      <p className="text-xs text-muted">{t(`warehouse.map.tools.hint.${hint}`)}</p>
      {dialogObject && (dialogObject.kind === "zone" || isPlace(dialogObject)) && (
        <ObjectDialog
          object={dialogObject}
          placements={props.placements.filter((p) => p.placeId === dialogObject.id)}
          onClose={() => setDialogId(null)}
          onDelete={() => {
            remove(new Set([dialogObject.id]));
            setDialogId(null);
          }}
          onSave={(patch: ObjectPatch, assignments) => {
            const merged = { ...dialogObject, ...patch } as MapObject;
            onChange(objects.map((o) => (o.id === merged.id ? merged : o)));
            if (isPlace(merged)) props.onSavePlace(merged, assignments);
            setDialogId(null);
          }}
        />
      )}
    </div>
  );
}
