import { describe, expect, it } from "vitest";
import { i18n, setLanguage } from "../i18n";
import { TransportError } from "../transport/transport";
import { en } from "../i18n/en";
import { pl } from "../i18n/pl";
import { ERROR_CODES } from "./errorCodes";
import { ERROR_TABLE, errorMessage, sentLabelErrorMessage } from "./errorTable";

const tPl = i18n.getFixedT("pl");
const tEn = i18n.getFixedT("en");

function lookup(tree: unknown, key: string): unknown {
  return key.split(".").reduce<unknown>((node, name) => (node as Record<string, unknown> | undefined)?.[name], tree);
}

describe("a lost connection to the program", () => {
  it("is told in the page's language, never as the developer's text", () => {
    const failure = new TransportError("no connection to the program (get_notifications)");
    expect(errorMessage(tPl, failure)).toBe("Brak połączenia z programem Vestrano.");
    expect(errorMessage(tEn, failure)).toBe("No connection to the Vestrano program.");
  });

  it("the document's language follows the chosen one", () => {
    setLanguage("en");
    expect(document.documentElement.lang).toBe("en");
    setLanguage("pl");
    expect(document.documentElement.lang).toBe("pl");
  });
});

describe("a write that waited for the database's lock", () => {
  it("says it was a write, and names the holder when the program knows it", () => {
    expect(errorMessage(tPl, "err_local_write_timeout")).toBe(
      "Zapis danych czekał zbyt długo na dostęp do bazy, więc nie został wykonany. Spróbuj ponownie.",
    );
    expect(errorMessage(tPl, 'err_local_write_timeout:{"holder":"warehouse_import"}')).toBe(
      "Zapis danych czekał zbyt długo, więc nie został wykonany. Trwa import magazynu… Spróbuj ponownie, gdy się zakończy.",
    );
    expect(errorMessage(tEn, 'err_local_write_timeout:{"holder":"warehouse_import"}')).toBe(
      "Saving waited too long, so nothing was saved. A warehouse import is running… Try again once it has finished.",
    );
  });
});

