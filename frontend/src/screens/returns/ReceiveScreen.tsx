// Receiving a returned parcel in five steps: find the return by its parcel number, count the
// units that came back, assess each one (and where it goes in the warehouse), settle with the
// customer or reject the return, and the closing summary. The native side records the receipt,
// restocks and reaches the marketplace; this screen prepares the decisions and follows the
// return's background operations through the returns store.
import { useCallback, useEffect, useRef, useState } from "react";
import { ArrowLeft, Check, CircleAlert, CircleCheck, Clock, Minus, Plus } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams } from "react-router";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { platformLabel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { useFormText } from "../../controls/FormField";
import { TextInput } from "../../controls/fields";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatMoney, type Money } from "../../lib/money";
import { returnOperationKey, useReturnsStore, type ReturnOperation } from "../../stores/returns";
import { TransportError } from "../../transport/transport";
import { useMapLoading, type LoadedMap } from "../warehouse/map/mapLoading";
import { Thumb } from "../warehouse/parts";
import { errorCodeOf } from "../../api/failure";
import { CONDITIONS, findReturnByWaybill, getReturnDetails, receiveReturn, refundReturn, type PlatformDecision, type ReceiveCondition, type RefundSettlement, type ReturnDetails, type ReturnStandingProduct } from "./api";
import { PlaceDialog, RefundDialog, RefundRefusal, RejectDialog, useRejectReasonText } from "./ReceiveDialogs";
import {
  acceptParams,
  alreadySettled,
  awaitingAssessment,
  buildWorkingItems,
  canReject,
  components,
  effectiveCondition,
  isClosed,
  isRejected,
  inWarehouse,
  isSetItem,
  plainRestockable,
  componentRestockable,
  standingFor,
  loadedStep,
  needsRefund,
  orderValue,
  paymentDeclined,
  paymentUnconfirmed,
  pieceCount,
  platformDecided,
  platformRepayAmount,
  receivedValue,
  refundStarted,
  refundToCheck,
  rejectParams,
  rejectPending,
  setPieceCount,
  setReceived,
  suggestedAmount,
  warehouseChanges,
  wayToEnd,
  type Step,
  type WorkingItem,
  type WorkingUnit,
} from "./rules";

const STEPS: Step[] = [1, 2, 3, 4, 5];

/** Which unit (and which piece of a set) the place dialog is choosing for. */
interface PlaceTarget {
  itemId: string;
  unit: number;
  piece: number | null;
}

/** A refund failure after which money may still have left: the program could not
 *  confirm the platform's answer, or the call's answer never came back. */
function refundOutcomeUnknown(failure: unknown): boolean {
  return (
    failure === "err_return_refund_unconfirmed" ||
    failure === "err_return_refund_id_unconfirmed" ||
    failure === "err_local_timeout" ||
    (typeof failure === "string" && errorCodeOf(failure) === "err_local_write_timeout") ||
    failure instanceof TransportError
  );
}

/** What the seller can do after the program refused a receipt or a decision, by its code. */
const RECEIVE_NEXT: Readonly<Record<string, string>> = {
  err_request_rejected: "returns.receive.failure.nextRejected",
  err_local_busy: "returns.receive.failure.nextBusy",
  err_local_timeout: "returns.receive.failure.nextUnknown",
  err_local_write_timeout: "returns.receive.failure.nextUnknown",
  err_not_available: "returns.receive.failure.nextNotAvailable",
};

function placeCode(map: LoadedMap, id: string): string {
  return map.places.find((p) => p.id === id)?.code ?? id;
}

/** `locked`: the return takes no change, so no step is offered to go to. */
function StepBar(props: { step: Step; highest: Step; locked: boolean; onGo: (step: Step) => void }) {
  const { t } = useTranslation();
  return (
    <nav aria-label={t("returns.receive.stepsLabel")} className="flex items-center gap-2">
      {STEPS.map((s, i) => {
        const name = t(`returns.receive.steps.${s}`);
        const current = s === props.step;
        const done = s < props.step;
        const reachable = !props.locked && !current && s <= props.highest;
        const circle = (
          <span
            className={`flex size-7 shrink-0 items-center justify-center rounded-full text-xs font-bold ${current ? "bg-accent text-on-accent" : done ? "bg-accent/20 text-accent-label" : "bg-chip text-muted"}`}
          >
            {done ? <Check size={14} aria-hidden /> : s}
          </span>
        );
        const body = (
          <>
            {circle}
            <span className={`text-sm ${current ? "font-semibold text-strong" : "text-body"}`}>{name}</span>
          </>
        );
        return (
          <div key={s} className="flex flex-1 items-center gap-2">
            {reachable ? (
              <button type="button" className="flex items-center gap-2 rounded-lg px-1 hover:bg-hover" aria-label={t("returns.receive.stepLabel", { n: s, name })} onClick={() => props.onGo(s)}>
                {body}
              </button>
            ) : (
              <span className="flex items-center gap-2 px-1" aria-label={t("returns.receive.stepLabel", { n: s, name })} aria-current={current ? "step" : undefined}>
                {body}
              </span>
            )}
            {i < STEPS.length - 1 && <span className={`h-0.5 flex-1 rounded ${s < props.step ? "bg-accent" : "bg-line"}`} aria-hidden />}
          </div>
        );
      })}
    </nav>
  );
}

function Panel(props: { title: string; children: React.ReactNode; className?: string }) {
  return (
    <section className={`rounded-xl border border-line bg-surface p-4 ${props.className ?? ""}`}>
      <h3 className="mb-3 text-sm font-semibold text-strong">{props.title}</h3>
      {props.children}
    </section>
  );
}

function ExpectedVsReceived(props: { items: WorkingItem[] }) {
  const { t } = useTranslation();
  const expected = props.items.reduce((s, i) => s + i.expected, 0);
  const received = props.items.reduce((s, i) => s + i.received, 0);
  return (
    <ul className="flex flex-col gap-1 text-sm">
      {props.items.map((i) => (
        <li key={i.id} className="flex justify-between gap-2">
          <span className="truncate text-body">{i.name}</span>
          <span className={`shrink-0 tabular-nums ${i.received < i.expected ? "text-warning-fg" : "text-strong"}`}>
            {i.expected} → {i.received}
          </span>
        </li>
      ))}
      <li className="flex justify-between gap-2 border-t border-line pt-1 font-semibold text-strong">
        <span>{t("returns.receive.summary.total")}</span>
        <span className="tabular-nums">
          {expected} → {received}
        </span>
      </li>
    </ul>
  );
}

