import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { EVENTS, allEventNames } from "./events";

// The program's table, read from its source (the tests run in frontend/): every
// `k… = "name";` constant.
function programEventNames(): string[] {
  const file = resolve(process.cwd(), "../src/records/event_names.hpp");
  const text = readFileSync(file, "utf8");
  return [...text.matchAll(/inline constexpr std::string_view k\w+ = "([^"]+)";/g)].map((m) => m[1]);
}

describe("event names", () => {
  it("the front end's table holds exactly the program's names", () => {
    const program = programEventNames();
    expect(program.length).toBeGreaterThan(30);
    expect(new Set(program).size).toBe(program.length);
    expect([...allEventNames()].sort()).toEqual([...program].sort());
  });

  it("run events end in -progress, -end and -error", () => {
    for (const [operation, entry] of Object.entries(EVENTS)) {
      if (typeof entry === "string") continue;
      const base = entry.progress.slice(0, -"-progress".length);
      expect(entry, operation).toMatchObject({ progress: `${base}-progress`, end: `${base}-end`, error: `${base}-error` });
    }
  });
});
