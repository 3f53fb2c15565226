// The courier screen's "Podjazdy" tab: the seller picks an account and a
// carrier, chooses the shipments the courier takes (or declares counts),
// loads the pickup times and orders; planned pickups are listed beside.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { ChevronLeft, ChevronRight, Loader2, Truck } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { keepFocusAt } from "../../controls/keepFocus";
import { errorCodeOf, errorDetailObject } from "../../api/failure";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { accountKey, carrierLabel, channelLabel, serviceLabel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { SectionCard } from "../../controls/cards";
import { FormField, useFormText } from "../../controls/FormField";
import { Select } from "../../controls/fields";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatDayMonthYearTime } from "../../lib/format";
import { formatMoney } from "../../lib/money";
import { readText, StorageKeys, writeText } from "../../lib/storage";
import type { ExtraField } from "../orders/shippingApi";
import { OrderItemsPreview } from "../orders/parts";
import { getSenders, type PickupSlot, type Sender } from "./api";
import { CourierBadge, feeText, pickupDay, pickupDayAfterFor, timeRange } from "./courierParts";
import { EMPTY_SENDER } from "./newShipment";
import { SendersDialog } from "./SendersDialog";
import {
  chooseAccount,
  chooseOption,
  declarationDefaults,
  declarationIssues,
  declarationSummary,
  fieldDefaults,
  inputValues,
  orderFieldIssues,
  selectionKey,
  senderAddress,
  senderComplete,
  slotListNote,
  tickedIds,
  upcomingPickups,
  type FieldValues,
} from "./pickupRules";
import {
  getPickupAccounts,
  getPickupInput,
  getPickupOptions,
  getPickupSlots,
  loadPlannedPickups,
  orderCourierPickup,
  releasePendingPickup,
  syncPickupAccount,
  syncSeparateShipments,
  type DeclarationGroup,
  type PickupCarrierOption,
  type PickupDatesParams,
  type PickupInput,
  type PickupShipment,
  type PlannedPickup,
} from "./shipmentsApi";
import { SyncControl } from "./ShipmentsTab";

const PAGE_SIZE = 5;
const PLANNED_SHOWN = 8;
const NOW_EVERY_MS = 60_000;
/** While a planned pickup waits for its carrier's answer, which the program keeps asking for, the list is read again this often. */
const PENDING_RELOAD_MS = 15_000;
/** A shipment left out of the pickup: a sunken row whose strong texts turn muted (colours that stay readable, not a fade). */
const UNTICKED_ROW = "bg-sunken [&_.text-strong]:text-muted";

/** Pickup slots loaded on demand for one request; only the latest load counts. */
function useSlotLoader(request: PickupDatesParams | null, key: string | null) {
  const errorMessage = useErrorMessage();
  const [slots, setSlots] = useState<{ key: string; list: PickupSlot[] } | null>(null);
  const [load, setLoad] = useState<{ key: string; error?: string } | null>(null);
  const latest = useRef(0);
  const status: "idle" | "loading" | "ready" | "stale" =
    load && load.key === key && !load.error && slots?.key !== key ? "loading" : !slots ? "idle" : slots.key === key ? "ready" : "stale";
  const start = async () => {
    if (!request || !key) return;
    const mine = ++latest.current;
    setLoad({ key });
    try {
      const list = await getPickupSlots(request);
      if (mine === latest.current) setSlots({ key, list });
    } catch (e) {
      if (mine === latest.current) setLoad({ key, error: errorMessage(e) });
    }
  };
  const ready = status === "ready" ? (slots?.list ?? null) : null;
  return { status, ready, error: load?.error ?? null, start };
}

