import { MapPin } from "lucide-react";
import type { SendParcelPoint } from "./pointsApi";

/** A point as the suggestions and the map's list show it: pin, code in bold, address beneath. */
export function PointLine(props: { point: SendParcelPoint }) {
  return (
    <>
      <MapPin size={16} className="mt-0.5 shrink-0 text-accent-fg" aria-hidden />
      <span className="min-w-0">
        <span className="block font-semibold text-strong">{props.point.id}</span>
        <span className="block text-muted">{props.point.label}</span>
      </span>
    </>
  );
}
