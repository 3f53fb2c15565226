// The dialogs of the receive screen: the place of a restocked unit on the warehouse map, the
// refund to the customer, and the rejection of the return.
import { lazy, Suspense, useState } from "react";
import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { platformLabel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { useFormText, type FormText } from "../../controls/FormField";
import { Select, TextInput } from "../../controls/fields";
import { Modal } from "../../controls/Modal";
import { TabBar } from "../../controls/tabs";
import { errorCodeOf, errorDetailObject } from "../../api/failure";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatMoney, moneyToLocaleInput, parseMoneyInput } from "../../lib/money";
import type { LoadedMap } from "../warehouse/map/mapLoading";
import { DialogFrame } from "../warehouse/parts";
import type { RefundSettlement, ReturnDetails } from "./api";
import { amountProblem, apiRefundAllowed, currencyOf, effectiveCondition, isRejected, rejectPending, orderValue, platformRepayAmount, readRefundForm, rejectReasonRequired, settlementOf, startRefundForm, type RefundForm, type WorkingItem } from "./rules";

// The canvas library comes with the mini map, loaded when the dialog opens.
const MiniMap = lazy(() => import("../warehouse/map/MiniMap"));

export function PlaceDialog(props: { map: LoadedMap; title: string; placeId: string | null; onSave: (placeId: string | null) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const { map } = props;
  const [chosen, setChosen] = useState<string | null>(props.placeId);
  const [yardId, setYardId] = useState<number | null>(map.places.find((p) => p.id === props.placeId)?.yardId ?? map.yards[0]?.id ?? null);
  const yard = map.yards.find((y) => y.id === yardId);
  const place = map.places.find((p) => p.id === chosen);
  const empty = map.places.length === 0;
  return (
    <Modal open label={t("returns.receive.placeDialog.title")} onClose={props.onClose} wide>
      <DialogFrame
        title={t("returns.receive.placeDialog.title")}
        subtitle={props.title}
        footer={
          <>
            <Button variant="ghost" onClick={props.onClose}>
              {t("returns.receive.placeDialog.cancel")}
            </Button>
            <Button variant="primary" disabled={empty} onClick={() => props.onSave(chosen)}>
              {t("returns.receive.placeDialog.save")}
            </Button>
          </>
        }
      >
        {empty ? (
          <p className="text-sm text-muted">{t("returns.receive.placeDialog.none")}</p>
        ) : (
          <>
            <p className="text-sm text-body">{t("returns.receive.placeDialog.hint")}</p>
            {map.yards.length > 1 && (
              <TabBar
                label={t("returns.receive.placeDialog.yards")}
                value={String(yardId)}
                onChange={(v) => setYardId(Number(v))}
                options={map.yards.map((y) => ({ value: String(y.id), label: y.name }))}
              />
            )}
            {yard && (
              <Suspense fallback={<div className="h-72" />}>
                <MiniMap
                  key={yard.id}
                  label={yard.name}
                  objects={map.layouts.get(yard.id) ?? []}
                  selectedIds={new Set(chosen ? [chosen] : [])}
                  onToggle={(id) => setChosen((c) => (c === id ? null : id))}
                />
              </Suspense>
            )}
            <p className="text-sm text-body" data-testid="place-choice">
              {place ? (
                <>
                  {t("returns.receive.placeDialog.selected")} {place.yardName} · <strong>{place.code}</strong>
                </>
              ) : (
                t("returns.receive.placeDialog.noneSelected")
              )}
            </p>
          </>
        )}
      </DialogFrame>
    </Modal>
  );
}

function conditionsText(item: WorkingItem, t: (key: string) => string): string {
  if (item.received === 0) return t("returns.receive.refundDialog.notReceived");
  return item.units.map((u) => {
    const c = effectiveCondition(item, u);
    return c ? t(`returns.receive.condition.${c}`) : t("returns.receive.refundDialog.unassessed");
  }).join(", ");
}

/** What the seller can do after a refund the platform refused, by its code. */
const REFUSAL_NEXT: Readonly<Record<string, string>> = {
  err_return_refund_declined_balance: "returns.receive.refusal.nextBalance",
  err_return_refund_declined_exceeded: "returns.receive.refusal.nextExceeded",
};

/**
 * A refund the platform refused (the return's refund record failed): that no money left, the
 * platform's reason in words, and what the seller can do next — once, wherever it is shown.
 */
export function RefundRefusal(props: { code: string | null | undefined }) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const code = props.code || "err_return_refund_failed";
  const needed = neededAmount(code);
  return (
    <div role="alert" data-testid="refund-refusal" className="flex flex-col gap-1 rounded-lg border border-danger/40 bg-danger/10 p-3 text-sm text-danger-fg">
      <p className="font-semibold">{t("returns.receive.refusal.title")}</p>
      <p>{t("returns.receive.refusal.reason", { reason: errorMessage(code) })}</p>
      <p className="text-body">
        {needed
          ? t("returns.receive.refusal.nextAmount", { amount: formatMoney(needed, currentLocale()) })
          : t(REFUSAL_NEXT[errorCodeOf(code)] ?? "returns.receive.refusal.nextDefault")}
      </p>
    </div>
  );
}

