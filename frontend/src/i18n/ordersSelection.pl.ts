// The texts of the orders list's selection and bulk actions, and of the
// orders handed over to the courier screen.
export const ordersSelectionPL = {
  selection: {
    count: "Zaznaczono {{count}}",
    selectPage: "Zaznacz zamówienia na tej stronie",
    selectRow: "Zaznacz zamówienie {{id}}",
    changeStatus: "Zmień status",
    markSent: "Oznacz jako wysłane",
    markSentHint: "Dotyczy tylko zamówień, które mają przesyłkę",
    sendParcels: "Nadaj przesyłki",
    sendParcelsHint_one: "Otwiera nadawanie {{count}} zamówienia w Zamów kuriera",
    sendParcelsHint_few: "Otwiera nadawanie {{count}} zamówień w Zamów kuriera",
    sendParcelsHint_many: "Otwiera nadawanie {{count}} zamówień w Zamów kuriera",
    sendParcelsHint_other: "Otwiera nadawanie {{count}} zamówienia w Zamów kuriera",
    nothingToSend: "Zaznaczone zamówienia są już wysłane albo anulowane",
    progress: "Trwa: {{done}} z {{total}}",
    cancel: "Wyczyść zaznaczenie",
    statusTitle: "Zmień status zaznaczonych zamówień",
    statusHint_one: "Dotyczy {{count}} zamówienia. Status zmienia się tylko w Vestrano — platforma zamówienia go nie dostaje.",
    statusHint_few: "Dotyczy {{count}} zamówień. Status zmienia się tylko w Vestrano — platforma zamówienia go nie dostaje.",
    statusHint_many: "Dotyczy {{count}} zamówień. Status zmienia się tylko w Vestrano — platforma zamówienia go nie dostaje.",
    statusHint_other: "Dotyczy {{count}} zamówienia. Status zmienia się tylko w Vestrano — platforma zamówienia go nie dostaje.",
    close: "Zamknij",
    done: {
      status_one: "Zmieniono status {{count}} zamówienia",
      status_few: "Zmieniono status {{count}} zamówień",
      status_many: "Zmieniono status {{count}} zamówień",
      status_other: "Zmieniono status {{count}} zamówienia",
      sent_one: "Oznaczono jako wysłane {{count}} zamówienie",
      sent_few: "Oznaczono jako wysłane {{count}} zamówienia",
      sent_many: "Oznaczono jako wysłane {{count}} zamówień",
      sent_other: "Oznaczono jako wysłane {{count}} zamówienia",
    },
    skippedNoParcel_one: "Pominięto {{count}} zamówienie bez przesyłki: {{ids}}",
    skippedNoParcel_few: "Pominięto {{count}} zamówienia bez przesyłki: {{ids}}",
    skippedNoParcel_many: "Pominięto {{count}} zamówień bez przesyłki: {{ids}}",
    skippedNoParcel_other: "Pominięto {{count}} zamówienia bez przesyłki: {{ids}}",
  },
};

export const shipmentOrdersPL = {
  orders: {
    title: "Nadawanie zamówień",
    position: "Zamówienie {{index}} z {{total}}",
    loading: "Wczytuję zamówienie…",
    loadFailed: "Nie udało się wczytać zamówienia {{id}}: {{message}}",
    skip: "Pomiń",
    finish: "Zakończ",
    next: "Następne zamówienie",
    state: { waiting: "czeka", current: "teraz", sent: "nadane", skipped: "pominięte" },
    allDone: "Wszystkie przekazane zamówienia są obsłużone.",
  },
};