function Changes(props: { items: WorkingItem[]; map: LoadedMap; inParentheses?: boolean; none?: boolean }) {
  const { t } = useTranslation();
  const changes = props.none ? [] : warehouseChanges(props.items);
  if (changes.length === 0) return <p className="text-sm text-muted">{t("returns.receive.summary.noChanges")}</p>;
  return (
    <ul className="flex flex-col gap-1 text-sm" data-testid="warehouse-changes">
      {changes.map((c, i) => {
        const codes = c.placeIds.map((p) => placeCode(props.map, p)).join(", ");
        return (
          <li key={i} className="flex justify-between gap-2">
            <span className="truncate text-body">
              {c.name}
              {codes && (props.inParentheses ? ` (${codes})` : ` ${codes}`)}
            </span>
            <span className="shrink-0 font-semibold text-success-fg tabular-nums">+{c.count}</span>
          </li>
        );
      })}
    </ul>
  );
}

/** Where a product an import replaced takes its goods now: the one product its offer links alone. */
function StandingNote(props: { standing: ReturnStandingProduct | null }) {
  const { t } = useTranslation();
  if (!props.standing) return null;
  const { name, sku } = props.standing;
  return (
    <p className="text-xs text-muted" data-testid="restock-standing">
      {sku.trim() ? t("returns.receive.assess.replacedBy", { name, sku }) : t("returns.receive.assess.replacedByNoSku", { name })}
    </p>
  );
}

function SidePanel(props: { step: Step; items: WorkingItem[]; map: LoadedMap }) {
  const { t } = useTranslation();
  const preliminary = props.step === 2 || awaitingAssessment(props.items) > 0;
  return (
    <aside className="sticky top-4 flex w-80 shrink-0 flex-col gap-4 self-start rounded-xl border border-line bg-surface p-4">
      <h2 className="font-semibold text-strong">{t("returns.receive.summary.title")}</h2>
      <div>
        <h3 className="mb-2 text-xs font-semibold tracking-wide text-muted uppercase">{t("returns.receive.summary.expectedVsReceived")}</h3>
        <ExpectedVsReceived items={props.items} />
      </div>
      <div>
        <h3 className="mb-2 text-xs font-semibold tracking-wide text-muted uppercase">{t("returns.receive.summary.changes")}</h3>
        <Changes items={props.items} map={props.map} />
        {preliminary && <p className="mt-2 text-xs text-muted">{t("returns.receive.summary.preliminary")}</p>}
      </div>
    </aside>
  );
}

function ConditionButtons(props: { value: ReceiveCondition | null; disabled: boolean; onChoose: (c: ReceiveCondition) => void; label: string }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-wrap gap-1" role="group" aria-label={props.label}>
      {CONDITIONS.map((c) => (
        <Button key={c} size="sm" variant={props.value === c ? "primary" : "outline"} aria-pressed={props.value === c} disabled={props.disabled} onClick={() => props.onChoose(c)}>
          {t(`returns.receive.condition.${c}`)}
        </Button>
      ))}
    </div>
  );
}

