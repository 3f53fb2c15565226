// The program's clock. The program counts the dashboard's days, hours and work shifts in its own
// time zone, which may differ from the browser's (the page may be opened in a browser elsewhere,
// or the program may run with another TZ). Times the page shows next to those figures are turned
// into the program's wall clock: a Date whose local fields (hours, weekday, date) read as the
// program's, so that every local computation and format of the screen agrees with the program.
import { useSyncExternalStore } from "react";

/** Minutes east of UTC of the program's zone; null until known (the browser's zone is used meanwhile). */
let programOffset: number | null = null;
let loading: Promise<void> | null = null;
const listeners = new Set<() => void>();

function publish(offset: number | null): void {
  if (offset === programOffset) return;
  programOffset = offset;
  for (const listener of [...listeners]) listener();
}

/** Asks the program for its zone's offset once per page; without an answer the browser's zone stays in use. */
export function loadProgramClock(): Promise<void> {
  loading ??= fetch("/program-clock.json", { credentials: "same-origin", cache: "no-store" })
    .then((response) => (response.ok ? (response.json() as Promise<{ utcOffsetMinutes?: unknown }>) : Promise.reject(response.status)))
    .then((body) => {
      if (typeof body.utcOffsetMinutes === "number" && Number.isInteger(body.utcOffsetMinutes)) publish(body.utcOffsetMinutes);
    })
    .catch(() => undefined);
  return loading;
}

/** Sets the program's offset directly (tests). */
export function setProgramClockOffset(offset: number | null): void {
  loading = offset === null ? null : Promise.resolve();
  publish(offset);
}

/** The instant `d` as the program's wall clock (see the file's top). */
export function toProgramWall(d: Date, offset: number | null = programOffset): Date {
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
export function programDateText(d: Date = new Date(), offset: number | null = programOffset): string {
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
