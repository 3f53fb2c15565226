import { describe, expect, it } from "vitest";
import type { MapObject, MapPlace, PlacedProduct } from "../api";
import {
  addPoint,
  closesZone,
  editButtonPosition,
  finishResize,
  fitView,
  gridLevels,
  keepInView,
  newPlace,
  nextCode,
  normalise,
  objectsInRect,
  occupancy,
  occupiedLevels,
  removeLevel,
  resizeAllowed,
  sliderPosition,
  sliderScale,
  toMap,
  toScreen,
  withAlpha,
  zoomAt,
} from "./geometry";

const place = (id: string, kind: MapPlace["kind"], x: number, y: number, extra: Partial<MapPlace> = {}): MapPlace => ({
  id,
  kind,
  code: "",
  levels: 1,
  filled: [false],
  note: "",
  x,
  y,
  width: 2,
  height: 2,
  ...extra,
});
const brief = (id: number) => ({ id, name: `P${id}`, sku: "", ean: null, thumbnailUrl: null });

describe("codes", () => {
  it("numbers a new place after the largest code of its kind", () => {
    expect(nextCode("pallet", [])).toBe("P1");
    expect(nextCode("pallet", ["P1", "P3"])).toBe("P4");
    expect(nextCode("pallet", ["P1", "P2", "P7", "Px"])).toBe("P8");
    expect(nextCode("rack", ["R2"])).toBe("R3");
    const objects: MapObject[] = [place("a", "pallet", 0, 0, { code: "P1" }), place("b", "pallet", 0, 0, { code: "P3" })];
    expect(newPlace("n", "pallet", { x: 10, y: 10 }, objects)).toMatchObject({ code: "P4", levels: 1, width: 6, height: 4, x: 7, y: 8 });
    expect(newPlace("n", "rack", { x: 0.3, y: 0.3 }, [])).toMatchObject({ code: "R1", levels: 4, filled: [false, false, false, false], x: -0.5, y: -1.5 });
  });

  it("completes loaded places and zones", () => {
    const raw = [
      { id: "a", kind: "pallet", x: 0, y: 0, width: 1, height: 1, code: "P2" },
      { id: "b", kind: "pallet", x: 0, y: 0, width: 1, height: 1 },
      { id: "c", kind: "pallet", x: 0, y: 0, width: 1, height: 1 },
      { id: "z", kind: "zone", name: "", points: [] },
    ] as unknown as MapObject[];
    const out = normalise(raw, (n) => `Strefa ${n}`);
    expect(out.map((o) => (o.kind === "zone" ? o.name : (o as MapPlace).code))).toEqual(["P2", "P3", "P4", "Strefa 1"]);
    expect(out[1]).toMatchObject({ levels: 1, filled: [false], note: "" });
  });
});

describe("selection and occupancy", () => {
  it("takes zones wholly inside and walls or places that touch the band", () => {
    const objects: MapObject[] = [
      { id: "z-in", kind: "zone", name: "", points: [{ x: 1, y: 1 }, { x: 2, y: 1 }, { x: 2, y: 2 }] },
      { id: "z-out", kind: "zone", name: "", points: [{ x: 1, y: 1 }, { x: 9, y: 1 }, { x: 9, y: 2 }] },
      { id: "w", kind: "wall", points: [{ x: 5, y: 0 }, { x: 5, y: 9 }] },
      place("edge", "pallet", 5, 5),
      place("far", "rack", 20, 20),
    ];
    const ids = objectsInRect(objects, { minX: 0, minY: 0, maxX: 5, maxY: 5 }).map((o) => o.id);
    expect(ids).toEqual(["z-in", "w", "edge"]);
  });

  it("counts a level occupied by its mark or by a product placed on it; a rack of 4 with 2 taken", () => {
    const rack = place("r", "rack", 0, 0, { levels: 4, filled: [true, false, false, false] });
    const placements: PlacedProduct[] = [
      { placeId: "r", level: 2, product: brief(1) },
      { placeId: "r", level: null, product: brief(2) },
      { placeId: "x", level: 1, product: brief(3) },
    ];
    expect(occupiedLevels(rack, placements)).toEqual([true, false, true, false]);
    expect(occupancy([rack, place("p", "pallet", 0, 0)], placements)).toEqual({ filled: 2, total: 5 });
  });

  it("removing the second of three levels moves the third down and unassigns the second", () => {
    const state = {
      levels: 3,
      filled: [true, false, true],
      products: [
        { product: brief(1), level: 1 },
        { product: brief(2), level: 2 },
        { product: brief(3), level: 0 },
        { product: brief(4), level: null },
      ],
    };
    expect(removeLevel(state, 1)).toEqual({
      levels: 2,
      filled: [true, true],
      products: [
        { product: brief(1), level: null },
        { product: brief(2), level: 1 },
        { product: brief(3), level: 0 },
        { product: brief(4), level: null },
      ],
    });
    const one = { levels: 1, filled: [false], products: [] };
    expect(removeLevel(one, 0)).toBe(one);
  });
});