/** The amount a refusal of a payment retry names: the one the platform pays again. */
function neededAmount(code: string): { amountMinor: number; currency: string } | null {
  if (errorCodeOf(code) !== "err_return_refund_amount_needed") return null;
  const detail = errorDetailObject(code);
  const amountMinor = detail?.amountMinor;
  const currency = detail?.currency;
  return typeof amountMinor === "number" && typeof currency === "string" ? { amountMinor, currency } : null;
}

/** A refusal shown in the dialog where the seller asked for the change. */
function DialogFailure(props: { text: string | null }) {
  if (!props.text) return null;
  return (
    <p role="alert" data-testid="dialog-failure" className="rounded-lg border border-danger/40 bg-danger/10 p-3 text-sm text-danger-fg">
      {props.text}
    </p>
  );
}

export function RefundDialog(props: {
  details: ReturnDetails;
  items: WorkingItem[];
  stored: RefundSettlement | null;
  /** The confirmed refund is on its way: the dialog waits for its answer. */
  busy: boolean;
  /** Why the last confirmation was refused; the dialog stays open. */
  failure: string | null;
  onConfirm: (settlement: RefundSettlement) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const { details } = props;
  const caps = details.capabilities;
  const currency = currencyOf(details.items);
  const [form, setForm] = useState<RefundForm>(() => startRefundForm(details, props.stored, (m) => moneyToLocaleInput(m, locale), props.items));
  const reading = readRefundForm(form, details, parseMoneyInput);
  const fmt = (amountMinor: number) => formatMoney({ currency, amountMinor }, locale);
  const fullTotal = orderValue(details.items).amountMinor + (details.delivery?.amountMinor ?? 0);
  const left = Math.max(0, fullTotal - reading.totalMinor);
  const partial = form.tab === "partial";
  const set = (change: Partial<RefundForm>) => setForm((f) => ({ ...f, ...change }));
  const platformNoteShown = !caps.manualRefund || !caps.zeroRefund;
  const viaApi = apiRefundAllowed(details);
  // After its decline the platform pays again only its own amount: any other is refused there.
  const repay = platformRepayAmount(details);
  const repayMismatch = repay !== null && reading.allValid && reading.totalMinor !== repay.amountMinor;
  let confirmLabel: string;
  let confirmEnabled: boolean;
  if (reading.zero) {
    confirmLabel = t("returns.receive.refundDialog.confirmZero");
    confirmEnabled = caps.zeroRefund;
  } else if (form.method === "api") {
    confirmLabel = t("returns.receive.refundDialog.confirmApi", { amount: fmt(reading.totalMinor) });
    confirmEnabled = viaApi;
  } else {
    confirmLabel = t("returns.receive.refundDialog.confirmManual", { amount: fmt(reading.totalMinor) });
    confirmEnabled = form.note.trim() !== "";
  }
  // The return may have been rejected (or its rejection started) elsewhere while the dialog is open.
  const closed = isRejected(details) ? "rejected" : rejectPending(details) ? "rejecting" : null;
  confirmEnabled = confirmEnabled && reading.allValid && closed === null && !repayMismatch;
  const amountField = (label: string, value: string, valid: boolean, maxMinor: number, onChange: (text: string) => void) => {
    const problem = valid ? null : amountProblem(value, maxMinor, currency, parseMoneyInput);
    return (
      <div className="flex flex-col items-end gap-1">
        <TextInput aria-label={label} value={value} invalid={!valid} inputMode="decimal" onChange={onChange} />
        {problem && (
          <span className="text-xs text-danger-fg">
            {problem.kind === "tooHigh" ? t("returns.receive.refundDialog.amountTooHigh", { amount: fmt(problem.maxMinor) }) : t("returns.receive.refundDialog.amountUnreadable")}
          </span>
        )}
      </div>
    );
  };
  return (
    <Modal open label={t("returns.receive.refundDialog.title")} onClose={props.onClose} wide>
      <div className="flex max-h-[90vh] flex-col gap-4 overflow-y-auto rounded-2xl border border-line bg-surface p-6 shadow-xl">
        <div className="flex items-start justify-between gap-4">
          <div>
            <h2 className="text-lg font-semibold text-strong">{t("returns.receive.refundDialog.title")}</h2>
            <p className="mt-1 text-sm text-muted">
              {[details.returnId, details.customerName, platformLabel(details.channel.platform), details.channel.account].join(" · ")}
            </p>
          </div>
          <Button variant="ghost" size="sm" icon={X} iconPosition="only" aria-label={t("returns.receive.refundDialog.close")} onClick={props.onClose} />
        </div>
        {details.refund?.state === "failed" && !props.failure && <RefundRefusal code={details.refund.error} />}
        <DialogFailure text={props.failure} />
        {closed && (
          <p role="alert" className="rounded-lg border border-warning/40 bg-warning/10 p-3 text-sm text-warning-fg">
            {t(closed === "rejected" ? "returns.receive.refundDialog.rejectedMeanwhile" : "returns.receive.refundDialog.rejectingMeanwhile")}
          </p>
        )}
        {repay && (
          <p role="status" data-testid="repay-amount" className="rounded-lg border border-warning/40 bg-warning/10 p-3 text-sm text-warning-fg">
            {t("returns.receive.refundDialog.repay", { amount: formatMoney(repay, locale) })}
          </p>
        )}
        <TabBar
          label={t("returns.receive.refundDialog.modeLabel")}
          value={form.tab}
          onChange={(tab) => set({ tab })}
          options={[
            { value: "full", label: t("returns.receive.refundDialog.full", { amount: fmt(fullTotal) }) },
            { value: "partial", label: t("returns.receive.refundDialog.partial") },
          ]}
        />
        <table className="w-full table-fixed text-sm">
          <thead className="border-b border-line text-left text-xs font-semibold tracking-wide text-muted uppercase">
            <tr>
              <th className="w-[40%] py-2">{t("returns.receive.refundDialog.item")}</th>
              <th className="w-[15%] py-2 text-right">{t("returns.receive.refundDialog.received")}</th>
              <th className="w-[20%] py-2 text-right">{t("returns.receive.refundDialog.price")}</th>
              <th className="w-[25%] py-2 text-right">{t("returns.receive.refundDialog.toRefund")}</th>
            </tr>
          </thead>
          <tbody>
            {props.items.map((item) => (
              <tr key={item.id} className="border-b border-line">
                <td className="py-2 pr-2">
                  <p className="truncate text-strong">{item.name}</p>
                  <p className="truncate text-xs text-muted">{conditionsText(item, t)}</p>
                </td>
                <td className="py-2 text-right tabular-nums">{item.received}</td>
                <td className="py-2 text-right tabular-nums">{formatMoney(item.price, locale)}</td>
                <td className="py-2 pl-2 text-right tabular-nums">
                  {partial
                    ? amountField(t("returns.receive.refundDialog.amountOf", { name: item.name }), form.lines[item.id] ?? "", reading.lineValid[item.id] ?? false, item.price.amountMinor * item.expected, (text) =>
                        set({ lines: { ...form.lines, [item.id]: text } }),
                      )
                    : fmt(item.price.amountMinor * item.expected)}
                </td>
              </tr>
            ))}
            {details.delivery && (
              <tr className="border-b border-line">
                <td className="py-2 text-strong" colSpan={3}>
                  {t("returns.receive.refundDialog.delivery")}
                </td>
                <td className="py-2 pl-2 text-right tabular-nums">
                  {partial
                    ? amountField(t("returns.receive.refundDialog.amountOf", { name: t("returns.receive.refundDialog.delivery") }), form.delivery, reading.deliveryValid, details.delivery.amountMinor, (text) =>
                        set({ delivery: text }),
                      )
                    : formatMoney(details.delivery, locale)}
                </td>
              </tr>
            )}
            <tr>
              <td className="py-2 font-semibold text-strong" colSpan={3}>
                {t("returns.receive.refundDialog.total")}
              </td>
              <td className="py-2 text-right font-semibold text-strong tabular-nums" data-testid="refund-total">
                {fmt(reading.totalMinor)}
              </td>
            </tr>
          </tbody>
        </table>
        {reading.zero ? (
          <p className="text-sm text-body">{caps.zeroRefund ? t("returns.receive.refundDialog.zeroNote") : t("returns.receive.refundDialog.platformNote")}</p>
        ) : (
          <fieldset className="flex flex-col gap-2">
            <legend className="mb-1 text-sm text-muted">{t("returns.receive.refundDialog.method")}</legend>
            {platformNoteShown && <p className="text-sm text-body">{t("returns.receive.refundDialog.platformNote")}</p>}
            <label className={`flex items-start gap-2 rounded-lg border border-line p-3 text-sm ${viaApi ? "" : "opacity-60"}`}>
              <input type="radio" name="refund-method" checked={form.method === "api"} disabled={!viaApi} onChange={() => set({ method: "api" })} />
              <span>
                <span className="block font-semibold text-strong">{t("returns.receive.refundDialog.api")}</span>
                <span className="block text-muted">{viaApi || closed ? t("returns.receive.refundDialog.apiHint") : t("returns.receive.refundDialog.apiUnavailable")}</span>
              </span>
            </label>
            {caps.manualRefund && (
              <label className="flex items-start gap-2 rounded-lg border border-line p-3 text-sm">
                <input type="radio" name="refund-method" checked={form.method === "manual"} onChange={() => set({ method: "manual" })} />
                <span>
                  <span className="block font-semibold text-strong">{t("returns.receive.refundDialog.manual")}</span>
                  <span className="block text-muted">{t("returns.receive.refundDialog.manualHint")}</span>
                </span>
              </label>
            )}
            {form.method === "manual" && (
              <TextInput
                label={t("returns.receive.refundDialog.manualNote")}
                placeholder={t("returns.receive.refundDialog.manualPlaceholder")}
                value={form.note}
                onChange={(note) => set({ note })}
              />
            )}
          </fieldset>
        )}
        {repay && repayMismatch && (
          <p role="alert" data-testid="repay-mismatch" className="text-sm text-danger-fg">
            {t("returns.receive.refundDialog.repayMismatch", { amount: formatMoney(repay, locale), total: fmt(reading.totalMinor) })}
          </p>
        )}
        <div className="flex flex-wrap items-center justify-between gap-2">
          <span className="text-sm text-muted">{t("returns.receive.refundDialog.left", { amount: fmt(left) })}</span>
          <div className="flex gap-2">
            <Button variant="ghost" disabled={props.busy} onClick={props.onClose}>
              {t("returns.receive.refundDialog.cancel")}
            </Button>
            <Button variant="primary" disabled={!confirmEnabled || props.busy} isLoading={props.busy} onClick={() => props.onConfirm(settlementOf(form, details, reading))}>
              {confirmLabel}
            </Button>
          </div>
        </div>
      </div>
    </Modal>
  );
}

/** A platform's reject reason as the seller reads it: a bare code that the platform gave
 *  no description for ("OTHER") is named by the catalogue. */
export function useRejectReasonText(): (label: FormText) => string {
  const { t, i18n } = useTranslation();
  const formText = useFormText();
  return (label) => {
    const key = `returns.receive.rejectDialog.codes.${label.kind === "raw" ? label.text.trim() : ""}`;
    return label.kind === "raw" && /^[A-Z_]+$/.test(label.text.trim()) && i18n.exists(key) ? t(key) : formText(label);
  };
}

export function RejectDialog(props: {
  details: ReturnDetails;
  busy: boolean;
  failure: string | null;
  onConfirm: (code: string | null, reason: string) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const reasonText = useRejectReasonText();
  const caps = props.details.capabilities;
  const reasons = caps.rejectionReasons ?? [];
  const [code, setCode] = useState("");
  const [reason, setReason] = useState("");
  const listed = reasons.length > 0;
  const chosenCode = listed ? code || null : null;
  const needsReason = rejectReasonRequired(props.details, chosenCode);
  const reasonMissing = needsReason && reason.trim() === "";
  return (
    <Modal open label={t("returns.receive.rejectDialog.title")} onClose={props.onClose}>
      <DialogFrame
        title={t("returns.receive.rejectDialog.title")}
        subtitle={caps.rejectViaApi ? t("returns.receive.rejectDialog.viaApi") : t("returns.receive.rejectDialog.local")}
        footer={
          <>
            <Button variant="ghost" disabled={props.busy} onClick={props.onClose}>
              {t("returns.receive.rejectDialog.cancel")}
            </Button>
            <Button
              variant="danger"
              disabled={(listed && code === "") || reasonMissing || props.busy}
              isLoading={props.busy}
              onClick={() => props.onConfirm(listed ? code : null, reason.trim())}
            >
              {t("returns.receive.rejectDialog.confirm")}
            </Button>
          </>
        }
      >
        {listed && (
          <Select
            label={t("returns.receive.rejectDialog.reasonCode")}
            value={code}
            onChange={setCode}
            options={[
              { value: "", label: t("returns.receive.rejectDialog.choose"), disabled: true },
              ...reasons.map((r) => ({ value: r.value, label: reasonText(r.label), disabled: r.disabled })),
            ]}
          />
        )}
        <label className="flex flex-col gap-1.5 text-sm">
          <span className="text-muted">{t(needsReason ? "returns.receive.rejectDialog.reasonNeeded" : "returns.receive.rejectDialog.reason")}</span>
          <textarea
            rows={3}
            required={needsReason}
            aria-required={needsReason}
            value={reason}
            placeholder={t("returns.receive.rejectDialog.reasonPlaceholder")}
            onChange={(e) => setReason(e.target.value)}
            className="w-full rounded-lg border border-line bg-sunken px-3 py-2 text-sm text-strong outline-none placeholder:text-faint focus:border-accent"
          />
        </label>
        {reasonMissing && <p className="text-xs text-muted">{t("returns.receive.rejectDialog.reasonRequired")}</p>}
        {caps.rejectViaApi && !caps.rejectionReasonSent && <p className="text-sm text-warning-fg">{t("returns.receive.rejectDialog.reasonNotSent")}</p>}
        <DialogFailure text={props.failure} />
      </DialogFrame>
    </Modal>
  );
}

