// An offer description as blocks: flattening sections, the plain text and its length, the
// plain text area's paragraphs, changing a section's layout, and the rich-text editor's
// document schema with the conversions between blocks and documents.
import { Schema, type Mark, type MarkSpec, type Node as PMNode, type NodeSpec } from "prosemirror-model";
import type { DescriptionCaps, DescriptionSection, DescriptionSlot, DescriptionSlotKind, DescriptionSpan, OfferDescriptionBlock } from "./api";

/** The blocks of every text slot and one image block per image slot with an image, in order. */
export function flattenBlocks(sections: DescriptionSection[]): OfferDescriptionBlock[] {
  return sections.flatMap((s) =>
    s.slots.flatMap((slot): OfferDescriptionBlock[] => {
      if (slot.kind === "text") return slot.blocks;
      return slot.url ? [{ kind: "image", url: slot.url }] : [];
    }),
  );
}

const spansText = (spans: DescriptionSpan[]) => spans.map((s) => s.text).join("");

function blockText(b: OfferDescriptionBlock): string {
  switch (b.kind) {
    case "paragraph":
    case "heading":
      return spansText(b.spans);
    case "list":
      return b.items.map(spansText).join("\n");
    case "image":
      return "";
  }
}

export function plainText(blocks: OfferDescriptionBlock[]): string {
  return blocks.map(blockText).join("\n");
}

/** Characters of the plain text (counted as the seller sees them, by code point). */
export function descriptionLength(sections: DescriptionSection[]): number {
  return [...plainText(flattenBlocks(sections))].length;
}

export function descriptionFilled(sections: DescriptionSection[]): boolean {
  const blocks = flattenBlocks(sections);
  return plainText(blocks).trim() !== "" || blocks.some((b) => b.kind === "image");
}

export function singleSlot(blocks: OfferDescriptionBlock[]): DescriptionSection[] {
  return [{ slots: [{ kind: "text", blocks }] }];
}

/** The plain text area's text as paragraphs, one per line (an empty line gives a paragraph without spans). */
export function textToBlocks(text: string): OfferDescriptionBlock[] {
  return text.split(/\r?\n/).map((line) => ({ kind: "paragraph", spans: line === "" ? [] : [{ text: line }] }));
}

export type DescriptionForm = "sections" | "plain" | "rich";

export function descriptionForm(caps: DescriptionCaps): DescriptionForm {
  if ((caps.layouts ?? []).length > 0) return "sections";
  if (caps.marks.length === 0 && caps.blocks.every((b) => b === "paragraph")) return "plain";
  return "rich";
}

/** The allowed heading levels 1-6, ascending (1 and 2 when the caps name none). */
export function headingLevels(caps: DescriptionCaps): number[] {
  const given = caps.headingLevels && caps.headingLevels.length > 0 ? caps.headingLevels : [1, 2];
  return [1, 2, 3, 4, 5, 6].filter((l) => given.includes(l));
}

export function emptySlot(kind: DescriptionSlotKind): DescriptionSlot {
  return kind === "text" ? { kind: "text", blocks: [] } : { kind: "image", url: null };
}

function slotHasContent(slot: DescriptionSlot): boolean {
  if (slot.kind === "image") return !!slot.url;
  return plainText(slot.blocks).trim() !== "" || slot.blocks.some((b) => b.kind === "image");
}

/**
 * A section's slots for a new layout: its slots and those set aside earlier are pooled in order;
 * each kind of the layout takes the first unused pooled slot of that kind or a new empty one; the
 * pooled slots left over that hold content are set aside again, empty ones are dropped.
 */
export function changeLayout(
  slots: DescriptionSlot[],
  setAside: DescriptionSlot[],
  layout: DescriptionSlotKind[],
): { slots: DescriptionSlot[]; setAside: DescriptionSlot[] } {
  const pool = [...slots, ...setAside];
  const taken = new Set<number>();
  const next = layout.map((kind) => {
    const index = pool.findIndex((s, i) => !taken.has(i) && s.kind === kind);
    if (index < 0) return emptySlot(kind);
    taken.add(index);
    return pool[index];
  });
  return { slots: next, setAside: pool.filter((s, i) => !taken.has(i) && slotHasContent(s)) };
}

export function sameLayout(slots: DescriptionSlot[], layout: DescriptionSlotKind[]): boolean {
  return slots.length === layout.length && slots.every((s, i) => s.kind === layout[i]);
}

// ---- The rich-text editor's document ----

const MARK_NAMES = ["bold", "italic", "underline"] as const;

