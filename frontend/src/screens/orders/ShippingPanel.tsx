// The order shipping panel inside the parcels card: send the order's parcel
// through one of the order's shipping methods (the carrier makes the shipment
// and its label), or record a parcel sent elsewhere, and mark the order sent.
import { useMemo, useRef, useState } from "react";
import { keepFocusAt } from "../../controls/keepFocus";
import { Check, Loader2, Truck } from "lucide-react";
import { useTranslation } from "react-i18next";
import { CARRIERS, carrierLabel, platformLogo, serviceLabel, SHIPPING_EXTRAS_ORDER } from "../../catalog/platforms";
import { errorCodeOf } from "../../api/failure";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { Button } from "../../controls/Button";
import { FormField, useFormText, type FormValue } from "../../controls/FormField";
import { Select, TextInput } from "../../controls/fields";
import { useErrorMessage, useSentLabelErrorMessage } from "../../errors/errorTable";
import { PrinterSettingsLink } from "../../errors/PrinterSettingsLink";
import { currentLocale } from "../../i18n";
import { moneyToLocaleInput, type Money } from "../../lib/money";
import { programDateText } from "../../lib/programClock";
import { fieldDefault, isAmountField, pickPreset as presetPicking, presetNeedsTemplate, presetsByName, readParcelSize, sentExtraValues, templateFit, type PresetPick } from "../courier/parcelRules";
import { getParcelPresets, type ParcelPreset } from "../settings/api";
import type { OrderDetails } from "./api";
import { OverflowTabs } from "./OverflowTabs";
import {
  getOrderShipmentOptionDetails,
  getOrderShipmentOptions,
  markAsSent,
  sendParcel,
  type CarrierResult,
  type CarrierSendParams,
  type OrderShipmentMethod,
  type OrderShipmentOptionDetails,
  type ParcelTemplate,
  type ShipmentParcel,
  type UnconfirmedSendDetail,
  getShipmentSendOutcome,
  runningSendOf,
  unconfirmedSendOf,
} from "./shippingApi";

const MANUAL = "manual";

/** Ends of a send after which the carrier may hold its shipment: neither a success nor a failure. */
const UNKNOWN_SEND_OUTCOMES = new Set(["err_shipment_result_unconfirmed", "err_shipment_previous_unconfirmed"]);

/** What identifies an unconfirmed earlier send in the carrier's panel: its key there, when it began, its parcels and recipient. */
function UnconfirmedSendFacts({ send }: { send: UnconfirmedSendDetail }) {
  const { t, i18n } = useTranslation();
  const started = send.startedAt ? new Date(send.startedAt) : null;
  const keyLabel = send.carrier === "allegro" ? "keyAllegro" : send.carrier === "inpost" ? "keyShipx" : "key";
  return (
    <dl className="grid w-full grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-left">
      {send.key && (
        <>
          <dt className="text-muted">{t(`orderDetails.ship.unconfirmedSend.${keyLabel}`)}</dt>
          <dd className="font-mono break-all">{send.key}</dd>
        </>
      )}
      {started && !Number.isNaN(started.getTime()) && (
        <>
          <dt className="text-muted">{t("orderDetails.ship.unconfirmedSend.startedAt")}</dt>
          <dd>{started.toLocaleString(i18n.language, { dateStyle: "short", timeStyle: "medium" })}</dd>
        </>
      )}
      {send.recipient && (
        <>
          <dt className="text-muted">{t("orderDetails.ship.unconfirmedSend.recipient")}</dt>
          <dd>{send.recipient}</dd>
        </>
      )}
      {send.parcels.map((parcel, i) => (
        <div key={parcel.id ?? i} className="contents">
          <dt className="text-muted">{t("orderDetails.ship.unconfirmedSend.parcel")}</dt>
          <dd>
            {parcel.template
              ? t("orderDetails.ship.unconfirmedSend.parcelTemplate", { template: parcel.template, weight: parcel.weight })
              : t("orderDetails.ship.unconfirmedSend.parcelMeasures", { length: parcel.length, width: parcel.width, height: parcel.height, weight: parcel.weight })}
          </dd>
        </div>
      ))}
    </dl>
  );
}
const TEXT_KEYS = ["contents", "labelText", "courierInstruction"] as const;
// Refusals that the saved senders mend: the answer links to them.
const SENDER_REFUSALS = new Set(["err_shipment_sender_missing", "err_shipment_sender_incomplete"]);

