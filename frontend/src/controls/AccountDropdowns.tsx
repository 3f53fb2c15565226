import { useCallback, useEffect, useRef, useState } from "react";
import { Check, ChevronDown } from "lucide-react";
import { channelKey, channelLabel, platformLabel, type ShipmentChannel } from "../catalog/platforms";
import { PlatformLogo } from "./PlatformLogo";
import { useDismiss } from "./useDismiss";

function useOpenState(controlled?: boolean, onOpenChange?: (open: boolean) => void) {
  const [own, setOwn] = useState(false);
  const open = controlled ?? own;
  const setOpen = useCallback(
    (next: boolean) => {
      if (controlled === undefined) setOwn(next);
      onOpenChange?.(next);
    },
    [controlled, onOpenChange],
  );
  return [open, setOpen] as const;
}

const buttonClass =
  "flex h-10 w-full items-center justify-between gap-2 rounded-lg border border-line bg-sunken px-3 text-sm text-strong disabled:opacity-50";
const listClass = "absolute z-30 mt-1 max-h-72 w-full min-w-64 overflow-auto rounded-lg border border-line bg-elevated p-1 shadow-lg";

function AccountRow(props: { channel: ShipmentChannel }) {
  return (
    <>
      <PlatformLogo platform={props.channel.platform} size={20} />
      <span className="truncate">
        <span className="text-muted">{platformLabel(props.channel.platform)}</span> {props.channel.account}
      </span>
    </>
  );
}

/** The button text of the account filter. */
export function accountFilterText(
  options: ShipmentChannel[],
  selected: ShipmentChannel[],
  labels: { all: string; empty?: string; many: (count: number) => string },
): string {
  if (selected.length === 0) return labels.empty ?? labels.all;
  if (options.length > 0 && options.every((o) => selected.some((s) => channelKey(s) === channelKey(o)))) return labels.all;
  if (selected.length === 1) return channelLabel(selected[0]);
  return labels.many(selected.length);
}

export function AccountFilterDropdown(props: {
  label: string;
  options: ShipmentChannel[];
  selected: ShipmentChannel[];
  onChange: (selected: ShipmentChannel[]) => void;
  allLabel: string;
  emptyLabel?: string;
  noOptionsLabel: string;
  manySelectedLabel: (count: number) => string;
  disabled?: boolean;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
}) {
  const [open, setOpen] = useOpenState(props.open, props.onOpenChange);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), [setOpen]);
  useDismiss(ref, open, close);
  const selectedKeys = new Set(props.selected.map(channelKey));
  const allSelected = props.options.length > 0 && props.options.every((o) => selectedKeys.has(channelKey(o)));
  const someSelected = !allSelected && props.options.some((o) => selectedKeys.has(channelKey(o)));
  const allBox = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (allBox.current) allBox.current.indeterminate = someSelected;
  });
  const toggle = (channel: ShipmentChannel) => {
    const key = channelKey(channel);
    props.onChange(selectedKeys.has(key) ? props.selected.filter((s) => channelKey(s) !== key) : [...props.selected, channel]);
  };
  const shown = accountFilterText(props.options, props.selected, { all: props.allLabel, empty: props.emptyLabel, many: props.manySelectedLabel });
  return (
    <div ref={ref} className="relative">
      {/* The name starts with the field's label and carries the text shown, so that what is read out matches what is seen. */}
      <button type="button" aria-label={`${props.label}: ${shown}`} aria-expanded={open} disabled={props.disabled} onClick={() => setOpen(!open)} className={buttonClass}>
        <span className="truncate">{shown}</span>
        <ChevronDown size={16} className="text-faint" />
      </button>
      {open && (
        <div className={listClass}>
          {props.options.length === 0 ? (
            <p className="px-3 py-2 text-sm text-muted">{props.noOptionsLabel}</p>
          ) : (
            <>
              <label className="flex items-center gap-2 rounded-md px-2 py-1.5 text-sm hover:bg-hover">
                <input ref={allBox} type="checkbox" checked={allSelected} onChange={() => props.onChange(allSelected ? [] : [...props.options])} />
                {props.allLabel}
              </label>
              {props.options.map((o) => (
                <label key={channelKey(o)} className="flex items-center gap-2 rounded-md px-2 py-1.5 text-sm hover:bg-hover">
                  <input type="checkbox" checked={selectedKeys.has(channelKey(o))} onChange={() => toggle(o)} />
                  <AccountRow channel={o} />
                </label>
              ))}
            </>
          )}
        </div>
      )}
    </div>
  );
}

export function AccountSelectDropdown(props: {
  label: string;
  options: ShipmentChannel[];
  selected: ShipmentChannel | null;
  onChange: (channel: ShipmentChannel) => void;
  placeholder: string;
  noOptionsLabel: string;
  disabled?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(ref, open, close);
  const selectedKey = props.selected ? channelKey(props.selected) : null;
  return (
    <div ref={ref} className="relative">
      <button
        type="button"
        aria-label={`${props.label}: ${props.selected ? channelLabel(props.selected, " ") : props.placeholder}`}
        aria-expanded={open}
        disabled={props.disabled}
        onClick={() => setOpen(!open)}
        className={buttonClass}
      >
        <span className="flex min-w-0 items-center gap-2">{props.selected ? <AccountRow channel={props.selected} /> : props.placeholder}</span>
        <ChevronDown size={16} className="text-faint" />
      </button>
      {open && (
        <div role="listbox" className={listClass}>
          {props.options.length === 0 ? (
            <p className="px-3 py-2 text-sm text-muted">{props.noOptionsLabel}</p>
          ) : (
            props.options.map((o) => {
              const active = channelKey(o) === selectedKey;
              return (
                <button
                  key={channelKey(o)}
                  type="button"
                  role="option"
                  aria-selected={active}
                  onClick={() => {
                    props.onChange(o);
                    setOpen(false);
                  }}
                  className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-hover"
                >
                  <span className={`flex size-4 items-center justify-center rounded-full border ${active ? "border-accent" : "border-line-strong"}`}>
                    {active && <Check size={10} className="text-accent" />}
                  </span>
                  <AccountRow channel={o} />
                </button>
              );
            })
          )}
        </div>
      )}
    </div>
  );
}
