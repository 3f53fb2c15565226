// The generic form field that draws a control described by the native side.
import { useCallback, useId } from "react";
import { Lock } from "lucide-react";
import { useTranslation } from "react-i18next";
import { BooleanField, keptOfEdit } from "./fields";
import { TabBar } from "./tabs";

export type FormText = { kind: "key"; key: string; params?: Record<string, unknown> } | { kind: "raw"; text: string };

export interface FormOption {
  value: string;
  label: FormText;
  disabled?: boolean;
}

export type FormControl =
  | { kind: "text"; value: string | null; placeholder?: string | null; minLength?: number | null; maxLength?: number | null; multiline?: boolean; separator?: string | null }
  | { kind: "number"; value: number | null; min?: number | null; max?: number | null; step?: number | null }
  | { kind: "readOnly"; value: FormText }
  | { kind: "select"; value: string | null; options: FormOption[] }
  | { kind: "segmented"; value: string | null; options: FormOption[] }
  | { kind: "boolean"; value: boolean | null };

export type FormValue = string | number | boolean | null | undefined;

export function useFormText(): (text: FormText) => string {
  const { t } = useTranslation();
  return useCallback((text: FormText) => (text.kind === "key" ? t(text.key, text.params ?? {}) : text.text), [t]);
}

/** Reading of a number field while unedited: empty is none, a non-number is ignored. */
export function readNumberInput(text: string): { value: number | null } | undefined {
  if (text.trim() === "") return { value: null };
  const n = Number(text);
  return Number.isNaN(n) ? undefined : { value: n };
}

const box = "w-full rounded-lg border bg-sunken px-3 text-sm text-strong outline-none focus:border-accent";

export function FormField(props: {
  control: FormControl;
  label?: string;
  /** The label is read out but not shown (the caller shows its own). */
  hideLabel?: boolean;
  required?: boolean;
  id?: string;
  invalid?: boolean;
  disabled?: boolean;
  value?: FormValue;
  onChange: (value: FormValue) => void;
}) {
  const { t } = useTranslation();
  const formText = useFormText();
  const generated = useId();
  const id = props.id ?? generated;
  const c = props.control;
  const border = props.invalid ? "border-danger" : "border-line";
  let field: React.ReactNode;
  let below: React.ReactNode = null;

  switch (c.kind) {
    case "text": {
      const text = props.value !== undefined && props.value !== null ? String(props.value) : (c.value ?? "");
      const common = {
        id,
        value: text,
        placeholder: c.placeholder ?? undefined,
        minLength: c.minLength ?? undefined,
        disabled: props.disabled,
        "aria-invalid": props.invalid || undefined,
        // Counted by characters as the program counts them; at its length the box refuses what does not fit.
        onChange: (e: React.ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) =>
          props.onChange(keptOfEdit(e.target, text, { maxLength: c.maxLength ?? undefined })),
      };
      field = c.multiline ? <textarea rows={4} className={`${box} ${border} py-2`} {...common} /> : <input className={`${box} ${border} h-10`} {...common} />;
      below = (
        <div className="flex justify-between gap-2 text-xs">
          <span>
            {c.minLength != null && [...text].length < c.minLength && <span className="text-warning-fg">{t("form.min", { min: c.minLength })}</span>}
            {c.separator && <span className="text-faint">{t("form.separatorHint", { separator: c.separator })}</span>}
          </span>
          {c.maxLength != null && (
            <span className="text-faint tabular-nums">
              {[...text].length} / {c.maxLength}
            </span>
          )}
        </div>
      );
      break;
    }
    case "number":
      field =
        props.value === undefined ? (
          <input
            id={id}
            type="number"
            className={`${box} ${border} h-10`}
            defaultValue={c.value ?? ""}
            min={c.min ?? undefined}
            max={c.max ?? undefined}
            step={c.step ?? undefined}
            disabled={props.disabled}
            onChange={(e) => {
              const read = readNumberInput(e.target.value);
              if (read) props.onChange(read.value);
            }}
          />
        ) : (
          <input
            id={id}
            inputMode="decimal"
            className={`${box} ${border} h-10`}
            value={props.value === null ? "" : String(props.value)}
            disabled={props.disabled}
            onChange={(e) => props.onChange(e.target.value)}
          />
        );
      break;
    case "readOnly": {
      const text = formText(c.value);
      field = (
        <div id={id} title={t("form.readOnlyHint")} className={`${box} border-line flex h-10 items-center gap-2 text-muted`}>
          <Lock size={14} aria-hidden />
          {text.trim() === "" ? t("form.empty") : text}
        </div>
      );
      break;
    }
    case "select": {
      const value = props.value !== undefined && props.value !== null ? String(props.value) : (c.value ?? "");
      field = (
        <select id={id} className={`${box} ${border} h-10`} value={value} disabled={props.disabled} onChange={(e) => props.onChange(e.target.value)}>
          <option value="" disabled>
            {t("form.choose")}
          </option>
          {c.options.map((o) => (
            <option key={o.value} value={o.value} disabled={o.disabled}>
              {formText(o.label)}
            </option>
          ))}
        </select>
      );
      break;
    }
    case "segmented":
      field = (
        <TabBar
          label={props.label ?? ""}
          options={c.options.map((o) => ({ value: o.value, label: formText(o.label), disabled: o.disabled || props.disabled }))}
          value={props.value !== undefined && props.value !== null ? String(props.value) : (c.value ?? "")}
          onChange={(v) => props.onChange(v)}
        />
      );
      break;
    case "boolean":
      field = (
        <BooleanField
          checked={props.value !== undefined ? props.value === true : c.value === true}
          onChange={(v) => props.onChange(v)}
          disabled={props.disabled}
          label={props.label}
        />
      );
      break;
  }

  return (
    <div className="flex flex-col gap-1.5">
      {props.label && (
        <label htmlFor={id} className={props.hideLabel ? "sr-only" : "text-sm text-muted"}>
          {props.label}
          {props.required ? " *" : ""}
        </label>
      )}
      {field}
      {below}
    </div>
  );
}
