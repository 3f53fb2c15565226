import { describe, expect, it } from "vitest";
import { dotMapFor, normaliseView } from "./maps";

describe("dashboard dot maps", () => {
  it("divides Poland into the sixteen voivodeships", () => {
    const map = dotMapFor({ scope: "country", continent: "europe", country: "PL" });
    expect(map.keys).toHaveLength(16);
    expect(map.width).toBeGreaterThan(550);
    const total = [...map.dots.values()].reduce((n, d) => n + d.length, 0);
    expect(total).toBeGreaterThan(1800);
    const warsaw = map.dots.get("mazowieckie")!;
    expect(warsaw.some((d) => d.edge)).toBe(true);
    expect(warsaw.some((d) => !d.edge)).toBe(true);
  });

  it("gives small countries one dot at their label", () => {
    const map = dotMapFor({ scope: "continent", continent: "europe", country: "PL" });
    for (const code of ["AD", "GG", "IM", "JE", "LI", "MC", "MT", "SM", "VA"]) expect(map.dots.get(code)?.length ?? 0).toBeGreaterThanOrEqual(1);
    expect(map.dots.get("PL")!.length).toBeGreaterThan(50);
    const dot = map.dots.get("FR")![0];
    expect(map.hit(dot.x + 1, dot.y)?.key).toBe("FR");
  });

  it("normalises a stored view", () => {
    expect(normaliseView({ scope: "continent", continent: "asia", country: "ZZ" })).toEqual({ scope: "continent", continent: "europe", country: "PL" });
    expect(normaliseView(null)).toEqual({ scope: "country", continent: "europe", country: "PL" });
  });
});
