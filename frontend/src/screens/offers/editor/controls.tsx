// The editor's own controls: number with unit, multiple choice, tree, images and file; the
// generic kinds go through the shared form field.
import { useEffect, useRef, useState } from "react";
import { ChevronLeft, ChevronRight, Download, FileUp, ImagePlus, Trash2, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../../controls/Button";
import { useFormText, type FormOption } from "../../../controls/FormField";
import { useDismiss } from "../../../controls/useDismiss";
import { currentLocale } from "../../../i18n";
import { numberToLocaleInput, readDecimalInput } from "../../../lib/money";
import { formatBytes } from "../../../lib/size";
import { assetUrl } from "../../../transport/transport";
import type { OfferEditorImage, OfferEditorNode } from "./api";
import { matchingLeaves, nodeTrail } from "./form";

const box = "w-full rounded-lg border bg-sunken px-3 text-sm text-strong outline-none focus:border-accent disabled:opacity-60";

/** A decimal input whose text follows the value unless the seller is typing something that reads the same. */
export function NumberInput(props: {
  id?: string;
  value: number | null;
  min?: number | null;
  max?: number | null;
  step?: number | null;
  invalid?: boolean;
  disabled?: boolean;
  label?: string;
  onChange: (value: number | null) => void;
}) {
  // Shown with the interface's decimal separator; read with either (and with thousands grouped
  // by spaces), and sent as a number. A text that reads as no number is no value: the field
  // holds none, never the number it held before, and says so.
  const locale = currentLocale();
  const textOf = (value: number | null) => (value === null ? "" : numberToLocaleInput(value, locale));
  const [text, setText] = useState(textOf(props.value));
  const shown = readDecimalInput(text);
  useEffect(() => {
    if (shown !== props.value && shown !== undefined) setText(textOf(props.value));
    // Only a new value from outside resets the text (`shown` is left out on purpose).
  }, [props.value]);
  return (
    <input
      id={props.id}
      inputMode="decimal"
      aria-label={props.label}
      aria-invalid={props.invalid || shown === undefined || undefined}
      className={`${box} h-10 ${props.invalid || shown === undefined ? "border-danger" : "border-line"}`}
      value={text}
      min={props.min ?? undefined}
      max={props.max ?? undefined}
      step={props.step ?? undefined}
      disabled={props.disabled}
      onChange={(e) => {
        setText(e.target.value);
        props.onChange(readDecimalInput(e.target.value) ?? null);
      }}
    />
  );
}

export function NumberUnitControl(props: {
  id?: string;
  value: number | null;
  unit: string | null;
  units: FormOption[];
  min?: number | null;
  max?: number | null;
  step?: number | null;
  invalid?: boolean;
  disabled?: boolean;
  label?: string;
  onValue: (value: number | null) => void;
  onUnit: (unit: string) => void;
}) {
  const { t } = useTranslation();
  const formText = useFormText();
  return (
    <div className="flex gap-2">
      <div className="min-w-0 flex-1">
        <NumberInput id={props.id} value={props.value} min={props.min ?? 0} max={props.max} step={props.step} invalid={props.invalid} disabled={props.disabled} onChange={props.onValue} />
      </div>
      <select
        aria-label={t("offerEditor.unit")}
        className="h-10 w-32 shrink-0 rounded-lg border border-line bg-sunken px-3 text-sm text-strong outline-none focus:border-accent disabled:opacity-60"
        value={props.unit ?? ""}
        disabled={props.disabled || props.units.length === 0}
        onChange={(e) => props.onUnit(e.target.value)}
      >
        <option value="" disabled>
          {t("form.choose")}
        </option>
        {props.units.map((u) => (
          <option key={u.value} value={u.value} disabled={u.disabled}>
            {formText(u.label)}
          </option>
        ))}
      </select>
    </div>
  );
}

export function MultiSelectControl(props: {
  values: string[];
  options: FormOption[];
  minValues?: number | null;
  maxValues?: number | null;
  disabled?: boolean;
  onChange: (values: string[]) => void;
}) {
  const { t } = useTranslation();
  const formText = useFormText();
  const chosen = new Set(props.values);
  const full = props.maxValues != null && props.values.length >= props.maxValues;
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex flex-wrap gap-1.5">
        {props.options.map((o) => {
          const on = chosen.has(o.value);
          return (
            <button
              key={o.value}
              type="button"
              aria-pressed={on}
              disabled={props.disabled || (!on && (o.disabled || full))}
              onClick={() => props.onChange(on ? props.values.filter((v) => v !== o.value) : [...props.values, o.value])}
              className={`h-8 rounded-full border px-3 text-sm disabled:opacity-50 ${on ? "border-accent bg-accent/15 text-accent-fg" : "border-line text-body hover:bg-hover"}`}
            >
              {formText(o.label)}
            </button>
          );
        })}
      </div>
      <div className="flex gap-3 text-xs">
        {props.minValues != null && props.values.length < props.minValues && <span className="text-warning-fg">{t("form.min", { min: props.minValues })}</span>}
        {props.maxValues != null && <span className="text-faint">{t("offerEditor.chosenCount", { current: props.values.length, max: props.maxValues })}</span>}
      </div>
    </div>
  );
}

