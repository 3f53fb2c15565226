import { offersPL } from "./offers.pl";
import { offerEditorPL } from "./offerEditor.pl";
import { returnsPL } from "./returns.pl";
import { warehousePL } from "./warehouse.pl";
import { ordersSelectionPL, shipmentOrdersPL } from "./ordersSelection.pl";
import { dashboardPL } from "./dashboard.pl";
import { errorsPL } from "./errors.pl";
import { integrationsPL } from "./integrations.pl";
import { invoiceDetailsPL } from "./invoiceDetails.pl";
import { pointMapPL } from "./pointMap.pl";
import { settingsPL } from "./settings.pl";
import { orderDetailsPL, ordersPL } from "./orders.pl";
import {
  invoiceCorrectionPL,
  invoiceFormPL,
  invoiceNewPL,
  invoicePaperPL,
  invoiceSellersPL,
  invoiceViewPL,
  invoicesPL,
  orderInvoicePanelPL,
} from "./invoices.pl";
import { courierOrderPL } from "./courier.pl";
import { courierTabsPL } from "./courierTabs.pl";

export const pl = {
  nav: {
    dashboard: "Dashboard",
    orders: "Zamówienia",
    offers: "Oferty",
    invoices: "Faktury",
    returns: "Zwroty",
    orderCourier: "Zamów kuriera",
    warehouse: "Magazyn",
    integrations: "Integracje",
  },
  openFailure: {
    blocked: "Przeglądarka nie otworzyła nowego okna. Otwórz adres tutaj:",
    title: "Nie udało się otworzyć adresu",
    reason: "Odpowiedź systemu: {{reason}}. Otwórz adres tutaj:",
    close: "Zamknij",
  },
  upperBar: {
    logoAlt: "Logo Vestrano",
    productName: "Vestrano",
    navigation: "Nawigacja główna",
    help: "Pomoc i kontakt",
    more: "Więcej",
  },
  connection: {
    lostTitle: "Program został zamknięty",
    lostDescription:
      "Ta strona działa tylko razem z programem Vestrano. Uruchom program ponownie — strona połączy się sama, gdy program wróci.",
    waiting: "Czekamy na program",
    replacedTitle: "Program działa ponownie",
    replacedDescription:
      "Ta karta należy do poprzedniego uruchomienia programu. Otwórz Vestrano z nowego uruchomienia (okno albo karta, którą program otworzył) — ta karta odświeży się wtedy sama.",
    callFailed: "Brak połączenia z programem Vestrano.",
    uploadBroken: "Przesyłanie pliku do programu przerwało się. Sprawdź, czy program Vestrano działa, i wybierz plik ponownie.",
    uploadRefused: "Program nie przyjął pliku (HTTP {{status}}). Odśwież stronę i wybierz plik ponownie.",
  },
  account: {
    settings: "Ustawienia",
    logout: "Wyloguj",
  },
  appCrash: {
    title: "Coś poszło nie tak",
    description: "Aplikacja napotkała nieoczekiwany błąd. Przeładuj ją, żeby wrócić do pracy.",
    reload: "Przeładuj aplikację",
  },
  auth: {
    title: "Vestrano",
    subtitle: "Zaloguj się, aby korzystać z aplikacji.",
    sessionExpired: "Sesja wygasła — zaloguj się ponownie.",
    signIn: "Zaloguj się",
    createAccount: "Załóż konto",
    waitingTitle: "Dokończ w przeglądarce",
    waitingDesc:
      "Otworzyliśmy stronę Vestrano w Twojej przeglądarce. Zaloguj się tam — aplikacja wróci tutaj sama, gdy skończysz.",
    handedDesc:
      "Przeglądarka systemowa się nie otworzyła, więc stronę logowania otworzyliśmy w nowej karcie tej przeglądarki. Zaloguj się tam — aplikacja wróci tutaj sama. Jeśli karty nie widać, otwórz stronę z linku:",
    handedLink: "Otwórz stronę logowania",
    waitingProgress: "Czekamy na przeglądarkę",
    waitingCancel: "Anuluj",
    phoneStepTitle: "Potwierdź numer telefonu",
    phoneStepDesc: "Zostało jeszcze potwierdzenie telefonu. Podaj numer, a wyślemy na niego kod SMS.",
    phone: "Telefon",
    phoneHint: "Wyślemy SMS na: {{phone}}",
    country: "Kraj numeru",
    countrySearch: "Szukaj kraju",
    phoneStepSend: "Wyślij kod SMS",
    smsCode: "Kod z SMS-a",
    phoneStepConfirm: "Potwierdź numer",
    phoneStepChangeNumber: "Zmień numer",
    phoneStepCancel: "Anuluj i wyloguj",
    language: "Język",
  },
  serverInactive: {
    title: "Przerwa techniczna",
    description:
      "Vestrano nie może teraz połączyć się z serwerem. Pracujemy nad tym — aplikacja wróci sama, gdy serwer odpowie.",
    offlineTitle: "Brak połączenia z internetem",
    offlineDescription:
      "To urządzenie jest offline. Sprawdź Wi-Fi albo kabel sieciowy — aplikacja wróci sama, gdy połączenie wróci.",
    retry: "Sprawdź teraz",
    autoRetry: "Sprawdzamy automatycznie",
    lastTry: "ostatnia próba {{time}}",
  },
  update: {
    title: "Aktualizacje",
    availableDesc: "Dostępna jest wersja {{version}}.",
    upToDate: "Masz najnowszą wersję.",
    check: "Sprawdź teraz",
    install: "Zainstaluj aktualizację",
    installing: "Instalowanie… {{percent}}%",
    lastCheck: "Ostatnie sprawdzenie: {{time}}",
    promptHeader: "Aktualizacja aplikacji",
    requiredBadge: "Wymagana",
    close: "Zamknij",
    requiredTitle: "Wymagana aktualizacja",
    requiredDesc: "Ta wersja nie jest już obsługiwana. Zaktualizuj aplikację, aby dalej z niej korzystać.",
    promptTitle: "Dostępna nowa wersja",
    currentVersion: "Aktualna wersja",
    latestVersion: "Najnowsza wersja",
    whatsNew: "Co nowego",
    notesFallback: "Poprawki błędów i usprawnienia działania aplikacji.",
    downloadProgress: "Postęp pobierania",
    failedHelp: "Aktualizacja nie powiodła się",
    remindLater: "Przypomnij później",
    installNow: "Zaktualizuj teraz",
    downloading: "Pobieranie…",
  },
  notifications: {
    title: "Powiadomienia",
    buttonUnread_one: "Powiadomienia — {{count}} nieprzeczytane",
    buttonUnread_few: "Powiadomienia — {{count}} nieprzeczytane",
    buttonUnread_many: "Powiadomienia — {{count}} nieprzeczytanych",
    buttonUnread_other: "Powiadomienia — {{count}} nieprzeczytanego",
    openLink: "Otwórz",
    markAllRead: "Oznacz wszystkie jako przeczytane",
    markRead: "Oznacz jako przeczytane",
    retry: "Spróbuj ponownie",
    empty: "Nie masz żadnych powiadomień.",
    loading: "Wczytywanie…",
  },
  announcements: {
    title: "Ogłoszenia",
    hide: "Ukryj ogłoszenie",
    severity: {
      info: "Informacja",
      warning: "Uwaga",
      error: "Ważne",
    },
  },
  errors: errorsPL,
  orders: { ...ordersPL, ...ordersSelectionPL },
  returns: returnsPL,
  orderDetails: { ...orderDetailsPL, invoice: { ...orderDetailsPL.invoice, ...orderInvoicePanelPL } },
  common: {
    none: "Brak",
    pagination: {
      showing: "Wyświetlanie {{from}}–{{to}} z {{total}}",
      perPage: "Na stronie",
      prev: "Poprzednia strona",
      next: "Następna strona",
    },
  },
  form: {
    choose: "Wybierz…",
    empty: "brak",
    yes: "Tak",
    no: "Nie",
    min: "min. {{min}}",
    readOnlyHint: "Tej wartości nie da się zmienić w Vestrano.",
    separatorHint: "Kilka wartości oddziel znakiem „{{separator}}”.",
    searchLimit: "Wyszukiwanie mieści najwyżej {{limit}} znaków.",
  },
  settings: { ...settingsPL, ...invoiceSellersPL },
  warehouse: warehousePL,
  offers: offersPL,
  offerEditor: offerEditorPL,
  integrations: integrationsPL,
  placeholder: {
    title: "Ten ekran nie jest jeszcze dostępny",
    description: "Pracujemy nad nim. Pojawi się w jednej z kolejnych wersji Vestrano.",
  },
  dashboard: dashboardPL,
  invoiceDetails: { ...invoiceDetailsPL, paper: { ...invoiceDetailsPL.paper, ...invoicePaperPL } },
  invoices: invoicesPL,
  invoiceForm: invoiceFormPL,
  invoiceNew: invoiceNewPL,
  invoiceCorrection: invoiceCorrectionPL,
  invoiceView: invoiceViewPL,
  courierOrder: {
    ...courierOrderPL,
    ...courierTabsPL,
    ...pointMapPL,
    newShipment: { ...courierOrderPL.newShipment, ...pointMapPL.newShipment, ...shipmentOrdersPL },
  },
};
