// Sizes as every screen writes them. The steps are of 1024 and so the units are the binary ones,
// named as such ("MiB", not "MB"): the limits the program and its peers set are binary too
// (a photo of at most 10 MiB, 1 GiB of photo storage) and read back as the same round figure.

const UNITS = ["B", "KiB", "MiB", "GiB"] as const;

/** Bytes as a whole number, larger units with at most one decimal, in the language's number format. */
export function formatBytes(bytes: number, language: string): string {
  let value = bytes;
  let unit = 0;
  // The unit is chosen by the figure as it will be written, so 1023.97 KiB reads "1 MiB", not "1024 KiB".
  const shown = () => (unit === 0 ? Math.round(value) : Math.round(value * 10) / 10);
  while (shown() >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${shown().toLocaleString(language, { maximumFractionDigits: 1 })} ${UNITS[unit]}`;
}
