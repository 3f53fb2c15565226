// A yard's plan, read only, on which pallets and racks are picked by a click.
import { useLayoutEffect, useRef, useState } from "react";
import { Layer, Line, Rect, Stage, Text } from "react-konva";
import type { MapObject, MapPlace } from "../api";
import { UNIT_PX, fitView, isPlace } from "./geometry";
import { useMapColours } from "./colours";

export default function MiniMap(props: { objects: MapObject[]; selectedIds: Set<string>; onToggle: (placeId: string) => void; label: string }) {
  const colours = useMapColours();
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [hovered, setHovered] = useState<string | null>(null);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setSize({ width: Math.floor(el.clientWidth), height: Math.floor(el.clientHeight) });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const view = fitView(props.objects, size.width, size.height);
  const k = UNIT_PX * view.scale;
  const at = (x: number, y: number) => ({ x: view.x + x * k, y: view.y + y * k });
  const kindColour = (o: MapPlace) => (o.kind === "pallet" ? colours.pallet : colours.rack);
  return (
    <div ref={box} className="h-72 w-full overflow-hidden rounded-lg border border-line bg-sunken" role="group" aria-label={props.label} style={{ cursor: hovered ? "pointer" : "default" }}>
      {size.width > 0 && (
        <Stage width={size.width} height={size.height}>
          <Layer>
            {props.objects.map((o) => {
              if (o.kind === "zone" || o.kind === "wall") {
                const points = o.points.flatMap((p) => {
                  const s = at(p.x, p.y);
                  return [s.x, s.y];
                });
                return o.kind === "zone" ? (
                  <Line key={o.id} points={points} closed dash={[8, 6]} strokeWidth={2} stroke={colours.zone} listening={false} />
                ) : (
                  <Line key={o.id} points={points} strokeWidth={3} lineCap="round" lineJoin="round" opacity={0.6} stroke={colours.wall} listening={false} />
                );
              }
              return null;
            })}
            {props.objects.filter(isPlace).map((o) => {
              const s = at(o.x, o.y);
              const w = o.width * k;
              const h = o.height * k;
              const on = props.selectedIds.has(o.id);
              const hover = hovered === o.id;
              const colour = kindColour(o);
              return (
                <Rect
                  key={o.id}
                  x={s.x}
                  y={s.y}
                  width={w}
                  height={h}
                  fill={on ? colours.alpha(colours.accent, 0.5) : colours.alpha(colour, hover ? 0.4 : 0.22)}
                  stroke={on || hover ? colours.accent : colour}
                  strokeWidth={on ? 3 : 2}
                  onClick={() => props.onToggle(o.id)}
                  onTap={() => props.onToggle(o.id)}
                  onMouseEnter={() => setHovered(o.id)}
                  onMouseLeave={() => setHovered(null)}
                />
              );
            })}
            {props.objects.filter(isPlace).map((o) => {
              const s = at(o.x, o.y);
              const w = o.width * k;
              const h = o.height * k;
              if (w < 22 || h < 14) return null;
              return (
                <Text key={`c-${o.id}`} x={s.x} y={s.y} width={w} height={h} text={o.code} align="center" verticalAlign="middle" fontStyle="bold" fontSize={12} fill={colours.wall} listening={false} />
              );
            })}
          </Layer>
        </Stage>
      )}
    </div>
  );
}
