// The texts of the orders list's selection and bulk actions, and of the
// orders handed over to the courier screen.
export const ordersSelectionEN = {
  selection: {
    count: "{{count}} selected",
    selectPage: "Select the orders on this page",
    selectRow: "Select order {{id}}",
    changeStatus: "Change status",
    markSent: "Mark as sent",
    markSentHint: "Applies only to orders that have a parcel",
    sendParcels: "Send parcels",
    sendParcelsHint_one: "Opens sending for {{count}} order in Order a courier",
    sendParcelsHint_other: "Opens sending for {{count}} orders in Order a courier",
    nothingToSend: "The selected orders are already sent or cancelled",
    progress: "Working: {{done}} of {{total}}",
    cancel: "Clear selection",
    statusTitle: "Change the status of the selected orders",
    statusHint_one: "Applies to {{count}} order. The status changes only in Vestrano — the order's platform is not told.",
    statusHint_other: "Applies to {{count}} orders. The status changes only in Vestrano — the order's platform is not told.",
    close: "Close",
    done: {
      status_one: "Status changed for {{count}} order",
      status_other: "Status changed for {{count}} orders",
      sent_one: "{{count}} order marked as sent",
      sent_other: "{{count}} orders marked as sent",
    },
    skippedNoParcel_one: "Skipped {{count}} order without a parcel: {{ids}}",
    skippedNoParcel_other: "Skipped {{count}} orders without a parcel: {{ids}}",
  },
};

export const shipmentOrdersEN = {
  orders: {
    title: "Sending orders",
    position: "Order {{index}} of {{total}}",
    loading: "Loading the order…",
    loadFailed: "Could not load order {{id}}: {{message}}",
    retry: "Try again",
    sendWaits: "The parcel can be sent once the details of order {{id}} are loaded. You can also skip it.",
    skip: "Skip",
    finish: "Finish",
    next: "Next order",
    state: { waiting: "waiting", current: "now", sent: "sent", skipped: "skipped" },
    passed: { shipped: "Passed over order {{id}}: it has already been sent.", cancelled: "Passed over order {{id}}: it is cancelled." },
    allDone: "Every order handed over has been dealt with.",
  },
};
