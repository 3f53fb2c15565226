import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { i18n } from ".";

// Every whole key the program puts into the editor's forms, read from its
// sources (the tests run in frontend/); a key ending in "." is a prefix the
// program completes and is not a text of its own.
function programFormKeys(): string[] {
  const found = new Set<string>();
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.(cpp|hpp)$/.test(name))
        for (const m of readFileSync(path, "utf8").matchAll(/"(offerEditor\.[A-Za-z0-9_.]+)"/g))
          if (!m[1].endsWith(".")) found.add(m[1]);
    }
  };
  walk(resolve(process.cwd(), "../src"));
  return [...found].sort();
}

describe("offer editor form keys", () => {
  it("every key the program's forms carry has a Polish and an English text", () => {
    const keys = programFormKeys();
    expect(keys.length).toBeGreaterThan(50);
    for (const language of ["pl", "en"]) {
      const missing = keys.filter((key) => !i18n.exists(key, { lng: language, fallbackLng: [] }));
      expect(missing, language).toEqual([]);
    }
  });
});
