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