export interface ShippingPanelProps {
  order: OrderDetails;
  total: Money;
  operationId: string;
  /** A send succeeded without a label failure: the next send is a new operation. */
  onOperationDone: () => void;
  onReload: () => void;
}

function MethodLogo(props: { method: OrderShipmentMethod }) {
  const logo = props.method.logo ?? platformLogo(props.method.channel.platform);
  return logo ? <img src={logo} alt="" className="h-6 w-6 object-contain" /> : <Truck size={20} aria-hidden />;
}

function Checkbox(props: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="inline-flex items-center gap-2 text-body">
      <input type="checkbox" className="size-4 accent-accent" checked={props.checked} onChange={(e) => props.onChange(e.target.checked)} />
      {props.label}
    </label>
  );
}

function useFailureText(failure: unknown): string | null {
  const errorMessage = useErrorMessage();
  return failure === null || failure === undefined ? null : errorMessage(failure);
}

export function ShippingPanel(props: ShippingPanelProps) {
  const { t } = useTranslation();
  const options = useKeyedFetch(props.order.id, getOrderShipmentOptions, 0, "order-shipment-options");
  const optionsFailure = useFailureText(options.error);
  const methods = options.value?.methods ?? [];
  const suggested = methods.find((m) => m.id === options.value?.suggested) ?? null;
  const [chosen, setChosen] = useState<string | null>(null);
  const active = chosen ?? suggested?.id ?? MANUAL;
  const activeMethod = methods.find((m) => m.id === active) ?? null;

  const tabs = [{ id: MANUAL, method: null as OrderShipmentMethod | null }, ...methods.map((m) => ({ id: m.id, method: m }))];
  return (
    <div className="mt-4 flex flex-col gap-3 border-t border-line pt-4" data-testid="shipping-panel">
      <div className="flex items-center gap-2">
        <h2 className="font-semibold text-strong">{t("orderDetails.ship.title")}</h2>
        {!options.value && !options.error && <Loader2 size={16} className="animate-spin" aria-hidden />}
      </div>
      <p className="text-sm text-muted">{t("orderDetails.ship.choose")}</p>
      {optionsFailure && <p className="text-sm text-danger-fg">{optionsFailure}</p>}
      {suggested && (
        <div className="flex flex-wrap items-center gap-2 text-sm">
          <span className="text-muted">{t("orderDetails.ship.suggested")}</span>
          <Button variant="outline" size="sm" aria-pressed={active === suggested.id} onClick={() => setChosen(suggested.id)}>
            <MethodLogo method={suggested} />
            {suggested.name} · {suggested.channel.account}
            {active === suggested.id && <Check size={14} aria-hidden />}
          </Button>
        </div>
      )}
      <OverflowTabs
        active={active}
        onChoose={setChosen}
        moreLabel={t("orderDetails.ship.more")}
        tabs={tabs.map((tab) => ({
          id: tab.id,
          content: (
            <>
              {tab.method ? <MethodLogo method={tab.method} /> : <Truck size={18} aria-hidden />}
              <span className="flex min-w-0 flex-col">
                <span className="truncate">{tab.method ? tab.method.name : t("orderDetails.ship.manual")}</span>
                {tab.method && (
                  <span className="truncate text-xs text-muted" title={tab.method.channel.account}>
                    {tab.method.channel.account}
                  </span>
                )}
              </span>
            </>
          ),
        }))}
      />
      {activeMethod ? <MethodTab key={activeMethod.id} method={activeMethod} {...props} /> : <ManualTab key={MANUAL} {...props} />}
    </div>
  );
}

