// The selection bar of the orders list: the bulk actions over the selected
// orders, the status dialog, the progress of a running action and its outcome.
import { useCallback, useMemo, useState } from "react";
import { CheckCheck, ListChecks, Send, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { SelectionToolbar, type ToolbarAction } from "../../controls/SelectionToolbar";
import { useErrorMessage } from "../../errors/errorTable";
import { SHIPMENT_STATUSES, type OrderListRow, type ShipmentStatus } from "./api";
import { OrderStatusBadge } from "./parts";
import { changeStatusOf, handOverToCourier, markSentOf, sendableIds, type BulkOutcome } from "./selection";

type Running = { kind: "status" | "sent"; done: number; total: number };
type Finished = { kind: "status" | "sent"; outcome: BulkOutcome };

export function OrdersSelectionBar(props: { rows: OrderListRow[]; onClear: () => void; onChanged: () => void }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const errorMessage = useErrorMessage();
  const [statusOpen, setStatusOpen] = useState(false);
  const [running, setRunning] = useState<Running | null>(null);
  const [finished, setFinished] = useState<Finished | null>(null);
  const ids = useMemo(() => props.rows.map((r) => r.id), [props.rows]);
  const sendable = sendableIds(props.rows);
  const { onChanged } = props;

  const run = useCallback(
    async (kind: Running["kind"], work: (progress: (done: number) => void) => Promise<BulkOutcome>) => {
      setFinished(null);
      setRunning({ kind, done: 0, total: ids.length });
      const outcome = await work((done) => setRunning({ kind, done, total: ids.length }));
      setRunning(null);
      setFinished({ kind, outcome });
      onChanged();
    },
    [ids.length, onChanged],
  );

  const busy = running !== null;
  const actions: ToolbarAction[] = [
    { id: "status", label: t("orders.selection.changeStatus"), icon: ListChecks, disabled: busy, onClick: () => setStatusOpen(true) },
    {
      id: "sent",
      label: t("orders.selection.markSent"),
      icon: CheckCheck,
      disabled: busy,
      title: t("orders.selection.markSentHint"),
      onClick: () => void run("sent", (progress) => markSentOf(ids, progress)),
    },
    {
      id: "courier",
      label: t("orders.selection.sendParcels"),
      icon: Send,
      variant: "primary",
      separatorBefore: true,
      disabled: busy || sendable.length === 0,
      title: sendable.length === 0 ? t("orders.selection.nothingToSend") : t("orders.selection.sendParcelsHint", { count: sendable.length }),
      onClick: () => {
        handOverToCourier(sendable);
        navigate("/roruz-ivudivi");
      },
    },
  ];

  const label = running
    ? t("orders.selection.progress", { done: running.done, total: running.total })
    : t("orders.selection.count", { count: props.rows.length });
  return (
    <>
      {finished && <OutcomeCard finished={finished} errorMessage={errorMessage} onClose={() => setFinished(null)} raised={props.rows.length > 0} />}
      <SelectionToolbar
        count={props.rows.length}
        label={label}
        actions={actions}
        onCancel={statusOpen || busy ? undefined : props.onClear}
        cancelLabel={t("orders.selection.cancel")}
      />
      <Modal open={statusOpen} label={t("orders.selection.statusTitle")} onClose={() => setStatusOpen(false)}>
        <div className="flex flex-col gap-4 rounded-xl border border-line bg-elevated p-5 shadow-xl">
          <div>
            <h2 className="text-lg font-semibold text-strong">{t("orders.selection.statusTitle")}</h2>
            <p className="text-sm text-muted">{t("orders.selection.statusHint", { count: ids.length })}</p>
          </div>
          <div className="grid grid-cols-2 gap-2">
            {SHIPMENT_STATUSES.map((status: ShipmentStatus) => (
              <button
                key={status}
                type="button"
                className="flex items-center justify-center rounded-lg border border-line px-3 py-3 hover:bg-hover"
                onClick={() => {
                  setStatusOpen(false);
                  void run("status", (progress) => changeStatusOf(ids, status, progress));
                }}
              >
                <OrderStatusBadge status={status} />
              </button>
            ))}
          </div>
          <div className="flex justify-end">
            <Button variant="ghost" onClick={() => setStatusOpen(false)}>
              {t("orders.selection.close")}
            </Button>
          </div>
        </div>
      </Modal>
    </>
  );
}

function OutcomeCard(props: { finished: Finished; errorMessage: (e: unknown) => string; onClose: () => void; raised: boolean }) {
  const { t } = useTranslation();
  const { outcome, kind } = props.finished;
  return (
    <div
      role="status"
      className={`fixed left-1/2 z-40 flex max-w-xl -translate-x-1/2 items-start gap-3 rounded-xl border border-line bg-elevated px-4 py-3 text-sm shadow-lg ${props.raised ? "bottom-24" : "bottom-6"}`}
    >
      <div className="flex flex-col gap-1">
        <p className="font-semibold text-strong">{t(`orders.selection.done.${kind}`, { count: outcome.done.length })}</p>
        {outcome.skipped.length > 0 && <p className="text-muted">{t("orders.selection.skippedNoParcel", { count: outcome.skipped.length, ids: outcome.skipped.join(", ") })}</p>}
        {outcome.failed.map((f) => (
          <p key={f.id} className="text-danger-fg">
            {f.id}: {props.errorMessage(f.error)}
          </p>
        ))}
      </div>
      <button type="button" aria-label={t("orders.selection.close")} onClick={props.onClose} className="inline-flex size-7 shrink-0 items-center justify-center rounded-md text-muted hover:bg-hover">
        <X size={14} aria-hidden />
      </button>
    </div>
  );
}

/** A check box that can also show the mixed state of a partly selected page. */
export function SelectBox(props: { checked: boolean; mixed?: boolean; label: string; onChange: () => void }) {
  return (
    <input
      type="checkbox"
      aria-label={props.label}
      checked={props.checked}
      ref={(el) => {
        if (el) el.indeterminate = props.mixed ?? false;
      }}
      onChange={props.onChange}
      className="size-4 cursor-pointer accent-accent"
    />
  );
}
