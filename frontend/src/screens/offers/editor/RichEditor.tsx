// One rich-text editor over description blocks, with its toolbar and the gallery panel.
import { useEffect, useMemo, useRef, useState } from "react";
import { ArrowDown, ArrowUp, Bold, Heading, ImagePlus, Italic, List, ListOrdered, Redo2, Trash2, Underline, Undo2, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { baseKeymap, setBlockType, toggleMark } from "prosemirror-commands";
import { history, redo, redoDepth, undo, undoDepth } from "prosemirror-history";
import { keymap } from "prosemirror-keymap";
import type { Node as PMNode, Schema } from "prosemirror-model";
import { liftListItem, sinkListItem, splitListItem, wrapInList } from "prosemirror-schema-list";
import { EditorState, NodeSelection, Plugin, type Command, type Transaction } from "prosemirror-state";
import { Decoration, DecorationSet, EditorView } from "prosemirror-view";
import { assetUrl } from "../../../transport/transport";
import type { DescriptionCaps, OfferDescriptionBlock } from "./api";
import { blocksToDoc, docToBlocks, editorSchema, headingLevels } from "./description";

/** Shows the placeholder in the first paragraph while the document is one empty paragraph. */
function placeholderPlugin(text: string): Plugin {
  return new Plugin({
    props: {
      decorations(state) {
        const doc = state.doc;
        const first = doc.firstChild;
        if (doc.childCount !== 1 || !first || first.type.name !== "paragraph" || first.content.size > 0) return null;
        return DecorationSet.create(doc, [Decoration.node(0, first.nodeSize, { class: "pm-empty", "data-placeholder": text })]);
      },
    },
  });
}

function markActive(state: EditorState, name: string): boolean {
  const type = state.schema.marks[name];
  if (!type) return false;
  const { from, $from, to, empty } = state.selection;
  if (empty) return !!type.isInSet(state.storedMarks || $from.marks());
  return state.doc.rangeHasMark(from, to, type);
}

function blockActive(state: EditorState, name: string, attrs?: Record<string, unknown>): boolean {
  const { $from } = state.selection;
  for (let d = $from.depth; d > 0; d--) {
    const node = $from.node(d);
    if (node.type.name === name && (!attrs || Object.entries(attrs).every(([k, v]) => node.attrs[k] === v))) return true;
  }
  return false;
}

function toggleHeading(schema: Schema, level: number): Command {
  return (state, dispatch) => {
    if (blockActive(state, "heading", { level })) return setBlockType(schema.nodes.paragraph)(state, dispatch);
    return setBlockType(schema.nodes.heading, { level })(state, dispatch);
  };
}

function toggleList(schema: Schema, ordered: boolean): Command {
  const type = ordered ? schema.nodes.ordered_list : schema.nodes.bullet_list;
  return (state, dispatch) => {
    if (blockActive(state, type.name)) return liftListItem(schema.nodes.list_item)(state, dispatch);
    return wrapInList(type)(state, dispatch);
  };
}

/** The selected image at the top level of the document, with its index. */
function selectedTopImage(state: EditorState): { node: PMNode; index: number; pos: number } | null {
  const sel = state.selection;
  if (!(sel instanceof NodeSelection) || sel.node.type.name !== "image" || sel.$from.depth !== 0) return null;
  return { node: sel.node, index: sel.$from.index(0), pos: sel.from };
}

/** Moves the selected top-level image before the previous or after the next top-level block; it stays selected. */
export function moveImage(direction: -1 | 1): Command {
  return (state, dispatch) => {
    const image = selectedTopImage(state);
    if (!image) return false;
    const doc = state.doc;
    const neighbour = image.index + direction;
    if (neighbour < 0 || neighbour >= doc.childCount) return false;
    if (dispatch) {
      const tr = state.tr.delete(image.pos, image.pos + image.node.nodeSize);
      let target = 0;
      // Position of the neighbour's start (up) or end (down) in the document without the image.
      const index = direction < 0 ? neighbour : neighbour - 1;
      for (let i = 0; i < index + (direction > 0 ? 1 : 0); i++) target += tr.doc.child(i).nodeSize;
      tr.insert(target, image.node);
      tr.setSelection(NodeSelection.create(tr.doc, target)).scrollIntoView();
      dispatch(tr);
    }
    return true;
  };
}

export function GalleryPanel(props: { gallery: string[]; hint: string; onPick: (url: string) => void; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-line bg-sunken p-2">
      <div className="flex items-center justify-between gap-2 text-xs text-muted">
        <span>{props.gallery.length === 0 ? t("offerEditor.description.galleryEmpty") : props.hint}</span>
        <button type="button" className="rounded p-1 hover:bg-hover" aria-label={t("offerEditor.description.closeGallery")} title={t("offerEditor.description.closeGallery")} onClick={props.onClose}>
          <X size={14} aria-hidden />
        </button>
      </div>
      {props.gallery.length > 0 && (
        <div className="flex flex-wrap gap-2">
          {props.gallery.map((url, i) => (
            <button
              key={`${url}-${i}`}
              type="button"
              aria-label={t("offerEditor.description.galleryImage", { number: i + 1 })}
              title={t("offerEditor.description.galleryImage", { number: i + 1 })}
              className="size-16 overflow-hidden rounded border border-line hover:border-accent"
              onClick={() => props.onPick(url)}
            >
              <img src={assetUrl(url)} alt="" className="size-full object-cover" />
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function ToolButton(props: { label: string; active?: boolean; disabled?: boolean; onRun: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      title={props.label}
      aria-label={props.label}
      aria-pressed={props.active}
      disabled={props.disabled}
      // Keep the text cursor in the editor.
      onMouseDown={(e) => e.preventDefault()}
      onClick={props.onRun}
      className={`inline-flex h-7 min-w-7 items-center justify-center rounded px-1 text-xs disabled:opacity-40 ${props.active ? "bg-accent/15 text-accent-fg" : "text-subtle hover:bg-hover"}`}
    >
      {props.children}
    </button>
  );
}

export function RichEditor(props: {
  blocks: OfferDescriptionBlock[];
  caps: DescriptionCaps;
  disabled?: boolean;
  gallery?: string[];
  compact?: boolean;
  label?: string;
  onChange: (blocks: OfferDescriptionBlock[]) => void;
}) {
  const { t } = useTranslation();
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const [, setTick] = useState(0);
  const [galleryOpen, setGalleryOpen] = useState(false);
  const onChange = useRef(props.onChange);
  onChange.current = props.onChange;
  const blocks = useRef(props.blocks);
  blocks.current = props.blocks;
  // The blocks the editor shows, as last loaded or reported; other blocks come from outside (a recomputed form).
  const shown = useRef(JSON.stringify(props.blocks));
  const capsKey = JSON.stringify(props.caps);
  const schema = useMemo(() => editorSchema(JSON.parse(capsKey) as DescriptionCaps), [capsKey]);
  const placeholder = t("offerEditor.descriptionPlaceholder");

  // The editor is made anew only when the caps or the disabled flag change, never on content changes.
  useEffect(() => {
    if (!host.current) return;
    const { nodes } = schema;
    const keys: Record<string, Command> = { "Mod-z": undo, "Shift-Mod-z": redo, "Mod-y": redo };
    if (schema.marks.bold) keys["Mod-b"] = toggleMark(schema.marks.bold);
    if (schema.marks.italic) keys["Mod-i"] = toggleMark(schema.marks.italic);
    if (schema.marks.underline) keys["Mod-u"] = toggleMark(schema.marks.underline);
    if (nodes.list_item) {
      keys.Enter = splitListItem(nodes.list_item);
      keys.Tab = sinkListItem(nodes.list_item);
      keys["Shift-Tab"] = liftListItem(nodes.list_item);
    }
    const state = EditorState.create({
      doc: blocksToDoc(schema, blocks.current),
      plugins: [history({ depth: 100, newGroupDelay: 500 }), keymap(keys), keymap(baseKeymap), placeholderPlugin(placeholder)],
    });
    const editor = new EditorView(host.current, {
      state,
      editable: () => !props.disabled,
      attributes: {
        class: `pm-editor prose-description outline-none ${props.compact ? "min-h-24" : "min-h-40"} px-3 py-2 text-sm text-strong`,
        role: "textbox",
        "aria-multiline": "true",
      },
      dispatchTransaction(tr: Transaction) {
        const next = editor.state.apply(tr);
        editor.updateState(next);
        if (tr.docChanged) {
          const changed = docToBlocks(next.doc);
          shown.current = JSON.stringify(changed);
          onChange.current(changed);
        }
        setTick((n) => n + 1);
      },
    });
    view.current = editor;
    shown.current = JSON.stringify(blocks.current);
    setTick((n) => n + 1);
    return () => {
      editor.destroy();
      view.current = null;
    };
  }, [schema, props.disabled, props.compact, placeholder]);

  // Content from outside replaces the document in the same editor.
  const incoming = JSON.stringify(props.blocks);
  useEffect(() => {
    const editor = view.current;
    if (!editor || incoming === shown.current) return;
    shown.current = incoming;
    editor.updateState(EditorState.create({ doc: blocksToDoc(schema, JSON.parse(incoming) as OfferDescriptionBlock[]), plugins: editor.state.plugins }));
    setTick((n) => n + 1);
  }, [incoming, schema]);

  // The name follows the section's place without making the editor anew.
  useEffect(() => {
    const dom = view.current?.dom;
    if (!dom) return;
    if (props.label) dom.setAttribute("aria-label", props.label);
    else dom.removeAttribute("aria-label");
  });

  const v = view.current;
  const state = v?.state;
  const run = (command: Command) => {
    if (!v) return;
    command(v.state, v.dispatch, v);
    v.focus();
  };
  const can = (command: Command) => !!state && command(state);
  const levels = schema.nodes.heading ? headingLevels(props.caps) : [];
  const images = !!schema.nodes.image;
  const gallery = props.gallery;
  const image = state ? selectedTopImage(state) : null;
  const off = props.disabled || !state;

  const insertImage = (url: string) => {
    setGalleryOpen(false);
    if (!v) return;
    const node = schema.nodes.image.create({ src: url });
    v.dispatch(v.state.tr.replaceSelectionWith(node).scrollIntoView());
    v.focus();
  };

  return (
    <div className={`flex flex-col rounded-lg border border-line bg-surface ${props.disabled ? "opacity-70" : ""}`}>
      <div role="toolbar" aria-label={t("offerEditor.description.toolbar")} className="flex flex-wrap items-center gap-0.5 border-b border-line p-1">
        {schema.marks.bold && (
          <ToolButton label={t("offerEditor.description.bold")} active={!!state && markActive(state, "bold")} disabled={off} onRun={() => run(toggleMark(schema.marks.bold))}>
            <Bold size={14} aria-hidden />
          </ToolButton>
        )}
        {schema.marks.italic && (
          <ToolButton label={t("offerEditor.description.italic")} active={!!state && markActive(state, "italic")} disabled={off} onRun={() => run(toggleMark(schema.marks.italic))}>
            <Italic size={14} aria-hidden />
          </ToolButton>
        )}
        {schema.marks.underline && (
          <ToolButton label={t("offerEditor.description.underline")} active={!!state && markActive(state, "underline")} disabled={off} onRun={() => run(toggleMark(schema.marks.underline))}>
            <Underline size={14} aria-hidden />
          </ToolButton>
        )}
        {levels.map((level) => (
          <ToolButton
            key={level}
            label={t("offerEditor.description.heading", { level })}
            active={!!state && blockActive(state, "heading", { level })}
            disabled={off}
            onRun={() => run(toggleHeading(schema, level))}
          >
            <Heading size={14} aria-hidden />
            <span>{level}</span>
          </ToolButton>
        ))}
        {schema.nodes.list_item && (
          <>
            <ToolButton label={t("offerEditor.description.bulletList")} active={!!state && blockActive(state, "bullet_list")} disabled={off} onRun={() => run(toggleList(schema, false))}>
              <List size={14} aria-hidden />
            </ToolButton>
            <ToolButton label={t("offerEditor.description.orderedList")} active={!!state && blockActive(state, "ordered_list")} disabled={off} onRun={() => run(toggleList(schema, true))}>
              <ListOrdered size={14} aria-hidden />
            </ToolButton>
          </>
        )}
        {images && gallery && (
          <>
            <span className="mx-1 h-5 w-px bg-line" aria-hidden />
            <ToolButton label={t("offerEditor.description.insertImage")} active={galleryOpen} disabled={off} onRun={() => setGalleryOpen((o) => !o)}>
              <ImagePlus size={14} aria-hidden />
            </ToolButton>
          </>
        )}
        {images && image && (
          <>
            <ToolButton label={t("offerEditor.description.imageUp")} disabled={off} onRun={() => run(moveImage(-1))}>
              <ArrowUp size={14} aria-hidden />
            </ToolButton>
            <ToolButton label={t("offerEditor.description.imageDown")} disabled={off} onRun={() => run(moveImage(1))}>
              <ArrowDown size={14} aria-hidden />
            </ToolButton>
            <ToolButton label={t("offerEditor.description.removeImage")} disabled={off} onRun={() => run((s, d) => (d && d(s.tr.deleteSelection()), true))}>
              <Trash2 size={14} aria-hidden />
            </ToolButton>
          </>
        )}
        <span className="mx-1 h-5 w-px bg-line" aria-hidden />
        <ToolButton label={t("offerEditor.description.undo")} disabled={off || !state || undoDepth(state) === 0 || !can(undo)} onRun={() => run(undo)}>
          <Undo2 size={14} aria-hidden />
        </ToolButton>
        <ToolButton label={t("offerEditor.description.redo")} disabled={off || !state || redoDepth(state) === 0 || !can(redo)} onRun={() => run(redo)}>
          <Redo2 size={14} aria-hidden />
        </ToolButton>
      </div>
      {galleryOpen && gallery && (
        <div className="p-1">
          <GalleryPanel gallery={gallery} hint={t("offerEditor.description.pickFromGallery")} onPick={insertImage} onClose={() => setGalleryOpen(false)} />
        </div>
      )}
      <div ref={host} />
    </div>
  );
}