/** The editor's schema for these caps: only the allowed marks, headings, lists and images. */
export function editorSchema(caps: DescriptionCaps): Schema {
  const blockGroup = "block";
  const nodes: Record<string, NodeSpec> = {
    doc: { content: `${blockGroup}+` },
    paragraph: { content: "text*", group: blockGroup, parseDOM: [{ tag: "p" }], toDOM: () => ["p", 0] },
    text: { group: "inline" },
  };
  if (caps.blocks.includes("heading")) {
    const levels = headingLevels(caps);
    nodes.heading = {
      attrs: { level: { default: levels[0] ?? 1 } },
      content: "text*",
      group: blockGroup,
      defining: true,
      parseDOM: levels.map((level) => ({ tag: `h${level}`, attrs: { level } })),
      toDOM: (node) => [`h${node.attrs.level}`, 0],
    };
  }
  if (caps.blocks.includes("list")) {
    nodes.list_item = { content: "paragraph block*", defining: true, parseDOM: [{ tag: "li" }], toDOM: () => ["li", 0] };
    nodes.bullet_list = { content: "list_item+", group: blockGroup, parseDOM: [{ tag: "ul" }], toDOM: () => ["ul", 0] };
    nodes.ordered_list = { content: "list_item+", group: blockGroup, parseDOM: [{ tag: "ol" }], toDOM: () => ["ol", 0] };
  }
  if (caps.blocks.includes("image")) {
    nodes.image = {
      attrs: { src: {} },
      group: blockGroup,
      draggable: true,
      // Inline data addresses are refused: a description holds addresses of stored pictures only.
      parseDOM: [
        {
          tag: "img[src]",
          getAttrs: (dom) => {
            const src = (dom as HTMLElement).getAttribute("src") ?? "";
            return src.startsWith("data:") ? false : { src };
          },
        },
      ],
      toDOM: (node) => ["img", { src: node.attrs.src, class: "max-w-full" }],
    };
  }
  const marks: Record<string, MarkSpec> = {};
  if (caps.marks.includes("bold")) marks.bold = { parseDOM: [{ tag: "strong" }, { tag: "b" }], toDOM: () => ["strong", 0] };
  if (caps.marks.includes("italic")) marks.italic = { parseDOM: [{ tag: "em" }, { tag: "i" }], toDOM: () => ["em", 0] };
  if (caps.marks.includes("underline")) marks.underline = { parseDOM: [{ tag: "u" }], toDOM: () => ["u", 0] };
  return new Schema({ nodes, marks });
}

function spansToNodes(schema: Schema, spans: DescriptionSpan[]): PMNode[] {
  return spans
    .filter((s) => s.text !== "")
    .map((s) => {
      const marks: Mark[] = [];
      for (const name of MARK_NAMES) if (s[name] && schema.marks[name]) marks.push(schema.marks[name].create());
      return schema.text(s.text, marks);
    });
}

/** Blocks as the editor's document: only paragraphs and the kinds the schema allows remain. */
export function blocksToDoc(schema: Schema, blocks: OfferDescriptionBlock[]): PMNode {
  const { nodes } = schema;
  const content: PMNode[] = [];
  for (const b of blocks) {
    if (b.kind === "paragraph") content.push(nodes.paragraph.create(null, spansToNodes(schema, b.spans)));
    else if (b.kind === "heading" && nodes.heading) content.push(nodes.heading.create({ level: b.level }, spansToNodes(schema, b.spans)));
    else if (b.kind === "list" && nodes.list_item && b.items.length > 0) {
      const items = b.items.map((spans) => nodes.list_item.create(null, nodes.paragraph.create(null, spansToNodes(schema, spans))));
      content.push((b.ordered ? nodes.ordered_list : nodes.bullet_list).create(null, items));
    } else if (b.kind === "image" && nodes.image) content.push(nodes.image.create({ src: b.url }));
  }
  if (content.length === 0) content.push(nodes.paragraph.create());
  return nodes.doc.create(null, content);
}

function nodeSpans(node: PMNode): DescriptionSpan[] {
  const spans: DescriptionSpan[] = [];
  node.forEach((child) => {
    if (!child.isText || !child.text) return;
    const span: DescriptionSpan = { text: child.text };
    for (const mark of child.marks) if ((MARK_NAMES as readonly string[]).includes(mark.type.name)) span[mark.type.name as (typeof MARK_NAMES)[number]] = true;
    spans.push(span);
  });
  return spans;
}

/** The editor's document as blocks; a list item gives the spans of its first paragraph only. */
export function docToBlocks(doc: PMNode): OfferDescriptionBlock[] {
  const blocks: OfferDescriptionBlock[] = [];
  doc.forEach((node) => {
    switch (node.type.name) {
      case "paragraph":
        blocks.push({ kind: "paragraph", spans: nodeSpans(node) });
        break;
      case "heading":
        blocks.push({ kind: "heading", level: Number(node.attrs.level) || 1, spans: nodeSpans(node) });
        break;
      case "bullet_list":
      case "ordered_list": {
        const items: DescriptionSpan[][] = [];
        node.forEach((item) => {
          const first = item.firstChild;
          items.push(first && first.type.name === "paragraph" ? nodeSpans(first) : []);
        });
        blocks.push({ kind: "list", ordered: node.type.name === "ordered_list", items });
        break;
      }
      case "image":
        if (node.attrs.src) blocks.push({ kind: "image", url: String(node.attrs.src) });
        break;
    }
  });
  return blocks;
}