export function PickupsTab(props: { refreshKey: number }) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const formText = useFormText();
  const locale = currentLocale();
  const navigate = useNavigate();

  // Opening the tab brings the waiting counts up to date once.
  const [postSync, setPostSync] = useState(0);
  useEffect(() => {
    let live = true;
    syncSeparateShipments()
      .catch(() => undefined)
      .finally(() => {
        if (live) setPostSync((n) => n + 1);
      });
    return () => {
      live = false;
    };
  }, []);
  const [refresh, setRefresh] = useState(0);
  // Every counter only grows, so their sum changes whenever one of them does.
  const token = refresh + postSync + props.refreshKey;

  // The accounts do not depend on the waiting counts; the options and what follows carry them, so they
  // are asked for once the opening update is done (one request each, not one before and one after it).
  const accounts = useKeyedFetch("pickup-accounts", getPickupAccounts, refresh + props.refreshKey);
  const accountList = accounts.value ?? [];
  const [chosenKey, setChosenKey] = useState(() => readText("session", StorageKeys.courierPickupAccount));
  const account = chooseAccount(accountList, chosenKey);
  const options = useKeyedFetch(postSync > 0 ? account : null, getPickupOptions, token);
  const [chosenOptions, setChosenOptions] = useState<Record<string, number>>({});
  const optionList = options.value ?? [];
  const option = account && options.value ? chooseOption(optionList, chosenOptions[accountKey(account)]) : null;
  const inputFetch = useKeyedFetch(account && option ? { channel: account, serviceId: option.id } : null, getPickupInput, token);
  const input: PickupInput | null = inputFetch.value ?? null;
  const readFailure = accounts.error ?? options.error ?? inputFetch.error;

  // Ticks, declaration and order values.
  const [unticked, setUnticked] = useState<Record<string, string[]>>({});
  const selKey = account && option ? selectionKey(account, option) : "";
  const untickedSet = useMemo(() => new Set(unticked[selKey] ?? []), [unticked, selKey]);
  const shipments = input?.mode === "shipments" ? (input.shipments ?? []) : [];
  const ticked = tickedIds(shipments, untickedSet);
  const groups = useMemo(() => (input?.mode === "summary" ? (input.declaration ?? []) : []), [input]);
  const orderFields = useMemo(() => input?.orderFields ?? [], [input]);
  const waiting = option?.waiting ?? 0;
  // Values belong to the groups (and waiting count) or the fields they were made for; new ones
  // start from their defaults.
  const declarationKey = `${JSON.stringify(groups)}|${waiting}`;
  const [declared, setDeclared] = useState<{ key: string; values: FieldValues } | null>(null);
  const declaration = declared?.key === declarationKey ? declared.values : declarationDefaults(groups, waiting);
  const setDeclaration = (values: FieldValues) => setDeclared({ key: declarationKey, values });
  const fieldsKey = JSON.stringify(orderFields);
  const [ordered, setOrdered] = useState<{ key: string; values: FieldValues } | null>(null);
  const orderValues = ordered?.key === fieldsKey ? ordered.values : fieldDefaults(orderFields);
  const setOrderValues = (values: FieldValues) => setOrdered({ key: fieldsKey, values });

  // The pickup sender: the first saved sender until the seller picks another.
  const [sendersToken, setSendersToken] = useState(0);
  const senders = useKeyedFetch("senders", getSenders, sendersToken);
  const [senderFailure, setSenderFailure] = useState<string | null>(null);
  const [sender, setSender] = useState<Sender>(EMPTY_SENDER);
  const senderTaken = useRef(false);
  useEffect(() => {
    if (!senderTaken.current && senders.value) {
      senderTaken.current = true;
      if (senders.value[0]) setSender(senders.value[0]);
    }
  }, [senders.value]);
  const [sendersOpen, setSendersOpen] = useState(false);

  const declIssues = input?.mode === "summary" ? declarationIssues(groups, declaration) : [];
  const fieldIssues = orderFieldIssues(orderFields, orderValues);
  const contentsComplete = input?.mode === "shipments" ? ticked.length > 0 : input?.mode === "summary" ? declIssues.length === 0 : false;
  const senderOk = senderComplete(sender);

  const values = input ? inputValues(input, ticked, declaration, orderValues) : null;
  const slotRequest: PickupDatesParams | null =
    account && option && values && senderOk ? { channel: account, serviceId: option.id, input: values, sender, address: senderAddress(sender) } : null;
  const slotKey = slotRequest ? JSON.stringify({ key: selKey, input: values, sender }) : null;
  const slots = useSlotLoader(slotRequest, slotKey);
  // The slot chosen in one loaded list; each newly loaded list starts from its first slot. The
  // choice names its list, so a list loaded again never takes a choice made in another.
  const [chosen, setChosen] = useState<{ list: PickupSlot[]; id: string } | null>(null);
  const slot =
    (chosen && chosen.list === slots.ready ? slots.ready.find((s) => s.id === chosen.id) : undefined) ?? slots.ready?.[0] ?? null;

  const [showIssues, setShowIssues] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [orderError, setOrderError] = useState<string | null>(null);
  // The pickup recorded earlier that already takes the chosen shipments (nothing was sent), with the
  // account it was asked on. It is told above the tab's body: the order brings the list up to date,
  // and with nothing else waiting the body gives way to the empty card, which would hide it.
  const [alreadyOrdered, setAlreadyOrdered] = useState<{ account: string; text: string } | null>(null);
  // Where the focus goes after the answer: the order button, once it takes presses again, else what
  // the answer says, else the order's bar (the answered question's buttons are gone with it).
  const orderButton = useRef<HTMLButtonElement>(null);
  const alreadySaid = useRef<HTMLParagraphElement>(null);
  const orderBar = useRef<HTMLDivElement>(null);
  // An earlier order of these shipments that the carrier still reports as running: the seller
  // may let them go and order again.
  const [pendingEarlier, setPendingEarlier] = useState<{ channel: PickupDatesParams["channel"]; shipmentIds: string[] } | null>(null);
  const [plannedToken, setPlannedToken] = useState(0);

  const orderDisabled =
    input?.mode === "summary" ? !slot || !senderOk : !contentsComplete || !slot || !senderOk || fieldIssues.length > 0;
  useEffect(() => {
    if (orderDisabled) setConfirming(false);
  }, [orderDisabled]);

  const confirm = async () => {
    if (declIssues.length > 0 || fieldIssues.length > 0) {
      setShowIssues(true);
      return;
    }
    if (!slotRequest || !slot || busy) return;
    setBusy(true);
    setOrderError(null);
    setAlreadyOrdered(null);
    setPendingEarlier(null);
    try {
      const answer = await orderCourierPickup(slotRequest, slot);
      if (answer?.alreadyOrdered) {
        const { date, from, to } = answer.alreadyOrdered;
        const when = [pickupDayAfterFor(date, locale, t), timeRange(from, to)].filter(Boolean).join(", ");
        setAlreadyOrdered({ account: accountKey(slotRequest.channel), text: t("courierOrder.pickups.alreadyOrdered", { when }) });
      }
      setDeclaration(declarationDefaults(groups, 0));
      setOrderValues(fieldDefaults(orderFields));
      setShowIssues(false);
      setConfirming(false);
      setRefresh((r) => r + 1);
      setPlannedToken((r) => r + 1);
    } catch (e) {
      setOrderError(errorMessage(e));
      // An order whose end is not known yet is listed as waiting for the carrier.
      if (errorCodeOf(e) === "err_pickup_pending") setPlannedToken((r) => r + 1);
      if (errorCodeOf(e) === "err_pickup_pending" && errorDetailObject(e) && slotRequest.input.mode === "shipments")
        setPendingEarlier({ channel: slotRequest.channel, shipmentIds: slotRequest.input.shipmentIds });
    } finally {
      setBusy(false);
      keepFocusAt(() => (orderButton.current && !orderButton.current.disabled ? orderButton.current : (alreadySaid.current ?? orderBar.current)), { now: false });
    }
  };

  const releaseEarlier = async () => {
    if (!pendingEarlier || busy) return;
    setBusy(true);
    try {
      await releasePendingPickup(pendingEarlier.channel, pendingEarlier.shipmentIds);
      setPendingEarlier(null);
      setOrderError(null);
      setRefresh((r) => r + 1);
      setPlannedToken((r) => r + 1);
    } catch (e) {
      setOrderError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  const chooseAccountKey = (key: string) => {
    setChosenKey(key);
    writeText("session", StorageKeys.courierPickupAccount, key);
  };
  const setTick = (id: string, on: boolean) =>
    setUnticked((u) => {
      const set = new Set(u[selKey] ?? []);
      if (on) set.delete(id);
      else set.add(id);
      return { ...u, [selKey]: [...set] };
    });
  const setAllTicks = (on: boolean) => setUnticked((u) => ({ ...u, [selKey]: on ? [] : shipments.map((s) => s.shipmentId) }));

  const noneCard = (platform: string) => {
    const own = ["allegro", "erli"].includes(platform.toLowerCase()) ? `courierOrder.mode.none.${platform.toLowerCase()}` : "courierOrder.mode.noneOther";
    return <InfoCard title={t(`${own}.title`)} body={t(`${own}.body`)} />;
  };
  const slotTerm = (s: PickupSlot, weekday: "long" | "short") =>
    s.noExactDate ? t("courierOrder.pickups.schedule.carrierSets") : [pickupDay(s.date, locale, weekday), timeRange(s.from, s.to)].filter(Boolean).join(", ");

  let body: React.ReactNode;
  if (accounts.value && accountList.length === 0) body = <InfoCard title={t("courierOrder.pickups.noAccountsTitle")} body={t("courierOrder.pickups.noAccountsBody")} />;
  else if (account && options.value && optionList.length === 0) body = noneCard(account.platform);
  else if (!input || !account || !option) body = readFailure ? null : <Spinner />;
  else
    body = (
      <>
        {input.mode === "shipments" ? (
          <>
            <ShipmentSelection
              carrier={option.name}
              shipments={shipments}
              unticked={untickedSet}
              onTick={setTick}
              onTickAll={setAllTicks}
              onDetails={(orderId) => navigate(encodeURIComponent(orderId))}
            />
            {(input.held ?? []).length > 0 && (
              <ul data-testid="pickup-held" className="flex flex-col gap-1 rounded-lg border border-line bg-warning/10 px-3 py-2 text-sm text-warning-fg">
                {(input.held ?? []).map((h) => (
                  <li key={h.shipmentId}>
                    {t(`courierOrder.pickups.${h.outside ? "heldByOutsideDispatchOrder" : "heldByDispatchOrder"}${h.status ? "" : "NoStatus"}`, {
                      shipment: h.trackingNumber || h.shipmentId,
                      number: h.dispatchOrder,
                      status: t(`courierOrder.pickups.dispatchStatus.${h.status}`, { defaultValue: h.status }),
                    })}
                  </li>
                ))}
              </ul>
            )}
          </>
        ) : (
          <Declaration groups={groups} waiting={waiting} values={declaration} issues={showIssues ? declIssues : []} onChange={(key, v) => setDeclaration({ ...declaration, [key]: v })} />
        )}
        {orderFields.length > 0 && (
          <SectionCard level={2} label={t("courierOrder.pickups.orderFields")}>
            <div className="grid gap-3 sm:grid-cols-2">
              {orderFields.map((f) => (
                <FormField key={f.key} control={f.control} label={formText(f.label)} required={f.required} invalid={showIssues && fieldIssues.includes(f.key)}
                  value={orderValues[f.key]} onChange={(v) => setOrderValues({ ...orderValues, [f.key]: v })} />
              ))}
            </div>
          </SectionCard>
        )}
        <SectionCard level={2} label={t("courierOrder.pickups.schedule.title")}>
          {slots.ready ? (
            <div className="flex flex-col gap-2 text-sm">
              {slotListNote(slots.ready) && <p className="text-muted">{t(`courierOrder.pickups.schedule.${slotListNote(slots.ready)}`)}</p>}
              {slots.ready.length > 0 && (
                <div role="radiogroup" aria-label={t("courierOrder.pickups.schedule.title")} className="grid gap-2 sm:grid-cols-2">
                  {slots.ready.map((s, _at, list) => (
                    <label key={s.id} className={`flex cursor-pointer items-center gap-3 rounded-lg border px-3 py-2 ${slot?.id === s.id ? "border-accent bg-accent/10" : "border-line"}`}>
                      <input type="radio" name="pickup-slot" checked={slot?.id === s.id} onChange={() => setChosen({ list, id: s.id })} />
                      <span className="flex flex-1 flex-col">
                        {s.noExactDate ? (
                          <>
                            <span className="font-medium text-strong">{t("courierOrder.pickups.schedule.orderCourier")}</span>
                            <span className="text-xs text-muted">{t("courierOrder.pickups.schedule.carrierSets")}</span>
                          </>
                        ) : (
                          <>
                            <span className="font-medium text-strong first-letter:uppercase">{pickupDay(s.date, locale, "long")}</span>
                            <span className="text-xs text-muted">{timeRange(s.from, s.to) ?? t("courierOrder.pickups.schedule.hourByCarrier")}</span>
                          </>
                        )}
                      </span>
                      <span className={s.fee.kind === "paid" ? "font-semibold text-strong" : "text-muted"}>{feeText(s.fee, t, locale)}</span>
                    </label>
                  ))}
                </div>
              )}
            </div>
          ) : (
            <div className="flex flex-col items-start gap-2 text-sm">
              <Button variant="outline" isLoading={slots.status === "loading"} disabled={!contentsComplete || !slotRequest}
                title={!contentsComplete ? t("courierOrder.pickups.schedule.needContents") : !slotRequest ? t("courierOrder.pickups.schedule.needSender") : undefined}
                onClick={() => void slots.start()}>
                {t(slots.status === "stale" ? "courierOrder.newShipment.slots.reload" : "courierOrder.newShipment.slots.load")}
              </Button>
              {!contentsComplete ? (
                <p className="text-muted">{t("courierOrder.pickups.schedule.needContents")}</p>
              ) : !slotRequest ? (
                <p className="text-muted">{t("courierOrder.pickups.schedule.needSender")}</p>
              ) : (
                <p className={slots.status === "stale" ? "text-warning-fg" : "text-muted"}>
                  {t(slots.status === "stale" ? "courierOrder.newShipment.slots.staleHint" : "courierOrder.newShipment.slots.idleHint")}
                </p>
              )}
            </div>
          )}
          {slots.error && <p className="mt-2 text-sm text-danger-fg">{slots.error}</p>}
        </SectionCard>
        <SectionCard level={2} label={t("courierOrder.pickups.address")} className={senderOk ? "" : "border-danger"}
          action={<Button size="sm" variant="ghost" onClick={() => setSendersOpen(true)}>{t("courierOrder.newShipment.change")}</Button>}>
          <SenderLines sender={sender} />
          {senders.error !== undefined && senders.error !== null && <p className="mt-1 text-sm text-danger-fg">{errorMessage(senders.error)}</p>}
          {senderFailure && <p className="mt-1 text-sm text-danger-fg">{senderFailure}</p>}
        </SectionCard>
        <div className="flex flex-col gap-2">
          {showIssues && declIssues.length > 0 && <p className="text-sm text-danger-fg">{t("courierOrder.pickups.declarationMissing")}</p>}
          {orderError && <p className="text-sm text-danger-fg" role="alert">{orderError}</p>}
          {pendingEarlier && (
            <div className="flex flex-wrap items-center gap-2 text-sm text-muted">
              <span>{t("courierOrder.pickups.releaseHint")}</span>
              <Button size="sm" variant="ghost" disabled={busy} onClick={() => void releaseEarlier()}>{t("courierOrder.pickups.release")}</Button>
            </div>
          )}
          <div ref={orderBar} tabIndex={-1} data-testid="pickup-order-bar" className="outline-none flex flex-wrap items-center justify-end gap-2 rounded-xl border border-line bg-surface p-3">
            {/* The question's answer takes the place, and the focus, of "Zamów kuriera": the same
                button, which holds a double click's second click and a second Enter. */}
            {confirming && <span className="mr-auto text-sm text-strong">{t("courierOrder.pickups.confirmQuestion")}</span>}
            {confirming && <Button variant="ghost" disabled={busy} onClick={() => setConfirming(false)}>{t("courierOrder.pickups.cancel")}</Button>}
            <Button ref={orderButton} variant="primary" icon={confirming ? undefined : Truck} isLoading={confirming && busy} disabled={!confirming && orderDisabled}
              onClick={() => (confirming ? void confirm() : setConfirming(true))}>
              {!confirming
                ? t("courierOrder.pickups.order")
                : slot?.fee.kind === "paid" ? t("courierOrder.pickups.confirmPay", { price: formatMoney(slot.fee.price, locale) }) : t("courierOrder.pickups.confirm")}
            </Button>
          </div>
        </div>
      </>
    );

  // Side by side from 1280 px: narrower, the waiting shipments' table takes the whole width.
  return (
    <div className="grid gap-4 xl:grid-cols-[minmax(0,2fr)_minmax(0,1fr)]">
      <div className="flex flex-col gap-4">
        <section className="rounded-xl border border-line bg-surface p-4">
          <div className="flex flex-col gap-3">
            <div className="flex flex-wrap items-end gap-3">
              <div className="min-w-64 flex-1">
                <Select
                  label={t("courierOrder.pickups.account")}
                  value={account ? accountKey(account) : ""}
                  onChange={chooseAccountKey}
                  options={[{ value: "", label: t("courierOrder.pickups.chooseAccount"), disabled: true }, ...accountList.map((a) => ({ value: accountKey(a), label: channelLabel(a) }))]}
                />
              </div>
              {account && (
                <SyncControl key={accountKey(account)} label={t("courierOrder.pickups.sync")} hint={t("courierOrder.pickups.syncHint")} run={() => syncPickupAccount(account)} onDone={() => setRefresh((r) => r + 1)} />
              )}
            </div>
            {optionList.length > 0 && account && (
              <CarrierChooser options={optionList} chosen={option} onChoose={(o) => setChosenOptions((c) => ({ ...c, [accountKey(account)]: o.id }))} />
            )}
            {readFailure !== undefined && readFailure !== null && <p className="text-sm text-danger-fg">{errorMessage(readFailure)}</p>}
          </div>
        </section>
        {alreadyOrdered && account && alreadyOrdered.account === accountKey(account) && (
          <p ref={alreadySaid} role="status" tabIndex={-1} data-testid="pickup-already-ordered" className="outline-none rounded-lg border border-line bg-surface px-3 py-2 text-sm text-strong">
            {alreadyOrdered.text}
          </p>
        )}
        {body}
      </div>
      <div className="flex flex-col gap-4">
        {input && account && option && (
          <SectionCard level={2} label={t("courierOrder.pickups.summary.title")}>
            <dl className="flex flex-col">
              <SummaryRow label={t("courierOrder.pickups.summary.account")} value={channelLabel(account)} />
              <SummaryRow label={t("courierOrder.pickups.summary.carrier")} value={option.name} />
              <SummaryRow
                label={t("courierOrder.pickups.summary.shipments")}
                value={input.mode === "shipments" ? t("courierOrder.pickups.summary.ticked", { count: ticked.length, total: shipments.length }) : declarationSummary(groups, declaration, (g) => formText(g.label))}
              />
              <SummaryRow label={t("courierOrder.pickups.summary.term")} value={slot ? slotTerm(slot, "short") : ""} />
              <SummaryRow label={t("courierOrder.pickups.summary.address")} value={[sender.street, sender.city].filter((x) => x.trim() !== "").join(", ")} />
              <SummaryRow label={t("courierOrder.pickups.summary.fee")} value={slot ? feeText(slot.fee, t, locale) : ""} />
            </dl>
          </SectionCard>
        )}
        <PlannedPickups token={plannedToken + props.refreshKey} onPendingSettled={() => setRefresh((r) => r + 1)} />
      </div>
      <SendersDialog
        open={sendersOpen}
        senders={senders.value}
        loadError={senders.error}
        current={sender}
        failure={senderFailure}
        onClose={() => setSendersOpen(false)}
        onChoose={(s) => {
          setSender(s);
          setSendersOpen(false);
        }}
        onSaved={(saved, added) => {
          setSendersToken((n) => n + 1);
          if (added || saved.id === sender.id) setSender(saved);
        }}
        onDeleted={(id) => {
          setSendersToken((n) => n + 1);
          if (id === sender.id) setSender(EMPTY_SENDER);
        }}
        onFailure={setSenderFailure}
      />
    </div>
  );
}

function Spinner() {
  return (
    <div className="flex justify-center p-6 text-muted">
      <Loader2 size={20} className="animate-spin" aria-label="…" />
    </div>
  );
}

function InfoCard(props: { title: string; body: string }) {
  return (
    <section className="flex flex-col gap-1 rounded-xl border border-dashed border-line-strong bg-surface p-6 text-center">
      <h2 className="font-semibold text-strong">{props.title}</h2>
      <p className="text-sm text-muted">{props.body}</p>
    </section>
  );
}

function SummaryRow(props: { label: string; value: string }) {
  return (
    <div className="flex justify-between gap-4 py-1.5 text-sm">
      <dt className="text-muted">{props.label}</dt>
      <dd className="text-right text-strong">{props.value || "—"}</dd>
    </div>
  );
}

function SenderLines(props: { sender: Sender }) {
  const s = props.sender;
  if (s.name.trim() === "" && s.company.trim() === "" && s.street.trim() === "") return <span className="text-sm text-muted">—</span>;
  const place = [s.postalCode ?? "", s.city].filter((x) => x.trim() !== "").join(" ");
  return (
    <div className="flex flex-col gap-0.5 text-sm">
      <span className="flex flex-wrap items-baseline gap-x-2">
        <span className="font-semibold text-strong">{s.company || s.name}</span>
        {s.label && (
          <>
            {" "}
            <span className="text-xs text-muted">({s.label})</span>
          </>
        )}
      </span>
      {s.company && s.name && <span>{s.name}</span>}
      <span className="text-muted">{[s.street, place, s.country].filter((x) => x.trim() !== "").join(", ")}</span>
      <span className="text-muted">{[s.email, s.phone].filter(Boolean).join(" · ")}</span>
    </div>
  );
}

function CarrierChooser(props: { options: PickupCarrierOption[]; chosen: PickupCarrierOption | null; onChoose: (o: PickupCarrierOption) => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-1.5 text-sm">
      <span className="text-muted">{t("courierOrder.pickups.carrier")}</span>
      <div role="radiogroup" aria-label={t("courierOrder.pickups.carrier")} className="flex flex-wrap gap-2">
        {props.options.map((o) => {
          const active = props.chosen?.id === o.id;
          return (
            <button key={o.id} type="button" role="radio" aria-checked={active} onClick={() => props.onChoose(o)}
              className={`flex min-w-48 items-center gap-3 rounded-lg border px-3 py-2 text-left ${active ? "border-accent bg-accent/10" : "border-line hover:bg-hover"}`}>
              <CourierBadge code={o.courier} />
              <span className="flex flex-col">
                <span className="font-medium text-strong">{o.name}</span>
                {o.waiting !== undefined && o.waiting !== null && <span className="text-xs text-muted">{t("courierOrder.carrier.waiting", { count: o.waiting })}</span>}
              </span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

function ShipmentSelection(props: {
  carrier: string;
  shipments: PickupShipment[];
  unticked: ReadonlySet<string>;
  onTick: (id: string, on: boolean) => void;
  onTickAll: (on: boolean) => void;
  onDetails: (orderId: string) => void;
}) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const [page, setPage] = useState(0);
  const ids = props.shipments.map((s) => s.shipmentId).join("\n");
  useEffect(() => setPage(0), [ids]);
  const total = props.shipments.length;
  const ticked = props.shipments.filter((s) => !props.unticked.has(s.shipmentId)).length;
  const pages = Math.max(1, Math.ceil(total / PAGE_SIZE));
  const shown = Math.min(page, pages - 1);
  const headerBox = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (headerBox.current) headerBox.current.indeterminate = ticked > 0 && ticked < total;
  }, [ticked, total]);
  return (
    <SectionCard level={2} label={t("courierOrder.pickups.table.title")} action={<span className="text-sm text-muted">{t("courierOrder.pickups.table.ticked", { count: ticked, total })}</span>}>
      <p className="mb-3 text-sm text-muted">{t("courierOrder.pickups.selectionHint", { carrier: props.carrier })}</p>
      {total === 0 ? (
        <p className="py-4 text-center text-sm text-muted">{t("courierOrder.pickups.table.empty")}</p>
      ) : (
        <>
          <div className="overflow-x-auto">
            <table className="w-full text-sm">
              <thead>
                <tr className="border-b border-line text-left text-xs text-muted uppercase">
                  <th className="w-8 px-2 py-2">
                    <input ref={headerBox} type="checkbox" aria-label={t("courierOrder.pickups.table.tickAll")} checked={total > 0 && ticked === total} onChange={(e) => props.onTickAll(e.target.checked)} />
                  </th>
                  <th className="px-2 py-2 font-semibold">{t("courierOrder.pickups.table.order")}</th>
                  <th className="px-2 py-2 font-semibold">{t("courierOrder.pickups.table.customer")}</th>
                  <th className="px-2 py-2 font-semibold">{t("courierOrder.pickups.table.courier")}</th>
                  <th className="px-2 py-2 font-semibold">{t("courierOrder.pickups.table.number")}</th>
                  <th className="px-2 py-2">
                    <span className="sr-only">{t("courierOrder.pickups.table.details")}</span>
                  </th>
                </tr>
              </thead>
              <tbody>
                {props.shipments.slice(shown * PAGE_SIZE, (shown + 1) * PAGE_SIZE).map((s) => {
                  const on = !props.unticked.has(s.shipmentId);
                  return (
                    <tr key={s.shipmentId} className={`border-t border-line ${on ? "" : UNTICKED_ROW}`} data-pickup-shipment={s.shipmentId}>
                      <td className="px-2 py-2">
                        <input type="checkbox" aria-label={t("courierOrder.pickups.table.tick", { number: s.trackingNumber || s.shipmentId })} checked={on} onChange={(e) => props.onTick(s.shipmentId, e.target.checked)} />
                      </td>
                      <td className="px-2 py-2">
                        <span className="flex items-center gap-2">
                          <OrderItemsPreview items={s.itemImageList} itemCount={s.itemCount} />
                          <span className="flex flex-col">
                            <span className="font-mono text-xs text-strong">{s.orderId || "—"}</span>
                            {s.orderedAt && <span className="text-xs text-muted">{formatDayMonthYearTime(s.orderedAt, locale)}</span>}
                          </span>
                        </span>
                      </td>
                      <td className="px-2 py-2">
                        <p className="text-strong">{s.customerName}</p>
                        <p className="text-xs text-muted">{s.customerCity}</p>
                      </td>
                      <td className="px-2 py-2">
                        <span className="flex items-center gap-2"><CourierBadge code={s.carrier || s.courier} size="sm" />{carrierLabel(s.carrier || s.courier, t)}</span>
                        {s.carrier && s.courier !== s.carrier && <p className="text-xs text-muted">{serviceLabel(s.courier)}</p>}
                      </td>
                      <td className="px-2 py-2 font-mono text-xs">{s.trackingNumber}</td>
                      <td className="px-2 py-2 text-right">
                        {s.orderId !== "" && <Button size="sm" variant="ghost" onClick={() => props.onDetails(s.orderId)}>{t("courierOrder.pickups.table.details")}</Button>}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
          {total > PAGE_SIZE && (
            <div className="mt-2 flex items-center justify-between text-sm text-muted">
              <span>{t("courierOrder.shipments.total", { count: total })}</span>
              <span className="flex items-center gap-2">
                <Button size="sm" variant="ghost" icon={ChevronLeft} iconPosition="only" aria-label={t("courierOrder.pickups.table.prev")} disabled={shown === 0} onClick={() => setPage(shown - 1)} />
                <span className="tabular-nums">{`${shown + 1} / ${pages}`}</span>
                <Button size="sm" variant="ghost" icon={ChevronRight} iconPosition="only" aria-label={t("courierOrder.pickups.table.next")} disabled={shown >= pages - 1} onClick={() => setPage(shown + 1)} />
              </span>
            </div>
          )}
        </>
      )}
    </SectionCard>
  );
}

function Declaration(props: { groups: DeclarationGroup[]; waiting: number; values: FieldValues; issues: string[]; onChange: (key: string, value: FieldValues[string]) => void }) {
  const { t } = useTranslation();
  const formText = useFormText();
  const field = (f: ExtraField) => (
    <FormField key={f.key} control={f.control} label={formText(f.label)} required={f.required} invalid={props.issues.includes(f.key)} value={props.values[f.key]} onChange={(v) => props.onChange(f.key, v)} />
  );
  return (
    <SectionCard level={2} label={t("courierOrder.pickups.declarationTitle")}>
      <p className="mb-3 text-sm text-muted">{t("courierOrder.declaration.hint", { count: props.waiting })}</p>
      <div className="flex flex-col gap-3">
        {props.groups.map((g) => {
          const on = g.toggle === null || props.values[g.toggle] === true;
          const marked = g.toggle !== null && props.issues.includes(g.toggle);
          return (
            <div key={g.key} className={`flex flex-col gap-2 rounded-lg border p-3 ${marked ? "border-danger" : "border-line"}`}>
              {g.toggle !== null ? (
                <label className="inline-flex items-center gap-2 text-sm font-medium text-strong">
                  <input type="checkbox" checked={on} onChange={(e) => props.onChange(g.toggle!, e.target.checked)} />
                  {formText(g.label)}
                </label>
              ) : (
                <span className="text-sm font-medium text-strong">{formText(g.label)}</span>
              )}
              {on && <div className="grid gap-3 sm:grid-cols-2">{g.fields.map(field)}</div>}
            </div>
          );
        })}
      </div>
    </SectionCard>
  );
}

/** `onPendingSettled`: an order that waited for its carrier's answer got it, so the waiting shipments changed. */
function PlannedPickups(props: { token: number; onPendingSettled: () => void }) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const locale = currentLocale();
  const [pendingReloads, setPendingReloads] = useState(0);
  const planned = useKeyedFetch("planned-pickups", loadPlannedPickups, props.token + pendingReloads);
  const anyPending = (planned.value ?? []).some((p) => p.pending);
  useEffect(() => {
    if (!anyPending) return;
    const timer = setTimeout(() => setPendingReloads((n) => n + 1), PENDING_RELOAD_MS);
    return () => clearTimeout(timer);
  }, [anyPending, planned.value]);
  const wasPending = useRef(false);
  const { onPendingSettled } = props;
  useEffect(() => {
    if (planned.value === undefined) return;
    if (wasPending.current && !anyPending) onPendingSettled();
    wasPending.current = anyPending;
  }, [anyPending, planned.value, onPendingSettled]);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), NOW_EVERY_MS);
    return () => clearInterval(timer);
  }, []);
  const [expanded, setExpanded] = useState(false);
  const list = useMemo(() => upcomingPickups(planned.value ?? [], now), [planned.value, now]);
  const collapsed = useRef<HTMLUListElement>(null);
  const [height, setHeight] = useState<number | null>(null);
  useLayoutEffect(() => {
    if (!expanded && collapsed.current) setHeight(collapsed.current.offsetHeight);
  }, [expanded, list]);
  const line = useCallback(
    (p: PlannedPickup) => {
      const day = pickupDay(p.date, locale, "short");
      const head = [day.charAt(0).toUpperCase() + day.slice(1), timeRange(p.from, p.to)].filter(Boolean).join(", ");
      const meta = [carrierLabel(p.carrier, t), channelLabel(p.channel, " / "), t("courierOrder.scheduled.shipments", { count: p.shipments }), p.fee.kind === "paid" ? formatMoney(p.fee.price, locale) : null]
        .filter(Boolean)
        .join(" · ");
      return { head, meta };
    },
    [locale, t],
  );
  const shown = expanded ? list : list.slice(0, PLANNED_SHOWN);
  return (
    <SectionCard level={2} label={t("courierOrder.pickups.planned.title")}>
      <p className="-mt-2 mb-2 text-xs text-muted">{t("courierOrder.pickups.planned.subtitle")}</p>
      {planned.error !== undefined && planned.error !== null ? (
        <p className="text-sm text-danger-fg">{errorMessage(planned.error)}</p>
      ) : !planned.value ? (
        <Spinner />
      ) : list.length === 0 ? (
        <p className="text-sm text-muted">{t("courierOrder.pickups.planned.empty")}</p>
      ) : (
        <>
          <ul ref={collapsed} aria-label={t("courierOrder.pickups.planned.title")} className={`flex flex-col divide-y divide-line ${expanded ? "overflow-y-auto" : ""}`} style={expanded && height !== null ? { maxHeight: height } : undefined}>
            {shown.map((p) => {
              const { head, meta } = line(p);
              return (
                <li key={p.id} className="flex items-center gap-3 py-2" title={meta} data-pending={p.pending ? "" : undefined}>
                  <CourierBadge code={p.carrier} />
                  <span className="flex min-w-0 flex-col">
                    <span className="text-sm font-medium text-strong">{head}</span>
                    <span className="truncate text-xs text-muted">{meta}</span>
                    {p.pending && (
                      <span className="flex items-center gap-1 text-xs text-warning-fg">
                        <Loader2 size={12} className="animate-spin" aria-hidden />
                        {t("courierOrder.pickups.planned.pending")}
                      </span>
                    )}
                  </span>
                </li>
              );
            })}
          </ul>
          {list.length > PLANNED_SHOWN && (
            <Button size="sm" variant="ghost" className="mt-2" onClick={() => setExpanded((e) => !e)}>
              {expanded ? t("courierOrder.pickups.planned.less") : t("courierOrder.pickups.planned.more", { count: list.length - PLANNED_SHOWN })}
            </Button>
          )}
        </>
      )}
    </SectionCard>
  );
}
