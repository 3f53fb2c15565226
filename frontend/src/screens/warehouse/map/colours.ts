// The map's colours, read from the page's theme variables when drawing, so that both themes apply.
import { useEffect, useState } from "react";
import { withAlpha } from "./geometry";

const VARIABLES = {
  grid: "--p-line-strong",
  wall: "--p-strong",
  zone: "--p-info",
  pallet: "--p-warning",
  rack: "--p-accent",
  accent: "--p-accent",
  surface: "--p-surface",
  success: "--p-success",
  warning: "--p-warning",
  danger: "--p-danger",
} as const;

export type MapColours = Record<keyof typeof VARIABLES, string> & { alpha: (colour: string, alpha: number) => string };

export function readMapColours(root: Element = document.documentElement): MapColours {
  const style = getComputedStyle(root);
  const entries = Object.entries(VARIABLES).map(([name, variable]) => [name, style.getPropertyValue(variable).trim()]);
  return { ...(Object.fromEntries(entries) as Record<keyof typeof VARIABLES, string>), alpha: withAlpha };
}

/** The colours, read again whenever the theme class of the page changes. */
export function useMapColours(): MapColours {
  const [colours, setColours] = useState(readMapColours);
  useEffect(() => {
    const observer = new MutationObserver(() => setColours(readMapColours()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    return () => observer.disconnect();
  }, []);
  return colours;
}
