// Description blocks: the form chosen by the caps, the text area's paragraphs, the editor's
// document and back, and a section's layout changes.
import { describe, expect, it } from "vitest";
import { EditorState, NodeSelection } from "prosemirror-state";
import type { DescriptionCaps, DescriptionSlot, OfferDescriptionBlock } from "./api";
import { blocksToDoc, changeLayout, descriptionForm, descriptionLength, docToBlocks, editorSchema, flattenBlocks, headingLevels, textToBlocks } from "./description";
import { moveImage } from "./RichEditor";

const allegro: DescriptionCaps = { blocks: ["paragraph", "heading", "list"], marks: ["bold"], headingLevels: [1, 2] };
const everything: DescriptionCaps = { blocks: ["paragraph", "heading", "list", "image"], marks: ["bold", "italic", "underline"], headingLevels: [2, 1, 3, 9] };

describe("form by caps", () => {
  it.each<[DescriptionCaps, string]>([
    [{ blocks: ["paragraph"], marks: [] }, "plain"],
    [{ blocks: ["paragraph"], marks: ["bold"] }, "rich"],
    [{ blocks: ["paragraph", "list"], marks: [] }, "rich"],
    [{ ...allegro, layouts: [["text"], ["image", "text"]] }, "sections"],
    [{ ...allegro, layouts: [] }, "rich"],
  ])("%j gives the %s form", (caps, form) => {
    expect(descriptionForm(caps)).toBe(form);
  });

  it("allows heading levels 1 to 6 in order, 1 and 2 when none are named", () => {
    expect(headingLevels(everything)).toEqual([1, 2, 3]);
    expect(headingLevels({ blocks: ["heading"], marks: [] })).toEqual([1, 2]);
  });

  it("turns three typed lines into one text slot of three paragraphs, an empty line into a paragraph without spans", () => {
    expect(textToBlocks("Kubek\n\nbiały")).toEqual([
      { kind: "paragraph", spans: [{ text: "Kubek" }] },
      { kind: "paragraph", spans: [] },
      { kind: "paragraph", spans: [{ text: "biały" }] },
    ]);
  });

  it("counts the characters of the flattened plain text, past the advisory limit", () => {
    const long = "ą".repeat(120);
    const sections = [{ slots: [{ kind: "text", blocks: [{ kind: "heading", level: 1, spans: [{ text: "ab" }] }] } as DescriptionSlot, { kind: "image", url: "x.jpg" } as DescriptionSlot] }, { slots: [{ kind: "text", blocks: textToBlocks(long) } as DescriptionSlot] }];
    // "ab", the image's empty text and the paragraph, joined by line breaks.
    expect(descriptionLength(sections)).toBe(2 + 1 + 0 + 1 + 120);
    expect(flattenBlocks(sections)[1]).toEqual({ kind: "image", url: "x.jpg" });
  });
});

describe("blocks and the editor's document", () => {
  const roundTrip = (caps: DescriptionCaps, blocks: OfferDescriptionBlock[]) => docToBlocks(blocksToDoc(editorSchema(caps), blocks));

  it("keeps paragraphs, headings, lists and images with their marks", () => {
    const blocks: OfferDescriptionBlock[] = [
      { kind: "heading", level: 2, spans: [{ text: "Tytuł" }] },
      { kind: "paragraph", spans: [{ text: "Gruby", bold: true }, { text: " i " }, { text: "pochyły", italic: true, underline: true }] },
      { kind: "list", ordered: true, items: [[{ text: "raz" }], [{ text: "dwa", bold: true }]] },
      { kind: "list", ordered: false, items: [[{ text: "x" }]] },
      { kind: "image", url: "https://img/a.jpg" },
    ];
    expect(roundTrip(everything, blocks)).toEqual(blocks);
  });

  it("drops what the caps do not allow: headings, images, marks and empty spans", () => {
    const blocks: OfferDescriptionBlock[] = [
      { kind: "heading", level: 1, spans: [{ text: "Nagłówek" }] },
      { kind: "paragraph", spans: [{ text: "" }, { text: "tekst", italic: true, bold: true }] },
      { kind: "image", url: "https://img/a.jpg" },
    ];
    expect(roundTrip({ blocks: ["paragraph", "list"], marks: ["bold"] }, blocks)).toEqual([{ kind: "paragraph", spans: [{ text: "tekst", bold: true }] }]);
  });

  it("gives an empty list of blocks as one empty paragraph", () => {
    expect(roundTrip(allegro, [])).toEqual([{ kind: "paragraph", spans: [] }]);
  });

  it("reads a list item holding two paragraphs as the first paragraph's text only", () => {
    const schema = editorSchema(allegro);
    const { nodes } = schema;
    const item = nodes.list_item.create(null, [nodes.paragraph.create(null, schema.text("pierwszy")), nodes.paragraph.create(null, schema.text("drugi"))]);
    const doc = nodes.doc.create(null, nodes.bullet_list.create(null, item));
    expect(docToBlocks(doc)).toEqual([{ kind: "list", ordered: false, items: [[{ text: "pierwszy" }]] }]);
  });

  it("moves a selected top-level image past its neighbour, and not past the ends", () => {
    const schema = editorSchema(everything);
    const doc = blocksToDoc(schema, [
      { kind: "image", url: "a.jpg" },
      { kind: "paragraph", spans: [{ text: "p" }] },
    ]);
    const first = EditorState.create({ doc, selection: NodeSelection.create(doc, 0) });
    expect(moveImage(-1)(first)).toBe(false);
    let moved: EditorState | null = null;
    expect(moveImage(1)(first, (tr) => (moved = first.apply(tr)))).toBe(true);
    const after = moved! as EditorState;
    expect(docToBlocks(after.doc)).toEqual([{ kind: "paragraph", spans: [{ text: "p" }] }, { kind: "image", url: "a.jpg" }]);
    expect((after.selection as NodeSelection).node.type.name).toBe("image");
    expect(moveImage(1)(after)).toBe(false);
  });
});

describe("section layouts", () => {
  const text: DescriptionSlot = { kind: "text", blocks: [{ kind: "paragraph", spans: [{ text: "opis" }] }] };
  it("sets a chosen image aside and brings it back with the layout", () => {
    const image: DescriptionSlot = { kind: "image", url: "a.jpg" };
    const narrowed = changeLayout([text, image], [], ["text"]);
    expect(narrowed).toEqual({ slots: [text], setAside: [image] });
    expect(changeLayout(narrowed.slots, narrowed.setAside, ["text", "image"])).toEqual({ slots: [text, image], setAside: [] });
  });
  it("discards an empty image slot and makes a new empty one when needed", () => {
    const narrowed = changeLayout([text, { kind: "image", url: null }], [], ["text"]);
    expect(narrowed.setAside).toEqual([]);
    expect(changeLayout(narrowed.slots, narrowed.setAside, ["image", "text"]).slots).toEqual([{ kind: "image", url: null }, text]);
  });
});
