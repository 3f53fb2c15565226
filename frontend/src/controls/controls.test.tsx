import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../i18n";
import { accountFilterText } from "./AccountDropdowns";
import { Button } from "./Button";
import { FormField, readNumberInput, type FormValue } from "./FormField";
import { SEARCH_MAX_LENGTH, SearchInput, TextInput } from "./fields";
import { Modal } from "./Modal";
import { pageView, Pagination } from "./Pagination";
import { PlatformLogo } from "./PlatformLogo";
import { SelectionToolbar } from "./SelectionToolbar";
import { TabBar, tabCountText } from "./tabs";
import { useState } from "react";

afterEach(() => vi.useRealTimers());

describe("button", () => {
  it("ignores a second click within the cool-down", () => {
    vi.useFakeTimers();
    const onClick = vi.fn();
    render(<Button cooldownMs={1000} onClick={onClick}>Nadaj</Button>);
    const button = screen.getByRole("button");
    fireEvent.click(button);
    vi.advanceTimersByTime(300);
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(900);
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(2);
  });

  it.each([
    // [what, busy, disabled, native disabled, aria-disabled, aria-busy, presses taken]
    ["idle", false, false, false, null, null, 1],
    ["disabled", false, true, true, null, null, 0],
    ["busy", true, false, false, "true", "true", 0],
    ["busy and disabled", true, true, false, "true", "true", 0],
  ] as const)("a %s button", (_what, busy, disabled, nativeDisabled, ariaDisabled, ariaBusy, taken) => {
    const onClick = vi.fn();
    render(<Button isLoading={busy} disabled={disabled} onClick={onClick}>Zapisz</Button>);
    const button = screen.getByRole("button") as HTMLButtonElement;
    expect(button.disabled).toBe(nativeDisabled);
    expect(button.getAttribute("aria-disabled")).toBe(ariaDisabled);
    expect(button.getAttribute("aria-busy")).toBe(ariaBusy);
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(taken);
  });

  it("keeps the focus while busy, and a second Enter neither presses it nor sends its form again", async () => {
    const sent = vi.fn();
    let finish: () => void = () => {};
    function Form() {
      const [busy, setBusy] = useState(false);
      return (
        <form
          onSubmit={(event) => {
            event.preventDefault();
            sent();
            setBusy(true);
            finish = () => setBusy(false);
          }}
        >
          <input aria-label="Klucz" />
          <Button type="submit" isLoading={busy}>Podłącz</Button>
          <button type="button">Sprawdź instrukcję</button>
        </form>
      );
    }
    render(<Form />);
    const submit = screen.getByRole("button", { name: "Podłącz" });
    submit.focus();
    fireEvent.click(submit);
    await waitFor(() => expect(submit.getAttribute("aria-busy")).toBe("true"));
    expect(document.activeElement).toBe(submit);
    expect(submit.tabIndex).toBe(0);
    // A second press of the busy submit button sends nothing.
    fireEvent.click(submit);
    expect(sent).toHaveBeenCalledTimes(1);
    act(() => finish());
    await waitFor(() => expect(submit.getAttribute("aria-busy")).toBeNull());
    expect(document.activeElement).toBe(submit);
    fireEvent.click(submit);
    expect(sent).toHaveBeenCalledTimes(2);
  });
});

describe("pagination", () => {
  it.each([
    [0, 20, 0, { pages: 1, index: 0, from: 0, to: 0 }],
    [45, 20, 7, { pages: 3, index: 2, from: 41, to: 45 }],
    [40, 20, 1, { pages: 2, index: 1, from: 21, to: 40 }],
  ])("total %i, size %i, index %i", (total, size, index, expected) => {
    expect(pageView(total, size, index)).toEqual(expected);
  });

  it("with nothing to show both buttons are disabled", () => {
    render(<Pagination total={0} pageSize={20} pageSizeOptions={[20, 50]} pageIndex={0} onPageIndexChange={() => {}} onPageSizeChange={() => {}} />);
    expect(screen.getByText("Wyświetlanie 0–0 z 0")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Poprzednia strona" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Następna strona" })).toHaveProperty("disabled", true);
  });
});

describe("tab counts", () => {
  it("caps reserved counts at 9999+", () => {
    expect(tabCountText(10500, true)).toBe("9999+");
    expect(tabCountText(10500, false)).toBe("10500");
    expect(tabCountText(9999, true)).toBe("9999");
  });
});