function ManualTab(props: ShippingPanelProps) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const [courier, setCourier] = useState<string>(CARRIERS[0].code);
  const [tracking, setTracking] = useState("");
  const [adding, setAdding] = useState(false);
  const [marking, setMarking] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [added, setAdded] = useState(false);
  const said = useRef<HTMLSpanElement>(null);
  const hasParcels = props.order.parcels.length > 0;
  const shipped = props.order.status === "shipped";

  const add = async () => {
    setAdding(true);
    setMessage(null);
    setAdded(false);
    try {
      const result = await sendParcel({ mode: "manual", orderId: props.order.id, courier, trackingNumber: tracking.trim() }, false);
      if (result.status === "success") {
        setTracking("");
        setAdded(true);
        props.onReload();
      } else setMessage(errorMessage(result.message));
    } catch (e) {
      setMessage(errorMessage(e));
    } finally {
      setAdding(false);
      // An added parcel empties the number, and the button waits for the next one: the focus goes
      // to what is said rather than falling to the page.
      keepFocusAt(() => said.current, { now: false });
    }
  };
  const mark = async () => {
    setMarking(true);
    setMessage(null);
    try {
      await markAsSent(props.order.id);
      props.onReload();
    } catch (e) {
      setMessage(errorMessage(e));
    } finally {
      setMarking(false);
    }
  };

  return (
    <div className="flex flex-col gap-3">
      <div className="grid gap-3 sm:grid-cols-2">
        <Select label={t("orderDetails.ship.carrier")} value={courier} onChange={setCourier} options={CARRIERS.map((c) => ({ value: c.code, label: carrierLabel(c.code, t) }))} />
        <TextInput label={t("orderDetails.ship.tracking")} placeholder={t("orderDetails.ship.trackingPlaceholder")} value={tracking} onChange={setTracking} />
      </div>
      <div className="flex flex-wrap items-center justify-end gap-2 text-sm">
        {/* A live region, there before its text comes, so that the outcome is read out either way. */}
        <span ref={said} role="status" tabIndex={-1} className={`${message === null && added ? "text-success-fg" : "text-danger-fg"} outline-none empty:hidden`}>
          {message ?? (added ? t("orderDetails.ship.addedOk") : null)}
        </span>
        {!hasParcels && <span className="text-muted">{t("orderDetails.ship.needParcel")}</span>}
        <Button variant="outline" isLoading={marking} disabled={!hasParcels || shipped || adding} onClick={() => void mark()}>
          {shipped ? t("orderDetails.ship.markedSent") : t("orderDetails.ship.markSent")}
        </Button>
        <Button isLoading={adding} cooldownMs={1000} disabled={tracking.trim() === "" || marking} onClick={() => void add()}>
          {t("orderDetails.ship.addParcel")}
        </Button>
      </div>
    </div>
  );
}

/** A measure for the form's field, written as the seller writes it ("0,5" in Polish). */
function sizeText(value: number | null, fallback: number | null): string {
  const v = value ?? fallback;
  return v === null ? "" : v.toLocaleString(currentLocale(), { useGrouping: false, maximumFractionDigits: 3 });
}

function startParcel(details: OrderShipmentOptionDetails, templates: ParcelTemplate[] | null): Omit<ShipmentParcel, "id"> {
  const e = details.estimatedParcel;
  const d = details.defaultParcel;
  const parcel = {
    type: details.parcels.types[0] ?? "parcel",
    template: null as string | null,
    length: sizeText(e.length, d.length),
    width: sizeText(e.width, d.width),
    height: sizeText(e.height, d.height),
    weight: sizeText(e.weight, d.weight),
    nonStandard: false,
  };
  if (templates && templates.length > 0) {
    const size = readParcelSize(parcel);
    parcel.template = (size && templateFit(size, templates)) ?? templates[0].id;
  }
  return parcel;
}

