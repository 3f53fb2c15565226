// The program's clock. The program counts the dashboard's days, hours and work shifts in its own
// time zone, which may differ from the browser's (the page may be opened in a browser elsewhere,
// or the program may run with another TZ). Times the page shows next to those figures are turned
// into the program's wall clock: a Date whose local fields (hours, weekday, date) read as the
// program's, so that every local computation and format of the screen agrees with the program.
import { useSyncExternalStore } from "react";

/** Minutes east of UTC of the program's zone when it answered; null until known (the browser's zone is used meanwhile). */
let programOffset: number | null = null;
/**
 * The program's zone, when it named one the browser knows: an offset holds for one moment only, and
 * the zone gives the offset of every instant (a shift after the clocks change, a page left open
 * across the change).
 */
let programZone: Intl.DateTimeFormat | null = null;
let loading: Promise<void> | null = null;
const listeners = new Set<() => void>();

function publish(offset: number | null, zone: Intl.DateTimeFormat | null = null): void {
  if (offset === programOffset && zone === programZone) return;
  programOffset = offset;
  programZone = zone;
  for (const listener of [...listeners]) listener();
}

/** A reader of the zone's wall clock, or null for a name the browser does not know. */
function zoneReader(name: unknown): Intl.DateTimeFormat | null {
  if (typeof name !== "string" || name === "") return null;
  try {
    return new Intl.DateTimeFormat("en-US", {
      timeZone: name, hourCycle: "h23", year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", second: "numeric",
    });
  } catch {
    return null;
  }
}

/** Minutes east of UTC of the zone at the instant `d`. */
function zoneOffsetAt(zone: Intl.DateTimeFormat, d: Date): number | null {
  const field = (parts: Intl.DateTimeFormatPart[], type: string) => Number(parts.find((p) => p.type === type)?.value);
  const parts = zone.formatToParts(d);
  const wall = Date.UTC(field(parts, "year"), field(parts, "month") - 1, field(parts, "day"), field(parts, "hour"), field(parts, "minute"), field(parts, "second"));
  const offset = Math.round((wall - Math.floor(d.getTime() / 1000) * 1000) / 60_000);
  return Number.isFinite(offset) ? offset : null;
}

/** Asks the program for its zone once per page; without an answer the browser's zone stays in use. */
export function loadProgramClock(): Promise<void> {
  loading ??= fetch("/program-clock.json", { credentials: "same-origin", cache: "no-store" })
    .then((response) => (response.ok ? (response.json() as Promise<{ utcOffsetMinutes?: unknown; zone?: unknown }>) : Promise.reject(response.status)))
    .then((body) => {
      if (typeof body.utcOffsetMinutes === "number" && Number.isInteger(body.utcOffsetMinutes)) publish(body.utcOffsetMinutes, zoneReader(body.zone));
    })
    .catch(() => undefined);
  return loading;
}

/** Sets the program's offset, and its zone when given, directly (tests). */
export function setProgramClockOffset(offset: number | null, zone?: string): void {
  loading = offset === null ? null : Promise.resolve();
  publish(offset, offset === null ? null : zoneReader(zone));
}

/** The program's offset at the instant `d`: its zone's when known, else the one it answered. */
function programOffsetAt(d: Date): number | null {
  if (programOffset === null) return null;
  return (programZone && zoneOffsetAt(programZone, d)) ?? programOffset;
}

/** The instant `d` as the program's wall clock (see the file's top). */
export function toProgramWall(d: Date, offset: number | null = programOffsetAt(d)): Date {
  if (offset === null) return d;
  const browserOffset = -d.getTimezoneOffset();
  return new Date(d.getTime() + (offset - browserOffset) * 60_000);
}

/** The calendar date "YYYY-MM-DD" of a wall-clock Date's local fields. */
export function toDateText(d: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** Today's date (or `d`'s) on the program's clock: the seller's day, not the UTC one. */
export function programDateText(d: Date = new Date(), offset: number | null = programOffsetAt(d)): string {
  return toDateText(toProgramWall(d, offset));
}

/** The program's offset for a component, loading it on first use; the component renders again once it is known. */
export function useProgramClock(): number | null {
  const offset = useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      void loadProgramClock();
      return () => listeners.delete(listener);
    },
    () => programOffset,
  );
  return offset;
}
