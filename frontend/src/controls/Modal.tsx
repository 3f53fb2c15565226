import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";

/**
 * A dialog over a dimmed, blurred backdrop; Escape or a press that starts on the backdrop closes it.
 * `wide` gives room to a document shown inside it. Over another dialog, Escape closes the top one only.
 */
export function Modal(props: { open: boolean; label: string; onClose: () => void; children: ReactNode; wide?: boolean }) {
  const { open, onClose } = props;
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      const dialogs = document.querySelectorAll('[role="dialog"][aria-modal="true"]');
      if (dialogs.length > 0 && dialogs[dialogs.length - 1] !== box.current) return;
      onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open, onClose]);
  if (!open) return null;
  return createPortal(
    <div
      className="fixed inset-0 z-50 overflow-y-auto bg-shade/60 backdrop-blur-sm"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="pointer-events-none flex min-h-full items-center justify-center p-4">
        <div ref={box} role="dialog" aria-modal="true" aria-label={props.label} className={`pointer-events-auto w-full ${props.wide ? "max-w-4xl" : "max-w-lg"}`}>
          {props.children}
        </div>
      </div>
    </div>,
    document.body,
  );
}