describe("modal", () => {
  it("closes on Escape and on a press that starts on the backdrop, not on the content", () => {
    const onClose = vi.fn();
    render(
      <Modal open label="Okno" onClose={onClose}>
        <p>Treść</p>
      </Modal>,
    );
    fireEvent.pointerDown(screen.getByText("Treść"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.pointerDown(screen.getByRole("dialog").parentElement!.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("modal focus between steps", () => {
  // A confirmation in two steps in one box, the way "Odłącz" leads on to "Czy na pewno?".
  function Steps() {
    const [open, setOpen] = useState(false);
    const [step, setStep] = useState(1);
    const [busy, setBusy] = useState(false);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          Otwórz
        </button>
        <Modal open={open} label="Okno" onClose={() => setOpen(false)}>
          {step === 1 ? (
            <button type="button" onClick={() => setStep(2)}>
              Dalej
            </button>
          ) : (
            <>
              <p>Czy na pewno?</p>
              <button type="button" disabled={busy} onClick={() => setOpen(false)}>
                Anuluj
              </button>
              <button type="button" disabled={busy} onClick={() => setBusy(true)}>
                Zatwierdź
              </button>
              {busy && <input aria-label="Powód" />}
            </>
          )}
        </Modal>
      </>
    );
  }

  it("moves the focus into each step that takes away or disables the control that had it", async () => {
    render(<Steps />);
    const opener = screen.getByRole("button", { name: "Otwórz" });
    opener.focus();
    fireEvent.click(opener);
    const next = screen.getByRole("button", { name: "Dalej" });
    expect(document.activeElement).toBe(next);
    fireEvent.click(next);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Anuluj" })));

    const approve = screen.getByRole("button", { name: "Zatwierdź" });
    approve.focus();
    fireEvent.click(approve);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Powód" })));
  });

  it("leaves alone a focus the seller put on another control of the step", async () => {
    render(<Steps />);
    fireEvent.click(screen.getByRole("button", { name: "Otwórz" }));
    fireEvent.click(screen.getByRole("button", { name: "Dalej" }));
    const approve = await screen.findByRole("button", { name: "Zatwierdź" });
    approve.focus();
    // A change elsewhere in the box does not take it away.
    screen.getByText("Czy na pewno?").textContent = "Na pewno?";
    await Promise.resolve();
    expect(document.activeElement).toBe(approve);
  });
});

describe("modal focus", () => {
  it.each([
    { name: "gone", opener: (open: boolean, setOpen: (v: boolean) => void) => (open ? null : <button type="button" onClick={() => setOpen(true)}>Połącz ponownie</button>) },
    // Waiting for the list the closing dialog asked for.
    { name: "disabled", opener: (open: boolean, setOpen: (v: boolean) => void, waiting: boolean) => <button type="button" disabled={open || waiting} onClick={() => setOpen(true)}>Połącz ponownie</button> },
  ])("gives the focus to the screen when its opener is $name by the time it closes", ({ opener }) => {
    function Screen() {
      const [open, setOpenState] = useState(false);
      const [waiting, setWaiting] = useState(false);
      const setOpen = (v: boolean) => {
        setOpenState(v);
        if (!v) setWaiting(true);
      };
      return (
        <main tabIndex={-1}>
          {opener(open, setOpen, waiting)}
          <Modal open={open} label="Naprawa" onClose={() => setOpen(false)}>
            <button type="button" onClick={() => setOpen(false)}>Zamknij</button>
          </Modal>
        </main>
      );
    }
    render(<Screen />);
    const button = screen.getByRole("button", { name: "Połącz ponownie" });
    button.focus();
    fireEvent.click(button);
    fireEvent.click(screen.getByRole("button", { name: "Zamknij" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement?.tagName).toBe("MAIN");
  });

  function Page(props: { autoFocusField?: boolean }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          Otwórz
        </button>
        <Modal open={open} label="Okno" onClose={() => setOpen(false)}>
          <button type="button">Pierwszy</button>
          <input aria-label="Pole" autoFocus={props.autoFocusField} />
          <button type="button" onClick={() => setOpen(false)}>
            Ostatni
          </button>
        </Modal>
      </>
    );
  }

  it("takes the focus when it opens, keeps Tab inside and gives the focus back when it closes", () => {
    render(<Page />);
    const opener = screen.getByRole("button", { name: "Otwórz" });
    opener.focus();
    fireEvent.click(opener);
    const first = screen.getByRole("button", { name: "Pierwszy" });
    const last = screen.getByRole("button", { name: "Ostatni" });
    expect(document.activeElement).toBe(first);

    last.focus();
    fireEvent.keyDown(last, { key: "Tab" });
    expect(document.activeElement).toBe(first);
    fireEvent.keyDown(first, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(last);
    // Focus that got behind the dialog comes back in with the next Tab.
    opener.focus();
    fireEvent.keyDown(opener, { key: "Tab" });
    expect(document.activeElement).toBe(first);

    fireEvent.click(last);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("leaves the focus on a field that took it itself, and gives it back to the opener on closing", () => {
    render(<Page autoFocusField />);
    const opener = screen.getByRole("button", { name: "Otwórz" });
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Pole" }));
    fireEvent.click(screen.getByRole("button", { name: "Ostatni" }));
    expect(document.activeElement).toBe(opener);
  });
});

describe("modal opened from a modal that closes", () => {
  // "Dodaj integrację" opens a picker; choosing a platform in it closes the picker and opens that
  // platform's dialog, whose opener (the choice) is gone by the time it closes.
  function Picker() {
    const [shown, setShown] = useState<"none" | "picker" | "connect">("none");
    return (
      <>
        <button type="button" onClick={() => setShown("picker")}>
          Dodaj integrację
        </button>
        <Modal open={shown === "picker"} label="Wybór" onClose={() => setShown("none")}>
          <button type="button" onClick={() => setShown("connect")}>
            ERLI
          </button>
        </Modal>
        <Modal open={shown === "connect"} label="Podłącz ERLI" onClose={() => setShown("none")}>
          <input aria-label="Klucz" />
        </Modal>
      </>
    );
  }

  it("gives the focus back to the control that opened the first one, not to the page body", () => {
    render(<Picker />);
    const opener = screen.getByRole("button", { name: "Dodaj integrację" });
    opener.focus();
    fireEvent.click(opener);
    const choice = screen.getByRole("button", { name: "ERLI" });
    expect(document.activeElement).toBe(choice);
    fireEvent.click(choice);
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Klucz" }));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});

describe("modal over a modal", () => {
  it("closes only the top one on Escape", () => {
    const outer = vi.fn();
    const inner = vi.fn();
    render(
      <>
        <Modal open label="Spód" onClose={outer}>
          <p>Spód</p>
        </Modal>
        <Modal open label="Wierzch" onClose={inner}>
          <p>Wierzch</p>
        </Modal>
      </>,
    );
    fireEvent.keyDown(document, { key: "Escape" });
    expect(inner).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
  });
});

describe("selection toolbar", () => {
  it("keeps its label while it fades out, then goes", () => {
    vi.useFakeTimers();
    const view = render(<SelectionToolbar count={1} label="1 zaznaczone" actions={[]} />);
    expect(screen.getByText("1 zaznaczone")).toBeTruthy();
    view.rerender(<SelectionToolbar count={0} label="0 zaznaczonych" actions={[]} />);
    expect(screen.getByText("1 zaznaczone")).toBeTruthy();
    act(() => vi.advanceTimersByTime(200));
    expect(screen.queryByText("1 zaznaczone")).toBeNull();
  });

  it("shows single-row actions only for exactly one row", () => {
    const actions = [{ id: "a", label: "Edytuj", onClick: () => {}, singleOnly: true }];
    const view = render(<SelectionToolbar count={2} label="2" actions={actions} />);
    expect(screen.queryByText("Edytuj")).toBeNull();
    view.rerender(<SelectionToolbar count={1} label="1" actions={actions} />);
    expect(screen.getByText("Edytuj")).toBeTruthy();
  });
});

describe("account filter", () => {
  const options = [
    { platform: "allegro", account: "a" },
    { platform: "erli", account: "b" },
  ];
  const labels = { all: "Wszystkie konta", many: (n: number) => `${n} konta` };
  it.each([
    [[], "Wszystkie konta"],
    [options, "Wszystkie konta"],
    [[options[1]], "ERLI · b"],
  ])("reads %j as %s", (selected, text) => {
    expect(accountFilterText(options, selected, labels)).toBe(text);
  });
  it("uses the empty label and the many label", () => {
    expect(accountFilterText(options, [], { ...labels, empty: "Brak" })).toBe("Brak");
    expect(accountFilterText([...options, { platform: "x", account: "c" }], options, labels)).toBe("2 konta");
  });
});

describe("form field", () => {
  it("an emptied number field reports none, not 0; a non-number is ignored", () => {
    expect(readNumberInput("")).toEqual({ value: null });
    expect(readNumberInput("12.5")).toEqual({ value: 12.5 });
    expect(readNumberInput("abc")).toBeUndefined();
    const onChange = vi.fn();
    render(<FormField control={{ kind: "number", value: 5 }} label="Ilość" required onChange={onChange} />);
    expect(screen.getByText("Ilość *")).toBeTruthy();
    fireEvent.change(screen.getByRole("spinbutton"), { target: { value: "" } });
    expect(onChange).toHaveBeenLastCalledWith(null);
  });

  it("shows the minimum, the counter and a blank read-only value", () => {
    render(<FormField control={{ kind: "text", value: "ab", minLength: 3, maxLength: 10 }} onChange={() => {}} />);
    expect(screen.getByText("min. 3")).toBeTruthy();
    expect(screen.getByText("2 / 10")).toBeTruthy();
    render(<FormField control={{ kind: "readOnly", value: { kind: "raw", text: "  " } }} onChange={() => {}} />);
    expect(screen.getByText("brak")).toBeTruthy();
  });
});

describe("platform logo", () => {
  it("falls back to the label's first letter when the logo fails", () => {
    render(<PlatformLogo platform="allegro" label="Allegro" />);
    fireEvent.error(screen.getByRole("img"));
    expect(screen.getByText("A")).toBeTruthy();
    render(<PlatformLogo platform="unknown" label="nowa platforma" />);
    expect(screen.getByText("N")).toBeTruthy();
  });
});

describe("tab bar keyboard", () => {
  function Tabs(props: { onChange: (v: string) => void }) {
    const [value, setValue] = useState("b");
    return (
      <TabBar
        label="Status"
        value={value}
        onChange={(v) => {
          setValue(v);
          props.onChange(v);
        }}
        options={[{ value: "a", label: "A" }, { value: "b", label: "B" }, { value: "c", label: "C", disabled: true }, { value: "d", label: "D" }]}
      />
    );
  }

  it("is one Tab stop, and the arrows, Home and End choose the tab they reach, past disabled ones", () => {
    const chosen: string[] = [];
    render(<Tabs onChange={(v) => chosen.push(v)} />);
    const tab = (name: string) => screen.getByRole("tab", { name });
    expect(["A", "B", "C", "D"].map((n) => tab(n).tabIndex)).toEqual([-1, 0, -1, -1]);
    tab("B").focus();
    fireEvent.keyDown(tab("B"), { key: "ArrowRight" });
    expect(document.activeElement).toBe(tab("D"));
    fireEvent.keyDown(tab("D"), { key: "ArrowRight" });
    expect(document.activeElement).toBe(tab("A"));
    fireEvent.keyDown(tab("A"), { key: "ArrowLeft" });
    fireEvent.keyDown(tab("D"), { key: "Home" });
    fireEvent.keyDown(tab("A"), { key: "End" });
    expect(chosen).toEqual(["d", "a", "d", "a", "d"]);
    expect(["A", "B", "C", "D"].map((n) => tab(n).tabIndex)).toEqual([-1, -1, -1, 0]);
    expect(tab("D").getAttribute("aria-selected")).toBe("true");
  });
});

describe("search box", () => {
  function Box(props: { initial: string }) {
    const [text, setText] = useState(props.initial);
    return <SearchInput label="Szukaj" value={text} onChange={setText} />;
  }

  it("holds the program's bound and says so once it is full", () => {
    render(<Box initial={"ż".repeat(SEARCH_MAX_LENGTH - 1)} />);
    const box = screen.getByRole("textbox", { name: "Szukaj" }) as HTMLInputElement;
    expect(screen.queryByRole("status")).toBeNull();
    // A paste past the bound keeps the bound's characters, an emoji at the edge whole or not at all.
    fireEvent.change(box, { target: { value: `${"ż".repeat(SEARCH_MAX_LENGTH - 1)}😀😀` } });
    expect(box.value).toBe(`${"ż".repeat(SEARCH_MAX_LENGTH - 1)}😀`);
    fireEvent.change(box, { target: { value: "ż".repeat(SEARCH_MAX_LENGTH) } });
    const hint = screen.getByRole("status");
    expect(hint.textContent).toBe(`Wyszukiwanie mieści najwyżej ${SEARCH_MAX_LENGTH} znaków.`);
    expect(box.getAttribute("aria-describedby")).toBe(hint.id);
  });

  it("never lets a screen raise the bound", () => {
    const onChange = vi.fn();
    render(<SearchInput label="Szukaj" value="" onChange={onChange} maxLength={10_000} />);
    fireEvent.change(screen.getByRole("textbox", { name: "Szukaj" }), { target: { value: "a".repeat(SEARCH_MAX_LENGTH + 5) } });
    expect(onChange).toHaveBeenLastCalledWith("a".repeat(SEARCH_MAX_LENGTH));
  });
});

describe("a field that cuts its text", () => {
  function Field(props: { maxLength: number; upperCase?: boolean }) {
    const [text, setText] = useState("");
    return <TextInput label="Kraj" value={text} maxLength={props.maxLength} upperCase={props.upperCase} onChange={setText} />;
  }

  // Upper-casing first ("ß" is "SS"), then a cut between the characters the seller sees, to the
  // program's count of characters (code points).
  it.each([
    { typed: "pl", max: 2, upperCase: true, kept: "PL" },
    { typed: "ßßß", max: 3, upperCase: true, kept: "SSS" },
    { typed: "ßß", max: 2, upperCase: true, kept: "SS" },
    { typed: "ﬃ", max: 3, upperCase: true, kept: "FFI" },
    { typed: "ﬃ", max: 2, upperCase: true, kept: "FF" },
    { typed: "🇵🇱", max: 2, upperCase: true, kept: "🇵🇱" },
    { typed: "👍🏽x", max: 2, upperCase: true, kept: "👍🏽" },
    { typed: "x👍🏽", max: 2, upperCase: true, kept: "X" },
    { typed: "eur", max: 3, upperCase: true, kept: "EUR" },
    { typed: "Łódź", max: 3, upperCase: false, kept: "Łód" },
  ])("keeps $kept of $typed (at most $max)", ({ typed, max, upperCase, kept }) => {
    render(<Field maxLength={max} upperCase={upperCase} />);
    const box = screen.getByRole("textbox", { name: "Kraj" }) as HTMLInputElement;
    fireEvent.change(box, { target: { value: typed } });
    expect(box.value).toBe(kept);
  });

  // An edit as the browser makes it: the box holds the new text, the caret where the edit ended.
  function edit(box: HTMLInputElement, text: string, caret: number) {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(box, text);
    box.setSelectionRange(caret, caret);
    box.dispatchEvent(new Event("input", { bubbles: true }));
  }

  it("refuses a letter typed into a full box, keeping its text and caret", () => {
    function Held() {
      const [text, setText] = useState("PL");
      return <TextInput label="Kraj" value={text} maxLength={2} upperCase onChange={setText} />;
    }
    render(<Held />);
    const box = screen.getByRole("textbox", { name: "Kraj" }) as HTMLInputElement;
    edit(box, "ePL", 1);
    expect(box.value).toBe("PL");
    expect([box.selectionStart, box.selectionEnd]).toEqual([0, 0]);
    edit(box, "PeL", 2);
    expect(box.value).toBe("PL");
    expect(box.selectionStart).toBe(1);
    // Room made first, the letter goes in where it was typed.
    edit(box, "L", 0);
    edit(box, "dL", 1);
    expect(box.value).toBe("DL");
    expect(box.selectionStart).toBe(1);
  });

  it("keeps a full form field's text when a combining mark or a joiner comes after it", () => {
    function Controlled() {
      const [value, setValue] = useState<FormValue | undefined>("abe");
      return <FormField label="Opis" control={{ kind: "text", value: "", maxLength: 3 }} value={value} onChange={setValue} />;
    }
    render(<Controlled />);
    const box = screen.getByRole("textbox") as HTMLInputElement;
    edit(box, "abe\u0301", 4);
    expect(box.value).toBe("abe");
    edit(box, "a", 1);
    edit(box, "a\u{1F468}", 3);
    edit(box, "a\u{1F468}\u200D", 4);
    expect(box.value).toBe("a\u{1F468}");
    expect(screen.getByText("2 / 3")).toBeTruthy();
  });

  it("cuts a form field of the program's controls the same way and counts what it keeps", () => {
    function Controlled() {
      const [value, setValue] = useState<FormValue | undefined>(undefined);
      return <FormField label="Opis" control={{ kind: "text", value: "", maxLength: 3 }} value={value} onChange={setValue} />;
    }
    render(<Controlled />);
    const box = screen.getByRole("textbox") as HTMLInputElement;
    fireEvent.change(box, { target: { value: "ab👍🏽" } });
    expect(box.value).toBe("ab");
    fireEvent.change(box, { target: { value: "a😀" } });
    expect(box.value).toBe("a😀");
    expect(screen.getByText("2 / 3")).toBeTruthy();
  });
});