export function TreeControl(props: { id?: string; value: string | null; nodes: OfferEditorNode[]; disabled?: boolean; invalid?: boolean; onChange: (value: string) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [phrase, setPhrase] = useState("");
  const [opened, setOpened] = useState<OfferEditorNode[]>([]);
  const panel = useRef<HTMLDivElement>(null);
  const close = () => {
    setOpen(false);
    setPhrase("");
    setOpened([]);
  };
  useDismiss(panel, open, close);
  const trail = props.value ? nodeTrail(props.nodes, props.value) : null;
  const level = opened.length > 0 ? (opened[opened.length - 1].children ?? []) : props.nodes;
  const choose = (node: OfferEditorNode) => {
    if (node.disabled) return;
    props.onChange(node.value);
    close();
  };
  const matches = phrase.trim() !== "" ? matchingLeaves(props.nodes, phrase) : null;
  return (
    <div ref={panel} className="relative">
      <button
        id={props.id}
        type="button"
        disabled={props.disabled}
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
        className={`${box} flex h-10 items-center text-left ${props.invalid ? "border-danger" : "border-line"}`}
      >
        <span className="truncate">{trail ? trail.join(" › ") : (props.value ?? t("form.choose"))}</span>
      </button>
      {open && (
        <div className="absolute z-30 mt-1 flex max-h-96 w-full flex-col gap-1 overflow-y-auto rounded-lg border border-line bg-surface p-2 shadow-lg">
          <input autoFocus className={`${box} h-9 border-line`} placeholder={t("offerEditor.search")} aria-label={t("offerEditor.search")} value={phrase} onChange={(e) => setPhrase(e.target.value)} />
          {matches ? (
            matches.length === 0 ? (
              <p className="p-2 text-sm text-muted">{t("offerEditor.noMatches")}</p>
            ) : (
              matches.map((m) => (
                <button key={m.node.value} type="button" disabled={m.node.disabled} onClick={() => choose(m.node)} className="flex flex-col rounded px-2 py-1 text-left text-sm hover:bg-hover disabled:opacity-50">
                  <span className="text-strong">{m.node.label}</span>
                  <span className="text-xs text-faint">{m.trail.join(" › ")}</span>
                </button>
              ))
            )
          ) : (
            <>
              {opened.length > 0 && (
                <button type="button" onClick={() => setOpened(opened.slice(0, -1))} className="flex items-center gap-1 rounded px-2 py-1 text-left text-xs text-muted hover:bg-hover">
                  <ChevronLeft size={12} aria-hidden />
                  {opened.map((n) => n.label).join(" › ")}
                </button>
              )}
              {level.map((n) => {
                const parent = (n.children ?? []).length > 0;
                return (
                  <button
                    key={n.value}
                    type="button"
                    disabled={!parent && n.disabled}
                    onClick={() => (parent ? setOpened([...opened, n]) : choose(n))}
                    className={`flex items-center justify-between rounded px-2 py-1 text-left text-sm hover:bg-hover disabled:opacity-50 ${n.value === props.value ? "text-accent-fg" : "text-body"}`}
                  >
                    {n.label}
                    {parent && <ChevronRight size={14} aria-hidden />}
                  </button>
                );
              })}
            </>
          )}
        </div>
      )}
    </div>
  );
}

export function ImagesControl(props: {
  images: OfferEditorImage[];
  pending: OfferEditorImage[];
  sourceDirectory?: string | null;
  min?: number | null;
  max?: number | null;
  disabled?: boolean;
  importing: boolean;
  onChange: (images: OfferEditorImage[]) => void;
  onAdd: (directory: string | null) => void;
  onImport: () => void;
}) {
  const { t } = useTranslation();
  const images = props.images;
  const full = props.max != null && images.length >= props.max;
  const move = (i: number, j: number) => {
    const next = [...images];
    [next[i], next[j]] = [next[j], next[i]];
    props.onChange(next);
  };
  return (
    <div className="flex flex-col gap-2">
      {images.length === 0 ? (
        <p className="text-sm text-muted">{t("offerEditor.noImages")}</p>
      ) : (
        <ul className="flex flex-wrap gap-2">
          {images.map((image, i) => (
            <li key={`${image.id}-${i}`} data-testid="editor-image" className="relative flex w-28 flex-col overflow-hidden rounded-lg border border-line bg-sunken">
              <img src={assetUrl(image.url)} alt="" className="h-24 w-full object-cover" />
              {i === 0 && <span className="absolute left-1 top-1 rounded bg-accent px-1.5 text-xs text-on-accent">{t("offerEditor.mainImage")}</span>}
              <div className="flex justify-between p-0.5">
                <Button size="sm" variant="ghost" iconPosition="only" icon={ChevronLeft} aria-label={t("offerEditor.moveLeft")} title={t("offerEditor.moveLeft")} disabled={props.disabled || i === 0} onClick={() => move(i, i - 1)} />
                <Button size="sm" variant="ghost" iconPosition="only" icon={Trash2} aria-label={t("offerEditor.removeImage")} title={t("offerEditor.removeImage")} disabled={props.disabled} onClick={() => props.onChange(images.filter((_, k) => k !== i))} />
                <Button
                  size="sm"
                  variant="ghost"
                  iconPosition="only"
                  icon={ChevronRight}
                  aria-label={t("offerEditor.moveRight")}
                  title={t("offerEditor.moveRight")}
                  disabled={props.disabled || i === images.length - 1}
                  onClick={() => move(i, i + 1)}
                />
              </div>
            </li>
          ))}
        </ul>
      )}
      <div className="flex flex-wrap items-center gap-2">
        <Button size="sm" variant="outline" icon={ImagePlus} disabled={props.disabled || full} onClick={() => props.onAdd(null)}>
          {t("offerEditor.addImages")}
        </Button>
        {props.sourceDirectory && (
          <Button size="sm" variant="outline" icon={FileUp} disabled={props.disabled || full} onClick={() => props.onAdd(props.sourceDirectory ?? null)}>
            {t("offerEditor.pickFromJob")}
          </Button>
        )}
        <span className="flex gap-3 text-xs">
          {props.min != null && images.length < props.min && <span className="text-warning-fg">{t("form.min", { min: props.min })}</span>}
          {props.max != null && <span className="text-faint">{t("offerEditor.imageCount", { current: images.length, max: props.max })}</span>}
        </span>
      </div>
      {props.pending.length > 0 && (
        <div className="flex flex-col gap-2 rounded-lg border-2 border-dashed border-line p-2">
          <span className="text-sm text-muted">{t("offerEditor.pendingImages", { count: props.pending.length })}</span>
          <div className="flex flex-wrap gap-1.5">
            {props.pending.map((image, i) => (
              <img key={`${image.id}-${i}`} src={assetUrl(image.url)} alt="" className="size-14 rounded object-cover opacity-50" />
            ))}
          </div>
          <div>
            <Button size="sm" variant="secondary" icon={Download} isLoading={props.importing} disabled={props.disabled || props.importing} onClick={props.onImport}>
              {props.importing ? t("offerEditor.importingImages") : t("offerEditor.importImages")}
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}

export function FileControl(props: { fileName: string | null; accept?: string | null; maxSizeBytes?: number | null; disabled?: boolean; onChange: (name: string | null) => void }) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const [refused, setRefused] = useState<string | null>(null);
  const locale = currentLocale();
  const max = props.maxSizeBytes;
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-center gap-2">
        <Button size="sm" variant="outline" icon={FileUp} disabled={props.disabled} onClick={() => input.current?.click()}>
          {t("offerEditor.pickFile")}
        </Button>
        <span className="truncate text-sm text-body">{props.fileName ?? t("offerEditor.noFile")}</span>
        {props.fileName && (
          <Button size="sm" variant="ghost" iconPosition="only" icon={X} aria-label={t("offerEditor.clearFile")} title={t("offerEditor.clearFile")} disabled={props.disabled} onClick={() => props.onChange(null)} />
        )}
        <input
          ref={input}
          type="file"
          hidden
          data-testid="editor-file-input"
          accept={props.accept ?? undefined}
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = "";
            if (!file) return;
            if (max != null && file.size > max) {
              setRefused(t("offerEditor.fileTooLarge", { size: formatBytes(file.size, locale), max: formatBytes(max, locale) }));
              return;
            }
            setRefused(null);
            props.onChange(file.name);
          }}
        />
      </div>
      {max != null && <span className="text-xs text-faint">{t("offerEditor.fileMax", { max: formatBytes(max, locale) })}</span>}
      {refused && (
        <span role="alert" className="text-xs text-danger-fg">
          {refused}
        </span>
      )}
    </div>
  );
}
