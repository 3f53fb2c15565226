// A segmented choice: a radio group drawn as a row of buttons.
/** A segmented choice; `hideLabel` keeps the label for the reader only. */
export function Segmented<V extends string>(props: { label: string; value: V; options: { value: V; label: string }[]; onChange: (v: V) => void; hideLabel?: boolean; disabled?: boolean }) {
  return (
    <div className="flex flex-col gap-1.5 text-sm">
      {!props.hideLabel && <span className="text-muted">{props.label}</span>}
      <div role="radiogroup" aria-label={props.label} className="inline-flex gap-1 rounded-lg bg-sunken p-1">
        {props.options.map((o) => (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={o.value === props.value}
            disabled={props.disabled}
            onClick={() => props.onChange(o.value)}
            className={`h-8 rounded-md px-3 text-sm font-medium disabled:opacity-50 ${o.value === props.value ? "bg-surface text-strong shadow" : "text-muted hover:text-strong"}`}
          >
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

