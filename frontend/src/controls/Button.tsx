import { isValidElement, useCallback, useLayoutEffect, useRef, type ComponentType, type ReactNode, type Ref } from "react";
import { Loader2 } from "lucide-react";
import { holdIfJustPressed, installPressGrace } from "./pressGrace";

installPressGrace();

export type ButtonVariant = "primary" | "secondary" | "outline" | "ghost" | "danger";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps {
  children?: ReactNode;
  variant?: ButtonVariant;
  size?: ButtonSize;
  /** An element, or an icon component drawn at the button's icon size. */
  icon?: ReactNode | ComponentType<{ size?: number }>;
  iconPosition?: "left" | "right" | "only";
  /** Busy: a spinner in place of the icon; the button keeps the focus and ignores presses. */
  isLoading?: boolean;
  fullWidth?: boolean;
  /** Clicks less than this long after the last accepted click are ignored. */
  cooldownMs?: number;
  type?: "button" | "submit" | "reset";
  disabled?: boolean;
  onClick?: (event: React.MouseEvent<HTMLButtonElement>) => void;
  className?: string;
  title?: string;
  "aria-label"?: string;
  "aria-pressed"?: boolean;
  /** The button element, for a screen that gives it the focus back after an answer. */
  ref?: Ref<HTMLButtonElement>;
}

const SIZES: Record<ButtonSize, { box: string; only: string; icon: number }> = {
  sm: { box: "h-8 px-3 text-sm gap-1.5", only: "size-8", icon: 14 },
  md: { box: "h-10 px-4 text-sm gap-2", only: "size-10", icon: 16 },
  lg: { box: "h-12 px-5 text-base gap-2", only: "size-12", icon: 18 },
};

const VARIANTS: Record<ButtonVariant, string> = {
  primary: "bg-accent text-on-accent hover:bg-accent-hover active:bg-accent-active",
  secondary: "bg-chip text-strong hover:bg-line-strong",
  outline: "border border-line-strong text-body hover:bg-hover",
  ghost: "text-subtle hover:bg-hover hover:text-strong",
  danger: "bg-danger text-on-solid hover:bg-danger-hover active:bg-danger-active",
};

function renderIcon(icon: ButtonProps["icon"], size: number): ReactNode {
  if (icon === undefined || icon === null) return null;
  if (isValidElement(icon)) return icon;
  if (typeof icon === "function" || (typeof icon === "object" && icon !== null && "$$typeof" in icon)) {
    const Icon = icon as ComponentType<{ size?: number }>;
    return <Icon size={size} aria-hidden />;
  }
  return icon as ReactNode;
}

export function Button(props: ButtonProps) {
  const {
    children,
    variant = "secondary",
    size = "md",
    icon,
    iconPosition = "left",
    isLoading = false,
    fullWidth = false,
    cooldownMs = 0,
    type = "button",
    disabled = false,
    onClick,
    className = "",
  } = props;
  const lastAccepted = useRef<number | null>(null);
  const node = useRef<HTMLButtonElement>(null);
  const outer = props.ref;
  const setNode = useCallback(
    (el: HTMLButtonElement | null) => {
      node.current = el;
      if (typeof outer === "function") outer(el);
      else if (outer) outer.current = el;
    },
    [outer],
  );
  const shownLabel = useRef<string | null>(null);
  // A button that appears or changes what it says right after a press (the confirmation that
  // takes the place of "Zamów kuriera", a dialog's buttons) holds that press's second click or
  // second Enter (./pressGrace.ts). Its own cool-down below is for repeats of its own action.
  useLayoutEffect(() => {
    const label = `${node.current?.textContent ?? ""}\u0000${props["aria-label"] ?? ""}`;
    if (label === shownLabel.current) return;
    shownLabel.current = label;
    holdIfJustPressed(node.current);
  });
  const s = SIZES[size];
  const shownIcon = isLoading ? <Loader2 size={s.icon} className="animate-spin" aria-hidden /> : renderIcon(icon, s.icon);
  const handleClick = (event: React.MouseEvent<HTMLButtonElement>) => {
    // A busy button stays in the tab order and keeps the focus (a disabled one would give it to
    // the next control, where a second Enter would land), so its presses are dropped here; the
    // default is prevented too, so that a busy submit button does not send its form again.
    if (isLoading) {
      event.preventDefault();
      return;
    }
    if (cooldownMs > 0) {
      const now = Date.now();
      if (lastAccepted.current !== null && now - lastAccepted.current < cooldownMs) return;
      lastAccepted.current = now;
    }
    onClick?.(event);
  };
  return (
    <button
      ref={setNode}
      type={type}
      disabled={disabled && !isLoading}
      aria-disabled={isLoading || undefined}
      aria-busy={isLoading || undefined}
      aria-label={props["aria-label"]}
      aria-pressed={props["aria-pressed"]}
      title={props.title}
      onClick={handleClick}
      className={`inline-flex items-center justify-center rounded-lg font-medium transition-colors focus-visible:outline-2 focus-visible:outline-accent disabled:opacity-50 disabled:cursor-not-allowed aria-busy:opacity-50 aria-busy:cursor-progress ${
        iconPosition === "only" ? s.only : s.box
      } ${VARIANTS[variant]} ${fullWidth ? "w-full" : ""} ${className}`}
    >
      {iconPosition !== "right" && shownIcon}
      {iconPosition !== "only" && children}
      {iconPosition === "right" && shownIcon}
    </button>
  );
}
