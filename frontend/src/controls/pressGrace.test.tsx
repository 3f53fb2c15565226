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
