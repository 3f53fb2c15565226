import { fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import "../i18n";
import { Button } from "./Button";
import { Modal } from "./Modal";
import { PRESS_GRACE_MS } from "./pressGrace";

// The rule reads the monotonic clock only: each test moves it by hand.
let clock = 10_000;
beforeEach(() => {
  clock = 10_000;
  vi.spyOn(performance, "now").mockImplementation(() => clock);
});

/** A press as the browser makes it: a click of the pointer (its click count) or of a key. */
type Press = "click" | "second click" | "Enter";
function press(el: HTMLElement, how: Press): void {
  if (how === "Enter") {
    fireEvent.keyDown(el, { key: "Enter" });
    fireEvent.click(el, { detail: 0 });
    fireEvent.keyUp(el, { key: "Enter" });
  } else fireEvent.click(el, { detail: how === "click" ? 1 : 2 });
}

/**
 * The shape of the confirmations in the screens: pressing the first button turns the pair into the
 * question's answers in the same place, so React reuses the pressed node for the first answer.
 */
function InPlace(props: { onConfirm: () => void; onCancel: () => void }) {
  const [asking, setAsking] = useState(false);
  return asking ? (
    <>
      <Button onClick={props.onConfirm}>Potwierdź</Button>
      <Button onClick={() => { props.onCancel(); setAsking(false); }}>Anuluj</Button>
    </>
  ) : (
    <>
      <Button onClick={() => setAsking(true)}>Zamów</Button>
      <Button onClick={() => setAsking(true)}>Zamów i zapłać</Button>
    </>
  );
}

describe("a press never answers the question it opened", () => {
  it.each<{ name: string; opener: string; first: Press; second: Press; lands: string }>([
    { name: "a double click lands on the confirmation", opener: "Zamów", first: "click", second: "second click", lands: "Potwierdź" },
    { name: "a second Enter lands on the confirmation in the pressed node", opener: "Zamów", first: "Enter", second: "Enter", lands: "Potwierdź" },
    { name: "a second Enter lands on the answer that took the pressed node", opener: "Zamów i zapłać", first: "Enter", second: "Enter", lands: "Anuluj" },
    { name: "a double click lands on the answer beside", opener: "Zamów i zapłać", first: "click", second: "second click", lands: "Anuluj" },
  ])("$name: one step", ({ opener, first, second, lands }) => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(<InPlace onConfirm={onConfirm} onCancel={onCancel} />);
    press(screen.getByRole("button", { name: opener }), first);
    clock += 120;
    press(screen.getByRole("button", { name: lands }), second);
    expect(onConfirm).not.toHaveBeenCalled();
    expect(onCancel).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Potwierdź" })).toBeTruthy();
  });

  it.each<{ name: string; after: number; how: Press; taken: boolean }>([
    { name: "a single click of the pointer is a choice of its own", after: 50, how: "click", taken: true },
    { name: "Enter just before the grace ends is still the first press's tail", after: PRESS_GRACE_MS - 1, how: "Enter", taken: false },
    { name: "Enter once the grace is over is taken", after: PRESS_GRACE_MS, how: "Enter", taken: true },
    { name: "a double click's second click once the grace is over is taken", after: PRESS_GRACE_MS, how: "second click", taken: true },
  ])("$name", ({ after, how, taken }) => {
    const onConfirm = vi.fn();
    render(<InPlace onConfirm={onConfirm} onCancel={() => undefined} />);
    press(screen.getByRole("button", { name: "Zamów" }), "click");
    clock += after;
    press(screen.getByRole("button", { name: "Potwierdź" }), how);
    expect(onConfirm).toHaveBeenCalledTimes(taken ? 1 : 0);
  });

  it.each<{ name: string; between: (el: HTMLElement) => void }>([
    { name: "typing", between: (el) => fireEvent.keyDown(el, { key: "a" }) },
    { name: "a text put into a field", between: (el) => fireEvent.input(el) },
    { name: "a Tab", between: (el) => fireEvent.keyDown(el, { key: "Tab" }) },
  ])("takes an Enter at once after $name: a step of the seller's own, no tail of the press", ({ between }) => {
    const onConfirm = vi.fn();
    render(<><input aria-label="Uwagi" /><InPlace onConfirm={onConfirm} onCancel={() => undefined} /></>);
    press(screen.getByRole("button", { name: "Zamów" }), "click");
    clock += 100;
    between(screen.getByRole("textbox", { name: "Uwagi" }));
    press(screen.getByRole("button", { name: "Potwierdź" }), "Enter");
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it("keeps taking quick presses on controls that stayed as they were", () => {
    const onClick = vi.fn();
    render(<><Button onClick={onClick}>Dalej</Button><Button onClick={onClick}>Wstecz</Button></>);
    press(screen.getByRole("button", { name: "Dalej" }), "click");
    press(screen.getByRole("button", { name: "Dalej" }), "second click");
    press(screen.getByRole("button", { name: "Wstecz" }), "Enter");
    expect(onClick).toHaveBeenCalledTimes(3);
  });

  it("presses once for a held Enter", () => {
    render(<Button onClick={() => undefined}>Zapisz</Button>);
    const button = screen.getByRole("button", { name: "Zapisz" });
    expect(fireEvent.keyDown(button, { key: "Enter" })).toBe(true);
    // A repeat's default (the browser's click) is prevented.
    expect(fireEvent.keyDown(button, { key: "Enter", repeat: true })).toBe(false);
  });
});

/** A form in a dialog whose save closes it and gives the focus back to the opener. */
function FormBehindOpener(props: { onOpen: () => void }) {
  const [open, setOpen] = useState(false);
  const opener = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button ref={opener} type="button" onClick={() => { props.onOpen(); setOpen(true); }}>Dodaj nadawcę</button>
      <Modal open={open} label="Nadawca" onClose={() => setOpen(false)}>
        <form onSubmit={(e) => { e.preventDefault(); setOpen(false); }}>
          <input aria-label="Nazwa" />
          <Button type="submit">Zapisz</Button>
        </form>
      </Modal>
    </>
  );
}

describe("a form that closes", () => {
  it("gives the focus back to an opener that does not take the second Enter", () => {
    const onOpen = vi.fn();
    render(<FormBehindOpener onOpen={onOpen} />);
    const opener = screen.getByRole("button", { name: "Dodaj nadawcę" });
    opener.focus();
    press(opener, "Enter");
    expect(onOpen).toHaveBeenCalledTimes(1);
    clock += 2000;
    press(screen.getByRole("button", { name: "Zapisz" }), "Enter");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
    clock += 150;
    press(opener, "Enter");
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    clock += PRESS_GRACE_MS;
    press(opener, "Enter");
    expect(onOpen).toHaveBeenCalledTimes(2);
  });

  it("keeps a dialog open when the second click of the double click that opened it lands on the backdrop", () => {
    render(<FormBehindOpener onOpen={() => undefined} />);
    press(screen.getByRole("button", { name: "Dodaj nadawcę" }), "click");
    const backdrop = screen.getByRole("dialog").parentElement!.parentElement!;
    clock += 100;
    fireEvent.pointerDown(backdrop);
    expect(screen.queryByRole("dialog")).not.toBeNull();
    clock += PRESS_GRACE_MS;
    fireEvent.pointerDown(backdrop);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

/** An import whose first press swaps in its question: the dialog changes size under the pointer. */
function ImportDialog(props: { onImport: () => void }) {
  const [asking, setAsking] = useState(false);
  return (
    <Modal open label="Import magazynu" onClose={() => undefined}>
      {asking ? (
        <Button onClick={props.onImport}>Tak, wymaż</Button>
      ) : (
        <div>
          <p>Plik: magazyn.json</p>
          <Button onClick={() => setAsking(true)}>Zaimportuj i wymaż obecny magazyn</Button>
        </div>
      )}
    </Modal>
  );
}

describe("the tail of a press in a dialog", () => {
  it("keeps the backdrop from the press that changed what the dialog shows", async () => {
    const onClose = vi.fn();
    function Changing() {
      const [asking, setAsking] = useState(false);
      return (
        <Modal open label="Import" onClose={onClose}>
          {asking ? <p>Na pewno?</p> : <Button onClick={() => setAsking(true)}>Zaimportuj i wymaż obecny magazyn</Button>}
        </Modal>
      );
    }
    render(<Changing />);
    clock += 5000;
    press(screen.getByRole("button", { name: "Zaimportuj i wymaż obecny magazyn" }), "click");
    // The dialog's watch of its changes runs before the browser's next event.
    await Promise.resolve();
    const backdrop = screen.getByRole("dialog").parentElement!.parentElement!;
    clock += 150;
    fireEvent.pointerDown(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    clock += PRESS_GRACE_MS;
    fireEvent.pointerDown(backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("leaves the focus on the dialog's control when a later click of the double click falls beside it", () => {
    render(<FormBehindOpener onOpen={() => undefined} />);
    const opener = screen.getByRole("button", { name: "Dodaj nadawcę" });
    opener.focus();
    press(opener, "click");
    const field = screen.getByRole("textbox", { name: "Nazwa" });
    expect(document.activeElement).toBe(field);
    const backdrop = screen.getByRole("dialog").parentElement!.parentElement!;
    clock += 120;
    // Its default (the focus moving to what was pressed) is prevented, on the backdrop and beside.
    expect(fireEvent.mouseDown(backdrop, { detail: 2 })).toBe(false);
    expect(fireEvent.mouseDown(screen.getByRole("dialog"), { detail: 2 })).toBe(false);
    // A press on the field itself, or a new single click, is the seller's own.
    expect(fireEvent.mouseDown(field, { detail: 2 })).toBe(true);
    expect(fireEvent.mouseDown(screen.getByRole("dialog"), { detail: 1 })).toBe(true);
  });

  it("keeps the focus on the pressed control when the later click of its double click falls beside it", () => {
    render(
      <main tabIndex={-1}>
        <p>Paczka 1: podaj wagę i wymiary</p>
        <Button onClick={() => undefined}>Nadaj</Button>
      </main>,
    );
    const text = screen.getByText(/^Paczka 1/);
    // After a press on a control: the screen's content does not take the focus from it.
    press(screen.getByRole("button", { name: "Nadaj" }), "click");
    clock += 150;
    expect(fireEvent.mouseDown(text, { detail: 2 })).toBe(false);
    // A double click on the text itself (selecting a word) is the seller's own.
    clock += PRESS_GRACE_MS;
    fireEvent.click(text, { detail: 1 });
    clock += 100;
    expect(fireEvent.mouseDown(text, { detail: 2 })).toBe(true);
  });

  it("takes the focus back when it falls from the dialog to the page", async () => {
    render(<ImportDialog onImport={() => undefined} />);
    const button = screen.getByRole("button", { name: "Zaimportuj i wymaż obecny magazyn" });
    expect(document.activeElement).toBe(button);
    button.blur();
    await Promise.resolve();
    expect(document.activeElement).toBe(button);
  });
});

/** Accounts whose dialog, once answered, takes away its opener (repaired) or the whole row (disconnected). */
function Accounts(props: { outcome: "repaired" | "removed" | "drawn anew" }) {
  const [accounts, setAccounts] = useState([
    { name: "demo-allegro-stare", broken: false, id: 1 },
    { name: "demo-allegro", broken: true, id: 2 },
    { name: "demo-erli", broken: false, id: 3 },
  ]);
  const [open, setOpen] = useState<string | null>(null);
  return (
    <main tabIndex={-1}>
      <table>
        <tbody>
          {accounts.map((a) => (
            <tr key={a.id} aria-label={a.name}>
              <td>{a.name}</td>
              <td>{a.broken && <button type="button" onClick={() => setOpen(a.name)}>Połącz ponownie</button>}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <Modal open={open !== null} label="Klucze" onClose={() => setOpen(null)}>
        <Button
          onClick={() => {
            setAccounts((all) =>
              props.outcome === "removed" ? all.filter((a) => a.name !== open)
              // A new integration in the account's place, listed after the others.
              : props.outcome === "drawn anew" ? [...all.filter((a) => a.name !== open), { name: open!, broken: false, id: 4 }]
              : all.map((a) => (a.name === open ? { ...a, broken: false } : a)),
            );
            setOpen(null);
          }}
        >
          Zapisz
        </Button>
      </Modal>
    </main>
  );
}

describe("the focus after a dialog whose opener is gone", () => {
  it.each([
    { outcome: "repaired" as const, row: "demo-allegro" },
    { outcome: "removed" as const, row: "demo-erli" },
    { outcome: "drawn anew" as const, row: "demo-allegro" },
  ])("goes to the opener's row when the account is $outcome", ({ outcome, row }) => {
    render(<Accounts outcome={outcome} />);
    const opener = screen.getByRole("button", { name: "Połącz ponownie" });
    opener.focus();
    press(opener, "Enter");
    clock += 2000;
    press(screen.getByRole("button", { name: "Zapisz" }), "click");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement?.getAttribute("aria-label")).toBe(row);
  });
});