export default function ReceiveScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const errorMessage = useErrorMessage();
  const formText = useFormText();
  const reasonText = useRejectReasonText();
  const locale = currentLocale();
  const { returnId } = useParams();
  const routeId = returnId ?? null;
  // The list gives the focus back to the control that opened this screen.
  const backToList = () => navigate("/zwroty", { state: { focusReturn: routeId ?? "" } });
  const map = useMapLoading(true);

  const [details, setDetails] = useState<ReturnDetails | null>(null);
  const [items, setItems] = useState<WorkingItem[]>([]);
  const [step, setStep] = useState<Step>(routeId ? 2 : 1);
  const [highest, setHighest] = useState<Step>(routeId ? 2 : 1);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notFound, setNotFound] = useState(false);
  const [settlement, setSettlement] = useState<RefundSettlement | null>(null);
  const [waybill, setWaybill] = useState("");
  const [searching, setSearching] = useState(false);
  const [lookupError, setLookupError] = useState<string | null>(null);
  const [reloadToken, setReloadToken] = useState(0);
  const [placeFor, setPlaceFor] = useState<PlaceTarget | null>(null);
  const [refundOpen, setRefundOpen] = useState(false);
  const [rejectOpen, setRejectOpen] = useState(false);
  // Why the refund or the rejection asked for in the open dialog was refused.
  const [dialogFailure, setDialogFailure] = useState<string | null>(null);
  // Why the receipt or decision confirmed on the step itself was refused; shown beside its
  // buttons until the seller acts again, whatever a later re-read brings.
  const [actionFailure, setActionFailure] = useState<string | null>(null);
  // What became of the money when the refund call after a reception failed; shown on
  // the closing step until the next commit, whatever a later re-read brings.
  const [refundFailure, setRefundFailure] = useState<{ text: string; unknown: boolean } | null>(null);
  const generation = useRef(0);
  const committing = useRef(false);
  const routeRef = useRef(routeId);
  routeRef.current = routeId;
  // A decision that ends on the closing step hands the focus to its heading: the button pressed
  // (or the dialog that held it) is gone, and the focus would fall to the page.
  const closeHeading = useRef<HTMLHeadingElement>(null);
  const focusClose = useRef(false);
  useEffect(() => {
    if (step !== 5 || !focusClose.current || !closeHeading.current) return;
    focusClose.current = false;
    closeHeading.current.focus();
  });
  // A receipt that leaves the return waiting for the platform's payment hands the focus to the
  // note that says so: the button pressed gives way to the one that closes without it.
  const waitingNote = useRef<HTMLDivElement>(null);
  const focusWaiting = useRef(false);
  useEffect(() => {
    if (step !== 4 || !focusWaiting.current || !waitingNote.current) return;
    focusWaiting.current = false;
    waitingNote.current.focus();
  });

  const load = useCallback((d: ReturnDetails, keepLocal: boolean) => {
    setDetails(d);
    if (d.handledByPlatform) {
      setItems([]);
      return;
    }
    if (!keepLocal) {
      setSettlement(null);
      setItems(buildWorkingItems(d));
    } else if (d.receipt) {
      // What the program recorded stands over what was chosen here: a product
      // gone meanwhile took no restock.
      setItems(buildWorkingItems(d));
    }
    const next = loadedStep(d);
    if (!keepLocal || next === 5) {
      setStep(next);
      setHighest(next);
    }
  }, []);

  // A new return in the route starts over.
  useEffect(() => {
    generation.current++;
    setDetails(null);
    setItems([]);
    setError(null);
    setRefundFailure(null);
    setActionFailure(null);
    setNotFound(false);
    setSettlement(null);
    setLookupError(null);
    setStep(routeId ? 2 : 1);
    setHighest(routeId ? 2 : 1);
  }, [routeId]);

  const fetched = useKeyedFetch(routeId, getReturnDetails, reloadToken);
  useEffect(() => {
    if (fetched.value && fetched.value.returnId === routeRef.current) load(fetched.value, false);
  }, [fetched.value, load]);
  useEffect(() => {
    if (fetched.error !== undefined) setError(errorMessage(fetched.error));
  }, [fetched.error, errorMessage]);

  /** Reads the details again for this return and keeps what the seller set up. */
  const reread = useCallback(() => {
    const id = routeRef.current;
    if (!id) return;
    const g = ++generation.current;
    getReturnDetails(id).then(
      (d) => {
        if (g !== generation.current || d.returnId !== routeRef.current) return;
        setError(null);
        load(d, true);
      },
      (e: unknown) => {
        if (g === generation.current) setError(errorMessage(e));
      },
    );
  }, [load, errorMessage]);

  /** A refusal of the seller's receipt or decision: why, and what to do next. */
  const receiveFailure = useCallback(
    (failure: unknown): string => {
      const unknown = failure instanceof TransportError;
      const code = unknown ? "err_local_timeout" : errorCodeOf(failure);
      // The program's own refusal of a decision the return's present state does not allow
      // is not the server's: it is said in words of this screen.
      const why = code === "err_request_rejected" ? t("returns.receive.failure.rejected") : errorMessage(failure);
      const next = RECEIVE_NEXT[code] ?? "returns.receive.failure.nextDefault";
      // Where it is not known whether the receipt or decision was saved, nothing says it was not.
      if (next === "returns.receive.failure.nextUnknown") return `${why} ${t(next)}`;
      return `${t("returns.receive.failure.text", { error: why })} ${t(next)}`;
    },
    [t, errorMessage],
  );

  // A synchronisation that ended, or an operation of this return that settled, refreshes the details.
  const summary = useReturnsStore((s) => s.summary);
  const operations = useReturnsStore((s) => s.operations);
  const lastSummary = useRef(summary);
  useEffect(() => {
    if (summary === lastSummary.current) return;
    lastSummary.current = summary;
    if (summary && details && !busy) reread();
  }, [summary, details, busy, reread]);
  const handled = useRef(new Set<string>());
  useEffect(() => {
    if (!details || !routeId) return;
    for (const kind of ["refund", "reject"]) {
      const op = operations[returnOperationKey(routeId, kind)] as ReturnOperation | undefined;
      if (!op || op.state === "pending") continue;
      const mark = JSON.stringify([op.operationId, op.kind, op.state, op.error ?? null]);
      if (handled.current.has(mark)) continue;
      handled.current.add(mark);
      // While the screen's own receive or refund runs, its answer brings the
      // details after this operation; a re-read now would set that answer aside.
      if (committing.current) continue;
      reread();
    }
  }, [operations, details, routeId, reread]);

  const rejected = details ? isRejected(details) : false;
  const rejecting = details ? rejectPending(details) : false;
  // A closed return takes no change of its receipt or decision: it is shown, not edited.
  const closedReturn = details ? isClosed(details) : false;
  const editable = !!details && !busy && !rejecting && !rejected && !closedReturn && !details.handledByPlatform && details.returnId === routeId;
  const currency = items[0]?.price.currency ?? "PLN";
  const money = (m: Money) => formatMoney(m, locale);

  const go = (s: Step) => {
    if (!editable) return;
    setStep(s);
    setHighest((h) => (s > h ? s : h));
  };
  const capHighest = (cap: Step) => setHighest((h) => (h > cap ? cap : h));

  const changeItems = (cap: Step, change: (list: WorkingItem[]) => WorkingItem[]) => {
    if (!editable) return;
    setItems(change);
    setSettlement(null);
    capHighest(cap);
  };
  const changeUnit = (itemId: string, index: number, change: (u: WorkingUnit) => WorkingUnit) =>
    changeItems(3, (list) => list.map((i) => (i.id === itemId ? { ...i, units: i.units.map((u, n) => (n === index ? change(u) : u)) } : i)));

  const submitLookup = async () => {
    const text = waybill.trim();
    if (!text || committing.current) return;
    const g = ++generation.current;
    setDetails(null);
    setItems([]);
    setError(null);
    setNotFound(false);
    setLookupError(null);
    setStep(1);
    setHighest(1);
    setSearching(true);
    try {
      const found = await findReturnByWaybill(text);
      if (g !== generation.current) return;
      if (found.kind === "notFound") setNotFound(true);
      else if (found.returnId === routeRef.current) {
        const d = await getReturnDetails(found.returnId);
        if (g === generation.current) load(d, false);
      } else navigate(`/zwroty/przyjmij/${encodeURIComponent(found.returnId)}`);
    } catch (e) {
      if (g === generation.current) setLookupError(errorMessage(e));
    } finally {
      if (g === generation.current) setSearching(false);
    }
  };

  const commit = async (
    decision: { kind: "accept"; settlement: RefundSettlement | null; closeUnconfirmed?: boolean } | { kind: "reject"; code: string | null; reason: string },
    fromStep = false,
  ) => {
    if (!details || busy || committing.current || details.returnId !== routeId || rejecting || rejected || details.handledByPlatform) return;
    const id = details.returnId;
    const g = ++generation.current;
    committing.current = true;
    setBusy(true);
    setError(null);
    const current = () => g === generation.current && routeRef.current === id;
    // A refusal is shown in the dialog the seller confirmed, which stays open; a plain
    // reception's refusal, or a closing as the platform decided, beside the step's buttons.
    const fromDialog = !fromStep && (decision.kind === "reject" || decision.settlement !== null);
    setDialogFailure(null);
    setRefundFailure(null);
    setActionFailure(null);
    try {
      if (decision.kind === "reject") {
        const answer = await receiveReturn(rejectParams(id, details.items, decision.code, decision.reason));
        if (!current()) return;
        if (isRejected(answer) || rejectPending(answer)) {
          focusClose.current = true;
          setRejectOpen(false);
          load(answer, false);
          return;
        }
        // Refused at once: the reception stays as the seller set it up.
        load(answer, true);
        const failed = answer.operations.find((o) => o.kind === "reject" && o.state === "failed");
        const text = t("returns.receive.operation.reject.failed", { error: failed?.error ? errorMessage(failed.error) : "" });
        if (fromDialog) setDialogFailure(text);
        else setActionFailure(text);
        return;
      }
      const answer = await receiveReturn(acceptParams(id, items, decision.closeUnconfirmed === true));
      if (!current()) return;
      if (decision.settlement && !refundStarted(answer)) {
        const s = decision.settlement;
        setSettlement(s);
        try {
          const refunded = await refundReturn({ returnId: id, method: s.method, lines: s.lines, delivery: s.delivery, note: s.note });
          if (!current()) return;
          // A refund the platform refused is in the answer's refund record, which the
          // closing step shows; the seller can reopen the settlement from there.
          load(refunded, true);
        } catch (e) {
          if (!current()) return;
          // The return is received. Whether money left is known only when the program
          // says so: a refund it could not confirm, or a call that outlived its wait,
          // may have reached the platform, and is checked there before anything else.
          const unknown = refundOutcomeUnknown(e);
          const key = unknown ? "returns.receive.refundDialog.unconfirmed" : "returns.receive.refundDialog.refused";
          setRefundFailure({ text: t(key, { error: errorMessage(e) }), unknown });
          load(answer, true);
          reread();
        }
      } else {
        load(answer, true);
      }
      setRefundOpen(false);
      // Received while the platform still pays it: the return waits on its settling step, which
      // says so and keeps the way to close it without the platform's confirmation.
      if (!decision.settlement && wayToEnd(answer) === "waitPlatform") {
        focusWaiting.current = true;
        setStep(4);
        setHighest(4);
        return;
      }
      focusClose.current = true;
      setStep(5);
      setHighest(5);
    } catch (e) {
      if (!current()) return;
      if (fromDialog) setDialogFailure(receiveFailure(e));
      else setActionFailure(receiveFailure(e));
      reread();
    } finally {
      committing.current = false;
      setBusy(false);
    }
  };

  const retry = () => {
    setError(null);
    if (!details && routeId) setReloadToken((n) => n + 1);
    else reread();
  };

  const header = (
    <div className="flex items-center gap-3">
      <Button variant="ghost" size="sm" icon={ArrowLeft} onClick={() => backToList()}>
        {t("returns.receive.back")}
      </Button>
      <h1 className="text-xl font-bold text-strong">{t("returns.receive.heading")}</h1>
    </div>
  );

  if (details?.handledByPlatform) {
    return (
      <div className="flex flex-col gap-4 p-6">
        {header}
        <p className="rounded-xl border border-line bg-surface p-6 text-body">{t("returns.receive.handledByPlatform")}</p>
      </div>
    );
  }

  const loading = routeId !== null && !details;
  const identity = details ? [details.returnId, details.customerName, platformLabel(details.channel.platform), details.channel.account].join(" · ") : "";
  const awaiting = awaitingAssessment(items);
  const anyReceived = items.some((i) => i.received > 0);

  // ---- Step 1 ----
  const lookup = (
    <section className="mx-auto flex w-full max-w-lg flex-col gap-4 rounded-xl border border-line bg-surface p-6">
      <div>
        <h2 className="text-lg font-semibold text-strong">{t("returns.receive.lookup.title")}</h2>
        <p className="text-sm text-muted">{t("returns.receive.lookup.hint")}</p>
      </div>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          void submitLookup();
        }}
      >
        <AutoFocus>
          <TextInput label={t("returns.receive.lookup.field")} value={waybill} onChange={setWaybill} autoComplete="off" />
        </AutoFocus>
        <Button type="submit" variant="primary" disabled={waybill.trim() === "" || searching} isLoading={searching}>
          {searching ? t("returns.receive.lookup.searching") : t("returns.receive.lookup.find")}
        </Button>
      </form>
      {notFound && (
        <p role="alert" className="text-sm text-warning-fg">
          {t("returns.receive.lookup.notFound")}
        </p>
      )}
      {lookupError && (
        <p role="alert" className="text-sm text-danger-fg">
          {lookupError}
        </p>
      )}
    </section>
  );

  // ---- Step 2 ----
  const itemsStep = (
    <section className="flex flex-col gap-4 rounded-xl border border-line bg-surface p-6">
      <div>
        <h2 className="text-lg font-semibold text-strong">{t("returns.receive.items.title")}</h2>
        <p className="text-sm text-muted">{t("returns.receive.items.hint")}</p>
      </div>
      <ul className="flex flex-col divide-y divide-line">
        {items.map((item) => (
          <li key={item.id} className="flex items-center gap-3 py-3">
            <Thumb src={item.imgUrl} size={44} />
            <div className="min-w-0 flex-1">
              <p className="truncate font-semibold text-strong">{item.name}</p>
              <p className="truncate text-xs text-muted">
                {item.sku} · {money(item.price)}
              </p>
              <p className="text-xs text-muted">{t("returns.receive.items.expected", { count: item.expected })}</p>
              {!inWarehouse(item) && <p className="text-xs text-warning-fg">{t("returns.receive.assess.notInWarehouse")}</p>}
            </div>
            <div className="flex items-center gap-2">
              <Button
                size="sm"
                variant="outline"
                icon={Minus}
                iconPosition="only"
                aria-label={t("returns.receive.items.decrease", { name: item.name })}
                disabled={!editable || item.received <= 0}
                onClick={() => changeItems(2, (list) => list.map((i) => (i.id === item.id ? setReceived(i, i.received - 1) : i)))}
              />
              <span className={`w-8 text-center font-semibold tabular-nums ${item.received < item.expected ? "text-warning-fg" : "text-strong"}`} data-testid={`received-${item.id}`}>
                {item.received}
              </span>
              <Button
                size="sm"
                variant="outline"
                icon={Plus}
                iconPosition="only"
                aria-label={t("returns.receive.items.increase", { name: item.name })}
                disabled={!editable || item.received >= item.expected}
                onClick={() => changeItems(2, (list) => list.map((i) => (i.id === item.id ? setReceived(i, i.received + 1) : i)))}
              />
            </div>
          </li>
        ))}
      </ul>
      <div className="flex items-center justify-end gap-3">
        {!anyReceived && <p className="text-sm text-muted">{t("returns.receive.items.noneReceived")}</p>}
        <Button variant="primary" disabled={!editable} onClick={() => go(3)}>
          {t("returns.receive.items.next")}
        </Button>
      </div>
    </section>
  );

  // ---- Step 3 ----
  const placeButton = (placeId: string | null, target: PlaceTarget) => (
    <Button size="sm" variant="ghost" disabled={!editable} onClick={() => setPlaceFor(target)}>
      {placeId ? placeCode(map, placeId) : t("returns.receive.assess.place")}
    </Button>
  );
  const assessStep = (
    <section className="flex flex-col gap-4 rounded-xl border border-line bg-surface p-6">
      <div>
        <h2 className="text-lg font-semibold text-strong">{t("returns.receive.assess.title")}</h2>
        <p className="text-sm text-muted">{t("returns.receive.assess.hint")}</p>
      </div>
      {items.map((item) => {
        const reason = item.customerReason;
        const set = isSetItem(item);
        const linked = plainRestockable(item);
        return (
          <div key={item.id} className="flex flex-col gap-3 border-t border-line pt-4 first:border-0 first:pt-0" data-item-id={item.id}>
            <div className="flex items-center gap-3">
              <Thumb src={item.imgUrl} size={44} />
              <div className="min-w-0">
                <p className="truncate font-semibold text-strong">{item.name}</p>
                <p className="truncate text-xs text-muted">{item.sku}</p>
                {!inWarehouse(item) && <p className="text-xs text-warning-fg">{t("returns.receive.assess.notInWarehouse")}</p>}
                {inWarehouse(item) && !set && !linked && <p className="text-xs text-warning-fg">{t("returns.receive.assess.productGone")}</p>}
                {!set && <StandingNote standing={standingFor(components(item)[0])} />}
              </div>
            </div>
            {reason && (reason.category || reason.comment) && (
              <p className="rounded-lg bg-sunken px-3 py-2 text-sm text-body">
                {t("returns.receive.assess.customerReason")}: {reason.category && <strong>{formText(reason.category)}</strong>}
                {reason.comment && (
                  <>
                    {reason.category && " — "}„{reason.comment}”
                  </>
                )}
              </p>
            )}
            {item.received === 0 && <p className="text-sm text-muted">{t("returns.receive.assess.nothingReceived")}</p>}
            {item.units.map((unit, n) => {
              const unitLabel = t("returns.receive.assess.unit", { n: n + 1 });
              if (!set) {
                return (
                  <div key={n} className="flex flex-wrap items-center gap-3 rounded-lg border border-line p-3" data-unit={n + 1}>
                    <span className="w-20 text-sm font-semibold text-strong">{unitLabel}</span>
                    <ConditionButtons
                      label={`${item.name} · ${unitLabel}`}
                      value={unit.condition}
                      disabled={!editable}
                      onChoose={(c) => changeUnit(item.id, n, (u) => ({ ...u, condition: c, restock: linked && c === "full", placeId: null }))}
                    />
                    {/* An item without a warehouse product offers no restock: its note above says why. */}
                    {unit.condition !== null && linked && (
                      <div className="flex items-center gap-1">
                        <Button size="sm" variant={unit.restock ? "secondary" : "ghost"} aria-pressed={unit.restock} disabled={!editable} onClick={() => changeUnit(item.id, n, (u) => ({ ...u, restock: true }))}>
                          {t("returns.receive.assess.restock")}
                        </Button>
                        <Button
                          size="sm"
                          variant={!unit.restock ? "secondary" : "ghost"}
                          aria-pressed={!unit.restock}
                          disabled={!editable}
                          onClick={() => changeUnit(item.id, n, (u) => ({ ...u, restock: false, placeId: null }))}
                        >
                          {t("returns.receive.assess.noRestock")}
                        </Button>
                        {unit.restock && placeButton(unit.placeId, { itemId: item.id, unit: n, piece: null })}
                      </div>
                    )}
                  </div>
                );
              }
              const pieces = unit.products ?? [];
              return (
                <div key={n} className="flex flex-col gap-2 rounded-lg border border-line p-3" data-unit={n + 1}>
                  <span className="text-sm font-semibold text-strong">{unitLabel}</span>
                  <p className="text-xs font-semibold tracking-wide text-muted uppercase">{t("returns.receive.assess.setHeading")}</p>
                  {components(item).map((c) => {
                    const count = pieceCount(unit, c.productId);
                    return (
                      <div key={c.productId} className="flex flex-col gap-2">
                        <div className="flex items-center gap-2 text-sm">
                          <span className="flex min-w-0 flex-1 flex-col text-body">
                            <span className="truncate">
                              {c.name} · {c.sku}
                            </span>
                            <StandingNote standing={standingFor(c)} />
                          </span>
                          <Button size="sm" variant="outline" icon={Minus} iconPosition="only" aria-label={t("returns.receive.assess.removePiece", { name: c.name })} disabled={!editable || count <= 0} onClick={() => changeUnit(item.id, n, (u) => setPieceCount(u, c.productId, count - 1))} />
                          <span className="tabular-nums">
                            {count}/{c.pieces}
                          </span>
                          <Button size="sm" variant="outline" icon={Plus} iconPosition="only" aria-label={t("returns.receive.assess.addPiece", { name: c.name })} disabled={!editable || count >= c.pieces} onClick={() => changeUnit(item.id, n, (u) => setPieceCount(u, c.productId, count + 1))} />
                        </div>
                        {pieces.map((p, k) =>
                          p.productId !== c.productId ? null : (
                            <div key={k} className="flex flex-wrap items-center gap-2 pl-4">
                              <ConditionButtons
                                label={`${c.name} · ${unitLabel}`}
                                value={p.condition}
                                disabled={!editable}
                                onChoose={(cond) =>
                                  changeUnit(item.id, n, (u) => ({ ...u, products: (u.products ?? []).map((q, m) => (m === k ? { ...q, condition: cond, restock: componentRestockable(c) && cond === "full", placeId: null } : q)) }))
                                }
                              />
                              <Button
                                size="sm"
                                variant="ghost"
                                aria-pressed={p.restock}
                                disabled={!editable || !componentRestockable(c)}
                                onClick={() => changeUnit(item.id, n, (u) => ({ ...u, products: (u.products ?? []).map((q, m) => (m === k ? { ...q, restock: !q.restock, placeId: null } : q)) }))}
                              >
                                {p.restock ? t("returns.receive.assess.restock") : t("returns.receive.assess.noRestock")}
                              </Button>
                              {p.restock && placeButton(p.placeId, { itemId: item.id, unit: n, piece: k })}
                            </div>
                          ),
                        )}
                      </div>
                    );
                  })}
                </div>
              );
            })}
          </div>
        );
      })}
      <div className="flex items-center justify-between gap-3">
        <Button variant="ghost" onClick={() => go(2)} disabled={!editable}>
          {t("returns.receive.settle.back")}
        </Button>
        <div className="flex items-center gap-3">
          {awaiting > 0 && <span className="text-sm text-warning-fg">{t("returns.receive.assess.awaiting", { count: awaiting })}</span>}
          <Button variant="primary" disabled={!editable || awaiting > 0} onClick={() => go(4)}>
            {t("returns.receive.assess.next")}
          </Button>
        </div>
      </div>
    </section>
  );

  // ---- Step 4 ----
  // The refund record says what became of the refund; its operation is not repeated beside it.
  const operationLines = (d: ReturnDetails, states: readonly string[]) =>
    d.operations
      .filter((o) => states.includes(o.state) && !(o.kind === "refund" && d.refund))
      .map((o) => ({ key: `${o.kind}.${o.state}`, error: o.error ? errorMessage(o.error) : "", failed: o.state === "failed" }));
  const refundRecordText = (d: ReturnDetails) => {
    const r = d.refund;
    if (!r) return null;
    if (r.state === "done" && r.settlement.amount.amountMinor === 0) return t("returns.receive.settle.zeroDone", { amount: money(r.settlement.amount) });
    return t(`returns.receive.operation.refund.${r.state}`, { error: r.error ?? "" });
  };
  // What the platform made of a refund that the seller is to check there.
  const refundCheck = details ? refundToCheck(details) : null;
  const refundCheckNote = refundCheck && (
    <p className="text-sm text-warning-fg" data-testid="refund-check">
      {errorMessage(refundCheck)}
    </p>
  );
  const decided = details ? platformDecided(details) : null;
  // Accepted there, its payment not confirmed: the receipt does not close it, the payment does.
  const unconfirmed = !!details && decided?.kind === "accepted" && paymentUnconfirmed(details);
  const waiting = !!details && unconfirmed && details.receipt !== null && details.status !== "completed";
  const platformName = details ? platformLabel(details.channel.platform) : "";
  /** What the platform did about the money of a return it accepted itself. */
  const decidedRefundLine = (decision: PlatformDecision): string => {
    if (decision.kind === "finished") return t("returns.receive.decided.finishedMoney", { platform: platformName });
    const amount = decision.refundAmount ? money(decision.refundAmount) : null;
    switch (decision.refundState) {
      case "done":
        return amount ? t("returns.receive.decided.paid", { amount }) : t("returns.receive.decided.paidNoAmount");
      case "pending":
        return t("returns.receive.decided.paying");
      case "failed":
        return t("returns.receive.decided.declined", { platform: platformName });
      default:
        return t("returns.receive.decided.platformPays");
    }
  };
  const failureNote = actionFailure && (
    <div role="alert" data-testid="action-failure" className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-danger/40 bg-danger/10 p-3 text-sm text-danger-fg">
      <span>{actionFailure}</span>
      <Button
        size="sm"
        variant="outline"
        disabled={busy}
        onClick={() => {
          setActionFailure(null);
          retry();
        }}
      >
        {t("returns.receive.failure.reload")}
      </Button>
    </div>
  );
  const settleHeading = (d: ReturnDetails) => (
    <div>
      <h2 className="text-lg font-semibold text-strong">{t("returns.receive.settle.title")}</h2>
      <p className="text-sm text-muted">
        {d.returnId} · {d.customerName}
      </p>
    </div>
  );
  // A return the platform decided by itself: its decision, and one way on, to close it as decided.
  const decidedStep = details && decided && (
    <section className="flex flex-col gap-4 rounded-xl border border-line bg-surface p-6">
      {settleHeading(details)}
      <div className="flex flex-col gap-1 rounded-lg border border-line bg-sunken p-4 text-sm" data-testid="platform-decision">
        <p className="font-semibold text-strong">{t(`returns.receive.decided.${decided.kind}`, { platform: platformName })}</p>
        {decided.kind !== "rejected" ? (
          <p className="text-body">{decidedRefundLine(decided)}</p>
        ) : (
          <p className="text-body">{decided.reason ? t("returns.receive.decided.reason", { reason: decided.reason }) : t("returns.receive.decided.noReason")}</p>
        )}
        {/* What the seller's own refund left behind does not stand: the platform settled the return. */}
        {details.refund?.state === "failed" && <p className="text-body">{t("returns.receive.decided.ownRefundLeft")}</p>}
        {!waiting && (
          <p className="text-muted">
            {t(
              decided.kind === "accepted"
                ? unconfirmed
                  ? "returns.receive.decided.nextUnconfirmed"
                  : "returns.receive.decided.nextAccepted"
                : decided.kind === "finished"
                  ? "returns.receive.decided.nextFinished"
                  : "returns.receive.decided.nextRejected",
            )}
            {decided.kind === "rejected" && warehouseChanges(buildWorkingItems(details)).length > 0 && ` ${t("returns.receive.decided.restockedLeaves")}`}
          </p>
        )}
      </div>
      {waiting && (
        <div ref={waitingNote} tabIndex={-1} role="status" className="flex flex-col gap-1 rounded-lg border border-warning/40 bg-warning/10 p-3 text-sm outline-none" data-testid="platform-waiting">
          <p className="font-semibold text-warning-fg">{t("returns.receive.decided.waiting")}</p>
          <p className="text-body">{t("returns.receive.decided.unconfirmedNote")}</p>
        </div>
      )}
      <StockSkipped details={details} />
      {failureNote}
      <div className="flex flex-wrap items-center justify-between gap-2">
        <Button variant="ghost" disabled={busy} onClick={() => go(3)}>
          {t("returns.receive.settle.back")}
        </Button>
        {waiting ? (
          <Button key="close-unconfirmed" variant="primary" disabled={busy} isLoading={busy} onClick={() => void commit({ kind: "accept", settlement: null, closeUnconfirmed: true }, true)}>
            {t("returns.receive.decided.closeUnconfirmed")}
          </Button>
        ) : decided.kind !== "rejected" ? (
          <Button variant="primary" disabled={busy} isLoading={busy} onClick={() => void commit({ kind: "accept", settlement: null }, true)}>
            {t(unconfirmed ? "returns.receive.decided.saveReceipt" : "returns.receive.decided.closeAccepted")}
          </Button>
        ) : (
          <Button
            variant="primary"
            disabled={busy}
            isLoading={busy}
            onClick={() => void commit({ kind: "reject", code: null, reason: decided.reason ?? t("returns.receive.decided.rejectedReason", { platform: platformName }) }, true)}
          >
            {t("returns.receive.decided.closeRejected")}
          </Button>
        )}
      </div>
    </section>
  );
  const settleStep = details && (
    <section className="flex flex-col gap-4 rounded-xl border border-line bg-surface p-6">
      {settleHeading(details)}
      <div className="grid grid-cols-3 gap-3">
        {[
          [t("returns.receive.settle.orderValue"), orderValue(items), false],
          [t("returns.receive.settle.receivedValue"), receivedValue(items), false],
          [t("returns.receive.settle.suggested"), suggestedAmount(details, items), true],
        ].map(([label, value, strong]) => (
          <div key={label as string} className={`rounded-lg border p-3 ${strong ? "border-accent bg-accent/10" : "border-line bg-sunken"}`}>
            <p className="text-xs text-muted">{label as string}</p>
            <p className={`tabular-nums ${strong ? "text-xl font-bold text-strong" : "text-lg font-semibold text-strong"}`} data-testid={strong ? "suggested-amount" : undefined}>
              {money(value as Money)}
            </p>
          </div>
        ))}
      </div>
      {paymentDeclined(details) && (
        <p role="status" className="rounded-lg border border-warning/40 bg-warning/10 p-3 text-sm text-warning-fg" data-testid="pay-again">
          {t("returns.receive.decided.payAgain")}
          {platformRepayAmount(details) && ` ${t("returns.receive.decided.payAgainAmount", { amount: money(platformRepayAmount(details) as Money) })}`}
        </p>
      )}
      {details.refund?.state === "failed" ? (
        <RefundRefusal code={details.refund.error} />
      ) : (
        details.refund && <p className="text-sm text-body">{refundRecordText(details)}</p>
      )}
      {refundCheckNote}
      {details.operations
        .filter((o) => o.kind === "reject" && o.state !== "done")
        .map((o) => (
          <p key={o.operationId} className={`text-sm ${o.state === "failed" ? "text-danger-fg" : "text-warning-fg"}`}>
            {t(`returns.receive.operation.reject.${o.state}`, { error: o.error ? errorMessage(o.error) : "" })}
          </p>
        ))}
      <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 rounded-lg bg-sunken p-3 text-sm">
        <dt className="text-muted">{t("returns.receive.settle.refundLabel")}</dt>
        <dd className="text-strong">
          {/* A refund already paid is no refund still required. */}
          {details.refund?.state === "done"
            ? t("returns.receive.settle.paid")
            : needsRefund(details)
              ? t("returns.receive.settle.required")
              : t("returns.receive.settle.notRequired")}
          {!needsRefund(details) && <span className="ml-2 text-muted">{t("returns.receive.settle.exchange")}</span>}
        </dd>
        {details.delivery && (
          <>
            <dt className="text-muted">{t("returns.receive.settle.deliveryCost")}</dt>
            <dd className="text-strong">{money(details.delivery)}</dd>
          </>
        )}
        {needsRefund(details) && details.refund?.state !== "done" && details.refundDeadline && (
          <>
            <dt className="text-muted">{t("returns.receive.settle.deadline")}</dt>
            <dd className="text-warning-fg">{new Intl.DateTimeFormat(locale, { day: "numeric", month: "long", year: "numeric" }).format(new Date(details.refundDeadline))}</dd>
          </>
        )}
      </dl>
      <StockSkipped details={details} />
      {failureNote}
      <div className="flex flex-wrap items-center justify-between gap-2">
        <Button variant="ghost" disabled={busy} onClick={() => go(3)}>
          {t("returns.receive.settle.back")}
        </Button>
        <div className="flex flex-wrap gap-2">
          {canReject(details) && (
            <Button variant="danger" disabled={busy} onClick={() => setRejectOpen(true)}>
              {t("returns.receive.settle.reject")}
            </Button>
          )}
          {needsRefund(details) && !alreadySettled(details) ? (
            <>
              <Button variant="outline" disabled={busy} onClick={() => void commit({ kind: "accept", settlement: null })}>
                {t("returns.receive.settle.later")}
              </Button>
              <Button variant="primary" disabled={busy} isLoading={busy} onClick={() => setRefundOpen(true)}>
                {t("returns.receive.settle.now")}
              </Button>
            </>
          ) : (
            <Button variant="primary" disabled={busy} isLoading={busy} onClick={() => void commit({ kind: "accept", settlement: null })}>
              {t("returns.receive.settle.toSummary")}
            </Button>
          )}
        </div>
      </div>
    </section>
  );

  // ---- Step 5 ----
  const rejectFailed = details?.operations.some((o) => o.kind === "reject" && o.state === "failed") ?? false;
  // A refund the platform refused, or one whose outcome is not known yet, is never shown under a
  // tick: the return is received, the money is not (or not yet known to be) back.
  // A return closed as the platform decided is not: the platform's settlement counts.
  const refundRefused = !rejected && !decided && (details?.refund?.state === "failed" || (refundFailure !== null && !refundFailure.unknown));
  const refundUnknown = !rejected && !refundRefused && refundFailure !== null && refundFailure.unknown;
  const closeTitle = rejected
    ? t("returns.receive.close.rejected")
    : rejecting
      ? t("returns.receive.close.rejecting")
      : rejectFailed
        ? t("returns.receive.close.rejectFailed")
        : refundRefused
          ? t("returns.receive.close.refundRefused")
          : refundUnknown
            ? t("returns.receive.close.refundUnknown")
            : waiting
              ? t("returns.receive.close.waitingPlatform")
              : unconfirmed && details?.status === "completed"
              ? t("returns.receive.close.closedUnconfirmedTitle")
              : decided?.kind === "accepted"
              ? t("returns.receive.close.decidedAccepted", { platform: platformName })
              : decided?.kind === "finished"
                ? t("returns.receive.close.decidedFinished", { platform: platformName })
                : t("returns.receive.close.accepted");
  const unconfirmedClose = unconfirmed && details?.status === "completed";
  const CloseIcon = rejected || rejectFailed || refundRefused ? CircleAlert : rejecting || refundUnknown || waiting || unconfirmedClose ? Clock : CircleCheck;
  const closeTone = rejected || rejectFailed || refundRefused ? "text-danger-fg" : rejecting || refundUnknown || waiting || unconfirmedClose ? "text-warning-fg" : "text-success-fg";
  const conditionCounts = CONDITIONS.map((c) => [c, items.reduce((s, i) => s + i.units.filter((u) => effectiveCondition(i, u) === c).length, 0)] as const).filter(([, n]) => n > 0);
  const settlementLine = (d: ReturnDetails): string => {
    if (rejected) return t("returns.receive.close.rejectedLine");
    if (decided && decided.kind !== "rejected") return decidedRefundLine(decided);
    const reject = d.operations.find((o) => o.kind === "reject" && o.state !== "done");
    if (reject) return t(`returns.receive.operation.reject.${reject.state}`, { error: reject.error ?? "" });
    if (!needsRefund(d)) return t("returns.receive.close.notRequired");
    const r = d.refund;
    const used = r?.settlement ?? settlement;
    if (r?.state === "done" && used) {
      if (used.amount.amountMinor === 0) return t("returns.receive.settle.zeroDone", { amount: money(used.amount) });
      return t("returns.receive.close.refunded", { amount: money(used.amount), method: used.method === "api" ? t("returns.receive.close.methodApi") : t("returns.receive.close.methodManual") });
    }
    if (r?.state === "pending") return t("returns.receive.operation.refund.pending");
    if (r?.state === "failed" || (refundFailure && !refundFailure.unknown)) return t("returns.receive.close.refundNotPaid");
    if (refundFailure?.unknown) return t("returns.receive.operation.refund.pending");
    return t("returns.receive.close.later");
  };
  const closeStep = details && (
    <section className="flex flex-col gap-4">
      <div className="flex items-center gap-3 rounded-xl border border-line bg-surface p-6">
        <CloseIcon size={32} className={closeTone} aria-hidden />
        <div>
          <h2 ref={closeHeading} tabIndex={-1} className="text-xl font-bold text-strong outline-none">
            {closeTitle}
          </h2>
          <p className="text-sm text-muted">{identity}</p>
        </div>
      </div>
      {failureNote}
      <StockSkipped details={details} />
      {refundFailure ? (
        <p role="alert" className={`rounded-xl border p-4 text-sm ${refundFailure.unknown ? "border-warning/40 bg-warning/10 text-warning-fg" : "border-danger/40 bg-danger/10 text-danger-fg"}`}>
          {refundFailure.text}
        </p>
      ) : (
        !rejected && !decided && details.refund?.state === "failed" && <RefundRefusal code={details.refund.error} />
      )}
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <Panel title={t("returns.receive.summary.expectedVsReceived")}>
          <ExpectedVsReceived items={items} />
        </Panel>
        <Panel title={t("returns.receive.close.assessment")}>
          <ul className="flex flex-col gap-1 text-sm">
            {conditionCounts.map(([c, n]) => (
              <li key={c} className="flex justify-between">
                <span className="text-body">{t(`returns.receive.condition.${c}`)}</span>
                <span className="font-semibold text-strong tabular-nums">{n}</span>
              </li>
            ))}
          </ul>
        </Panel>
        <Panel title={t("returns.receive.summary.changes")}>
          <Changes items={items} map={map} inParentheses none={rejected || rejecting} />
        </Panel>
        <Panel title={t("returns.receive.close.settlement")}>
          <div className="flex flex-col gap-1 text-sm" data-testid="close-settlement">
            <p className="font-semibold text-strong">{settlementLine(details)}</p>
            {waiting && <p className="text-warning-fg">{t("returns.receive.decided.waiting")}</p>}
            {unconfirmed && details.status === "completed" && <p className="text-warning-fg">{t("returns.receive.close.closedUnconfirmed")}</p>}
            {details.rejection?.code && (() => {
              const reason = details.capabilities.rejectionReasons.find((r) => r.value === details.rejection?.code);
              return reason ? <p className="text-body">{reasonText(reason.label)}</p> : null;
            })()}
            {details.rejection && details.rejection.reason !== "" && <p className="text-body">{details.rejection.reason}</p>}
            {/* How the rejection came about: sent by the program (its operation says so above),
                the platform's own, or kept here only. */}
            {details.rejection && !details.operations.some((o) => o.kind === "reject") && (
              <p className="text-muted">
                {details.platformDecision?.kind === "rejected" ? t("returns.receive.close.platformReject", { platform: platformName }) : t("returns.receive.close.localReject")}
              </p>
            )}
            {(details.refund?.settlement ?? settlement)?.method === "manual" && (details.refund?.settlement ?? settlement)?.note && (
              <p className="text-body">{(details.refund?.settlement ?? settlement)?.note}</p>
            )}
            {refundCheckNote}
            {operationLines(details, ["pending", "failed"]).map((l, i) => (
              <p key={i} className={l.failed ? "text-danger-fg" : "text-warning-fg"}>
                {t(`returns.receive.operation.${l.key}`, { error: l.error })}
              </p>
            ))}
          </div>
        </Panel>
      </div>
      <div className="flex justify-between gap-2">
        {!rejected && !closedReturn && !details.operations.some((o) => o.kind === "reject" && o.state !== "failed") ? (
          <Button variant="ghost" disabled={busy} onClick={() => go(4)}>
            {t("returns.receive.close.back")}
          </Button>
        ) : (
          <span />
        )}
        <Button variant="primary" onClick={() => backToList()}>
          {t("returns.receive.close.finish")}
        </Button>
      </div>
    </section>
  );

  const placeTarget = placeFor ? items.find((i) => i.id === placeFor.itemId) : undefined;
  const placeUnit = placeTarget && placeFor ? placeTarget.units[placeFor.unit] : undefined;
  const placeCurrent = placeUnit ? (placeFor?.piece !== null && placeFor ? (placeUnit.products?.[placeFor.piece]?.placeId ?? null) : placeUnit.placeId) : null;

  return (
    <div className="flex flex-col gap-4 p-6" data-currency={currency}>
      {header}
      {!loading && <StepBar step={step} highest={rejecting ? step : highest} locked={rejecting || rejected || closedReturn} onGo={go} />}
      {details?.platformReadFailure && (
        <p role="status" data-testid="platform-read-failure" className="rounded-xl border border-warning/40 bg-warning/10 p-3 text-sm text-warning-fg">
          {t("returns.receive.readFailure", { error: errorMessage(details.platformReadFailure) })}
        </p>
      )}
      {error && step !== 1 && (
        <div role="alert" className="flex items-center justify-between gap-3 rounded-xl border border-danger/40 bg-danger/10 p-4 text-sm text-danger-fg">
          <span>{error}</span>
          <Button size="sm" variant="outline" disabled={busy} onClick={retry}>
            {t("returns.receive.retry")}
          </Button>
        </div>
      )}
      {step === 1 ? (
        lookup
      ) : loading ? (
        !error && <p className="p-12 text-center text-muted">{t("returns.receive.loading")}</p>
      ) : step === 5 ? (
        closeStep
      ) : (
        <div className="flex items-start gap-4">
          <div className="min-w-0 flex-1">{step === 2 ? itemsStep : step === 3 ? assessStep : (decidedStep ?? settleStep)}</div>
          <SidePanel step={step} items={items} map={map} />
        </div>
      )}
      {placeFor && placeTarget && (
        <PlaceDialog
          map={map}
          title={`${placeTarget.name} · ${t("returns.receive.assess.unit", { n: placeFor.unit + 1 })}`}
          placeId={placeCurrent}
          onClose={() => setPlaceFor(null)}
          onSave={(placeId) => {
            const target = placeFor;
            setPlaceFor(null);
            changeUnit(target.itemId, target.unit, (u) =>
              target.piece === null ? { ...u, placeId } : { ...u, products: (u.products ?? []).map((q, m) => (m === target.piece ? { ...q, placeId } : q)) },
            );
          }}
        />
      )}
      {refundOpen && details && (
        <RefundDialog
          details={details}
          items={items}
          stored={details.refund?.settlement ?? settlement}
          busy={busy}
          failure={dialogFailure}
          onClose={() => {
            setRefundOpen(false);
            setDialogFailure(null);
          }}
          onConfirm={(s) => {
            setSettlement(s);
            void commit({ kind: "accept", settlement: s });
          }}
        />
      )}
      {rejectOpen && details && (
        <RejectDialog
          details={details}
          busy={busy}
          failure={dialogFailure}
          onClose={() => {
            setRejectOpen(false);
            setDialogFailure(null);
          }}
          onConfirm={(code, reason) => void commit({ kind: "reject", code, reason })}
        />
      )}
    </div>
  );
}