describe("drawing", () => {
  it("closes a zone only from the third point on, near the first point", () => {
    const view = { x: 0, y: 0, scale: 1 };
    const two = [{ x: 0, y: 0 }, { x: 2, y: 0 }];
    expect(closesZone(two, { x: 0, y: 0 }, view)).toBe(false);
    expect(addPoint(two, { x: 0, y: 0 })).toHaveLength(3);
    const three = [...two, { x: 2, y: 2 }];
    expect(closesZone(three, { x: 0.25, y: 0 }, view)).toBe(true); // 10 px away
    expect(closesZone(three, { x: 0.5, y: 0 }, view)).toBe(false); // 20 px away
    expect(addPoint(three, { x: 2, y: 2 })).toBe(three);
  });

  it("refuses a resize under one unit and snaps the finished size up to at least one unit", () => {
    expect(resizeAllowed(0.3 * 40, 80, 1)).toBe(false);
    expect(resizeAllowed(40, 40, 1)).toBe(true);
    expect(finishResize({ x: 1.2, y: 0.26, width: 1.26, height: 1.2 })).toEqual({ x: 1, y: 0.5, width: 1.5, height: 1 });
    expect(finishResize({ x: 0, y: 0, width: 0.2, height: 3 })).toMatchObject({ width: 1 });
  });

  it("turns #rrggbb into rgba and leaves other colours", () => {
    expect(withAlpha("#f0a33c", 0.25)).toBe("rgba(240, 163, 60, 0.25)");
    expect(withAlpha("#ffffff40", 0.5)).toBe("#ffffff40");
    expect(withAlpha("rgb(1, 2, 3)", 0.5)).toBe("rgb(1, 2, 3)");
  });

  it("keeps the Edit button inside the canvas", () => {
    expect(editButtonPosition({ left: 0, right: 20, top: 10 }, 800, 600)).toEqual({ x: 56, y: 8 });
    expect(editButtonPosition({ left: 780, right: 900, top: 900 }, 800, 600)).toEqual({ x: 744, y: 556 });
    expect(editButtonPosition({ left: 100, right: 200, top: 300 }, 800, 600)).toEqual({ x: 150, y: 256 });
  });
});

describe("view", () => {
  it("zooms about the pointer within 20 % to 500 %", () => {
    const view = { x: 10, y: 20, scale: 1 };
    const at = { x: 300, y: 200 };
    const zoomed = zoomAt(view, 2, at);
    expect(toScreen(zoomed, toMap(view, at))).toEqual(at);
    expect(zoomAt(view, 100, at).scale).toBe(5);
    expect(zoomAt(view, 0.01, at).scale).toBe(0.2);
    expect(sliderPosition(0.2)).toBe(0);
    expect(sliderPosition(5)).toBe(1000);
    expect(sliderScale(sliderPosition(1))).toBeCloseTo(1, 2);
  });

  it("brings a yard panned far away back so that one object shows 64 px", () => {
    const objects: MapObject[] = [place("a", "pallet", 0, 0, { width: 6, height: 4 })];
    const far = keepInView({ x: -5000, y: 30, scale: 1 }, objects, 800, 600);
    expect(far).toEqual({ x: -240 + 64, y: 30, scale: 1 });
    const ok = { x: 0, y: 0, scale: 1 };
    expect(keepInView(ok, objects, 800, 600)).toBe(ok);
    const small = keepInView({ x: 5000, y: 5000, scale: 1 }, [place("s", "pallet", 0, 0, { width: 0.5, height: 0.5 })], 800, 600);
    expect(small).toEqual({ x: 800 - 20, y: 600 - 20, scale: 1 }); // margin = its 20 px size
    expect(keepInView(far, [], 800, 600)).toBe(far);
  });

  it("draws grid levels over 12 px apart, fainter below 48 px", () => {
    const levels = gridLevels({ x: 7, y: -3, scale: 1 });
    expect(levels.map((l) => l.spacing)).toEqual([40, 200, 1000]);
    expect(levels[0].opacity).toBeCloseTo(0.3, 5);
    expect(levels[1].opacity).toBeCloseTo(0.55, 5);
    expect(levels[0]).toMatchObject({ offsetX: 7, offsetY: 37 });
  });

  it("fits the mini map to the objects, at most 2×, and at the origin when empty", () => {
    expect(fitView([], 300, 200)).toEqual({ x: 0, y: 0, scale: 1 });
    const v = fitView([place("a", "pallet", 0, 0, { width: 1, height: 1 })], 300, 200);
    expect(v.scale).toBe(2);
    expect(toScreen(v, { x: 0.5, y: 0.5 })).toEqual({ x: 150, y: 100 });
  });
});
