// The shipping panel's tabs that do not fit the bar move into a last tab "Więcej"; a
// method chosen from its list is shown on that tab.
import "../../i18n";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { OverflowTabs, visibleTabCount } from "./OverflowTabs";

describe("visible tab count", () => {
  it.each([
    ["all fit", [100, 100, 100], 300, 80, 0, 3],
    ["three fit beside the reserved last tab", [100, 100, 100, 100, 100], 390, 80, 0, 3],
    ["an active tab in the list reserves its own width", [100, 100, 100, 100, 180], 390, 80, 4, 1],
    ["an active tab that fits stays in place", [100, 100, 100, 100, 100], 390, 80, 1, 3],
    ["nothing fits beside the last tab", [300, 300], 250, 80, 0, 0],
  ])("%s", (_name, widths, bar, more, active, count) => {
    expect(visibleTabCount(widths, bar, more, active)).toBe(count);
  });
});

// jsdom has no layout: every measured tab is 100 px wide, the bar 420 px.
const offsetWidth = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetWidth");
const clientWidth = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientWidth");
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, "offsetWidth", { configurable: true, get: () => 96 });
  Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 420 });
});
afterAll(() => {
  if (offsetWidth) Object.defineProperty(HTMLElement.prototype, "offsetWidth", offsetWidth);
  if (clientWidth) Object.defineProperty(HTMLElement.prototype, "clientWidth", clientWidth);
});
afterEach(cleanup);

describe("overflow tabs", () => {
  it("with eight methods on a narrow bar, choosing one from the list shows its name on the last tab", () => {
    const names = ["Inny przewoźnik", ...Array.from({ length: 8 }, (_, i) => `Metoda ${i + 1}`)];
    let active = names[0];
    const tabs = () => names.map((n) => ({ id: n, content: <span>{n}</span> }));
    const view = render(<OverflowTabs tabs={tabs()} active={active} onChoose={(id) => (active = id)} moreLabel="Więcej" />);
    const bar = screen.getByRole("tablist");
    // 420 px hold three tabs of 100 px beside "Więcej".
    expect(within(bar).getAllByRole("tab").map((t) => t.textContent)).toEqual(["Inny przewoźnik", "Metoda 1", "Metoda 2", "Więcej"]);
    fireEvent.click(within(bar).getByRole("tab", { name: "Więcej" }));
    const list = screen.getByRole("listbox", { name: "Więcej" });
    expect(within(list).getAllByRole("option")).toHaveLength(6);
    fireEvent.click(within(list).getByRole("button", { name: "Metoda 7" }));
    expect(active).toBe("Metoda 7");
    expect(screen.queryByRole("listbox")).toBeNull();

    view.rerender(<OverflowTabs tabs={tabs()} active={active} onChoose={(id) => (active = id)} moreLabel="Więcej" />);
    const last = within(screen.getByRole("tablist")).getAllByRole("tab").at(-1)!;
    expect(last.textContent).toBe("Metoda 7");
    expect(last.getAttribute("aria-selected")).toBe("true");
    // Escape closes the list again.
    fireEvent.click(last);
    expect(screen.getByRole("listbox")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});
