import { useId, type ComponentType, type ReactNode } from "react";
import { Search } from "lucide-react";
import { useTranslation } from "react-i18next";
import { fitEdit } from "../lib/cutText";

const fieldBox =
  "h-10 w-full rounded-lg border bg-sunken px-3 text-sm text-strong placeholder:text-faint outline-none focus:border-accent";

export interface TextInputProps {
  label?: string;
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  icon?: ComponentType<{ size?: number; className?: string }>;
  invalid?: boolean;
  disabled?: boolean;
  type?: string;
  inputMode?: React.HTMLAttributes<HTMLInputElement>["inputMode"];
  autoComplete?: string;
  /**
   * The most characters the field keeps, counted as the program counts them (code points), never
   * inside one the seller sees (not the browser's UTF-16 count). At its length the field refuses
   * what does not fit, as a box with its own limit does.
   */
  maxLength?: number;
  /** Upper-cased as typed, before the length is checked: "ß" becomes "SS", so it takes two of the characters. */
  upperCase?: boolean;
  id?: string;
  "aria-label"?: string;
  /** The element that says what is wrong with the field, or describes it, read out with it. */
  "aria-describedby"?: string;
}

/**
 * What a box keeps of an edit the seller just made in it (`box` holds the edited text, `before` what
 * it held): upper-cased first when asked, then, at its length, only what fits of what the edit put
 * in, as a box with its own length limit does: a character that does not fit is refused, the text
 * stays and so does the caret. The box is set to what is kept, its caret where the edit ended.
 */
export function keptOfEdit(box: HTMLInputElement | HTMLTextAreaElement, before: string, rules: { maxLength?: number; upperCase?: boolean }): string {
  const typed = box.value;
  const caret = box.selectionEnd ?? typed.length;
  const cased = rules.upperCase ? typed.toUpperCase() : typed;
  // Upper-casing can lengthen what stands before the caret ("ß" is "SS").
  const casedCaret = rules.upperCase ? typed.slice(0, caret).toUpperCase().length : caret;
  const kept = rules.maxLength === undefined ? { text: cased, caret: casedCaret } : fitEdit(before, cased, rules.maxLength, casedCaret);
  if (kept.text !== typed) {
    box.value = kept.text;
    try {
      box.setSelectionRange(kept.caret, kept.caret);
    } catch {
      // A box without a caret (a date) has nothing to put back.
    }
  }
  return kept.text;
}

export function TextInput(props: TextInputProps) {
  const generated = useId();
  const id = props.id ?? generated;
  const Icon = props.icon;
  return (
    <label htmlFor={id} className="flex flex-col gap-1.5 text-sm">
      {props.label && <span className="text-muted">{props.label}</span>}
      <span className="relative flex items-center">
        {Icon && <Icon size={16} className="pointer-events-none absolute left-3 text-faint" />}
        <input
          id={id}
          type={props.type ?? "text"}
          value={props.value}
          placeholder={props.placeholder}
          disabled={props.disabled}
          inputMode={props.inputMode}
          autoComplete={props.autoComplete}
          aria-invalid={props.invalid || undefined}
          aria-label={props["aria-label"]}
          aria-describedby={props["aria-describedby"]}
          onChange={(e) => props.onChange(keptOfEdit(e.target, props.value, props))}
          className={`${fieldBox} ${Icon ? "pl-9" : ""} ${props.invalid ? "border-danger" : "border-line"} disabled:opacity-60`}
        />
      </span>
    </label>
  );
}

/**
 * The longest search the program takes, in characters (kSearchMaxLength in core/search_text.hpp): longer
 * searches are refused with "err_search_too_long". The box counts characters as the program does.
 */
export const SEARCH_MAX_LENGTH = 256;

/** A search box: holds at most SEARCH_MAX_LENGTH characters and says so once it is full. */
export function SearchInput(props: TextInputProps) {
  const { t } = useTranslation();
  const generated = useId();
  const limit = Math.min(props.maxLength ?? SEARCH_MAX_LENGTH, SEARCH_MAX_LENGTH);
  const full = [...props.value].length >= limit;
  const hintId = `${props.id ?? generated}-limit`;
  return (
    <div className="flex flex-col gap-1">
      <TextInput icon={Search} {...props} maxLength={limit} aria-describedby={full ? hintId : undefined} />
      {full && (
        <p id={hintId} role="status" className="text-xs text-muted">
          {t("form.searchLimit", { limit })}
        </p>
      )}
    </div>
  );
}

export interface SelectOption {
  value: string;
  label: string;
  disabled?: boolean;
}

export function Select(props: {
  label?: string;
  /** The name read out when no visible label is shown. */
  "aria-label"?: string;
  options: SelectOption[];
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
}) {
  const id = useId();
  return (
    <label htmlFor={id} className="flex flex-col gap-1.5 text-sm">
      {props.label && <span className="text-muted">{props.label}</span>}
      <select
        id={id}
        value={props.value}
        disabled={props.disabled}
        aria-label={props.label ? undefined : props["aria-label"]}
        onChange={(e) => props.onChange(e.target.value)}
        className={`${fieldBox} border-line disabled:opacity-60`}
      >
        {props.options.map((o) => (
          <option key={o.value} value={o.value} disabled={o.disabled}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function Switch(props: { checked: boolean; onChange: (checked: boolean) => void; label?: string; disabled?: boolean }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={props.checked}
      aria-label={props.label}
      disabled={props.disabled}
      onClick={() => props.onChange(!props.checked)}
      className={`relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors disabled:opacity-50 ${
        props.checked ? "bg-accent" : "bg-chip"
      }`}
    >
      <span
        className={`inline-block size-5 rounded-full bg-on-solid shadow transition-transform ${
          props.checked ? "translate-x-5" : "translate-x-0.5"
        }`}
      />
    </button>
  );
}

export function BooleanField(props: { checked: boolean; onChange: (checked: boolean) => void; label?: string; disabled?: boolean }) {
  const { t } = useTranslation();
  return (
    <span className="inline-flex items-center gap-2 text-sm">
      <Switch {...props} />
      <span className="text-body">{props.checked ? t("form.yes") : t("form.no")}</span>
    </span>
  );
}

export function LabelValue(props: { label: ReactNode; value?: ReactNode }) {
  const empty = props.value === undefined || props.value === null || props.value === "";
  return (
    <div className="flex justify-between gap-4 py-1.5 text-sm">
      <dt className="text-muted">{props.label}</dt>
      <dd className="text-right text-strong">{empty ? "—" : props.value}</dd>
    </div>
  );
}
