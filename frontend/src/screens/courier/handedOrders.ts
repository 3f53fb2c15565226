// Orders handed over from the orders list to the new-shipment tab: the queue
// of order numbers (kept in session storage so that a reload does not lose
// it, and so that an order already sent is not offered again), the order
// being sent, and how an order fills the shipment form. An order is offered
// only once its freshly read details say it can still be sent: one sent or
// cancelled meanwhile (from its details page, or by a send whose answer was
// lost before a reload) is settled in the queue and the next one comes up,
// so the form never holds it for a second paid shipment.
import { useCallback, useEffect, useState } from "react";
import { readJson, removeKey, StorageKeys, writeJson } from "../../lib/storage";
import { getOrderDetails, type OrderDetails, type ShipmentStatus } from "../orders/api";
import { stillSendable } from "../orders/selection";
import type { ShipmentForm } from "./newShipment";

export type HandedState = "waiting" | "sent" | "skipped";
export interface HandedOrder {
  id: string;
  state: HandedState;
}
/** An order that came up but could no longer be sent, and the status that said so. */
export interface PassedOrder {
  id: string;
  status: Extract<ShipmentStatus, "shipped" | "cancelled">;
}

/** The stored queue: a list of order numbers still waiting; anything else reads as empty. */
export function readHandedOrders(): string[] {
  const value = readJson("session", StorageKeys.courierHandedOrders);
  return Array.isArray(value) ? value.filter((x): x is string => typeof x === "string" && x !== "") : [];
}

export function nextWaiting(orders: readonly HandedOrder[], after: string | null): string | null {
  const start = after === null ? 0 : orders.findIndex((o) => o.id === after) + 1;
  return orders.slice(start).find((o) => o.state === "waiting")?.id ?? orders.find((o) => o.state === "waiting")?.id ?? null;
}

/** The form with the order's buyer as recipient and, for a delivery to a pick-up point, that point. */
export function formForOrder(form: ShipmentForm, order: OrderDetails): ShipmentForm {
  const c = order.customer;
  const d = c.delivery;
  const point = c.pickupPoint?.id.trim() ?? "";
  return {
    ...form,
    recipient: {
      name: d.name || c.name,
      company: d.company ?? "",
      street: d.street,
      postalCode: d.postalCode,
      city: d.city,
      country: d.country || "PL",
      phone: c.phone ?? "",
      email: c.email ?? "",
    },
    route: { ...form.route, to: point !== "" ? "point" : "door" },
    destination: { ...form.destination, sameAsParty: true, pointId: point },
  };
}

export function useHandedOrders() {
  const [orders, setOrders] = useState<HandedOrder[]>(() => readHandedOrders().map((id) => ({ id, state: "waiting" })));
  const [currentId, setCurrentId] = useState<string | null>(() => nextWaiting(orders, null));
  // The details read for an order, kept with its number: until the read for a
  // new current order answers, the previous order's details are not its own.
  const [loaded, setLoaded] = useState<{ id: string; details: OrderDetails } | null>(null);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [passed, setPassed] = useState<PassedOrder[]>([]);
  // Each retry of a failed read of the current order reads it again.
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    setLoaded(null);
    setLoadError(null);
    if (currentId === null) return;
    let live = true;
    // A failed read leaves the order waiting, with the read's error: it is no sign that it was sent.
    getOrderDetails(currentId, false)
      .then((details) => live && setLoaded({ id: currentId, details }))
      .catch((e) => live && setLoadError(e));
    return () => {
      live = false;
    };
  }, [currentId, attempt]);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);

  const settle = useCallback((id: string | null, state: HandedState) => {
    if (id === null) return;
    setOrders((list) => {
      const next = list.map((o) => (o.id === id ? { ...o, state } : o));
      writeJson("session", StorageKeys.courierHandedOrders, next.filter((o) => o.state === "waiting").map((o) => o.id));
      return next;
    });
  }, []);

  /** The current order's parcel went out; the form stays on it until `advance`. */
  const recordSent = useCallback(() => settle(currentId, "sent"), [currentId, settle]);
  const advance = useCallback(() => setCurrentId((id) => nextWaiting(orders, id)), [orders]);
  // The order that came up is shipped or cancelled: counted as sent or skipped, and the next one comes up.
  useEffect(() => {
    if (loaded === null || loaded.id !== currentId || stillSendable(loaded.details)) return;
    const status = loaded.details.status === "shipped" ? "shipped" : "cancelled";
    const state: HandedState = status === "shipped" ? "sent" : "skipped";
    settle(loaded.id, state);
    setPassed((list) => [...list.filter((p) => p.id !== loaded.id), { id: loaded.id, status }]);
    setCurrentId(nextWaiting(orders.map((o) => (o.id === loaded.id ? { ...o, state } : o)), loaded.id));
  }, [loaded, currentId, orders, settle]);

  const skip = useCallback(() => {
    settle(currentId, "skipped");
    setCurrentId((id) => nextWaiting(orders.map((o) => (o.id === id ? { ...o, state: "skipped" } : o)), id));
  }, [currentId, orders, settle]);
  const finish = useCallback(() => {
    removeKey("session", StorageKeys.courierHandedOrders);
    setOrders([]);
    setCurrentId(null);
    setPassed([]);
  }, []);

  const current = orders.find((o) => o.id === currentId) ?? null;
  const order = loaded !== null && loaded.id === currentId && stillSendable(loaded.details) ? loaded.details : null;
  // An order is current but its details are not in (being read, or the read failed): nothing may
  // be sent meanwhile, or a parcel typed by hand would go out attached to no order while the order
  // stays waiting for a second one.
  const orderPending = currentId !== null && order === null;
  return { orders, currentId, current, order, orderPending, loadError, passed, recordSent, advance, retry, skip, finish, active: orders.length > 0 };
}

export type HandedOrders = ReturnType<typeof useHandedOrders>;