function MethodTab(props: ShippingPanelProps & { method: OrderShipmentMethod }) {
  const { t } = useTranslation();
  const loaded = useKeyedFetch({ orderId: props.order.id, methodId: props.method.id }, getOrderShipmentOptionDetails);
  const failure = useFailureText(loaded.error);
  if (failure) return <p className="text-sm text-danger-fg">{failure}</p>;
  if (!loaded.value) return <Loader2 size={20} className="animate-spin self-center" aria-label={t("orders.loading")} />;
  return <MethodForm {...props} details={loaded.value} />;
}

function MethodForm(props: ShippingPanelProps & { method: OrderShipmentMethod; details: OrderShipmentOptionDetails }) {
  const { t } = useTranslation();
  const formText = useFormText();
  const errorMessage = useErrorMessage();
  const sentLabelError = useSentLabelErrorMessage();
  const { details } = props;
  const templates = details.parcels.input.kind === "templates" ? (details.parcels.input.templates ?? []) : null;
  const [serviceId, setServiceId] = useState<number | null>(details.services[0]?.id ?? null);
  const [parcel, setParcel] = useState(() => startParcel(details, templates));
  const [picked, setPicked] = useState<PresetPick | null>(null);
  const presets = useKeyedFetch("presets", getParcelPresets, 0, "parcel-presets");
  const offeredExtras = useMemo(
    () => SHIPPING_EXTRAS_ORDER.map((id) => details.extras.find((x) => x.id === id)).filter((x) => x !== undefined),
    [details.extras],
  );
  // The amount fields of cash on delivery and insurance start at the order's total, written
  // as the seller's locale writes amounts ("177,92" in Polish).
  const startValues = (id: string): Record<string, FormValue> => {
    const extra = details.extras.find((x) => x.id === id);
    const values: Record<string, FormValue> = {};
    for (const field of extra?.fields ?? []) {
      values[field.key] = isAmountField(id, field) ? moneyToLocaleInput(props.total, currentLocale()) : fieldDefault(field.control);
    }
    return values;
  };
  // What the native side reads: the amounts as number texts with a point ("177.92").
  const sentValues = (id: string) => sentExtraValues(details.extras.find((x) => x.id === id), values[id] ?? {});
  const codStarts = props.order.payment.status === "cod" && offeredExtras.some((x) => x.id === "cod");
  const [enabled, setEnabled] = useState<string[]>(codStarts ? ["cod"] : []);
  const [values, setValues] = useState<Record<string, Record<string, FormValue>>>(codStarts ? { cod: startValues("cod") } : {});
  const [notes, setNotes] = useState({ contents: "", labelText: "", courierInstruction: "" });
  // Which press is at work: that button shows it and keeps the focus (a disabled one would drop it
  // to the page), the others wait disabled.
  const [busy, setBusy] = useState<"plain" | "print" | "release" | null>(null);
  const resultBox = useRef<HTMLSpanElement>(null);
  const plainButton = useRef<HTMLButtonElement>(null);
  const printButton = useRef<HTMLButtonElement>(null);
  const [message, setMessage] = useState<string | null>(null);
  // A send that went through, said in the same live region as a failure.
  const [sent, setSent] = useState(false);
  const [senderMissing, setSenderMissing] = useState(false);
  const [labelFailed, setLabelFailed] = useState(false);
  const [labelFailure, setLabelFailure] = useState<unknown>(null);
  // A previous send of the order the carrier could not confirm: the seller may release it knowingly.
  const [unconfirmed, setUnconfirmed] = useState<UnconfirmedSendDetail | null>(null);
  const [otherSend, setOtherSend] = useState<{ state: "running" | "sent" } | { state: "failed" | "unknown"; reason: string } | null>(null);

  const presetList = presets.value ?? [];
  const size = readParcelSize(parcel);
  const shownPreset = (() => {
    const candidate = picked ? presetList.find((p) => p.id === picked.presetId) : presetList.find((p) => p.isDefault);
    if (!candidate || !size) return null;
    const same = candidate.weight === size.weight && candidate.length === size.length && candidate.width === size.width && candidate.height === size.height;
    return same ? candidate : null;
  })();

  const pickPreset = (id: string) => {
    const preset: ParcelPreset | undefined = presetList.find((p) => String(p.id) === id);
    if (!preset) return;
    const picking = presetPicking(preset, templates, parcel.template, currentLocale());
    setParcel((p) => ({ ...p, ...picking.texts, template: picking.template }));
    setPicked(picking.pick);
  };

  const toggleExtra = (id: string, on: boolean) => {
    setEnabled((list) => (on ? [...list, id] : list.filter((x) => x !== id)));
    if (on) setValues((v) => ({ ...v, [id]: { ...startValues(id), ...(v[id] ?? {}) } }));
  };

  const send = async (print: boolean, releaseUnconfirmed = false) => {
    if (serviceId === null || busy !== null || labelFailed) return;
    setBusy(releaseUnconfirmed ? "release" : print ? "print" : "plain");
    setMessage(null);
    setSent(false);
    setUnconfirmed(null);
    setOtherSend(null);
    const customer = props.order.customer;
    const delivery = customer.delivery;
    const address = { street: delivery.street, postalCode: delivery.postalCode, city: delivery.city, country: delivery.country };
    const params: CarrierSendParams = {
      mode: "carrier",
      channel: props.method.channel,
      serviceId,
      route: details.route,
      recipient: { ...address, name: customer.name, company: delivery.company ?? "", phone: customer.phone ?? "", email: customer.email ?? "" },
      destination: details.route.to === "point" ? { kind: "point", pointId: customer.pickupPoint?.id ?? "" } : { kind: "door", address },
      parcels: [{ id: props.operationId, ...parcel }],
      extras: SHIPPING_EXTRAS_ORDER.filter((id) => enabled.includes(id) && offeredExtras.some((x) => x.id === id)).map((id) => ({ id, values: sentValues(id) })),
      notes,
      internalNotes: { warehouseNote: "", internalNote: "" },
      shipDate: programDateText(),
      pickupSlot: null,
      orderId: props.order.id,
    };
    try {
      const result: CarrierResult = await sendParcel(params, print, releaseUnconfirmed);
      if (result.status === "success") {
        if (result.labelError === undefined || result.labelError === null) {
          setSent(true);
          props.onOperationDone();
        } else {
          setLabelFailed(true);
          setLabelFailure(result.labelError);
          setMessage(sentLabelError(result.labelError));
        }
        props.onReload();
      } else {
        setMessage(errorMessage(result.message));
        setSenderMissing(SENDER_REFUSALS.has(errorCodeOf(result.message)));
        setUnconfirmed(unconfirmedSendOf(result.message));
        const other = runningSendOf(result.message);
        if (other) void followOtherSend(other);
      }
    } catch (e) {
      setMessage(errorMessage(e));
      setSenderMissing(SENDER_REFUSALS.has(errorCodeOf(e)));
    } finally {
      setBusy(null);
      // The answer redraws the panel, and the order under it reloads: should the focus fall to the
      // page (the send buttons disabled after a label failure, a button drawn again), it goes back
      // to the pressed button, or, when that takes no presses any more, to what is said.
      const pressed = releaseUnconfirmed ? null : print ? printButton : plainButton;
      keepFocusAt(() => (pressed?.current && !pressed.current.disabled ? pressed.current : resultBox.current), { now: false });
    }
  };

  // Another send of this order was running: its outcome is shown once it ends, so that the seller
  // decides about a second shipment knowing it.
  const followOtherSend = async (operation: string) => {
    setOtherSend({ state: "running" });
    try {
      for (;;) {
        const outcome = await getShipmentSendOutcome(operation);
        if (outcome.running) continue;
        if (outcome.result?.status === "success") {
          setOtherSend({ state: "sent" });
          props.onReload();
        } else if (outcome.result && UNKNOWN_SEND_OUTCOMES.has(errorCodeOf(outcome.result.message))) {
          setOtherSend({ state: "unknown", reason: errorMessage(outcome.result.message) });
          props.onReload();
        } else if (outcome.result) setOtherSend({ state: "failed", reason: errorMessage(outcome.result.message) });
        else setOtherSend({ state: "failed", reason: t("orderDetails.ship.otherSend.nothing") });
        setMessage(null);
        return;
      }
    } catch (e) {
      // The outcome was not read: that send may as well have gone through.
      setOtherSend({ state: "unknown", reason: errorMessage(e) });
    }
  };

  const number = (key: "length" | "width" | "height" | "weight", label: string) => (
    <TextInput label={label} value={parcel[key]} onChange={(v) => setParcel((p) => ({ ...p, [key]: v }))} />
  );

  return (
    <div className="flex flex-col gap-4 text-sm">
      {details.services.length === 1 ? (
        <p>
          <span className="text-muted">{t("orderDetails.ship.service")}: </span>
          {serviceLabel(details.services[0].name)}
        </p>
      ) : (
        <Select
          label={t("orderDetails.ship.service")}
          value={serviceId === null ? "" : String(serviceId)}
          onChange={(v) => setServiceId(Number(v))}
          options={details.services.map((s) => ({ value: String(s.id), label: serviceLabel(s.name) }))}
        />
      )}
      <Select
        label={t("orderDetails.ship.preset")}
        value={shownPreset ? String(shownPreset.id) : ""}
        disabled={presetList.length === 0}
        onChange={pickPreset}
        options={[
          { value: "", label: presets.value && presetList.length === 0 ? t("orderDetails.ship.noPresets") : t("orderDetails.ship.presetPlaceholder"), disabled: true },
          ...presetsByName(presetList, currentLocale()).map((p) => ({ value: String(p.id), label: p.name })),
        ]}
      />
      {templates ? (
        <div className="flex flex-col gap-2">
          <span className="text-muted">{t("orderDetails.ship.size")}</span>
          <div className="flex flex-wrap gap-2">
            {templates.map((tpl) => (
              <Button
                key={tpl.id}
                size="sm"
                variant={parcel.template === tpl.id ? "primary" : "outline"}
                aria-pressed={parcel.template === tpl.id}
                onClick={() => {
                  setParcel((p) => ({ ...p, template: tpl.id }));
                  setPicked((pk) => (pk ? { ...pk, byHand: true } : pk));
                }}
              >
                <span className="flex flex-col leading-tight">
                  <span>{t("orderDetails.ship.sizeButton", { size: tpl.id })}</span>
                  <span className="text-xs opacity-80">{tpl.label}</span>
                </span>
              </Button>
            ))}
          </div>
          {picked && picked.fit && !picked.byHand && <p className="text-muted">{t("orderDetails.ship.presetFitted", { size: picked.fit, name: picked.name })}</p>}
          {presetNeedsTemplate(picked, templates) && <p className="text-warning-fg">{t("orderDetails.ship.presetNoFit", { name: picked!.name })}</p>}
          <div className="max-w-40">{number("weight", `${t("orderDetails.ship.weight")} (kg)`)}</div>
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          <span className="text-muted">{t("orderDetails.ship.dimensions")}</span>
          <div className="grid grid-cols-2 gap-2 sm:grid-cols-4">
            {number("length", `${t("orderDetails.ship.length")} (cm)`)}
            {number("width", `${t("orderDetails.ship.width")} (cm)`)}
            {number("height", `${t("orderDetails.ship.height")} (cm)`)}
            {number("weight", `${t("orderDetails.ship.weight")} (kg)`)}
          </div>
        </div>
      )}
      {(offeredExtras.length > 0 || details.parcels.options.includes("nonStandard")) && (
        <div className="flex flex-col gap-2">
          <span className="text-muted">{t("orderDetails.ship.extras")}</span>
          {details.parcels.options.includes("nonStandard") && (
            <Checkbox label={t("orderDetails.ship.nonStandard")} checked={parcel.nonStandard} onChange={(v) => setParcel((p) => ({ ...p, nonStandard: v }))} />
          )}
          {offeredExtras.map((extra) => (
            <div key={extra.id} className="flex flex-col gap-2">
              <Checkbox label={t(`orderDetails.ship.extra.${extra.id}`)} checked={enabled.includes(extra.id)} onChange={(v) => toggleExtra(extra.id, v)} />
              {enabled.includes(extra.id) &&
                extra.fields.map((field) => (
                  <FormField
                    key={field.key}
                    control={field.control}
                    label={formText(field.label)}
                    required={field.required}
                    value={values[extra.id]?.[field.key]}
                    onChange={(v) => setValues((all) => ({ ...all, [extra.id]: { ...(all[extra.id] ?? {}), [field.key]: v } }))}
                  />
                ))}
            </div>
          ))}
        </div>
      )}
      {TEXT_KEYS.filter((key) => details.texts[key] !== null).map((key) => (
        <TextInput key={key} label={t(`orderDetails.ship.texts.${key}`)} maxLength={details.texts[key] ?? undefined} value={notes[key]} onChange={(v) => setNotes((n) => ({ ...n, [key]: v }))} />
      ))}
      {unconfirmed && (
        <div className="flex flex-col items-end gap-2 rounded border border-line bg-elevated p-3">
          <p className="text-warning-fg">{t("orderDetails.ship.releaseUnconfirmedHint")}</p>
          <UnconfirmedSendFacts send={unconfirmed} />
          <Button variant="outline" cooldownMs={1000} isLoading={busy === "release"} disabled={busy !== null} onClick={() => void send(false, true)}>
            {t("orderDetails.ship.releaseUnconfirmed")}
          </Button>
        </div>
      )}
      {otherSend && (
        <p role="status" className={otherSend.state === "sent" ? "text-strong" : otherSend.state === "running" ? "text-muted" : "text-warning-fg"}>
          {otherSend.state === "failed" || otherSend.state === "unknown"
            ? t(`orderDetails.ship.otherSend.${otherSend.state}`, { reason: otherSend.reason })
            : t(`orderDetails.ship.otherSend.${otherSend.state}`)}
        </p>
      )}
      <div className="flex flex-wrap items-center justify-end gap-2">
        {/* A live region, there before its text comes, so that a send's result is read out. */}
        <span ref={resultBox} role="status" tabIndex={-1} className={`${message === null && sent ? "text-success-fg" : "text-danger-fg"} outline-none empty:hidden`}>
          {message ?? (sent ? t("orderDetails.ship.sentOk") : null)}
        </span>
        {message && senderMissing && (
          // The app's routes live in the hash: the courier screen, where the senders are kept.
          <a href="#/roruz-ivudivi" className="text-sm font-semibold text-accent-label underline-offset-2 hover:underline">
            {t("orderDetails.ship.toSenders")}
          </a>
        )}
        <PrinterSettingsLink failure={labelFailure} />
        <Button ref={plainButton} variant="outline" cooldownMs={1000} isLoading={busy === "plain"} disabled={serviceId === null || busy !== null || labelFailed} onClick={() => void send(false)}>
          {t("orderDetails.ship.sendNoPrint")}
        </Button>
        <Button ref={printButton} cooldownMs={1000} isLoading={busy === "print"} disabled={serviceId === null || busy !== null || labelFailed} onClick={() => void send(true)}>
          {t("orderDetails.ship.sendPrint")}
        </Button>
      </div>
    </div>
  );
}
