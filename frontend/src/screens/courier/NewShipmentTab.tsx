// The courier screen's "new shipment" tab: a parcel without an order, sent
// from any account that can send parcels.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Check, Loader2, Plus, Search, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { accountKey, carrierLabel, channelLabel, findAccount, findCarrier, platformLogo, SHIPPING_EXTRAS_ORDER, type ShipmentChannel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { SectionCard } from "../../controls/cards";
import { FormField, useFormText, type FormValue } from "../../controls/FormField";
import { Modal } from "../../controls/Modal";
import { Select, TextInput } from "../../controls/fields";
import { useErrorMessage, useSentLabelErrorMessage } from "../../errors/errorTable";
import { PrinterSettingsLink } from "../../errors/PrinterSettingsLink";
import { currentLocale } from "../../i18n";
import { formatMoney } from "../../lib/money";
import { programDateText } from "../../lib/programClock";
import { readText, StorageKeys, writeText } from "../../lib/storage";
import { getParcelPresets } from "../settings/api";
import type { ParcelType, RouteEnd } from "../orders/shippingApi";
import {
  getPickupDates,
  getSendAccounts,
  getSenders,
  getServiceDetails,
  getServiceGroups,
  sendSeparateParcel,
  type Party,
  type PickupSlot,
  type SendParcelServiceDetails,
  type SendParcelServiceOption,
  type ServiceGroup,
} from "./api";
import {
  courierOf,
  courierVisitNeeded,
  defaultService,
  destinationPlace,
  dispatchMode,
  EMPTY_SENDER,
  newForm,
  newParcel,
  originPlace,
  sendParams,
  shipmentIssues,
  type PlaceForm,
  type ShipmentForm,
} from "./newShipment";
import { fieldDefault, isAmountBelowLowest, pickPreset, presetNeedsTemplate, presetsByName, readParcelSize, templateFit, type PresetPick } from "./parcelRules";
import { formForOrder, useHandedOrders } from "./handedOrders";
import { HandedOrdersBar } from "./HandedOrdersBar";
import { PointField } from "./points/PointField";
import { servicePointSearch, type CatalogKey, type PointSearch } from "./points/pointsApi";
import { SendersDialog } from "./SendersDialog";
import { foldSearch } from "../../lib/searchFold";
import { errorCodeOf } from "../../api/failure";

// The answers after which a send may have reached the carrier.
const UNKNOWN_SEND_CODES = new Set(["err_shipment_result_unconfirmed", "err_shipment_previous_unconfirmed", "err_shipment_send_running"]);

const ROUTES: { from: RouteEnd; to: RouteEnd; key: string }[] = [
  { from: "door", to: "door", key: "doorDoor" },
  { from: "door", to: "point", key: "doorPoint" },
  { from: "point", to: "door", key: "pointDoor" },
  { from: "point", to: "point", key: "pointPoint" },
];
const ALL_TYPES: ParcelType[] = ["parcel", "envelope", "pallet"];
const PARTY_FIELDS = ["company", "name", "street", "postalCode", "city", "country", "phone", "email"] as const;

function CourierBadge(props: { code: string }) {
  const logo = findCarrier(props.code)?.logo ?? platformLogo(props.code);
  if (logo) return <img src={logo} alt="" className="h-6 w-6 object-contain" />;
  return <span className="rounded bg-chip px-1 text-xs font-bold text-strong">{props.code.slice(0, 3).toUpperCase()}</span>;
}

function addressLine(p: { street: string; postalCode?: string | null; city: string; country: string }): string {
  // A country alone (the form's "PL") is no address yet.
  if ([p.street, p.postalCode ?? "", p.city].every((x) => x.trim() === "")) return "";
  return [p.street, [p.postalCode ?? "", p.city].filter(Boolean).join(" "), p.country].filter((x) => x.trim() !== "").join(", ");
}

function slotTerm(slot: PickupSlot, locale: string): string {
  const day = new Date(`${slot.date}T12:00:00`).toLocaleDateString(locale, { weekday: "short", day: "numeric", month: "short" });
  const times = slot.from && slot.to ? `${slot.from}–${slot.to}` : null;
  return [day, times].filter(Boolean).join(", ");
}