describe("error table", () => {
  it("holds 254 codes, keys by rule with nine exceptions", () => {
    expect(ERROR_TABLE.size).toBe(254);
    expect(ERROR_TABLE.get("err_order_not_found")).toBe("errors.orderNotFound");
    expect(ERROR_TABLE.get("err_server_no_session")).toBe("errors.serverUnauthorized");
    expect(ERROR_TABLE.get("err_server_generic")).toBe("errors.generic");
    expect(ERROR_TABLE.get("err_rate_try_tomorrow")).toBe("errors.rateLimitTomorrow");
    expect(ERROR_TABLE.get("err_password_same")).toBe("errors.passwordSameAsOld");
    expect(ERROR_TABLE.get("err_ksef_offline_certificate_expired")).toBe("errors.ksefOfflineCertificateExpired");
  });

  it("every code has a text in both languages", () => {
    for (const code of ERROR_CODES) {
      const key = ERROR_TABLE.get(code)!;
      expect(typeof lookup(pl, key), `${code} pl`).toBe("string");
      expect(typeof lookup(en, key), `${code} en`).toBe("string");
    }
  });

  it("tells an issue whose outcome KSeF has not told from one that left nothing", () => {
    expect(errorMessage(tPl, "err_invoice_send_unconfirmed")).toBe(
      "Nie wiadomo, czy faktura dotarła do KSeF. Czeka na sprawdzenie: wysyłka oczekujących faktur sprawdzi ją w KSeF i wyśle tylko wtedy, gdy jej tam nie ma. Nie wystawiaj jej ponownie.",
    );
    expect(errorMessage(tEn, "err_invoice_issue_cut_off")).toBe(
      "Issuing the invoice was cut off before it reached KSeF (the program was closed). The invoice waits to be sent with the other pending invoices.",
    );
  });

  it("tells a withdrawal of a new integration whose end is not known apart from one the server kept", () => {
    const cases = [
      'err_integration_already_connected:{"account":"Magazyn d","left":"unsettled","platform":"dhl-ecommerce"}',
      'err_integration_other_account:{"account":"Magazyn 2","connected":"Magazyn 3","left":"unsettled","platform":"dhl-ecommerce"}',
      'err_integration_repair_incomplete:{"account":"Magazyn k","left":"unsettled","platform":"dhl-ecommerce"}',
    ];
    for (const failure of cases) {
      const kept = failure.replace('"unsettled"', '"both"');
      for (const [t, unknown, told] of [
        [tPl, "nie wiadomo, czy serwer wycofał nową integrację", "nie odłączył jeszcze"],
        [tEn, "it is not known whether the server withdrew the new integration", "has not disconnected"],
      ] as const) {
        const text = errorMessage(t, failure);
        expect(text.toLowerCase(), failure).toContain(unknown);
        expect(text, failure).not.toContain(told);
        expect(text, failure).not.toMatch(/ani nie wycofał|nor withdrew/);
        // The server's keeping of it is told as before.
        expect(errorMessage(t, kept), kept).not.toContain(unknown);
      }
    }
    expect(errorMessage(tPl, 'err_integration_already_connected:{"account":"Magazyn d","left":"unsettled","platform":"dhl-ecommerce"}')).toBe(
      "Konto „Magazyn d” jest już połączone — nie trzeba łączyć go ponownie. Nie wiadomo, czy serwer wycofał nową integrację: nie odpowiedział do końca. Program sprawdzi to przy następnym odświeżeniu listy i w razie potrzeby ją odłączy; do tego czasu jej nie pokazuje.",
    );
  });

  it("tells a search past the program's bound with the bound", () => {
    expect(errorMessage(tPl, 'err_search_too_long:{"limit":256}')).toBe("Wyszukiwany tekst jest za długi: wpisz najwyżej 256 znaków.");
    expect(errorMessage(tEn, 'err_search_too_long:{"limit":256}')).toBe("The search text is too long: enter at most 256 characters.");
  });

  it("tells a full disk apart from other local failures", () => {
    expect(errorMessage(tPl, "err_local_disk_full")).toBe(
      "Na dysku zabrakło miejsca, więc nie udało się zapisać danych. Zwolnij miejsce na dysku i spróbuj ponownie.",
    );
    expect(errorMessage(tEn, "err_local_disk_full")).toBe(
      "The disk is full, so the data could not be saved. Free some disk space and try again.",
    );
    expect(errorMessage(tPl, "err_local_database")).toBe(
      "Nie udało się odczytać danych aplikacji. Uruchom program ponownie.",
    );
  });

  it("fills placeholders from the detail object", () => {
    expect(errorMessage(tPl, 'err_platform_rejected:{"platform":"Allegro","status":422}')).toBe(
      "Allegro odrzuciło żądanie (HTTP 422)",
    );
    expect(errorMessage(tPl, 'err_invoice_line_rate_unknown:{"position":3,"rate":"7"}')).toBe(
      "Pozycja 3: nieznana stawka VAT „7”",
    );
  });

  it("names a shipment that already has a pickup, with that pickup's day and hours", () => {
    expect(errorMessage(tPl, 'err_pickup_shipment_taken:{"date":"2099-12-31","shipment":"000000602000000009000002","when":"2099-12-31, 10:00–14:00"}')).toBe(
      "Przesyłka 000000602000000009000002 ma już zamówiony podjazd na 2099-12-31, 10:00–14:00. Zamów podjazd bez niej albo wybierz ją ponownie po tym dniu.",
    );
    expect(errorMessage(tEn, "err_pickup_shipment_taken")).toBe("Some of the chosen shipments already have a courier pickup ordered.");
  });

  it("translates problem and field codes, keeping unknown ones as they come", () => {
    expect(errorMessage(tPl, 'err_erli_not_buyable:{"problems":["stock","image"]}')).toBe(
      "Erli: produktu nie da się kupić — brak towaru, brak zdjęcia",
    );
    expect(errorMessage(tPl, 'err_erli_not_buyable:{"problems":["stock","newProblem"]}')).toBe(
      "Erli: produktu nie da się kupić — brak towaru, newProblem",
    );
    expect(errorMessage(tEn, 'err_bulk_edit_allegro_not_applied:{"field":"quantity"}')).toBe(
      "Allegro did not apply the change (stock level) — check the offer and synchronise it",
    );
  });

  it("tells what is known of an earlier pickup order still running", () => {
    expect(errorMessage(tPl, "err_pickup_pending")).toBe("Zamówienie podjazdu jeszcze trwa.");
    expect(errorMessage(tPl, 'err_pickup_pending:{"date":"2099-12-31","from":"10:00","since":"2026-12-28 08:15","to":"14:00"}')).toBe(
      "Wcześniejsze zamówienie podjazdu tych przesyłek (wysłane 2026-12-28 08:15, na 2099-12-31) wciąż czeka na potwierdzenie przewoźnika. Po tym dniu można je zamówić ponownie.",
    );
  });

  it("says an earlier pickup order could not be checked, with the failure in its own words", () => {
    const failed = 'err_pickup_pending:{"date":"2099-12-30","failure":"err_server_unavailable","since":"2026-12-28 08:15"}';
    expect(errorMessage(tPl, failed)).toBe(
      "Nie udało się sprawdzić u przewoźnika wcześniejszego zamówienia podjazdu tych przesyłek (wysłanego 2026-12-28 08:15, na 2099-12-30): Serwer nie odpowiada. Spróbuj ponownie za chwilę. Nie wiadomo, czy kurier został zamówiony.",
    );
    expect(errorMessage(tEn, failed)).toBe(
      "An earlier pickup order of these shipments (sent 2026-12-28 08:15, for 2099-12-30) could not be checked with the carrier: The server is not responding. Try again in a moment. Whether the courier was ordered is not known.",
    );
    // A failure that is no code of the table is shown as it came.
    expect(errorMessage(tEn, 'err_pickup_pending:{"date":"2099-12-30","failure":"ShipX: brak","since":"2026-12-28 08:15"}')).toBe(
      "An earlier pickup order of these shipments (sent 2026-12-28 08:15, for 2099-12-30) could not be checked with the carrier: ShipX: brak Whether the courier was ordered is not known.",
    );
  });

  it("names the shipment that is not ready for a pickup when the detail says which", () => {
    expect(errorMessage(tPl, "err_pickup_shipment_not_ready")).toBe("Nie wszystkie przesyłki są gotowe do odbioru.");
    expect(errorMessage(tPl, 'err_pickup_shipment_not_ready:{"notReady":"status","shipment":"6300001"}')).toBe(
      "Nie wszystkie przesyłki są gotowe do odbioru. Przesyłka 6300001 nie jest jeszcze potwierdzona przez przewoźnika.",
    );
    expect(errorMessage(tEn, 'err_pickup_shipment_not_ready:{"notReady":"dispatch","shipment":"6300001"}')).toBe(
      "Not all shipments are ready to be picked up. Shipment 6300001 is already in another pickup order.",
    );
    // An earlier dispatch order that ShipX still keeps is named by its number.
    expect(errorMessage(tPl, 'err_pickup_shipment_not_ready:{"dispatchOrder":"700","notReady":"dispatch","shipment":"T9300001"}')).toBe(
      "Przesyłka T9300001 jest wciąż w zleceniu odbioru ShipX nr 700, którego ShipX nie zakończył, więc nowe zlecenie jej nie obejmie. Sprawdź to zlecenie na koncie ShipX.",
    );
  });

  it("shows the same text for no-session as for unauthorised", () => {
    expect(errorMessage(tPl, "err_server_no_session")).toBe(errorMessage(tPl, "err_server_unauthorized"));
    expect(errorMessage(tPl, "err_server_no_session")).toBe("Nieprawidłowy e-mail lub hasło.");
  });

  it("shows an unknown code or a plain text as it comes, dropping the detail", () => {
    expect(errorMessage(tPl, "err_added_later")).toBe("err_added_later");
    expect(errorMessage(tPl, 'err_added_later:{"a":1}')).toBe("err_added_later");
    expect(errorMessage(tPl, "Połączenie zerwane")).toBe("Połączenie zerwane");
    expect(errorMessage(tPl, new Error("invalid args"))).toBe("invalid args");
  });

  it("a detail that is not an object leaves the placeholders unfilled", () => {
    expect(errorMessage(tPl, "err_platform_rejected:[1]")).toBe("{{platform}} odrzuciło żądanie (HTTP {{status}})");
  });

  it("wraps failures after a sent parcel in the sent-label text", () => {
    // The labels are stored before any is printed: a printing failure leaves them saved.
    expect(sentLabelErrorMessage(tPl, "err_label_printer_no_default")).toBe(
      "Przesyłka została nadana, a etykieta zapisana, ale nie wydrukowana: Nie ustawiono domyślnej drukarki. " +
        "Etykietę otworzysz lub wydrukujesz ponownie w szczegółach przesyłki.",
    );
    // A send settled later, by a start or a press that does not print, leaves its labels unprinted.
    expect(sentLabelErrorMessage(tPl, "err_label_not_printed_settled")).toBe(
      "Przesyłka została nadana, a etykieta zapisana, ale nie wydrukowana: " +
        "Wynik nadania potwierdzono później, już bez drukowania. " +
        "Etykietę otworzysz lub wydrukujesz ponownie w szczegółach przesyłki.",
    );
    expect(sentLabelErrorMessage(tPl, "err_label_not_returned")).toMatch(
      /^Przesyłka została nadana, ale etykiety nie udało się zapisać ani wydrukować\./,
    );
    expect(sentLabelErrorMessage(tPl, "err_label_store_failed")).toBe(
      "Przesyłka nadana, ale nie udało się zapisać albo wydrukować etykiety",
    );
    expect(sentLabelErrorMessage(tPl, "something odd")).toBe("something odd");
  });
});
