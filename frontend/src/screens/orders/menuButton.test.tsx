// A menu's choice takes away the item that had the focus: the focus goes back to the menu's button.
import "../../i18n";
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { MenuButton, MenuItem } from "./parts";

function SyncMenu(props: { onSync: () => void }) {
  return (
    <>
      <MenuButton label="Synchronizacja" button={() => <span>Synchronizacja</span>}>
        {(close) => (
          <MenuItem onSelect={() => { close(); props.onSync(); }}>Synchronizuj teraz</MenuItem>
        )}
      </MenuButton>
      <button type="button">Inne</button>
    </>
  );
}

describe("a menu", () => {
  it("gives the focus back to its button after a choice made with the keyboard or the pointer", () => {
    const onSync = vi.fn();
    render(<SyncMenu onSync={onSync} />);
    const trigger = screen.getByRole("button", { name: "Synchronizacja" });
    for (let round = 0; round < 2; round++) {
      fireEvent.click(trigger);
      const item = screen.getByRole("menuitemradio", { name: "Synchronizuj teraz" });
      item.focus();
      fireEvent.click(item);
      expect(screen.queryByRole("menu")).toBeNull();
      expect(document.activeElement).toBe(trigger);
    }
    expect(onSync).toHaveBeenCalledTimes(2);
  });

  it("leaves the focus where a press elsewhere took it", () => {
    render(<SyncMenu onSync={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Synchronizacja" }));
    const other = screen.getByRole("button", { name: "Inne" });
    other.focus();
    fireEvent.pointerDown(other);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(other);
  });
});

function IntervalMenu(props: { running: boolean }) {
  return (
    <MenuButton label="Synchronizacja: co 10 min" button={() => <span>Synchronizacja: co 10 min</span>}>
      {(close) => (
        <>
          {["co 5 min", "co 10 min", "co 15 min", "wyłączona"].map((label) => (
            <MenuItem key={label} checked={label === "co 10 min"} disabled={props.running && label === "co 15 min"} onSelect={close}>
              {label}
            </MenuItem>
          ))}
          <MenuItem onSelect={close}>Synchronizuj teraz</MenuItem>
        </>
      )}
    </MenuButton>
  );
}

describe("a menu by keyboard", () => {
  const focused = () => document.activeElement?.textContent?.replace("✓", "");

  it("opens on its first item and moves by the arrows, Home and End, round at the ends", () => {
    render(<IntervalMenu running={false} />);
    fireEvent.click(screen.getByRole("button", { name: "Synchronizacja: co 10 min" }));
    expect(focused()).toBe("co 5 min");
    const key = (k: string) => fireEvent.keyDown(document.activeElement!, { key: k });
    const seen = ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowUp", "End", "Home", "ArrowUp"].map((k) => {
      key(k);
      return focused();
    });
    expect(seen).toEqual(["co 10 min", "co 15 min", "wyłączona", "Synchronizuj teraz", "co 5 min", "Synchronizuj teraz", "Synchronizuj teraz", "co 5 min", "Synchronizuj teraz"]);
  });

  it("passes over a disabled item and gives the focus back to its button on Escape", () => {
    render(<IntervalMenu running />);
    const trigger = screen.getByRole("button", { name: "Synchronizacja: co 10 min" });
    fireEvent.click(trigger);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(focused()).toBe("wyłączona");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });
});
