import { offersEN } from "./offers.en";
import { offerEditorEN } from "./offerEditor.en";
import { returnsEN } from "./returns.en";
import { warehouseEN } from "./warehouse.en";
import { ordersSelectionEN, shipmentOrdersEN } from "./ordersSelection.en";
import { dashboardEN } from "./dashboard.en";
import { errorsEN } from "./errors.en";
import { integrationsEN } from "./integrations.en";
import { invoiceDetailsEN } from "./invoiceDetails.en";
import { pointMapEN } from "./pointMap.en";
import { settingsEN } from "./settings.en";
import { orderDetailsEN, ordersEN } from "./orders.en";
import {
  invoiceCorrectionEN,
  invoiceFormEN,
  invoiceNewEN,
  invoicePaperEN,
  invoiceSellersEN,
  invoiceViewEN,
  invoicesEN,
  orderInvoicePanelEN,
} from "./invoices.en";
import { courierOrderEN } from "./courier.en";
import { courierTabsEN } from "./courierTabs.en";

export const en = {
  nav: {
    dashboard: "Dashboard",
    orders: "Orders",
    offers: "Offers",
    invoices: "Invoices",
    returns: "Returns",
    orderCourier: "Order a courier",
    warehouse: "Warehouse",
    integrations: "Integrations",
  },
  openFailure: {
    blocked: "The browser did not open a new window. Open the address here:",
    title: "The address could not be opened",
    reason: "The system answered: {{reason}}. Open the address here:",
    close: "Close",
  },
  upperBar: {
    logoAlt: "Vestrano logo",
    productName: "Vestrano",
    navigation: "Main navigation",
    help: "Help and contact",
    more: "More",
  },
  connection: {
    lostTitle: "The program has been closed",
    lostDescription:
      "This page works only together with the Vestrano program. Start the program again — the page reconnects by itself when the program is back.",
    waiting: "Waiting for the program",
    replacedTitle: "The program is running again",
    replacedDescription:
      "This tab belongs to the program's previous run. Open Vestrano from the new launch (the window or tab the program opened) — this tab then reloads by itself.",
    callFailed: "No connection to the Vestrano program.",
    uploadBroken: "Sending the file to the program broke off. Check that the Vestrano program is running and choose the file again.",
    uploadRefused: "The program did not take the file (HTTP {{status}}). Reload the page and choose the file again.",
  },
  account: {
    settings: "Settings",
    logout: "Sign out",
  },
  appCrash: {
    title: "Something went wrong",
    description: "The application ran into an unexpected error. Reload it to get back to work.",
    reload: "Reload the application",
  },
  auth: {
    title: "Vestrano",
    subtitle: "Sign in to use the application.",
    sessionExpired: "Your session has expired — please sign in again.",
    signIn: "Sign in",
    createAccount: "Create an account",
    waitingTitle: "Finish in your browser",
    waitingDesc:
      "We opened the Vestrano website in your browser. Sign in there — the application comes back here by itself when you are done.",
    handedDesc:
      "The system browser did not open, so we opened the sign-in page in a new tab of this browser. Sign in there — the application comes back here by itself. If you do not see the tab, open the page from the link:",
    handedLink: "Open the sign-in page",
    waitingProgress: "Waiting for the browser",
    waitingCancel: "Cancel",
    phoneStepTitle: "Confirm your phone number",
    phoneStepDesc: "One step left: confirm your phone. Enter the number and we will send you an SMS code.",
    phone: "Phone",
    phoneHint: "We will send the SMS to: {{phone}}",
    country: "Country of the number",
    countrySearch: "Search for a country",
    phoneStepSend: "Send the SMS code",
    smsCode: "Code from the SMS",
    phoneStepConfirm: "Confirm the number",
    phoneStepChangeNumber: "Change the number",
    phoneStepCancel: "Cancel and sign out",
    language: "Language",
  },
  serverInactive: {
    title: "Maintenance break",
    description:
      "Vestrano cannot connect to the server right now. We are working on it — the application comes back by itself when the server answers.",
    offlineTitle: "No internet connection",
    offlineDescription:
      "This device is offline. Check the Wi-Fi or the network cable — the application comes back by itself when the connection returns.",
    retry: "Check now",
    autoRetry: "Checking automatically",
    lastTry: "last attempt {{time}}",
  },
  update: {
    title: "Updates",
    availableDesc: "Version {{version}} is available.",
    upToDate: "You have the latest version.",
    check: "Check now",
    install: "Install the update",
    installing: "Installing… {{percent}}%",
    lastCheck: "Last checked: {{time}}",
    promptHeader: "Application update",
    requiredBadge: "Required",
    close: "Close",
    requiredTitle: "Update required",
    requiredDesc: "This version is no longer supported. Update the application to keep using it.",
    promptTitle: "A new version is available",
    currentVersion: "Current version",
    latestVersion: "Latest version",
    whatsNew: "What's new",
    notesFallback: "Bug fixes and improvements to how the application works.",
    downloadProgress: "Download progress",
    failedHelp: "The update failed",
    remindLater: "Remind me later",
    installNow: "Update now",
    downloading: "Downloading…",
  },
  notifications: {
    title: "Notifications",
    buttonUnread_one: "Notifications — {{count}} unread",
    buttonUnread_other: "Notifications — {{count}} unread",
    openLink: "Open",
    markAllRead: "Mark all as read",
    markRead: "Mark as read",
    retry: "Try again",
    empty: "You have no notifications.",
    loading: "Loading…",
  },
  announcements: {
    title: "Announcements",
    hide: "Hide announcement",
    severity: {
      info: "Information",
      warning: "Warning",
      error: "Important",
    },
  },
  errors: errorsEN,
  orders: { ...ordersEN, ...ordersSelectionEN },
  returns: returnsEN,
  orderDetails: { ...orderDetailsEN, invoice: { ...orderDetailsEN.invoice, ...orderInvoicePanelEN } },
  common: {
    none: "None",
    pagination: {
      showing: "Showing {{from}}–{{to}} of {{total}}",
      perPage: "Per page",
      prev: "Previous page",
      next: "Next page",
    },
  },
  form: {
    choose: "Choose…",
    empty: "none",
    yes: "Yes",
    no: "No",
    min: "min. {{min}}",
    readOnlyHint: "This value cannot be changed in Vestrano.",
    separatorHint: "Separate multiple values with “{{separator}}”.",
    searchLimit: "A search holds at most {{limit}} characters.",
  },
  settings: { ...settingsEN, ...invoiceSellersEN },
  warehouse: warehouseEN,
  offers: offersEN,
  offerEditor: offerEditorEN,
  integrations: integrationsEN,
  placeholder: {
    title: "This screen is not available yet",
    description: "We are working on it. It will arrive in one of the next versions of Vestrano.",
  },
  dashboard: dashboardEN,
  invoiceDetails: { ...invoiceDetailsEN, paper: { ...invoiceDetailsEN.paper, ...invoicePaperEN } },
  invoices: invoicesEN,
  invoiceForm: invoiceFormEN,
  invoiceNew: invoiceNewEN,
  invoiceCorrection: invoiceCorrectionEN,
  invoiceView: invoiceViewEN,
  courierOrder: {
    ...courierOrderEN,
    ...courierTabsEN,
    ...pointMapEN,
    newShipment: { ...courierOrderEN.newShipment, ...pointMapEN.newShipment, ...shipmentOrdersEN },
  },
};
