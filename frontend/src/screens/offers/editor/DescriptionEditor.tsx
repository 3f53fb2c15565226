// The "description" control: a text area, one rich-text editor, or sections of text and image
// slots, as the marketplace's caps allow.
import { useRef, useState } from "react";
import { ArrowDown, ArrowUp, Copy, Image as ImageIcon, ImagePlus, Plus, RefreshCw, Trash2, Type, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../../controls/Button";
import { assetUrl } from "../../../transport/transport";
import type { DescriptionCaps, DescriptionSection, DescriptionSlot, DescriptionSlotKind } from "./api";
import { changeLayout, descriptionForm, descriptionLength, emptySlot, flattenBlocks, plainText, sameLayout, singleSlot, textToBlocks } from "./description";
import { GalleryPanel, RichEditor } from "./RichEditor";

function ImageSlot(props: { url: string | null | undefined; gallery: string[]; disabled?: boolean; onChange: (url: string | null) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const pick = (url: string) => {
    setOpen(false);
    props.onChange(url);
  };
  return (
    <div className="flex flex-col gap-2">
      {props.url ? (
        <div className="group relative overflow-hidden rounded-lg border border-line">
          <img src={assetUrl(props.url)} alt="" className="max-h-64 w-full object-contain" />
          <div className="absolute inset-x-0 bottom-0 flex justify-end gap-1 bg-shade/60 p-1 opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100">
            <Button size="sm" variant="secondary" icon={RefreshCw} disabled={props.disabled} onClick={() => setOpen(true)}>
              {t("offerEditor.description.changeSlotImage")}
            </Button>
            <Button size="sm" variant="secondary" icon={X} disabled={props.disabled} onClick={() => props.onChange(null)}>
              {t("offerEditor.description.clearSlotImage")}
            </Button>
          </div>
        </div>
      ) : (
        <button
          type="button"
          disabled={props.disabled}
          onClick={() => setOpen(true)}
          className="flex min-h-24 items-center justify-center gap-2 rounded-lg border-2 border-dashed border-danger p-3 text-sm text-danger-fg hover:bg-hover disabled:opacity-50"
        >
          <ImagePlus size={16} aria-hidden />
          {t("offerEditor.description.chooseSlotImage")}
        </button>
      )}
      {open && <GalleryPanel gallery={props.gallery} hint={t("offerEditor.description.pickSlotImage")} onPick={pick} onClose={() => setOpen(false)} />}
    </div>
  );
}

function LayoutIcon(props: { layout: DescriptionSlotKind[] }) {
  return (
    <span className="inline-flex gap-0.5" aria-hidden>
      {props.layout.map((kind, i) => (kind === "text" ? <Type key={i} size={12} /> : <ImageIcon key={i} size={12} />))}
    </span>
  );
}

function SectionsForm(props: {
  sections: DescriptionSection[];
  caps: DescriptionCaps;
  gallery: string[];
  disabled?: boolean;
  label?: string;
  onChange: (sections: DescriptionSection[]) => void;
}) {
  const { t } = useTranslation();
  const layouts = props.caps.layouts ?? [];
  // Identities that last for the control's life, and the slots each section set aside on a layout change.
  const counter = useRef(0);
  const newId = () => `section-${++counter.current}`;
  const ids = useRef<string[]>([]);
  while (ids.current.length < props.sections.length) ids.current.push(newId());
  if (ids.current.length > props.sections.length) ids.current.length = props.sections.length;
  const aside = useRef(new Map<string, DescriptionSlot[]>());

  const commit = (sections: DescriptionSection[], nextIds: string[]) => {
    ids.current = nextIds;
    props.onChange(sections);
  };
  const sections = props.sections;
  const slotName = (kind: DescriptionSlotKind) => t(`offerEditor.description.slot.${kind}`);

  const setSlots = (index: number, slots: DescriptionSlot[]) => commit(sections.map((s, i) => (i === index ? { ...s, slots } : s)), ids.current);
  const swap = (a: number, b: number) => {
    const next = [...sections];
    [next[a], next[b]] = [next[b], next[a]];
    const nextIds = [...ids.current];
    [nextIds[a], nextIds[b]] = [nextIds[b], nextIds[a]];
    commit(next, nextIds);
  };

  return (
    <div className="flex flex-col gap-3">
      {sections.map((section, index) => {
        const id = ids.current[index];
        const positions: Record<DescriptionSlotKind, number> = { text: 0, image: 0 };
        return (
          <div key={id} data-testid="description-section" className="flex flex-col gap-2 rounded-lg border border-line p-2">
            <div className="flex flex-wrap items-center gap-1">
              {layouts.map((layout, li) => {
                const title = t("offerEditor.description.layout", { columns: layout.map(slotName).join(" + ") });
                const pressed = sameLayout(section.slots, layout);
                return (
                  <button
                    key={li}
                    type="button"
                    title={title}
                    aria-label={title}
                    aria-pressed={pressed}
                    disabled={props.disabled}
                    onClick={() => {
                      const changed = changeLayout(section.slots, aside.current.get(id) ?? [], layout);
                      aside.current.set(id, changed.setAside);
                      setSlots(index, changed.slots);
                    }}
                    className={`inline-flex h-7 items-center rounded border px-2 disabled:opacity-50 ${pressed ? "border-accent bg-accent/15 text-accent-fg" : "border-line text-subtle hover:bg-hover"}`}
                  >
                    <LayoutIcon layout={layout} />
                  </button>
                );
              })}
              <span className="flex-1" />
              <Button size="sm" variant="ghost" iconPosition="only" icon={ArrowUp} aria-label={t("offerEditor.description.sectionUp")} title={t("offerEditor.description.sectionUp")} disabled={props.disabled || index === 0} onClick={() => swap(index, index - 1)} />
              <Button
                size="sm"
                variant="ghost"
                iconPosition="only"
                icon={ArrowDown}
                aria-label={t("offerEditor.description.sectionDown")}
                title={t("offerEditor.description.sectionDown")}
                disabled={props.disabled || index === sections.length - 1}
                onClick={() => swap(index, index + 1)}
              />
              <Button
                size="sm"
                variant="ghost"
                iconPosition="only"
                icon={Copy}
                aria-label={t("offerEditor.description.sectionDuplicate")}
                title={t("offerEditor.description.sectionDuplicate")}
                disabled={props.disabled}
                onClick={() => {
                  const next = [...sections];
                  next.splice(index + 1, 0, structuredClone(section));
                  const nextIds = [...ids.current];
                  nextIds.splice(index + 1, 0, newId());
                  commit(next, nextIds);
                }}
              />
              <Button
                size="sm"
                variant="ghost"
                iconPosition="only"
                icon={Trash2}
                aria-label={t("offerEditor.description.sectionRemove")}
                title={t("offerEditor.description.sectionRemove")}
                disabled={props.disabled}
                onClick={() => {
                  aside.current.delete(id);
                  commit(
                    sections.filter((_, i) => i !== index),
                    ids.current.filter((_, i) => i !== index),
                  );
                }}
              />
            </div>
            <div className="grid gap-2" style={{ gridTemplateColumns: `repeat(${Math.max(section.slots.length, 1)}, minmax(0, 1fr))` }}>
              {section.slots.map((slot, si) => {
                const key = `${id}-${slot.kind}-${positions[slot.kind]++}`;
                const replace = (next: DescriptionSlot) => setSlots(index, section.slots.map((s, i) => (i === si ? next : s)));
                return slot.kind === "text" ? (
                  <RichEditor
                    key={key}
                    compact
                    label={props.label ? `${props.label} — ${t("offerEditor.description.sectionNumber", { number: index + 1 })}` : undefined}
                    blocks={slot.blocks}
                    caps={props.caps}
                    gallery={props.gallery}
                    disabled={props.disabled}
                    onChange={(blocks) => replace({ kind: "text", blocks })}
                  />
                ) : (
                  <ImageSlot key={key} url={slot.url} gallery={props.gallery} disabled={props.disabled} onChange={(url) => replace({ kind: "image", url })} />
                );
              })}
            </div>
          </div>
        );
      })}
      <div>
        <Button
          size="sm"
          variant="outline"
          icon={Plus}
          disabled={props.disabled || layouts.length === 0}
          onClick={() => {
            ids.current = [...ids.current, newId()];
            props.onChange([...sections, { slots: layouts[0].map(emptySlot) }]);
          }}
        >
          {t("offerEditor.description.addSection")}
        </Button>
      </div>
    </div>
  );
}

export function DescriptionEditor(props: {
  sections: DescriptionSection[];
  caps: DescriptionCaps;
  gallery: string[];
  disabled?: boolean;
  label?: string;
  onChange: (sections: DescriptionSection[]) => void;
}) {
  const { t } = useTranslation();
  const form = descriptionForm(props.caps);
  const max = props.caps.maxChars;
  let body: React.ReactNode;
  if (form === "plain") {
    body = (
      <textarea
        rows={6}
        aria-label={props.label}
        className="w-full rounded-lg border border-line bg-sunken px-3 py-2 text-sm text-strong outline-none focus:border-accent"
        placeholder={t("offerEditor.descriptionPlaceholder")}
        value={plainText(flattenBlocks(props.sections))}
        disabled={props.disabled}
        onChange={(e) => props.onChange(singleSlot(textToBlocks(e.target.value)))}
      />
    );
  } else if (form === "rich") {
    body = (
      <RichEditor
        blocks={flattenBlocks(props.sections)}
        caps={props.caps}
        gallery={props.gallery}
        disabled={props.disabled}
        label={props.label}
        onChange={(blocks) => props.onChange(singleSlot(blocks))}
      />
    );
  } else {
    body = <SectionsForm sections={props.sections} caps={props.caps} gallery={props.gallery} disabled={props.disabled} label={props.label} onChange={props.onChange} />;
  }
  return (
    <div className="flex flex-col gap-1">
      {body}
      {max !== null && max !== undefined && (
        <span data-testid="description-counter" className={`self-end text-xs tabular-nums ${descriptionLength(props.sections) > max ? "text-danger-fg" : "text-faint"}`}>
          {descriptionLength(props.sections)} / {max}
        </span>
      )}
    </div>
  );
}
