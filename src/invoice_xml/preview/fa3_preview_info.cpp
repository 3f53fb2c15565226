// The information groups of an FA(3) preview: header data, flags,
// references, rates, transaction terms, transport, the order and new means
// of transport, as labelled rows. Amounts here keep the element's own text.
#include <array>
#include <utility>
#include <variant>

#include "invoice_xml/preview/fa3_preview_parts.hpp"
#include "invoice_xml/preview/preview_labels.hpp"
#include "invoice_xml/preview/preview_support.hpp"

namespace vestrano::invoice_xml::fa3_preview {
namespace {

using namespace preview_support;
using Fields = std::vector<InvoicePreviewField>;

// Copies the decimal's source text and not its numeric value, so the digits stay as written:
// "4.5000" is not shortened to "4.5". An absent value adds no row.
void add_present_text(Fields& fields, InfoFieldName name, const std::optional<XsdDecimal>& value) {
  if (value) add_field(fields, name, value->text);
}

// A flag that is not set adds no row at all, so a reader of the group sees only what applies and a
// missing row means "no".
void add_tick(Fields& fields, InfoFieldName name, bool set) {
  if (set) add_field(fields, name, std::string(kTick));
}

// The present parts of [number, date] joined by " · ".
std::string join_number_and_date(const std::optional<fa3::Date>& date, const std::optional<std::string>& number) {
  // The parameters come date first, but the number is pushed first, so the text starts with the
  // number. Keep the two types in mind when calling: only they tell the arguments apart.
  std::vector<std::string> parts;
  push_present(parts, number);
  push_present(parts, date_text(date));
  return join(parts, kDotSeparator);
}

// Builds one line for each reference, in document order. All the references end up in a single
// row, since the caller adds one field for the whole list.
std::string dated_references(const std::vector<fa3::DatedReference>& references) {
  std::vector<std::string> lines;
  for (const auto& reference : references) lines.push_back(join_number_and_date(reference.date, reference.number));
  return join(lines, "\n");
}

// Flattens the address lines that a party keeps as a list into one text, because an information
// row holds a single value.
std::string joined_address(const fa3::Address& address) { return join(address_lines(address), ", "); }

// Works on the element's text, so nothing is rounded or reformatted: "100.00" with "EUR" gives
// "100.00 EUR".
std::string amount_text(const XsdDecimal& value, std::string_view currency) {
  return value.text + " " + std::string(currency);
}

// ---------------------------------------------------------------- groups

Fields header_fields(const fa3::Naglowek& header) {
  // The form code and variant are fixed texts and are not read from the header. The creation time
  // is passed on as the document holds it, without the date formatting used elsewhere.
  Fields fields;
  add_field(fields, "formCode", "FA (3)");
  add_field(fields, "formVariant", "3");
  add_field(fields, "createdAt", header.DataWytworzeniaFa);
  add_present_field(fields, "systemInfo", header.SystemInfo);
  return fields;
}

// Each row depends on its own flag, so the result is empty when none of the three is set. The
// caller passes it on without testing for that.
Fields flag_fields(const fa3::Fa& fa) {
  Fields fields;
  add_tick(fields, "fp", fa.FP);
  add_tick(fields, "tp", fa.TP);
  add_tick(fields, "exciseRefund", fa.ZwrotAkcyzy);
  return fields;
}

Fields reference_fields(const fa3::Fa& fa) {
  Fields fields;
  // The list is tested first because joining an empty one would still lead to a row, only with
  // nothing in it.
  if (!fa.WZ.empty()) add_field(fields, "deliveryNotes", join(fa.WZ, ", "));
  add_present_field(fields, "correctedNumber", fa.NrFaKorygowany);
  return fields;
}

Fields currency_fields(const fa3::Fa& fa) {
  Fields fields;
  // The single invoice-wide rate comes before the rates of the advances, which follow in document
  // order.
  add_present_text(fields, "exchangeRateBefore", fa.KursWalutyZK);
  for (const auto& advance : fa.ZaliczkaCzesciowa) {
    // An advance without a rate of its own has nothing to show here and is skipped; the others
    // keep their order.
    if (!advance.KursWalutyZW) continue;
    // Several rows may share the name "advanceRate". The advance's date goes in as the label
    // parameter and tells them apart, which is why this row is made directly and not through
    // add_field.
    fields.push_back(
        make_invoice_info_field_with_param("advanceRate", "date", date_text(advance.P_6Z), advance.KursWalutyZW->text));
  }
  return fields;
}

// Rows follow the order of the statements below. The three lists are each folded into one row and
// are tested for emptiness first; the transports of the same element are not handled here but by
// the caller, in a group of their own.
Fields transaction_fields(const fa3::WarunkiTransakcji& terms) {
  Fields fields;
  if (!terms.Umowy.empty()) add_field(fields, "contracts", dated_references(terms.Umowy));
  if (!terms.Zamowienia.empty()) add_field(fields, "orders", dated_references(terms.Zamowienia));
  if (!terms.NrPartiiTowaru.empty()) add_field(fields, "batches", join(terms.NrPartiiTowaru, ", "));
  add_present_field(fields, "deliveryTerms", terms.WarunkiDostawy);
  add_present_text(fields, "contractRate", terms.KursUmowny);
  // The currency is a code, so it is turned into its text before it is added; the optional may be
  // dereferenced only after the test.
  if (terms.WalutaUmowna) add_field(fields, "contractCurrency", std::string(fa3::code_text(*terms.WalutaUmowna)));
  add_tick(fields, "intermediary", terms.PodmiotPosredniczacy);
  return fields;
}

std::string_view transport_kind_text(fa3::TransportKindCode code) {
  // The position in this table is the numeric value of the enumerator, so value 0 gives "transport
  // morski" and value 6 "żegluga śródlądowa". A change to the enum's order or length has to be
  // made here too.
  static constexpr std::array<std::string_view, 7> kTexts = {
      "transport morski",   "transport kolejowy",          "transport drogowy",  "transport lotniczy",
      "przesyłka pocztowa", "stałe instalacje przesyłowe", "żegluga śródlądowa",
  };
  // The index is not checked, so the code must lie between 0 and 6. The returned view points at a
  // string literal and stays valid after the call.
  return kTexts[static_cast<std::size_t>(code)];
}

std::string_view load_kind_text(fa3::LoadKindCode code) {
  // Indexed by enumerator value like the transport kinds: 0 is "bańka", 12 is "paleta" and 19 is
  // "worek". Inserting an entry in the middle shifts the text of every later code.
  static constexpr std::array<std::string_view, 20> kTexts = {
      "bańka",
      "beczka",
      "butla",
      "karton",
      "kanister",
      "klatka",
      "kontener",
      "kosz/koszyk",
      "łubianka",
      "opakowanie zbiorcze",
      "paczka",
      "pakiet",
      "paleta",
      "pojemnik",
      "pojemnik do ładunków masowych stałych",
      "pojemnik do ładunków masowych w postaci płynnej",
      "pudełko",
      "puszka",
      "skrzynia",
      "worek",
  };
  // The code must lie between 0 and 19, as nothing checks it before the lookup.
  return kTexts[static_cast<std::size_t>(code)];
}

// Returns the rows of one transport. The caller strings the rows of all transports together in one
// group, so "transportType", which is added first in both branches, also marks where the next
// transport begins.
Fields fa3_transport_fields(const fa3::Transport& transport) {
  Fields fields;
  // The kind is either a code with a fixed text or a free description. std::get in the other
  // branch throws if the variant ever holds a third alternative, so a new one needs its own
  // branch.
  if (const auto* code = std::get_if<fa3::TransportKindCode>(&transport.kind)) {
    add_field(fields, "transportType", std::string(transport_kind_text(*code)));
  } else {
    add_field(fields, "transportType", std::get<fa3::OtherTransport>(transport.kind).OpisInnegoTransportu);
  }
  // Name and tax identifier share one row and the address has its own. The carrier is identified
  // in the buyer's form, so the party conversion is reused; without an identifier its value is
  // empty and only the name is left.
  if (transport.Przewoznik) {
    const auto& carrier = *transport.Przewoznik;
    std::vector<std::string> parts;
    push_present(parts, carrier.DaneIdentyfikacyjne.Nazwa);
    push_present(parts, identification_tax_id(carrier.DaneIdentyfikacyjne).value);
    add_field(fields, "carrier", join(parts, kDotSeparator));
    add_field(fields, "carrierAddress", joined_address(carrier.AdresPrzewoznika));
  }
  add_present_field(fields, "transportOrder", transport.NrZleceniaTransportu);
  // The load is chosen like the kind above: a coded load takes its text from the table, any other
  // its own description.
  if (const auto* code = std::get_if<fa3::LoadKindCode>(&transport.load)) {
    add_field(fields, "cargo", std::string(load_kind_text(*code)));
  } else {
    add_field(fields, "cargo", std::get<fa3::OtherLoad>(transport.load).OpisInnegoLadunku);
  }
  add_present_field(fields, "packaging", transport.JednostkaOpakowania);
  add_present_field(fields, "transportStart", transport.DataGodzRozpTransportu);
  add_present_field(fields, "transportEnd", transport.DataGodzZakTransportu);
  // The addresses follow the route: start, stops on the way, destination. Each stop gets a row of
  // its own under the same name, so their order is the only thing that tells them apart.
  if (transport.WysylkaZ) add_field(fields, "shipFrom", joined_address(*transport.WysylkaZ));
  for (const auto& via : transport.WysylkaPrzez) add_field(fields, "shipVia", joined_address(via));
  if (transport.WysylkaDo) add_field(fields, "shipTo", joined_address(*transport.WysylkaDo));
  return fields;
}

// Packs a whole order line into one row. The parts carry no labels, so their fixed order is what
// lets a reader recognise them, and an absent part is left out without a placeholder.
InvoicePreviewField order_line_field(const fa3::ZamowienieWiersz& line, std::string_view currency) {
  std::vector<std::string> parts;
  push_present(parts, line.P_7Z);
  // The unit appears only behind a quantity: "5" with "szt." gives "5 szt.", "5" alone gives "5",
  // and a unit without a quantity is not shown.
  if (line.P_8BZ) parts.push_back(line.P_8AZ ? line.P_8BZ->text + " " + *line.P_8AZ : line.P_8BZ->text);
  if (line.P_9AZ) parts.push_back(amount_text(*line.P_9AZ, currency));
  if (line.P_11NettoZ) parts.push_back(amount_text(*line.P_11NettoZ, currency));
  // A coded rate wins. Only when it is absent is the percentage of the other element used, so a
  // text of "5" becomes "5%" and no line shows two rates.
  if (line.P_12Z) {
    parts.emplace_back(fa3::code_text(*line.P_12Z));
  } else if (line.P_12Z_XII) {
    parts.push_back(line.P_12Z_XII->text + "%");
  }
  if (line.P_11VatZ) parts.push_back(amount_text(*line.P_11VatZ, currency));
  if (line.GTUZ) parts.emplace_back(fa3::code_text(*line.GTUZ));
  if (line.ProceduraZ) parts.emplace_back(fa3::code_text(*line.ProceduraZ));
  if (line.KwotaAkcyzyZ) parts.push_back(amount_text(*line.KwotaAkcyzyZ, currency));
  // The loop runs over pointers so that no optional is copied. The braced list compiles only while
  // all six members have the same type.
  for (const auto* code : {&line.IndeksZ, &line.GTINZ, &line.PKWiUZ, &line.CNZ, &line.PKOBZ, &line.UU_IDZ}) {
    push_present(parts, *code);
  }
  // A line describing the state before a correction gets another label, while its number and
  // contents are built in the same way as for a current line.
  const InfoFieldName name = line.StanPrzedZ ? InfoFieldName("orderLineBefore") : InfoFieldName("orderLine");
  return make_invoice_info_field_with_param(name, "no", line_number_text(line.NrWierszaZam),
                                            join(parts, kDotSeparator));
}

// The total comes first and is added even when there are no lines. Before and current lines stay
// mixed in document order.
Fields order_fields(const fa3::Zamowienie& order, std::string_view currency) {
  Fields fields;
  add_field(fields, "orderValue", amount_text(order.WartoscZamowienia, currency));
  for (const auto& line : order.ZamowienieWiersz) fields.push_back(order_line_field(line, currency));
  return fields;
}

void add_vehicle_fields(Fields& fields, const fa3::VehicleDetails& vehicle) {
  if (const auto* land = std::get_if<fa3::LandVehicle>(&vehicle)) {
    add_field(fields, "nstMileage", land->P_22B);
    if (land->identifier) {
      // Indexed by the kind of identifier, so the four names must follow the order of that enum.
      // The index is not checked.
      static constexpr InfoFieldName kIdentifierNames[] = {"nstVin", "nstBody", "nstChassis", "nstFrame"};
      add_field(fields, kIdentifierNames[static_cast<std::size_t>(land->identifier->kind)], land->identifier->text);
    }
    // A vessel and an aircraft both report their hours as "nstHours"; the row after it, hull or
    // serial number, shows which of them it is.
    add_present_field(fields, "nstType", land->P_22BT);
  } else if (const auto* vessel = std::get_if<fa3::Vessel>(&vehicle)) {
    add_field(fields, "nstHours", vessel->P_22C);
    add_present_field(fields, "nstHull", vessel->P_22C1);
  } else {
    const auto& aircraft = std::get<fa3::Aircraft>(vehicle);
    add_field(fields, "nstHours", aircraft.P_22D);
    add_present_field(fields, "nstSerial", aircraft.P_22D1);
  }
}

// All the vehicles go into one flat list. "nstLine" is added first for each, so it marks where the
// rows of the next vehicle begin.
Fields new_transport_fields(const fa3::NewTransportSupplied& supplied) {
  Fields fields;
  // Only the first choice gives a tick; the second adds no row. The row stands once, ahead of all
  // the vehicles.
  add_tick(fields, "nstArt425", supplied.P_42_5 == fa3::Choice12::First);
  for (const auto& item : supplied.NowySrodekTransportu) {
    add_field(fields, "nstLine", line_number_text(item.P_NrWierszaNST));
    add_field(fields, "nstDate", date_text(item.P_22A));
    add_present_field(fields, "nstBrand", item.P_22BMK);
    add_present_field(fields, "nstModel", item.P_22BMD);
    add_present_field(fields, "nstColor", item.P_22BK);
    add_present_field(fields, "nstRegistration", item.P_22BNR);
    add_present_field(fields, "nstYear", item.P_22BRP);
    add_vehicle_fields(fields, item.vehicle);
  }
  return fields;
}

}  // namespace

// The order of the calls below is the order of the groups in the preview. Lists such as the flags
// may arrive empty and are handed over without a test here.
std::vector<InvoicePreviewGroup> build_fa3_info_groups(const fa3::Faktura& document) {
  const fa3::Fa& fa = document.Fa;
  const std::string_view currency = fa3::code_text(fa.KodWaluty);
  std::vector<InvoicePreviewGroup> groups;
  add_invoice_info_group(groups, "header", header_fields(document.Naglowek));
  add_invoice_info_group(groups, "flags", flag_fields(fa));
  add_invoice_info_group(groups, "references", reference_fields(fa));
  add_invoice_info_group(groups, "currencies", currency_fields(fa));
  if (fa.WarunkiTransakcji) {
    add_invoice_info_group(groups, "transaction", transaction_fields(*fa.WarunkiTransakcji));
    // Collects the rows of every transport before the group is added, so that several transports
    // give one group and not one each. With no transport the list stays empty.
    Fields transport;
    for (const auto& entry : fa.WarunkiTransakcji->Transport) append_fields(transport, fa3_transport_fields(entry));
    add_invoice_info_group(groups, "transport", std::move(transport));
  }
  if (fa.Zamowienie) add_invoice_info_group(groups, "order", order_fields(*fa.Zamowienie, currency));
  // The pointer is null when the annotation holds another alternative, such as one stating that no
  // new means of transport was supplied, and then no group is added.
  if (const auto* supplied = std::get_if<fa3::NewTransportSupplied>(&fa.Adnotacje.NoweSrodkiTransportu)) {
    add_invoice_info_group(groups, "newTransport", new_transport_fields(*supplied));
  }
  return groups;
}

}  // namespace vestrano::invoice_xml::fa3_preview
