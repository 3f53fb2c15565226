import { Fragment, useEffect, useRef, useState, type ComponentType } from "react";
import { X } from "lucide-react";

export interface ToolbarAction {
  id: string;
  label: string;
  icon?: ComponentType<{ size?: number }>;
  onClick: () => void;
  disabled?: boolean;
  title?: string;
  variant?: "default" | "primary" | "danger";
  separatorBefore?: boolean;
  singleOnly?: boolean;
}

interface Shown {
  count: number;
  label: string;
  actions: ToolbarAction[];
}

/** A bar floating at the bottom centre of the window while rows are selected. */
export function SelectionToolbar(props: {
  count: number;
  label: string;
  actions: ToolbarAction[];
  onCancel?: () => void;
  cancelLabel?: string;
}) {
  const visible = props.count > 0;
  const [shown, setShown] = useState<Shown | null>(visible ? { count: props.count, label: props.label, actions: props.actions } : null);
  const [entered, setEntered] = useState(false);
  const last = useRef<Shown | null>(null);

  useEffect(() => {
    if (visible) {
      last.current = { count: props.count, label: props.label, actions: props.actions };
      setShown(last.current);
      const frame = requestAnimationFrame(() => setEntered(true));
      return () => cancelAnimationFrame(frame);
    }
    setEntered(false);
    const timer = setTimeout(() => setShown(null), 150);
    return () => clearTimeout(timer);
  }, [visible, props.count, props.label, props.actions]);

  const { onCancel } = props;
  useEffect(() => {
    if (!visible || !onCancel) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCancel();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [visible, onCancel]);

  if (!shown) return null;
  const view = visible ? { count: props.count, label: props.label, actions: props.actions } : shown;
  const tone = { default: "text-body hover:bg-hover", primary: "text-accent-fg hover:bg-accent/10", danger: "text-danger-fg hover:bg-danger/10" };
  return (
    <div
      className={`fixed bottom-6 left-1/2 z-40 flex -translate-x-1/2 items-center gap-2 rounded-xl border border-line bg-elevated px-3 py-2 shadow-lg transition-all duration-150 ${
        entered && visible ? "translate-y-0 opacity-100" : "translate-y-3 opacity-0"
      }`}
    >
      <span aria-live="polite" className="px-2 text-sm font-medium whitespace-nowrap text-strong">
        {view.label}
      </span>
      <span className="h-5 w-px bg-line" />
      {view.actions
        .filter((a) => !a.singleOnly || view.count === 1)
        .map((a) => (
          <Fragment key={a.id}>
            {a.separatorBefore && <span className="h-5 w-px bg-line" />}
            <button
              type="button"
              disabled={a.disabled}
              title={a.title}
              onClick={a.onClick}
              className={`inline-flex h-8 items-center gap-1.5 rounded-md px-2.5 text-sm whitespace-nowrap disabled:opacity-50 ${tone[a.variant ?? "default"]}`}
            >
              {a.icon && <a.icon size={14} />}
              {a.label}
            </button>
          </Fragment>
        ))}
      {props.onCancel && (
        <button
          type="button"
          onClick={props.onCancel}
          aria-label={props.cancelLabel}
          className="inline-flex size-8 items-center justify-center rounded-md text-muted hover:bg-hover"
        >
          <X size={16} />
        </button>
      )}
    </div>
  );
}
