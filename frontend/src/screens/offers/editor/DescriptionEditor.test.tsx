// The description control as the seller uses it: the form chosen by the caps, the toolbar the
// caps allow, the counter, and the sections with their layouts, copies and image slots.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import "../../../i18n";
import type { DescriptionCaps, DescriptionSection } from "./api";
import { DescriptionEditor } from "./DescriptionEditor";

function Harness(props: { caps: DescriptionCaps; sections: DescriptionSection[]; gallery?: string[]; seen: DescriptionSection[][] }) {
  const [sections, setSections] = useState(props.sections);
  return (
    <DescriptionEditor
      caps={props.caps}
      sections={sections}
      gallery={props.gallery ?? []}
      label="Opis"
      onChange={(next) => {
        props.seen.push(next);
        setSections(next);
      }}
    />
  );
}

const allegro: DescriptionCaps = { blocks: ["paragraph", "heading", "list"], marks: ["bold"], headingLevels: [1, 2], layouts: [["text"], ["image"], ["text", "image"]] };

describe("description control", () => {
  it("gives a text area for plain caps and counts past the advisory limit without cutting", () => {
    const seen: DescriptionSection[][] = [];
    render(<Harness caps={{ blocks: ["paragraph"], marks: [], maxChars: 10 }} sections={[]} seen={seen} />);
    const area = screen.getByRole("textbox", { name: "Opis" });
    fireEvent.change(area, { target: { value: "Pierwsza\nDruga\nTrzecia" } });
    expect(seen.at(-1)).toEqual([
      {
        slots: [
          {
            kind: "text",
            blocks: [
              { kind: "paragraph", spans: [{ text: "Pierwsza" }] },
              { kind: "paragraph", spans: [{ text: "Druga" }] },
              { kind: "paragraph", spans: [{ text: "Trzecia" }] },
            ],
          },
        ],
      },
    ]);
    expect(screen.getByTestId("description-counter").textContent).toBe("22 / 10");
  });

  it("shows only the toolbar buttons the caps allow", () => {
    render(<Harness caps={{ blocks: ["paragraph", "heading"], marks: ["bold"], headingLevels: [2, 3] }} sections={[]} seen={[]} />);
    const bar = screen.getByRole("toolbar");
    const names = within(bar)
      .getAllByRole("button")
      .map((b) => b.getAttribute("aria-label"));
    expect(names).toEqual(["Pogrubienie", "Nagłówek 2", "Nagłówek 3", "Cofnij", "Ponów"]);
    expect((within(bar).getByRole("button", { name: "Cofnij" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("duplicates a section as an independent copy and keeps a chosen image across layout changes", () => {
    const seen: DescriptionSection[][] = [];
    const gallery = ["https://img/a.jpg", "https://img/b.jpg"];
    render(<Harness caps={allegro} sections={[{ slots: [{ kind: "text", blocks: [] }, { kind: "image", url: "https://img/a.jpg" }] }]} gallery={gallery} seen={seen} />);
    fireEvent.click(screen.getByRole("button", { name: "Powiel sekcję" }));
    expect(screen.getAllByTestId("description-section")).toHaveLength(2);
    // The copy's image changed; the first section keeps its own.
    const copy = screen.getAllByTestId("description-section")[1];
    fireEvent.click(within(copy).getByRole("button", { name: "Zmień zdjęcie" }));
    fireEvent.click(within(copy).getAllByRole("button").find((b) => b.querySelector('img[src="https://img/b.jpg"]'))!);
    expect(seen.at(-1)!.map((s) => s.slots[1])).toEqual([
      { kind: "image", url: "https://img/a.jpg" },
      { kind: "image", url: "https://img/b.jpg" },
    ]);
    // The first section to text only and back: its image returns.
    const firstSection = () => screen.getAllByTestId("description-section")[0];
    fireEvent.click(within(firstSection()).getByRole("button", { name: "Układ: tekst" }));
    expect(seen.at(-1)![0].slots).toEqual([{ kind: "text", blocks: [] }]);
    fireEvent.click(within(firstSection()).getByRole("button", { name: "Układ: tekst + zdjęcie" }));
    expect(seen.at(-1)![0].slots).toEqual([{ kind: "text", blocks: [] }, { kind: "image", url: "https://img/a.jpg" }]);
    expect(within(firstSection()).getByRole("button", { name: "Układ: tekst + zdjęcie" }).getAttribute("aria-pressed")).toBe("true");
    // Up is disabled on the first; a new section follows the first layout, empty.
    expect((within(firstSection()).getByRole("button", { name: "Przesuń sekcję wyżej" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Dodaj sekcję" }));
    expect(seen.at(-1)![2]).toEqual({ slots: [{ kind: "text", blocks: [] }] });
  });

  it("clears a slot's image and tells when the gallery is empty", () => {
    const seen: DescriptionSection[][] = [];
    render(<Harness caps={allegro} sections={[{ slots: [{ kind: "image", url: "https://img/a.jpg" }] }]} seen={seen} />);
    fireEvent.click(screen.getByRole("button", { name: "Usuń zdjęcie z kolumny" }));
    expect(seen.at(-1)).toEqual([{ slots: [{ kind: "image", url: null }] }]);
    fireEvent.click(screen.getByRole("button", { name: "Wybierz zdjęcie z galerii" }));
    expect(screen.getByText("Galeria jest pusta — najpierw dodaj zdjęcia w polu „Zdjęcia”")).toBeTruthy();
  });
});

describe("rich editor", () => {
  it("shows the stored blocks the caps allow and takes new content from outside in the same editor", () => {
    const caps: DescriptionCaps = { blocks: ["paragraph", "list"], marks: ["bold"] };
    const first: DescriptionSection[] = [{ slots: [{ kind: "text", blocks: [{ kind: "heading", level: 1, spans: [{ text: "Nagłówek" }] }, { kind: "paragraph", spans: [{ text: "Akapit", bold: true }] }] }] }];
    const second: DescriptionSection[] = [{ slots: [{ kind: "text", blocks: [{ kind: "list", ordered: false, items: [[{ text: "nowy punkt" }]] }] }] }];
    const seen: DescriptionSection[][] = [];
    const view = (sections: DescriptionSection[]) => <DescriptionEditor caps={caps} sections={sections} gallery={[]} label="Opis" onChange={(s) => seen.push(s)} />;
    const { rerender } = render(view(first));
    const box = screen.getByRole("textbox", { name: "Opis" });
    expect(box.textContent).toBe("Akapit");
    expect(box.querySelector("strong")?.textContent).toBe("Akapit");
    rerender(view(second));
    expect(screen.getByRole("textbox", { name: "Opis" })).toBe(box);
    expect(box.querySelector("li")?.textContent).toBe("nowy punkt");
    expect(seen).toEqual([]);
  });
});
