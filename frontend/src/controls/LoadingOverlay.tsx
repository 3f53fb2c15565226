// Covers a table whose next page is slow to come, announcing the wait to screen readers.
export function LoadingOverlay(props: { show: boolean; label: string }) {
  if (!props.show) return null;
  return (
    <div className="absolute inset-0 flex items-center justify-center bg-surface/60 text-muted" aria-live="polite">
      {props.label}
    </div>
  );
}