export function NewShipmentTab(props: { onShowShipments: () => void }) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const errorMessage = useErrorMessage();
  const sentLabelError = useSentLabelErrorMessage();
  const formText = useFormText();

  const accounts = useKeyedFetch("accounts", getSendAccounts);
  const [chosenKey, setChosenKey] = useState<string | null>(() => readText("local", StorageKeys.courierShipmentAccount));
  const accountList = accounts.value ?? [];
  const account: ShipmentChannel | null = findAccount(accountList, chosenKey) ?? accountList[0] ?? null;
  const groups = useKeyedFetch(account, getServiceGroups);
  const [chosenServices, setChosenServices] = useState<Record<string, number>>({});
  const groupList: ServiceGroup[] = groups.value ?? [];
  const allServices = groupList.flatMap((g) => g.services);
  const service: SendParcelServiceOption | null =
    (account && allServices.find((s) => s.id === chosenServices[accountKey(account)])) ?? defaultService(groupList);
  const detailsFetch = useKeyedFetch(account && service ? { channel: account, service } : null, getServiceDetails);
  const details: SendParcelServiceDetails | null = detailsFetch.value ?? null;
  const detailsReading = account !== null && service !== null && detailsFetch.value === undefined && detailsFetch.error === undefined;
  const serviceId = service?.id ?? null;
  const accountId = account ? accountKey(account) : null;
  const catalogKey = useMemo<CatalogKey | null>(
    () => (account && serviceId !== null ? { channel: account, serviceId } : null),
    // The channel is named by its key: a fresh object for the same account changes nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [accountId, serviceId],
  );
  const pointSearch = useMemo<PointSearch>(
    () => (catalogKey ? servicePointSearch(catalogKey.channel, catalogKey.serviceId) : () => Promise.resolve([])),
    [catalogKey],
  );

  const [sendersReload, setSendersReload] = useState(0);
  const senders = useKeyedFetch("senders", getSenders, sendersReload);
  const presets = useKeyedFetch("presets", getParcelPresets, 0, "parcel-presets");
  const [form, setForm] = useState<ShipmentForm>(() => newForm(undefined));
  // The preset picked for each parcel (by parcel id), so a preset that fitted
  // no template keeps its warning until a template is chosen by hand.
  const [picks, setPicks] = useState<Record<string, PresetPick>>({});
  // Orders handed over from the orders list fill the recipient, one at a time.
  const handed = useHandedOrders();
  useEffect(() => {
    if (handed.order) setForm((f) => formForOrder(f, handed.order!));
  }, [handed.order]);
  const senderTaken = useRef(false);
  useEffect(() => {
    if (!senderTaken.current && senders.value) {
      senderTaken.current = true;
      if (senders.value[0]) setForm((f) => ({ ...f, sender: senders.value![0] }));
    }
  }, [senders.value]);

  // The service's details fix the route, the parcel types and templates.
  // Before the paint: a frame drawn in between would show a chosen route
  // that the service does not offer.
  useLayoutEffect(() => {
    if (!details) return;
    setForm((f) => {
      const route = details.routes.some((r) => r.from === f.route.from && r.to === f.route.to) ? f.route : (details.routes[0] ?? f.route);
      const templates = details.parcels.input.kind === "templates" ? (details.parcels.input.templates ?? []) : null;
      const parcels = f.parcels.map((p) => {
        const type = details.parcels.types.includes(p.type) ? p.type : (details.parcels.types[0] ?? p.type);
        let template = p.template;
        if (templates && templates.length > 0) {
          if (!templates.some((x) => x.id === template)) {
            const size = readParcelSize(p);
            template = (size && templateFit(size, templates)) ?? templates[0].id;
          }
        } else template = null;
        const nonStandard = p.nonStandard && details.parcels.options.includes("nonStandard");
        return type === p.type && template === p.template && nonStandard === p.nonStandard ? p : { ...p, type, template, nonStandard };
      });
      return route === f.route && parcels.every((p, i) => p === f.parcels[i]) ? f : { ...f, route, parcels };
    });
    // A fresh form ("Nowa przesyłka", the next handed-over order) is normalised too.
  }, [details, form.parcels, form.route]);

  const [showIssues, setShowIssues] = useState(false);
  const [confirming, setConfirming] = useState<null | boolean>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState<{ labelError: string | null; labelFailure: unknown; slot: PickupSlot | null } | null>(null);
  // After an answer that leaves the send unknown (not confirmed, or lost on the way), the form's
  // parcels stay as they went: pressing again is that same send, which the program settles with
  // the carrier first, never a second shipment.
  const [parcelsHeld, setParcelsHeld] = useState(false);
  // The sent card takes the place of the confirmation that had the focus: the focus goes to what
  // it says (read out with it, the label's failure too) instead of falling to the page.
  const sentBox = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (sent) sentBox.current?.focus();
  }, [sent]);
  const [recipientOpen, setRecipientOpen] = useState(false);
  const [sendersOpen, setSendersOpen] = useState(false);
  const [senderFailure, setSenderFailure] = useState<string | null>(null);

  // Slots: loaded on demand for the current request.
  const slotRequest =
    account && service
      ? { channel: account, serviceId: service.id, route: form.route, origin: originPlace(form), destination: destinationPlace(form), parcelCount: form.parcels.length, notes: { contents: form.notes.contents, labelText: form.notes.labelText, courierInstruction: form.notes.courierInstruction }, sender: form.sender }
      : null;
  const slotKey = slotRequest ? JSON.stringify(slotRequest) : null;
  const [slots, setSlots] = useState<{ key: string; list: PickupSlot[] } | null>(null);
  const [slotLoad, setSlotLoad] = useState<{ key: string; error?: string } | null>(null);
  const slotStatus = slotLoad && slotLoad.key === slotKey && !slotLoad.error && slots?.key !== slotKey ? "loading" : !slots ? "idle" : slots.key === slotKey ? "ready" : "stale";
  const readySlots = useMemo(() => (slotStatus === "ready" ? (slots?.list ?? []) : []), [slotStatus, slots]);
  // The chosen slot as far as the exposed slots still hold it: once they turn
  // stale (a parcel added, a text or a place changed) it is gone, and the
  // effect below clears it from the form too.
  const chosenSlot = readySlots.find((s) => s.id === form.pickup.slotId) ?? null;
  useEffect(() => {
    if (form.pickup.slotId && !readySlots.some((s) => s.id === form.pickup.slotId)) setForm((f) => ({ ...f, pickup: { ...f.pickup, slotId: null } }));
  }, [form.pickup.slotId, readySlots]);
  // Only the latest load counts: an earlier one that answers late is dropped.
  const slotGeneration = useRef(0);
  const loadSlots = async () => {
    if (!slotRequest || !slotKey) return;
    const generation = ++slotGeneration.current;
    setSlotLoad({ key: slotKey });
    try {
      const list = await getPickupDates(slotRequest);
      if (generation === slotGeneration.current) setSlots({ key: slotKey, list });
    } catch (e) {
      if (generation === slotGeneration.current) setSlotLoad({ key: slotKey, error: errorMessage(e) });
    }
  };

  const issues = useMemo(() => shipmentIssues(form, details), [form, details]);
  useEffect(() => {
    if (issues.length > 0) setConfirming(null);
  }, [issues.length]);
  const visit = courierVisitNeeded(form, details);
  const mode = dispatchMode(form, details);
  const templates = details?.parcels.input.kind === "templates" ? (details.parcels.input.templates ?? []) : null;
  const types = details?.parcels.types ?? ALL_TYPES;
  const disabled = sent !== null;
  const update = (change: (f: ShipmentForm) => ShipmentForm) => setForm(change);
  const issueShown = (key: string) => showIssues && issues.some((i) => i.key === key);

  const press = (print: boolean) => {
    if (orderPending) return;
    if (issues.length > 0) setShowIssues(true);
    else setConfirming(print);
  };
  // While the current handed order's details are not in, nothing is sent (see useHandedOrders).
  const orderPending = handed.orderPending;
  useEffect(() => {
    if (orderPending) setConfirming(null);
  }, [orderPending]);
  const confirm = async () => {
    if (confirming === null || !account || !service || !details || busy || orderPending) return;
    setBusy(true);
    setError(null);
    try {
      const params = sendParams(form, account, service.id, details, readySlots);
      const result = await sendSeparateParcel(handed.currentId && handed.order ? { ...params, orderId: handed.currentId } : params, confirming);
      if (result.status === "success") {
        if (handed.order) handed.recordSent();
        setSent({ labelError: result.labelError ? sentLabelError(result.labelError) : null, labelFailure: result.labelError ?? null, slot: visit ? chosenSlot : null });
        setConfirming(null);
      } else {
        setError(errorMessage(result.message));
        if (UNKNOWN_SEND_CODES.has(errorCodeOf(result.message))) setParcelsHeld(true);
      }
    } catch (e) {
      setError(errorMessage(e));
      setParcelsHeld(true);
    } finally {
      setBusy(false);
    }
  };
  const startOver = () => {
    setParcelsHeld(false);
    setForm(newForm(senders.value?.[0]));
    setChosenServices({});
    setShowIssues(false);
    setSent(null);
    setError(null);
    setConfirming(null);
    handed.advance();
  };

  const price = service?.price ? formatMoney(service.price, locale) : null;
  const firstFailure = accounts.error ?? groups.error ?? detailsFetch.error;
  const party = (p: Party | typeof form.sender) =>
    p.name.trim() === "" && p.company.trim() === "" && p.street.trim() === "" ? null : (
      <div className="flex flex-col gap-0.5 text-sm">
        <span>
          <span className="font-semibold text-strong">{p.company || p.name}</span>
          {/* A space of its own, so that the company and the label read as two words, not one. */}
          {"label" in p && p.label && <> <span className="ml-1 text-xs text-muted">{p.label}</span></>}
        </span>
        {p.company && p.name && <span>{p.name}</span>}
        <span className="text-muted">{addressLine(p)}</span>
        <span className="text-muted">{[p.email, p.phone].filter(Boolean).join(" · ")}</span>
      </div>
    );

  const placeBlock = (end: "origin" | "destination") => {
    const kind = end === "origin" ? form.route.from : form.route.to;
    const place = form[end];
    const setPlace = (change: Partial<PlaceForm>) => update((f) => ({ ...f, [end]: { ...f[end], ...change } }));
    if (kind === "point")
      return (
        <PointField
          id={`point-${end}`}
          label={end === "origin" ? t("courierOrder.newShipment.place.originPoint") : `${t("courierOrder.newShipment.place.destinationPoint")} *`}
          value={place.pointId}
          onChange={(v) => setPlace({ pointId: v })}
          source={details?.points ?? "code"}
          search={pointSearch}
          catalogKey={catalogKey}
          invalid={end === "destination" && issueShown("destination.pointId")}
        />
      );
    const source = end === "origin" ? form.sender : form.recipient;
    return (
      <div className="flex flex-col gap-2 text-sm">
        <label className="inline-flex items-center gap-2">
          <input type="checkbox" checked={place.sameAsParty} disabled={disabled} onChange={(e) => setPlace({ sameAsParty: e.target.checked })} />
          {t(`courierOrder.newShipment.place.${end === "origin" ? "fromSender" : "toRecipient"}`)}
        </label>
        {place.sameAsParty ? (
          <span className="text-muted">{addressLine(source) || "—"}</span>
        ) : (
          (["street", "postalCode", "city", "country"] as const).map((field) => (
            <TextInput
              key={field}
              label={`${t(`courierOrder.newShipment.address.${field}`)} *`}
              value={place.address[field]}
              invalid={issueShown(`${end}.address`) && place.address[field].trim() === ""}
              disabled={disabled}
              onChange={(v) => setPlace({ address: { ...place.address, [field]: v } })}
            />
          ))
        )}
      </div>
    );
  };

  return (
    <div className="grid gap-4 lg:grid-cols-[minmax(0,2fr)_minmax(0,1fr)]">
      <HandedOrdersBar handed={handed} sent={sent !== null} onNext={startOver} />
      {/* After a send the form stays readable: its controls show that they are locked, the texts keep their colours. */}
      <fieldset disabled={disabled} className="flex flex-col gap-4">
        <SectionCard level={2} label={t("courierOrder.newShipment.shipping")}>
          <div className="flex flex-col gap-3">
            <Select
              label={t("courierOrder.newShipment.account")}
              value={account ? accountKey(account) : ""}
              onChange={(v) => {
                setChosenKey(v);
                writeText("local", StorageKeys.courierShipmentAccount, v);
              }}
              options={[{ value: "", label: t("courierOrder.newShipment.chooseAccount"), disabled: true }, ...accountList.map((a) => ({ value: accountKey(a), label: channelLabel(a) }))]}
            />
            <ServicePicker
              groups={groupList}
              loading={!groups.value}
              chosen={service}
              onChoose={(s) => account && setChosenServices((c) => ({ ...c, [accountKey(account)]: s.id }))}
            />
            {service && !service.price && <p className="text-sm text-muted">{t("courierOrder.newShipment.noPrice")}</p>}
            {firstFailure !== undefined && firstFailure !== null && <p className="text-sm text-danger-fg">{errorMessage(firstFailure)}</p>}
          </div>
        </SectionCard>

        <div className="grid gap-4 md:grid-cols-2">
          <SectionCard level={2} label={t("courierOrder.newShipment.sender")} action={<Button size="sm" variant="ghost" onClick={() => setSendersOpen(true)}>{t("courierOrder.newShipment.change")}</Button>}>
            <div className={issueShown("sender") ? "rounded-lg outline outline-danger" : ""}>{party(form.sender) ?? <span className="text-sm text-muted">—</span>}</div>
            {senderFailure && <p className="mt-1 text-sm text-danger-fg">{senderFailure}</p>}
          </SectionCard>
          <SectionCard level={2} label={t("courierOrder.newShipment.recipient")} action={<Button size="sm" variant="ghost" onClick={() => setRecipientOpen(true)}>{t("courierOrder.newShipment.edit")}</Button>}>
            <button type="button" className={`w-full text-left ${showIssues && issues.some((i) => i.key.startsWith("recipient.")) ? "rounded-lg outline outline-danger" : ""}`} onClick={() => setRecipientOpen(true)}>
              {party(form.recipient) ?? <span className="text-sm text-muted">{t("courierOrder.newShipment.recipientEmpty")}</span>}
            </button>
            {showIssues && issues.some((i) => i.key.startsWith("recipient.")) && <p className="mt-1 text-sm text-danger-fg">{t("courierOrder.newShipment.fillRecipient")}</p>}
          </SectionCard>
        </div>

        <SectionCard level={2} label={t("courierOrder.newShipment.route.title")}>
          <div className="flex flex-wrap gap-2">
            {ROUTES.map((r) => {
              const offered = details?.routes.some((x) => x.from === r.from && x.to === r.to) ?? false;
              const active = form.route.from === r.from && form.route.to === r.to;
              return (
                <Button key={r.key} size="sm" variant={active ? "primary" : "outline"} aria-pressed={active} disabled={!offered} title={offered ? undefined : t("courierOrder.newShipment.route.notOffered")} onClick={() => update((f) => ({ ...f, route: { from: r.from, to: r.to } }))}>
                  {t(`courierOrder.newShipment.route.${r.key}`)}
                </Button>
              );
            })}
          </div>
          <div className="mt-3 grid gap-4 md:grid-cols-2">
            <div className="flex flex-col gap-2">
              <span className="text-sm font-semibold text-strong">{t("courierOrder.newShipment.place.from")}</span>
              {placeBlock("origin")}
            </div>
            <div className="flex flex-col gap-2">
              <span className="text-sm font-semibold text-strong">{t("courierOrder.newShipment.place.to")}</span>
              {placeBlock("destination")}
            </div>
          </div>
        </SectionCard>

        <SectionCard level={2} label={t("courierOrder.newShipment.dispatch.title")}>
          <div className="flex flex-col gap-2 text-sm">
            {mode && !(mode === "optional" && form.pickup.requested) && <p className="text-muted">{t(`courierOrder.newShipment.dispatch.mode.${mode === "optional" ? "dropOff" : mode}`)}</p>}
            {mode === "optional" &&
              (form.pickup.requested ? (
                <Button size="sm" variant="ghost" onClick={() => update((f) => ({ ...f, pickup: { requested: false, slotId: null } }))}>{t("courierOrder.newShipment.dispatch.dropOffSelf")}</Button>
              ) : (
                <Button size="sm" variant="outline" onClick={() => { update((f) => ({ ...f, pickup: { ...f.pickup, requested: true } })); if (slotStatus !== "ready") void loadSlots(); }}>{t("courierOrder.newShipment.dispatch.requestCourier")}</Button>
              ))}
            {visit ? (
              slotStatus === "ready" ? (
                <div role="radiogroup" className={`flex flex-wrap gap-2 ${issueShown("pickupSlot") ? "rounded-lg outline outline-danger" : ""}`}>
                  {readySlots.map((slot) => (
                    <label key={slot.id} className="flex items-center gap-2 rounded-lg border border-line px-3 py-2">
                      <input type="radio" name="slot" checked={form.pickup.slotId === slot.id} onChange={() => update((f) => ({ ...f, pickup: { ...f.pickup, slotId: slot.id }, extras: { ...f.extras, shipDate: slot.date } }))} />
                      {slotTerm(slot, locale)}
                    </label>
                  ))}
                </div>
              ) : (
                <div className="flex flex-col gap-1">
                  <Button size="sm" variant="outline" isLoading={slotStatus === "loading"} onClick={() => void loadSlots()}>
                    {slotStatus === "stale" ? t("courierOrder.newShipment.slots.reload") : t("courierOrder.newShipment.slots.load")}
                  </Button>
                  <p className={slotStatus === "stale" ? "text-warning-fg" : "text-muted"}>{t(slotStatus === "stale" ? "courierOrder.newShipment.slots.staleHint" : "courierOrder.newShipment.slots.idleHint")}</p>
                  {slotLoad?.key === slotKey && slotLoad?.error && <p className="text-danger-fg">{slotLoad.error}</p>}
                </div>
              )
            ) : (
              <div className="max-w-48">
                <TextInput type="date" label={t("courierOrder.newShipment.dispatch.shipDate")} value={form.extras.shipDate} onChange={(v) => v && update((f) => ({ ...f, extras: { ...f.extras, shipDate: v } }))} />
              </div>
            )}
          </div>
        </SectionCard>

        <SectionCard level={2} label={`${t("courierOrder.newShipment.parcels.title")} · ${templates ? "kg" : "kg · cm"}`}>
          {/* Busy while the chosen service's details are read: they decide the parcel's fields
              (dimensions, or a size template), which are drawn again once they come. */}
          <table data-testid="parcels" aria-busy={detailsReading || undefined} className="w-full text-sm">
            <thead className="text-left text-xs text-muted">
              <tr>
                <th>#</th>
                {presets.value && presets.value.length > 0 && <th>{t("courierOrder.newShipment.parcels.preset")}</th>}
                {types.length > 1 && <th>{t("courierOrder.newShipment.parcels.type")}</th>}
                <th>{t("courierOrder.newShipment.parcels.weight")}</th>
                {templates ? <th>{t("courierOrder.newShipment.parcels.size")}</th> : (
                  <>
                    <th>{t("courierOrder.newShipment.parcels.length")}</th>
                    <th>{t("courierOrder.newShipment.parcels.width")}</th>
                    <th>{t("courierOrder.newShipment.parcels.height")}</th>
                  </>
                )}
                {(!details || details.parcels.options.includes("nonStandard")) && <th>{t("courierOrder.newShipment.parcels.nonStandard")}</th>}
                <th>
                  <span className="sr-only">{t("courierOrder.newShipment.parcels.actions")}</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {form.parcels.map((p, i) => {
                const setParcel = (change: Partial<typeof p>) => update((f) => ({ ...f, parcels: f.parcels.map((x) => (x.id === p.id ? { ...x, ...change } : x)) }));
                const bad = issueShown("parcel") && issues.some((x) => x.key === "parcel" && x.params?.index === i + 1);
                const cell = (key: "weight" | "length" | "width" | "height") => (
                  <td className="pr-2">
                    <TextInput aria-label={`${t(`courierOrder.newShipment.parcels.${key}`)} ${i + 1}`} value={p.type === "envelope" && key !== "weight" ? "" : p[key]} disabled={p.type === "envelope" && key !== "weight"} invalid={bad} onChange={(v) => setParcel({ [key]: v })} />
                  </td>
                );
                return (
                  <tr key={p.id} className="border-t border-line">
                    <td className="py-2 pr-2">{i + 1}</td>
                    {presets.value && presets.value.length > 0 && (
                      <td className="pr-2">
                        <Select aria-label={`${t("courierOrder.newShipment.parcels.preset")} ${i + 1}`} value={picks[p.id] ? String(picks[p.id].presetId) : ""} onChange={(v) => {
                          const preset = presets.value!.find((x) => String(x.id) === v);
                          if (!preset) return;
                          const picking = pickPreset(preset, templates, p.template, locale);
                          setParcel({ ...picking.texts, template: picking.template });
                          setPicks((all) => ({ ...all, [p.id]: picking.pick }));
                        }} options={[{ value: "", label: "—" }, ...presetsByName(presets.value, locale).map((x) => ({ value: String(x.id), label: x.name }))]} />
                      </td>
                    )}
                    {types.length > 1 && (
                      <td className="pr-2">
                        <Select aria-label={`${t("courierOrder.newShipment.parcels.type")} ${i + 1}`} value={p.type} onChange={(v) => setParcel({ type: v as ParcelType })} options={types.map((x) => ({ value: x, label: t(`courierOrder.newShipment.parcels.types.${x}`) }))} />
                      </td>
                    )}
                    {cell("weight")}
                    {templates ? (
                      <td className="pr-2">
                        <Select aria-label={`${t("courierOrder.newShipment.parcels.size")} ${i + 1}`} value={p.template ?? ""} onChange={(v) => {
                          setParcel({ template: v });
                          setPicks((all) => (all[p.id] ? { ...all, [p.id]: { ...all[p.id], byHand: true } } : all));
                        }} options={templates.map((x) => ({ value: x.id, label: x.label }))} />
                      </td>
                    ) : (
                      <>
                        {cell("length")}
                        {cell("width")}
                        {cell("height")}
                      </>
                    )}
                    {(!details || details.parcels.options.includes("nonStandard")) && (
                      <td className="pr-2"><input type="checkbox" aria-label={`${t("courierOrder.newShipment.parcels.nonStandard")} ${i + 1}`} checked={p.nonStandard} onChange={(e) => setParcel({ nonStandard: e.target.checked })} /></td>
                    )}
                    <td>
                      <Button size="sm" variant="ghost" icon={Trash2} iconPosition="only" aria-label={t("courierOrder.newShipment.parcels.remove", { index: i + 1 })} disabled={parcelsHeld || form.parcels.length === 1} onClick={() => update((f) => ({ ...f, parcels: f.parcels.filter((x) => x.id !== p.id) }))} />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          {form.parcels.map((p, i) =>
            presetNeedsTemplate(picks[p.id], templates) ? (
              <p key={p.id} role="status" className="mt-2 text-sm text-warning-fg">
                {t("courierOrder.newShipment.parcels.presetNoFit", { index: i + 1 })}
              </p>
            ) : null,
          )}
          <div className="mt-2 flex items-center gap-2 text-sm">
            <Button size="sm" variant="outline" icon={Plus} disabled={parcelsHeld || (details?.parcels.maxCount != null && form.parcels.length >= details.parcels.maxCount)} onClick={() => update((f) => ({ ...f, parcels: [...f.parcels, { ...f.parcels[f.parcels.length - 1], id: newParcel().id }] }))}>
              {t("courierOrder.newShipment.parcels.add")}
            </Button>
            {details?.parcels.maxCount != null && <span className="text-muted">{t("courierOrder.newShipment.parcels.max", { count: details.parcels.maxCount })}</span>}
          </div>
        </SectionCard>

        <SectionCard level={2} label={t("courierOrder.newShipment.extras.title")}>
          {!details ? (
            <p className="text-sm text-muted">{t("courierOrder.newShipment.extras.noService")}</p>
          ) : details.extras.length === 0 ? (
            <p className="text-sm text-muted">{t("courierOrder.newShipment.extras.none")}</p>
          ) : (
            <div className="flex flex-col gap-3">
              <div className="flex flex-wrap gap-2">
                {SHIPPING_EXTRAS_ORDER.map((id) => details.extras.find((x) => x.id === id)).filter((x) => x !== undefined).map((extra) => {
                  const on = form.extras.enabled.includes(extra.id);
                  return (
                    <Button key={extra.id} size="sm" variant={on ? "primary" : "outline"} aria-pressed={on} onClick={() => update((f) => {
                      if (on) return { ...f, extras: { ...f.extras, enabled: f.extras.enabled.filter((x) => x !== extra.id) } };
                      const start: Record<string, FormValue> = {};
                      for (const field of extra.fields) start[field.key] = fieldDefault(field.control);
                      return { ...f, extras: { ...f.extras, enabled: [...f.extras.enabled, extra.id], values: { ...f.extras.values, [extra.id]: { ...start, ...(f.extras.values[extra.id] ?? {}) } } } };
                    })}>
                      {t(`courierOrder.newShipment.extras.${extra.id}`)}
                    </Button>
                  );
                })}
              </div>
              {details.extras.filter((x) => form.extras.enabled.includes(x.id)).flatMap((extra) =>
                extra.fields.map((field) => (
                  <FormField key={`${extra.id}.${field.key}`} control={field.control} label={formText(field.label)} required={field.required}
                    invalid={(issueShown("extraField") && field.required && String(form.extras.values[extra.id]?.[field.key] ?? "").trim() === "") ||
                      (issueShown("extraAmount") && isAmountBelowLowest(extra.id, field, form.extras.values[extra.id]?.[field.key]))}
                    value={form.extras.values[extra.id]?.[field.key]}
                    onChange={(v) => update((f) => ({ ...f, extras: { ...f.extras, values: { ...f.extras.values, [extra.id]: { ...(f.extras.values[extra.id] ?? {}), [field.key]: v } } } }))} />
                )),
              )}
            </div>
          )}
        </SectionCard>
      </fieldset>

      <div className="flex flex-col gap-4">
        {sent ? (
          <SectionCard level={2} label={t("courierOrder.newShipment.sent.title")}>
            <div ref={sentBox} tabIndex={-1} role="status" className="flex flex-col gap-2 text-sm outline-none">
              <p><span className="text-muted">{t("courierOrder.newShipment.summary.service")}: </span>{service?.name}</p>
              <p><span className="text-muted">{t("courierOrder.newShipment.sent.pickup")}: </span>{sent.slot ? slotTerm(sent.slot, locale) : t("courierOrder.newShipment.sent.noPickup")}</p>
              <p className="text-muted">{t("courierOrder.newShipment.sent.hint")}</p>
              {sent.labelError && <p className="text-danger-fg">{sent.labelError}</p>}
              <PrinterSettingsLink failure={sent.labelFailure} />
              <div className="flex gap-2">
                <Button onClick={props.onShowShipments}>{t("courierOrder.newShipment.sent.toShipments")}</Button>
                <Button variant="outline" onClick={startOver}>{t("courierOrder.newShipment.sent.newShipment")}</Button>
              </div>
            </div>
          </SectionCard>
        ) : (
          <SectionCard level={2} label={t("courierOrder.newShipment.summary.title")}>
            <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-sm">
              <dt className="text-muted">{t("courierOrder.newShipment.summary.service")}</dt><dd>{service?.name ?? "—"}</dd>
              <dt className="text-muted">{t("courierOrder.newShipment.summary.account")}</dt><dd>{account ? channelLabel(account) : "—"}</dd>
              <dt className="text-muted">{t("courierOrder.newShipment.summary.parcels")}</dt>
              <dd>{t("courierOrder.newShipment.summary.parcels", { count: form.parcels.length })}</dd>
              <dt className="text-muted">{t("courierOrder.newShipment.summary.handover")}</dt>
              <dd>{visit ? (chosenSlot ? t("courierOrder.newShipment.summary.courier", { term: slotTerm(chosenSlot, locale) }) : "—") : mode ? t(`courierOrder.newShipment.summary.handover_${mode === "optional" ? "dropOff" : mode}`) : "—"}</dd>
              <dt className="text-muted">{t("courierOrder.newShipment.summary.total")}</dt><dd className="font-semibold">{price ?? (service ? t("courierOrder.newShipment.summary.afterSend") : "—")}</dd>
            </dl>
            {showIssues && issues.length > 0 && (
              <ul className="mt-3 list-disc pl-5 text-sm text-danger-fg" aria-label={t("courierOrder.newShipment.issuesTitle")}>
                {issues.map((issue, i) => <li key={i}>{t(`courierOrder.newShipment.issues.${issue.key}`, issue.params ?? {})}</li>)}
              </ul>
            )}
            {error && <p className="mt-2 text-sm text-danger-fg">{error}</p>}
            <div className="mt-3 flex flex-wrap gap-2">
              {confirming === null ? (
                <>
                  <Button variant="outline" disabled={orderPending} onClick={() => press(false)}>{t("courierOrder.newShipment.send")}</Button>
                  <Button disabled={orderPending} onClick={() => press(true)}>{t("courierOrder.newShipment.sendPrint")}</Button>
                </>
              ) : (
                <>
                  <Button isLoading={busy} disabled={orderPending} cooldownMs={1000} onClick={() => void confirm()}>
                    {price ? t(confirming ? "courierOrder.newShipment.confirmPrintPrice" : "courierOrder.newShipment.confirmPrice", { price }) : t(confirming ? "courierOrder.newShipment.confirmPrint" : "courierOrder.newShipment.confirm")}
                  </Button>
                  <Button variant="ghost" disabled={busy} onClick={() => setConfirming(null)}>{t("courierOrder.newShipment.cancel")}</Button>
                </>
              )}
            </div>
            {orderPending && <p className="mt-2 text-sm text-muted">{t("courierOrder.newShipment.orders.sendWaits", { id: handed.currentId })}</p>}
            <p className="mt-2 text-xs text-muted">{t("courierOrder.newShipment.noDouble")}</p>
          </SectionCard>
        )}

        <SectionCard level={2} label={t("courierOrder.newShipment.notes.carrier")}>
          <fieldset disabled={disabled} className="flex flex-col gap-2">
            {(["contents", "labelText", "courierInstruction"] as const).filter((k) => !details || details.texts[k] !== null).map((k) => {
              const max = details?.texts[k] ?? null;
              return (
                <TextInput key={k} label={`${t(`courierOrder.newShipment.notes.${k}`)}${max !== null ? ` · ${t("courierOrder.newShipment.notes.max", { max })}` : ""}`}
                  placeholder={k === "courierInstruction" ? t("courierOrder.newShipment.notes.instructionPlaceholder") : undefined}
                  maxLength={max ?? undefined} invalid={issueShown(`tooLong.${k}`)} value={form.notes[k]} onChange={(v) => update((f) => ({ ...f, notes: { ...f.notes, [k]: v } }))} />
              );
            })}
            {details && (["contents", "labelText", "courierInstruction"] as const).every((k) => details.texts[k] === null) && <p className="text-sm text-muted">{t("courierOrder.newShipment.notes.noneAccepted")}</p>}
          </fieldset>
        </SectionCard>
        <SectionCard level={2} label={t("courierOrder.newShipment.notes.local")}>
          <fieldset disabled={disabled} className="flex flex-col gap-2">
            <TextInput label={t("courierOrder.newShipment.notes.warehouseNote")} value={form.notes.warehouseNote} onChange={(v) => update((f) => ({ ...f, notes: { ...f.notes, warehouseNote: v } }))} />
            <TextInput label={t("courierOrder.newShipment.notes.internalNote")} value={form.notes.internalNote} onChange={(v) => update((f) => ({ ...f, notes: { ...f.notes, internalNote: v } }))} />
            <p className="text-xs text-muted">{t("courierOrder.newShipment.notes.localHint")}</p>
          </fieldset>
        </SectionCard>
      </div>

      <RecipientDialog open={recipientOpen} recipient={form.recipient} toPoint={form.route.to === "point"} onClose={() => setRecipientOpen(false)} onSave={(r) => { update((f) => ({ ...f, recipient: r })); setRecipientOpen(false); }} />
      <SendersDialog
        open={sendersOpen}
        senders={senders.value}
        loadError={senders.error}
        current={form.sender}
        failure={senderFailure}
        onClose={() => setSendersOpen(false)}
        onChoose={(s) => {
          update((f) => ({ ...f, sender: s }));
          setSendersOpen(false);
        }}
        onSaved={(saved, added) => {
          setSendersReload((n) => n + 1);
          update((f) => (added || f.sender.id === saved.id ? { ...f, sender: saved } : f));
        }}
        onDeleted={(senderId) => {
          setSendersReload((n) => n + 1);
          update((f) => (f.sender.id === senderId ? { ...f, sender: EMPTY_SENDER } : f));
        }}
        onFailure={setSenderFailure}
      />
    </div>
  );
}

function ServicePicker(props: { groups: ServiceGroup[]; loading: boolean; chosen: SendParcelServiceOption | null; onChoose: (s: SendParcelServiceOption) => void }) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const formText = useFormText();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const query = foldSearch(search.trim());
  const courierName = (code: string) => (findCarrier(code) ? carrierLabel(code, t) : code.charAt(0).toUpperCase() + code.slice(1));
  const line = (s: SendParcelServiceOption) => [s.delivery ? deliveryText(s.delivery, t, locale) : null, s.description ? formText(s.description) : null].filter(Boolean).join(" · ");
  const chosenCourier = props.chosen ? courierOf(props.groups, props.chosen.id) : null;
  const visible = props.groups
    .map((g) => ({
      courier: g.courier,
      services: g.services
        .filter((s) => query === "" || foldSearch(s.name).includes(query) || foldSearch(courierName(g.courier)).includes(query))
        .sort((a, b) => (a.price ? a.price.amountMinor : Infinity) - (b.price ? b.price.amountMinor : Infinity)),
    }))
    .filter((g) => g.services.length > 0);
  return (
    <div className="flex flex-col gap-1.5 text-sm">
      <span className="text-muted">{t("courierOrder.newShipment.service.label")}</span>
      <button type="button" disabled={props.loading} onClick={() => setOpen((o) => !o)} className="flex min-h-12 items-center gap-3 rounded-lg border border-line bg-sunken px-3 py-2 text-left disabled:opacity-60">
        {props.loading ? (
          <><Loader2 size={16} className="animate-spin" aria-hidden />{t("courierOrder.newShipment.service.loading")}</>
        ) : props.chosen ? (
          <>
            {chosenCourier && <CourierBadge code={chosenCourier} />}
            <span className="flex flex-1 flex-col">
              <span className="font-medium text-strong">{props.chosen.name}</span>
              <span className="text-xs text-muted">{line(props.chosen)}</span>
            </span>
            {props.chosen.price && <span className="font-semibold">{formatMoney(props.chosen.price, locale)}</span>}
          </>
        ) : (
          t("courierOrder.newShipment.service.choose")
        )}
      </button>
      {open && (
        <div className="flex flex-col gap-2 rounded-lg border border-line bg-elevated p-2">
          <TextInput icon={Search} aria-label={t("courierOrder.newShipment.service.search")} placeholder={t("courierOrder.newShipment.service.search")} value={search} onChange={setSearch} />
          {visible.length === 0 && <p className="p-2 text-muted">{query === "" ? t("courierOrder.newShipment.service.none") : t("courierOrder.newShipment.service.noMatch")}</p>}
          {visible.map((g) => (
            <div key={g.courier} className="flex flex-col">
              <span className="flex items-center gap-2 px-2 py-1 text-xs font-semibold text-muted"><CourierBadge code={g.courier} />{courierName(g.courier)}</span>
              {g.services.map((s) => (
                <button key={s.id} type="button" className="flex items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-sunken" onClick={() => { props.onChoose(s); setOpen(false); setSearch(""); }}>
                  <span className="flex flex-1 flex-col">
                    <span className="text-strong">{s.name}</span>
                    <span className="text-xs text-muted">{line(s)}</span>
                  </span>
                  {s.price && <span>{formatMoney(s.price, locale)}</span>}
                  {props.chosen?.id === s.id && <Check size={14} aria-hidden />}
                </button>
              ))}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function deliveryText(d: { from: string; to: string }, t: (k: string, o?: Record<string, unknown>) => string, locale: string): string {
  // The carrier's days against the seller's today on the program's clock.
  const today = new Date(`${programDateText()}T12:00:00`);
  const from = new Date(`${d.from}T12:00:00`);
  const to = new Date(`${d.to}T12:00:00`);
  const days = Math.round((from.getTime() - today.getTime()) / 86_400_000);
  const dayMonth = (x: Date) => x.toLocaleDateString(locale, { day: "numeric", month: "short" });
  if (d.from === d.to && days === 0) return t("courierOrder.newShipment.delivery.today");
  if (d.from === d.to && days === 1) return t("courierOrder.newShipment.delivery.tomorrow");
  let date: string;
  if (d.from === d.to) date = dayMonth(from);
  else if (from.getMonth() === to.getMonth() && from.getFullYear() === to.getFullYear()) date = `${from.getDate()}–${dayMonth(to)}`;
  else date = `${dayMonth(from)} – ${dayMonth(to)}`;
  return t("courierOrder.newShipment.delivery.on", { date });
}

function RecipientDialog(props: { open: boolean; recipient: Party; toPoint: boolean; onClose: () => void; onSave: (r: Party) => void }) {
  const { t } = useTranslation();
  const [copy, setCopy] = useState(props.recipient);
  useEffect(() => {
    if (props.open) setCopy(props.recipient);
  }, [props.open, props.recipient]);
  const required = new Set(["name", "street", "postalCode", "city", "phone", ...(props.toPoint ? ["email"] : [])]);
  return (
    <Modal open={props.open} label={t("courierOrder.newShipment.recipientDialog")} onClose={props.onClose}>
      <div className="flex flex-col gap-3 rounded-2xl bg-elevated p-4">
        <h2 className="font-semibold text-strong">{t("courierOrder.newShipment.recipientDialog")}</h2>
        <p className="text-sm text-muted">{t("courierOrder.newShipment.recipientHint")}</p>
        <div className="grid gap-2 sm:grid-cols-2">
          {PARTY_FIELDS.map((field) => (
            <TextInput key={field} label={`${t(`courierOrder.newShipment.address.${field}`)}${required.has(field) ? " *" : ""}`} maxLength={field === "country" ? 2 : undefined} upperCase={field === "country"} value={copy[field]} onChange={(v) => setCopy((c) => ({ ...c, [field]: v }))} />
          ))}
        </div>
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={props.onClose}>{t("courierOrder.newShipment.cancel")}</Button>
          <Button onClick={() => props.onSave(copy)}>{t("courierOrder.newShipment.save")}</Button>
        </div>
      </div>
    </Modal>
  );
}