/** The goods the return's stock updates left alone, and why: their warehouse product is gone. */
function StockSkipped(props: { details: ReturnDetails }) {
  const { t } = useTranslation();
  const skipped = props.details.stockSkipped ?? [];
  if (skipped.length === 0) return null;
  const nameOf = (itemId: string, productId: number): string => {
    const item = props.details.items.find((i) => i.id === itemId);
    const product = item?.warehouseProducts?.find((p) => p.productId === productId);
    if (product && product.name !== "") return product.name;
    return item?.name ?? `#${productId}`;
  };
  return (
    <div role="status" className="rounded-lg border border-warning/40 bg-warning/10 p-3 text-sm text-warning-fg" data-testid="stock-skipped">
      <ul className="flex flex-col gap-1">
        {skipped.map((s) => (
          <li key={`${s.kind}:${s.itemId}:${s.productId}`}>
            {t(s.kind === "restock" ? "returns.receive.close.stockSkippedRestock" : "returns.receive.close.stockSkippedTakeBack", { name: nameOf(s.itemId, s.productId), count: s.quantity })}
          </li>
        ))}
      </ul>
    </div>
  );
}

/** Focuses the first input inside once, when it appears. */
function AutoFocus(props: { children: React.ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector("input")?.focus();
  }, []);
  return <div ref={box}>{props.children}</div>;
}

