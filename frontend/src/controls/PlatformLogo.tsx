import { useState } from "react";
import { platformLogo } from "../catalog/platforms";

/** A square with the platform's logo, or the label's first letter when there is none or it fails to load. */
export function PlatformLogo(props: { platform: string; label?: string; size?: number }) {
  const size = props.size ?? 48;
  const logo = platformLogo(props.platform);
  const [failed, setFailed] = useState(false);
  const letter = (props.label ?? props.platform).trim().charAt(0).toUpperCase();
  return (
    <span
      className="inline-flex shrink-0 items-center justify-center overflow-hidden rounded-lg bg-paper text-ink font-bold"
      style={{ width: size, height: size, fontSize: Math.round(size * 0.45) }}
    >
      {logo && !failed ? (
        <img src={logo} alt={props.label ?? props.platform} className="size-full object-contain" onError={() => setFailed(true)} />
      ) : (
        <span aria-label={props.label ?? props.platform}>{letter}</span>
      )}
    </span>
  );
}
