/*
 * Turns a Faktura model into FA(3) XML text, checking values and item counts on the way.
 * write_fa3_document supplies the namespace and root name, write_xml_document opens and closes the
 * root, and write_faktura walks the model through one function per section. They share one
 * XmlWriter, reached through Out, and append to it as they go, so the order of the calls is the
 * order of the elements in the document. The first failure stops the walk, and on the way back
 * each enclosing element adds its name to the error's path. Output written before a failure is
 * dropped together with the local writer.
 */
#include "invoice_xml/fa3/fa3_writer.hpp"

#include <fmt/format.h>

#include <array>

#include "invoice_xml/core/document_root.hpp"
#include "invoice_xml/fa3/fa3_facets.hpp"

namespace vestrano::invoice_xml::fa3 {
namespace {

// Evaluates the expression once and, on failure, returns the error from the enclosing function.
// Inside a lambda that is the lambda itself, so the surrounding complex() or list() still gets to
// add its element name. The do/while wrapper makes the macro a single statement, which lets it
// follow an unbraced if or for. A comma outside parentheses would split the argument.
#define FA3_TRY(expr)             \
  do {                            \
    if (auto r_ = (expr); !r_) {  \
      return r_;                  \
    }                             \
  } while (0)

// Joins several lambdas into one visitor: std::visit picks the call operator that fits the
// alternative held. An alternative that no lambda accepts fails to compile, so extending a variant
// in the model points to the places to change here. All handlers must have the same return type,
// which is why those ending in "return {}" spell out WriteResult.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Deduction guide that allows Overloaded{...} to be written without template arguments, since
// lambda types have no names to put there.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The element writers of one document: each writes one FA(3) element (or one
// per item), checks its value first and names itself in an error's path.
class Out {
 public:
  // Keeps a reference and takes no ownership, so the XmlWriter must outlive this object.
  explicit Out(XmlWriter& writer) : w_(writer) {}

  // Opens an element that must be matched by end(). Nothing closes it automatically: when a step
  // in between fails, the element stays open and the output is no longer usable.
  void start(std::string_view name, std::vector<XmlAttributeOut> attributes = {}) {
    write_element_start(w_, kFa3Namespace, name, std::move(attributes));
  }
  void end() { write_element_end(w_); }

  // write_fa3_string_element / write_fa3_text_element.
  WriteResult text(std::string_view name, std::string_view value, const XsdFacets& facets) {
    // The value is checked before the element is opened, so a rejected value adds nothing to the
    // output. What gets written is the prepared result, not the raw input. On failure the
    // element's name becomes the innermost part of the path: a bad NIP of the seller collects NIP,
    // then DaneIdentyfikacyjne, Podmiot1 and finally the root name.
    auto prepared = prepare_fa3_simple_value(value, facets);
    if (!prepared) return std::unexpected(prefix_path(std::move(prepared.error()), name));
    start(name);
    write_element_text(w_, *prepared);
    end();
    return {};
  }
  // A std::string converts equally well to string_view and to optional<string>, so without this
  // exact match such a call would be ambiguous.
  WriteResult text(std::string_view name, const std::string& value, const XsdFacets& facets) {
    return text(name, std::string_view(value), facets);
  }
  // An absent value writes no element and counts as success. A present but empty string is not the
  // same thing: it goes on to the facet check. The writers below rely on this, so whether a child
  // may be left out is decided by its field's type in the model.
  WriteResult text(std::string_view name, const std::optional<std::string>& value, const XsdFacets& facets) {
    if (!value) return {};
    return text(name, *value, facets);
  }
  // Passes on the stored text without any numeric conversion, so the number of decimals is
  // whatever the model holds and the facets decide whether it is acceptable.
  WriteResult decimal(std::string_view name, const XsdDecimal& value, const XsdFacets& facets) {
    return text(name, value.text, facets);
  }
  WriteResult decimal(std::string_view name, const std::optional<XsdDecimal>& value, const XsdFacets& facets) {
    if (!value) return {};
    return text(name, value->text, facets);
  }
  // The date is formatted first and the resulting text is checked, so date fields can carry
  // different limits through the facets passed in.
  WriteResult date(std::string_view name, const Date& value, const XsdFacets& facets) {
    return text(name, format_xsd_date(value), facets);
  }
  WriteResult date(std::string_view name, const std::optional<Date>& value, const XsdFacets& facets) {
    if (!value) return {};
    return date(name, *value, facets);
  }
  // Formats in plain decimal, so 12 becomes "12", and then checks that text. There is no overload
  // for an optional integer; callers with an optional field test it themselves.
  WriteResult integer(std::string_view name, std::int64_t value, const XsdFacets& facets) {
    return text(name, fmt::format("{}", value), facets);
  }
  // A code of one of the tables; the code passes the pipeline like any text.
  template <class E>
  WriteResult code(std::string_view name, E value, const XsdFacets& facets) {
    // code_text is resolved by the enum's type, so an enum needs its own code_text overload before
    // it can be written here.
    return text(name, code_text(value), facets);
  }
  // Both templates accept an optional, but this one is more specialised and wins. Dereferencing
  // then leads to the plain version above.
  template <class E>
  WriteResult code(std::string_view name, const std::optional<E>& value, const XsdFacets& facets) {
    if (!value) return {};
    return code(name, *value, facets);
  }
  // write_fa3_fixed_text_element: the "1" of a flag or of an alternative's marker.
  void fixed_text(std::string_view name, std::string_view value) {
    // Skips the value check and therefore cannot fail, so callers need no FA3_TRY. Pass it
    // constants that are known to be valid, as the callers here do, and send model data through
    // text().
    start(name);
    write_element_text(w_, value);
    end();
  }
  void fixed_one(std::string_view name) { fixed_text(name, "1"); }
  // A false flag is expressed by leaving the element out, not by writing another value.
  void flag(std::string_view name, bool value) {
    if (value) fixed_one(name);
  }
  // write_fa3_validated_content: text into an element the caller started.
  WriteResult content(std::string_view value, const XsdFacets& facets) {
    // Adds no element name to an error, because the element was opened elsewhere; the caller has
    // to add it.
    auto prepared = prepare_fa3_simple_value(value, facets);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    write_element_text(w_, *prepared);
    return {};
  }
  // write_fa3_complex_element: the element around content written by fn.
  template <class Fn>
  WriteResult complex(std::string_view name, Fn&& fn) {
    // The element is opened before fn runs and is written even if fn adds nothing, so an optional
    // section must be tested before this call. If fn fails, the element is left open and the error
    // travels up.
    start(name);
    if (auto r = fn(); !r) return std::unexpected(prefix_path(std::move(r.error()), name));
    end();
    return {};
  }
  // write_fa3_element_list: one element per item, "name[i]" in an error's path.
  template <class T, class Fn>
  WriteResult list(std::string_view name, const std::vector<T>& items, Fn&& fn) {
    // The position in an error's path counts from 1, so a failure in items[2] is reported at
    // position 3. An empty list writes nothing and succeeds. Item counts are not checked here:
    // callers run check_occurs first. fn writes the children only, as the item's element is opened
    // and closed here.
    for (std::size_t i = 0; i < items.size(); ++i) {
      start(name);
      if (auto r = fn(items[i]); !r) return std::unexpected(prefix_path(std::move(r.error()), name, i + 1));
      end();
    }
    return {};
  }
  // write_fa3_repeated_string_elements.
  WriteResult texts(std::string_view name, const std::vector<std::string>& items, const XsdFacets& facets) {
    // Differs from list() in checking each string before its element is opened. Items ahead of a
    // bad one have already been written by then.
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto prepared = prepare_fa3_simple_value(items[i], facets);
      if (!prepared) return std::unexpected(prefix_path(std::move(prepared.error()), name, i + 1));
      start(name);
      write_element_text(w_, *prepared);
      end();
    }
    return {};
  }

 private:
  XmlWriter& w_;
};

// ---------------------------------------------------------------- shared shapes

WriteResult write_fa3_address(const Address& a, Out& o) {
  // Writes the children without a surrounding element, so the same code serves single addresses
  // and the items of the WysylkaPrzez list.
  FA3_TRY(o.code("KodKraju", a.KodKraju, FA3_ISO_CODE));
  FA3_TRY(o.text("AdresL1", a.AdresL1, FA3_TEXT_512));
  FA3_TRY(o.text("AdresL2", a.AdresL2, FA3_TEXT_512));
  return o.text("GLN", a.GLN, FA3_TEXT_13);
}

// For an address that must be there: the element is written unconditionally.
WriteResult write_fa3_address_element(std::string_view name, const Address& a, Out& o) {
  return o.complex(name, [&] { return write_fa3_address(a, o); });
}

// An absent address leaves out the whole element. The dereferenced call matches the overload above
// exactly, so this does not recurse.
WriteResult write_fa3_address_element(std::string_view name, const std::optional<Address>& a, Out& o) {
  if (!a) return {};
  return write_fa3_address_element(name, *a, o);
}

// Email/Telefon, or EmailPU/TelefonPU for the authorised party.
WriteResult write_fa3_contacts(const std::vector<ContactDetails>& contacts, std::string_view email_name,
                               std::string_view phone_name, Out& o) {
  // The count is checked before the first element goes out, so a fourth contact fails the whole
  // list instead of being cut off. The surrounding element has the same name for all parties; the
  // child names are what the two parameters vary.
  FA3_TRY(check_occurs("DaneKontaktowe", contacts.size(), 0, 3));
  return o.list("DaneKontaktowe", contacts, [&](const ContactDetails& c) -> WriteResult {
    FA3_TRY(o.text(email_name, c.Email, FA3_EMAIL));
    return o.text(phone_name, c.Telefon, FA3_TEXT_16);
  });
}

// The form of DaneIdentyfikacyjne that has no choice of identifier. Podmiot1, PodmiotUpowazniony
// and Podmiot1K use it, while the other parties go through the variant-based functions below.
WriteResult write_fa3_seller_identity_element(const SellerIdentity& id, Out& o) {
  return o.complex("DaneIdentyfikacyjne", [&]() -> WriteResult {
    FA3_TRY(o.text("NIP", id.NIP, FA3_NIP));
    return o.text("Nazwa", id.Nazwa, FA3_TEXT_512);
  });
}

// Writes two sibling elements with no wrapper of their own, country code first; they land directly
// inside DaneIdentyfikacyjne.
WriteResult write_eu_vat(const EuVatId& v, Out& o) {
  FA3_TRY(o.code("KodUE", v.KodUE, FA3_ISO_CODE));
  return o.text("NrVatUE", v.NrVatUE, FA3_EU_VAT_NUMBER);
}

WriteResult write_other_tax_id(const OtherTaxId& v, Out& o) {
  FA3_TRY(o.code("KodKraju", v.KodKraju, FA3_ISO_CODE));
  return o.text("NrID", v.NrID, FA3_TEXT_50_REPLACE);
}

// Cannot fail, but returns WriteResult so that it fits beside the other handlers in a visit.
WriteResult write_no_id(Out& o) {
  o.fixed_one("BrakID");
  return {};
}

WriteResult write_fa3_party_identity(const PartyIdentity& id, Out& o) {
  // The variant holds one alternative, so one form of identifier is written, followed by Nazwa. A
  // NipId gives NIP and then Nazwa; a NoTaxId gives BrakID with "1" and then Nazwa.
  FA3_TRY(std::visit(Overloaded{
                         [&](const NipId& v) { return o.text("NIP", v.NIP, FA3_NIP); },
                         [&](const EuVatId& v) { return write_eu_vat(v, o); },
                         [&](const OtherTaxId& v) { return write_other_tax_id(v, o); },
                         [&](const NoTaxId&) { return write_no_id(o); },
                     },
                     id.id));
  return o.text("Nazwa", id.Nazwa, FA3_TEXT_512);
}

WriteResult write_fa3_party_identity_element(const PartyIdentity& id, Out& o) {
  return o.complex("DaneIdentyfikacyjne", [&] { return write_fa3_party_identity(id, o); });
}

WriteResult write_fa3_third_party_identity(const ThirdPartyIdentity& id, Out& o) {
  // Same pattern as write_fa3_party_identity, with the extra IDWew form. It is a separate function
  // because ThirdPartyIdentity holds a different variant type.
  FA3_TRY(std::visit(Overloaded{
                         [&](const NipId& v) { return o.text("NIP", v.NIP, FA3_NIP); },
                         [&](const InternalId& v) { return o.text("IDWew", v.IDWew, FA3_INTERNAL_ID); },
                         [&](const EuVatId& v) { return write_eu_vat(v, o); },
                         [&](const OtherTaxId& v) { return write_other_tax_id(v, o); },
                         [&](const NoTaxId&) { return write_no_id(o); },
                     },
                     id.id));
  return o.text("Nazwa", id.Nazwa, FA3_TEXT_512);
}

// ---------------------------------------------------------------- header and parties

WriteResult write_fa3_naglowek(const Naglowek& n, Out& o) {
  // KodFormularza carries attributes as well as text, which text() has no way to express. It is
  // therefore opened and closed by hand around content().
  std::vector<XmlAttributeOut> attributes;
  attributes.push_back({"kodSystemowy", "FA (3)"});
  attributes.push_back({"wersjaSchemy", "1-0E"});
  o.start("KodFormularza", std::move(attributes));
  // content() reports an error without an element name, so the name is added here. The check
  // happens after the start tag has been written, unlike in text().
  if (auto r = o.content("FA", FA3_FIXED_TEXT); !r) {
    return std::unexpected(prefix_path(std::move(r.error()), "KodFormularza"));
  }
  o.end();
  o.fixed_text("WariantFormularza", "3");
  // The timestamp is held as text in the model, so it takes the string route and its form is
  // judged by the facets alone.
  FA3_TRY(o.text("DataWytworzeniaFa", n.DataWytworzeniaFa, FA3_CREATION_DATE_TIME));
  return o.text("SystemInfo", n.SystemInfo, FA3_TEXT_256);
}

WriteResult write_fa3_podmiot1(const Podmiot1& p, Out& o) {
  // The field's type can hold any EuCountryCode, but this element accepts PL alone. Any other code
  // is rejected before something is written, and an absent prefix leaves the element out.
  if (p.PrefiksPodatnika) {
    if (*p.PrefiksPodatnika != EuCountryCode::PL) {
      return std::unexpected(prefix_path(CodecError::make("wartość musi być równa PL"), "PrefiksPodatnika"));
    }
    FA3_TRY(o.code("PrefiksPodatnika", *p.PrefiksPodatnika, FA3_ISO_CODE));
  }
  FA3_TRY(o.text("NrEORI", p.NrEORI, FA3_TEXT_256));
  FA3_TRY(write_fa3_seller_identity_element(p.DaneIdentyfikacyjne, o));
  FA3_TRY(write_fa3_address_element("Adres", p.Adres, o));
  FA3_TRY(write_fa3_address_element("AdresKoresp", p.AdresKoresp, o));
  FA3_TRY(write_fa3_contacts(p.DaneKontaktowe, "Email", "Telefon", o));
  return o.code("StatusInfoPodatnika", p.StatusInfoPodatnika, FA3_NUMERIC_CODE);
}

WriteResult write_fa3_podmiot2(const Podmiot2& p, Out& o) {
  // The order of children is specific to this party: NrKlienta and IDNabywcy follow the contacts
  // here, whereas Podmiot3 starts with IDNabywcy and ends with NrKlienta. Code should not be moved
  // between the two without checking the sequence.
  FA3_TRY(o.text("NrEORI", p.NrEORI, FA3_TEXT_256));
  FA3_TRY(write_fa3_party_identity_element(p.DaneIdentyfikacyjne, o));
  FA3_TRY(write_fa3_address_element("Adres", p.Adres, o));
  FA3_TRY(write_fa3_address_element("AdresKoresp", p.AdresKoresp, o));
  FA3_TRY(write_fa3_contacts(p.DaneKontaktowe, "Email", "Telefon", o));
  FA3_TRY(o.text("NrKlienta", p.NrKlienta, FA3_TEXT_256));
  FA3_TRY(o.text("IDNabywcy", p.IDNabywcy, FA3_TEXT_32));
  FA3_TRY(o.code("JST", p.JST, FA3_NUMERIC_CODE));
  return o.code("GV", p.GV, FA3_NUMERIC_CODE);
}

WriteResult write_fa3_podmiot3(const Podmiot3& p, Out& o) {
  FA3_TRY(o.text("IDNabywcy", p.IDNabywcy, FA3_TEXT_32));
  FA3_TRY(o.text("NrEORI", p.NrEORI, FA3_TEXT_256));
  FA3_TRY(o.complex("DaneIdentyfikacyjne", [&] { return write_fa3_third_party_identity(p.DaneIdentyfikacyjne, o); }));
  FA3_TRY(write_fa3_address_element("Adres", p.Adres, o));
  FA3_TRY(write_fa3_address_element("AdresKoresp", p.AdresKoresp, o));
  FA3_TRY(write_fa3_contacts(p.DaneKontaktowe, "Email", "Telefon", o));
  // A listed role is one Rola element. A free-form role takes two elements, the RolaInna marker
  // and then OpisRoli, and the marker has to come first.
  FA3_TRY(std::visit(Overloaded{
                         [&](ThirdPartyRoleCode role) { return o.code("Rola", role, FA3_NUMERIC_CODE); },
                         [&](const OtherRole& role) {
                           o.fixed_one("RolaInna");
                           return o.text("OpisRoli", role.OpisRoli, FA3_TEXT_256);
                         },
                     },
                     p.role));
  FA3_TRY(o.decimal("Udzial", p.Udzial, FA3_PERCENT));
  return o.text("NrKlienta", p.NrKlienta, FA3_TEXT_256);
}

WriteResult write_fa3_podmiot_upowazniony(const PodmiotUpowazniony& p, Out& o) {
  FA3_TRY(o.text("NrEORI", p.NrEORI, FA3_TEXT_256));
  FA3_TRY(write_fa3_seller_identity_element(p.DaneIdentyfikacyjne, o));
  FA3_TRY(write_fa3_address_element("Adres", p.Adres, o));
  FA3_TRY(write_fa3_address_element("AdresKoresp", p.AdresKoresp, o));
  // The contacts have the same structure as for the other parties, but their children are named
  // EmailPU and TelefonPU.
  FA3_TRY(write_fa3_contacts(p.DaneKontaktowe, "EmailPU", "TelefonPU", o));
  return o.code("RolaPU", p.RolaPU, FA3_NUMERIC_CODE);
}

// ---------------------------------------------------------------- annotations

WriteResult write_fa3_zwolnienie(const Zwolnienie& z, Out& o) {
  // Either branch writes something, so Zwolnienie is never left empty: an exemption gives P_19
  // plus one element for its legal basis, and no exemption gives P_19N.
  return std::visit(Overloaded{
                        [&](const Exemption& e) {
                          o.fixed_one("P_19");
                          static constexpr std::array<std::string_view, 3> kNames = {"P_19A", "P_19B", "P_19C"};
                          // The basis enum is used directly as an index, so its values must run 0,
                          // 1, 2 in the order of kNames. A basis with value 1 writes its text as
                          // P_19B. Reordering or extending the enum means changing the array too.
                          return o.text(kNames[static_cast<std::size_t>(e.basis)], e.text, FA3_TEXT_256);
                        },
                        [&](const NoExemption&) -> WriteResult {
                          o.fixed_one("P_19N");
                          return {};
                        },
                    },
                    z);
}

WriteResult write_fa3_nowy_srodek_transportu(const NowySrodekTransportu& n, Out& o) {
  // The fields common to all kinds of vehicle come first; the part that depends on the kind
  // follows as a single visit at the end.
  FA3_TRY(o.date("P_22A", n.P_22A, FA3_DATE));
  FA3_TRY(o.integer("P_NrWierszaNST", n.P_NrWierszaNST, FA3_LINE_NUMBER));
  FA3_TRY(o.text("P_22BMK", n.P_22BMK, FA3_TEXT_256));
  FA3_TRY(o.text("P_22BMD", n.P_22BMD, FA3_TEXT_256));
  FA3_TRY(o.text("P_22BK", n.P_22BK, FA3_TEXT_256));
  FA3_TRY(o.text("P_22BNR", n.P_22BNR, FA3_TEXT_256));
  FA3_TRY(o.text("P_22BRP", n.P_22BRP, FA3_TEXT_256));
  return std::visit(Overloaded{
                        [&](const LandVehicle& v) -> WriteResult {
                          FA3_TRY(o.text("P_22B", v.P_22B, FA3_TEXT_256));
                          // At most one of the four identifier elements is written, picked by
                          // using kind as an index: value 2 gives P_22B3. The enum must therefore
                          // keep the order of kNames. P_22BT follows whether or not there is an
                          // identifier.
                          if (v.identifier) {
                            static constexpr std::array<std::string_view, 4> kNames = {"P_22B1", "P_22B2",
                                                                                       "P_22B3", "P_22B4"};
                            FA3_TRY(o.text(kNames[static_cast<std::size_t>(v.identifier->kind)],
                                           v.identifier->text, FA3_TEXT_256));
                          }
                          return o.text("P_22BT", v.P_22BT, FA3_TEXT_256);
                        },
                        [&](const Vessel& v) -> WriteResult {
                          FA3_TRY(o.text("P_22C", v.P_22C, FA3_TEXT_256));
                          return o.text("P_22C1", v.P_22C1, FA3_TEXT_256);
                        },
                        [&](const Aircraft& v) -> WriteResult {
                          FA3_TRY(o.text("P_22D", v.P_22D, FA3_TEXT_256));
                          return o.text("P_22D1", v.P_22D1, FA3_TEXT_256);
                        },
                    },
                    n.vehicle);
}

WriteResult write_fa3_nowe_srodki_transportu(const NoweSrodkiTransportu& n, Out& o) {
  return std::visit(Overloaded{
                        [&](const NoNewTransport&) -> WriteResult {
                          // The negative answer is a single marker with nothing after it.
                          o.fixed_one("P_22N");
                          return {};
                        },
                        [&](const NewTransportSupplied& s) -> WriteResult {
                          o.fixed_one("P_22");
                          FA3_TRY(o.code("P_42_5", s.P_42_5, FA3_NUMERIC_CODE));
                          // Once P_22 has been written, at least one vehicle is required, so an
                          // empty vector is an error here and does not stand for "no new
                          // transport"; NoNewTransport does that.
                          FA3_TRY(check_occurs("NowySrodekTransportu", s.NowySrodekTransportu.size(), 1, 10000));
                          return o.list("NowySrodekTransportu", s.NowySrodekTransportu,
                                        [&](const NowySrodekTransportu& n) {
                                          // Here n is the single vehicle; it hides the outer n,
                                          // which is the variant being visited.
                                          return write_fa3_nowy_srodek_transportu(n, o);
                                        });
                        },
                    },
                    n);
}

// Produces either the lone marker P_PMarzyN or a pair: the general P_PMarzy and one marker naming
// the procedure.
WriteResult write_fa3_pmarzy(MarginProcedure m, Out& o) {
  if (m == MarginProcedure::None) {
    o.fixed_one("P_PMarzyN");
    return {};
  }
  static constexpr std::array<std::string_view, 4> kNames = {"P_PMarzy_2", "P_PMarzy_3_1", "P_PMarzy_3_2",
                                                             "P_PMarzy_3_3"};
  o.fixed_one("P_PMarzy");
  // The subtraction skips None, which has to be the enumerator with value 0. A procedure with
  // value 2 reads kNames[1] and writes P_PMarzy_3_1. A new enumerator needs an entry at the
  // matching position.
  o.fixed_one(kNames[static_cast<std::size_t>(m) - 1]);
  return {};
}

WriteResult write_fa3_adnotacje(const Adnotacje& a, Out& o) {
  FA3_TRY(o.code("P_16", a.P_16, FA3_NUMERIC_CODE));
  FA3_TRY(o.code("P_17", a.P_17, FA3_NUMERIC_CODE));
  FA3_TRY(o.code("P_18", a.P_18, FA3_NUMERIC_CODE));
  FA3_TRY(o.code("P_18A", a.P_18A, FA3_NUMERIC_CODE));
  // Zwolnienie, NoweSrodkiTransportu and PMarzy are written for every invoice. When they do not
  // apply, that is stated inside them by P_19N, P_22N or P_PMarzyN, not by omitting the element.
  FA3_TRY(o.complex("Zwolnienie", [&] { return write_fa3_zwolnienie(a.Zwolnienie, o); }));
  FA3_TRY(o.complex("NoweSrodkiTransportu", [&] { return write_fa3_nowe_srodki_transportu(a.NoweSrodkiTransportu, o); }));
  FA3_TRY(o.code("P_23", a.P_23, FA3_NUMERIC_CODE));
  return o.complex("PMarzy", [&] { return write_fa3_pmarzy(a.PMarzy, o); });
}

// ---------------------------------------------------------------- corrections and advances

WriteResult write_fa3_dane_fa_korygowanej(const DaneFaKorygowanej& d, Out& o) {
  FA3_TRY(o.date("DataWystFaKorygowanej", d.DataWystFaKorygowanej, FA3_DATE));
  FA3_TRY(o.text("NrFaKorygowanej", d.NrFaKorygowanej, FA3_TEXT_256));
  // The presence of the number decides which marker is used. With a number the output is NrKSeF
  // "1" followed by the number; without one it is NrKSeFN "1" alone. The two markers therefore
  // cannot appear together.
  if (d.NrKSeFFaKorygowanej) {
    o.fixed_one("NrKSeF");
    return o.text("NrKSeFFaKorygowanej", *d.NrKSeFFaKorygowanej, FA3_KSEF_NUMBER);
  }
  o.fixed_one("NrKSeFN");
  return {};
}

WriteResult write_fa3_podmiot1k(const Podmiot1K& p, Out& o) {
  // A shortened form of the seller for corrections: prefix, identity and address, without the
  // contacts or status that Podmiot1 has.
  FA3_TRY(o.code("PrefiksPodatnika", p.PrefiksPodatnika, FA3_ISO_CODE));
  FA3_TRY(write_fa3_seller_identity_element(p.DaneIdentyfikacyjne, o));
  return write_fa3_address_element("Adres", p.Adres, o);
}

WriteResult write_fa3_podmiot2k(const Podmiot2K& p, Out& o) {
  // Reuses the buyer's identity writer, so all four identifier forms are possible here as well.
  FA3_TRY(write_fa3_party_identity_element(p.DaneIdentyfikacyjne, o));
  FA3_TRY(write_fa3_address_element("Adres", p.Adres, o));
  return o.text("IDNabywcy", p.IDNabywcy, FA3_TEXT_32);
}

WriteResult write_fa3_zaliczka_czesciowa(const ZaliczkaCzesciowa& z, Out& o) {
  FA3_TRY(o.date("P_6Z", z.P_6Z, FA3_DATE));
  FA3_TRY(o.decimal("P_15Z", z.P_15Z, FA3_AMOUNT));
  return o.decimal("KursWalutyZW", z.KursWalutyZW, FA3_DECIMAL_6);
}

WriteResult write_fa3_dodatkowy_opis(const DodatkowyOpis& d, Out& o) {
  // integer() takes no optional, so presence is tested here. The unbraced if relies on FA3_TRY
  // being one statement.
  if (d.NrWiersza) FA3_TRY(o.integer("NrWiersza", *d.NrWiersza, FA3_LINE_NUMBER));
  FA3_TRY(o.text("Klucz", d.Klucz, FA3_TEXT_256));
  return o.text("Wartosc", d.Wartosc, FA3_TEXT_256);
}

WriteResult write_fa3_faktura_zaliczkowa(const FakturaZaliczkowa& f, Out& o) {
  // An advance invoice with a KSeF number is written as that number with no marker before it; the
  // other kind needs NrKSeFZN ahead of its own number. This differs from DaneFaKorygowanej, where
  // both cases have a marker.
  return std::visit(Overloaded{
                        [&](const KsefAdvanceInvoice& k) {
                          return o.text("NrKSeFFaZaliczkowej", k.NrKSeFFaZaliczkowej, FA3_KSEF_NUMBER);
                        },
                        [&](const NonKsefAdvanceInvoice& n) {
                          o.fixed_one("NrKSeFZN");
                          return o.text("NrFaZaliczkowej", n.NrFaZaliczkowej, FA3_TEXT_256);
                        },
                    },
                    f);
}

// ---------------------------------------------------------------- lines

WriteResult write_fa3_fa_wiersz(const FaWiersz& l, Out& o) {
  // The calls follow the schema sequence, not any grouping by meaning, and a new field has to go
  // in at its schema position. Fields that are empty optionals leave no trace, so two lines of one
  // invoice can have different sets of children.
  FA3_TRY(o.integer("NrWierszaFa", l.NrWierszaFa, FA3_LINE_NUMBER));
  FA3_TRY(o.text("UU_ID", l.UU_ID, FA3_TEXT_50));
  FA3_TRY(o.date("P_6A", l.P_6A, FA3_DATE));
  FA3_TRY(o.text("P_7", l.P_7, FA3_TEXT_512));
  FA3_TRY(o.text("Indeks", l.Indeks, FA3_TEXT_50));
  FA3_TRY(o.text("GTIN", l.GTIN, FA3_TEXT_20));
  FA3_TRY(o.text("PKWiU", l.PKWiU, FA3_TEXT_50));
  FA3_TRY(o.text("CN", l.CN, FA3_TEXT_50));
  FA3_TRY(o.text("PKOB", l.PKOB, FA3_TEXT_50));
  FA3_TRY(o.text("P_8A", l.P_8A, FA3_TEXT_256));
  FA3_TRY(o.decimal("P_8B", l.P_8B, FA3_DECIMAL_6));
  FA3_TRY(o.decimal("P_9A", l.P_9A, FA3_DECIMAL_8));
  FA3_TRY(o.decimal("P_9B", l.P_9B, FA3_DECIMAL_8));
  FA3_TRY(o.decimal("P_10", l.P_10, FA3_DECIMAL_8));
  FA3_TRY(o.decimal("P_11", l.P_11, FA3_AMOUNT));
  FA3_TRY(o.decimal("P_11A", l.P_11A, FA3_AMOUNT));
  FA3_TRY(o.decimal("P_11Vat", l.P_11Vat, FA3_AMOUNT));
  // The rate is an enum, written as its code text and checked with a text facet instead of the
  // numeric-code one used for most other enums.
  FA3_TRY(o.code("P_12", l.P_12, FA3_TEXT_256));
  FA3_TRY(o.decimal("P_12_XII", l.P_12_XII, FA3_PERCENT));
  // A flag cannot fail, so no FA3_TRY is needed; the same goes for StanPrzed below.
  o.flag("P_12_Zal_15", l.P_12_Zal_15);
  FA3_TRY(o.decimal("KwotaAkcyzy", l.KwotaAkcyzy, FA3_AMOUNT));
  FA3_TRY(o.code("GTU", l.GTU, FA3_TEXT_256));
  FA3_TRY(o.code("Procedura", l.Procedura, FA3_TEXT_256));
  FA3_TRY(o.decimal("KursWaluty", l.KursWaluty, FA3_DECIMAL_6));
  o.flag("StanPrzed", l.StanPrzed);
  return {};
}

WriteResult write_fa3_zamowienie_wiersz(const ZamowienieWiersz& l, Out& o) {
  // Parallel to write_fa3_fa_wiersz but with its own names and a smaller set of fields. A change
  // to one of the two functions does not carry over to the other.
  FA3_TRY(o.integer("NrWierszaZam", l.NrWierszaZam, FA3_LINE_NUMBER));
  FA3_TRY(o.text("UU_IDZ", l.UU_IDZ, FA3_TEXT_50));
  FA3_TRY(o.text("P_7Z", l.P_7Z, FA3_TEXT_512));
  FA3_TRY(o.text("IndeksZ", l.IndeksZ, FA3_TEXT_50));
  FA3_TRY(o.text("GTINZ", l.GTINZ, FA3_TEXT_20));
  FA3_TRY(o.text("PKWiUZ", l.PKWiUZ, FA3_TEXT_50));
  FA3_TRY(o.text("CNZ", l.CNZ, FA3_TEXT_50));
  FA3_TRY(o.text("PKOBZ", l.PKOBZ, FA3_TEXT_50));
  FA3_TRY(o.text("P_8AZ", l.P_8AZ, FA3_TEXT_256));
  FA3_TRY(o.decimal("P_8BZ", l.P_8BZ, FA3_DECIMAL_6));
  FA3_TRY(o.decimal("P_9AZ", l.P_9AZ, FA3_DECIMAL_8));
  FA3_TRY(o.decimal("P_11NettoZ", l.P_11NettoZ, FA3_AMOUNT));
  FA3_TRY(o.decimal("P_11VatZ", l.P_11VatZ, FA3_AMOUNT));
  FA3_TRY(o.code("P_12Z", l.P_12Z, FA3_TEXT_256));
  FA3_TRY(o.decimal("P_12Z_XII", l.P_12Z_XII, FA3_PERCENT));
  o.flag("P_12Z_Zal_15", l.P_12Z_Zal_15);
  FA3_TRY(o.code("GTUZ", l.GTUZ, FA3_TEXT_256));
  FA3_TRY(o.code("ProceduraZ", l.ProceduraZ, FA3_TEXT_256));
  // The excise amount comes after GTUZ and ProceduraZ here, while in FaWiersz it comes before GTU
  // and Procedura.
  FA3_TRY(o.decimal("KwotaAkcyzyZ", l.KwotaAkcyzyZ, FA3_AMOUNT));
  o.flag("StanPrzedZ", l.StanPrzedZ);
  return {};
}

WriteResult write_fa3_zamowienie(const Zamowienie& z, Out& o) {
  FA3_TRY(o.decimal("WartoscZamowienia", z.WartoscZamowienia, FA3_AMOUNT));
  // An order needs at least one line, in contrast to FaWiersz, which may be empty.
  FA3_TRY(check_occurs("ZamowienieWiersz", z.ZamowienieWiersz.size(), 1, 10000));
  return o.list("ZamowienieWiersz", z.ZamowienieWiersz,
                [&](const ZamowienieWiersz& l) { return write_fa3_zamowienie_wiersz(l, o); });
}

// ---------------------------------------------------------------- settlement, payment, terms

WriteResult write_settlement_items(std::string_view name, const std::vector<SettlementItem>& items, Out& o) {
  // Shared by charges and deductions, which differ in the element name alone. An empty list is
  // accepted and writes nothing.
  FA3_TRY(check_occurs(name, items.size(), 0, 100));
  return o.list(name, items, [&](const SettlementItem& item) -> WriteResult {
    FA3_TRY(o.decimal("Kwota", item.Kwota, FA3_AMOUNT));
    return o.text("Powod", item.Powod, FA3_TEXT_256);
  });
}

WriteResult write_fa3_rozliczenie(const Rozliczenie& r, Out& o) {
  // Each total follows its own list of items. The totals are taken from the model and not added up
  // here, so whoever fills the model must supply them.
  FA3_TRY(write_settlement_items("Obciazenia", r.Obciazenia, o));
  FA3_TRY(o.decimal("SumaObciazen", r.SumaObciazen, FA3_AMOUNT));
  FA3_TRY(write_settlement_items("Odliczenia", r.Odliczenia, o));
  FA3_TRY(o.decimal("SumaOdliczen", r.SumaOdliczen, FA3_AMOUNT));
  // The balance is optional, and when present it becomes one element, DoZaplaty or DoRozliczenia
  // according to its kind. The amount is written unchanged in both cases, so the element name
  // carries the direction.
  if (!r.balance) return {};
  return o.decimal(r.balance->kind == BalanceKind::DoZaplaty ? "DoZaplaty" : "DoRozliczenia", r.balance->amount,
                   FA3_AMOUNT);
}

// Used both for the invoice's payment as a whole and for each partial payment. An absent form
// writes nothing; a form outside the code list is written as the PlatnoscInna marker followed by
// its description.
WriteResult write_payment_form(const std::optional<PaymentForm>& form, Out& o) {
  if (!form) return {};
  return std::visit(Overloaded{
                        [&](PaymentFormCode code) { return o.code("FormaPlatnosci", code, FA3_NUMERIC_CODE); },
                        [&](const OtherPaymentForm& other) {
                          o.fixed_one("PlatnoscInna");
                          return o.text("OpisPlatnosci", other.OpisPlatnosci, FA3_TEXT_256);
                        },
                    },
                    *form);
}

WriteResult write_fa3_zaplata_czesciowa(const ZaplataCzesciowa& z, Out& o) {
  FA3_TRY(o.decimal("KwotaZaplatyCzesciowej", z.KwotaZaplatyCzesciowej, FA3_AMOUNT));
  FA3_TRY(o.date("DataZaplatyCzesciowej", z.DataZaplatyCzesciowej, FA3_DATE_2016));
  return write_payment_form(z.form, o);
}

WriteResult write_fa3_termin_platnosci(const TerminPlatnosci& t, Out& o) {
  FA3_TRY(o.date("Termin", t.Termin, FA3_DATE_2016));
  // The date and the description are handled separately, so a term may have either or both.
  // Returning early here is what makes the dereferences in the lambda below valid.
  if (!t.TerminOpis) return {};
  return o.complex("TerminOpis", [&]() -> WriteResult {
    FA3_TRY(o.integer("Ilosc", t.TerminOpis->Ilosc, FA3_NUMERIC_CODE));
    FA3_TRY(o.text("Jednostka", t.TerminOpis->Jednostka, FA3_TEXT_50));
    return o.text("ZdarzeniePoczatkowe", t.TerminOpis->ZdarzeniePoczatkowe, FA3_TEXT_256);
  });
}

WriteResult write_fa3_rachunek_bankowy(const BankAccount& b, Out& o) {
  // Writes the children of one account. The caller's list supplies the element name, which lets
  // ordinary accounts and those under RachunekBankowyFaktora share this code.
  FA3_TRY(o.text("NrRB", b.NrRB, FA3_BANK_ACCOUNT));
  FA3_TRY(o.text("SWIFT", b.SWIFT, FA3_SWIFT));
  FA3_TRY(o.code("RachunekWlasnyBanku", b.RachunekWlasnyBanku, FA3_NUMERIC_CODE));
  FA3_TRY(o.text("NazwaBanku", b.NazwaBanku, FA3_TEXT_256));
  return o.text("OpisRachunku", b.OpisRachunku, FA3_TEXT_256);
}

WriteResult write_fa3_platnosc(const Platnosc& p, Out& o) {
  // With no state set, no payment marker is written at all. Paid gives Zaplacono with a date, and
  // PartlyPaid gives its own marker and the list of payments, so the two cannot be mixed in one
  // document.
  if (p.state) {
    FA3_TRY(std::visit(Overloaded{
                           [&](const Paid& paid) {
                             o.fixed_one("Zaplacono");
                             return o.date("DataZaplaty", paid.DataZaplaty, FA3_DATE_2016);
                           },
                           [&](const PartlyPaid& partly) -> WriteResult {
                             // This marker is a code taken from the model, unlike the constant "1"
                             // behind Zaplacono. It must be accompanied by 1 to 100 partial
                             // payments, so an empty list is an error.
                             FA3_TRY(o.code("ZnacznikZaplatyCzesciowej", partly.ZnacznikZaplatyCzesciowej,
                                            FA3_NUMERIC_CODE));
                             FA3_TRY(check_occurs("ZaplataCzesciowa", partly.ZaplataCzesciowa.size(), 1, 100));
                             return o.list("ZaplataCzesciowa", partly.ZaplataCzesciowa,
                                           [&](const ZaplataCzesciowa& z) { return write_fa3_zaplata_czesciowa(z, o); });
                           },
                       },
                       *p.state));
  }
  FA3_TRY(check_occurs("TerminPlatnosci", p.TerminPlatnosci.size(), 0, 100));
  FA3_TRY(o.list("TerminPlatnosci", p.TerminPlatnosci,
                 [&](const TerminPlatnosci& t) { return write_fa3_termin_platnosci(t, o); }));
  // The invoice's own payment form sits between the due dates and the bank accounts; each partial
  // payment has written its form inside its own element.
  FA3_TRY(write_payment_form(p.form, o));
  FA3_TRY(check_occurs("RachunekBankowy", p.RachunekBankowy.size(), 0, 100));
  FA3_TRY(o.list("RachunekBankowy", p.RachunekBankowy,
                 [&](const BankAccount& b) { return write_fa3_rachunek_bankowy(b, o); }));
  // The limit is 20 here, against 100 for the ordinary accounts above, although both lists hold
  // the same type.
  FA3_TRY(check_occurs("RachunekBankowyFaktora", p.RachunekBankowyFaktora.size(), 0, 20));
  FA3_TRY(o.list("RachunekBankowyFaktora", p.RachunekBankowyFaktora,
                 [&](const BankAccount& b) { return write_fa3_rachunek_bankowy(b, o); }));
  if (p.Skonto) {
    FA3_TRY(o.complex("Skonto", [&]() -> WriteResult {
      FA3_TRY(o.text("WarunkiSkonta", p.Skonto->WarunkiSkonta, FA3_TEXT_256));
      return o.text("WysokoscSkonta", p.Skonto->WysokoscSkonta, FA3_TEXT_256);
    }));
  }
  FA3_TRY(o.text("LinkDoPlatnosci", p.LinkDoPlatnosci, FA3_PAYMENT_LINK));
  return o.text("IPKSeF", p.IPKSeF, FA3_IPKSEF);
}

WriteResult write_dated_references(std::string_view name, std::string_view date_name, std::string_view number_name,
                                   const std::vector<DatedReference>& items, Out& o) {
  // Contracts and orders have the same structure and limit; the three name parameters hold the
  // whole difference. For contracts they are Umowy, DataUmowy and NrUmowy.
  FA3_TRY(check_occurs(name, items.size(), 0, 100));
  return o.list(name, items, [&](const DatedReference& r) -> WriteResult {
    FA3_TRY(o.date(date_name, r.date, FA3_DATE_1990));
    return o.text(number_name, r.number, FA3_TEXT_256);
  });
}

WriteResult write_fa3_transport(const Transport& t, Out& o) {
  // The kind of transport and the load below follow the same pattern: a listed code is one
  // element, and anything else is a marker element followed by a description.
  FA3_TRY(std::visit(Overloaded{
                         [&](TransportKindCode code) { return o.code("RodzajTransportu", code, FA3_NUMERIC_CODE); },
                         [&](const OtherTransport& other) {
                           o.fixed_one("TransportInny");
                           return o.text("OpisInnegoTransportu", other.OpisInnegoTransportu, FA3_TEXT_50);
                         },
                     },
                     t.kind));
  // The carrier is optional, but once present its identity element is written in full through the
  // same function as the buyer's.
  if (t.Przewoznik) {
    FA3_TRY(o.complex("Przewoznik", [&]() -> WriteResult {
      FA3_TRY(write_fa3_party_identity_element(t.Przewoznik->DaneIdentyfikacyjne, o));
      return write_fa3_address_element("AdresPrzewoznika", t.Przewoznik->AdresPrzewoznika, o);
    }));
  }
  FA3_TRY(o.text("NrZleceniaTransportu", t.NrZleceniaTransportu, FA3_TEXT_256));
  FA3_TRY(std::visit(Overloaded{
                         [&](LoadKindCode code) { return o.code("OpisLadunku", code, FA3_NUMERIC_CODE); },
                         [&](const OtherLoad& other) {
                           o.fixed_one("LadunekInny");
                           return o.text("OpisInnegoLadunku", other.OpisInnegoLadunku, FA3_TEXT_50);
                         },
                     },
                     t.load));
  FA3_TRY(o.text("JednostkaOpakowania", t.JednostkaOpakowania, FA3_TEXT_256));
  FA3_TRY(o.text("DataGodzRozpTransportu", t.DataGodzRozpTransportu, FA3_DATE_TIME));
  FA3_TRY(o.text("DataGodzZakTransportu", t.DataGodzZakTransportu, FA3_DATE_TIME));
  FA3_TRY(write_fa3_address_element("WysylkaZ", t.WysylkaZ, o));
  FA3_TRY(check_occurs("WysylkaPrzez", t.WysylkaPrzez.size(), 0, 20));
  // list() already opens WysylkaPrzez for each stop, so the function that writes children alone is
  // called. Using write_fa3_address_element here would nest a second element.
  FA3_TRY(o.list("WysylkaPrzez", t.WysylkaPrzez, [&](const Address& a) { return write_fa3_address(a, o); }));
  return write_fa3_address_element("WysylkaDo", t.WysylkaDo, o);
}

WriteResult write_fa3_warunki_transakcji(const WarunkiTransakcji& w, Out& o) {
  // Agreements, orders and batch numbers come ahead of the delivery terms, and transport comes
  // near the end. Each repeated group is checked against its own limit just before it is written.
  FA3_TRY(write_dated_references("Umowy", "DataUmowy", "NrUmowy", w.Umowy, o));
  FA3_TRY(write_dated_references("Zamowienia", "DataZamowienia", "NrZamowienia", w.Zamowienia, o));
  FA3_TRY(check_occurs("NrPartiiTowaru", w.NrPartiiTowaru.size(), 0, 1000));
  FA3_TRY(o.texts("NrPartiiTowaru", w.NrPartiiTowaru, FA3_TEXT_256));
  FA3_TRY(o.text("WarunkiDostawy", w.WarunkiDostawy, FA3_TEXT_256));
  FA3_TRY(o.decimal("KursUmowny", w.KursUmowny, FA3_DECIMAL_6));
  FA3_TRY(o.code("WalutaUmowna", w.WalutaUmowna, FA3_ISO_CODE));
  FA3_TRY(check_occurs("Transport", w.Transport.size(), 0, 20));
  FA3_TRY(o.list("Transport", w.Transport, [&](const Transport& t) { return write_fa3_transport(t, o); }));
  o.flag("PodmiotPosredniczacy", w.PodmiotPosredniczacy);
  return {};
}

// ---------------------------------------------------------------- Fa

struct AmountField {
  // Pairs an element name with a pointer to the Fa member that holds its amount, so that a loop
  // can write the sums in place of 22 separate calls.
  std::string_view name;
  std::optional<XsdDecimal> Fa::*field;
};

// The order of entries is the order of output, which is why net sums and their tax amounts
// alternate. The size must match the number of entries: with too few, the remaining slots would
// have an empty name and a null member pointer, which the loop in write_fa3_fa would then use.
constexpr std::array<AmountField, 22> kVatSumFields = {{
    {"P_13_1", &Fa::P_13_1},     {"P_14_1", &Fa::P_14_1},     {"P_14_1W", &Fa::P_14_1W},
    {"P_13_2", &Fa::P_13_2},     {"P_14_2", &Fa::P_14_2},     {"P_14_2W", &Fa::P_14_2W},
    {"P_13_3", &Fa::P_13_3},     {"P_14_3", &Fa::P_14_3},     {"P_14_3W", &Fa::P_14_3W},
    {"P_13_4", &Fa::P_13_4},     {"P_14_4", &Fa::P_14_4},     {"P_14_4W", &Fa::P_14_4W},
    {"P_13_5", &Fa::P_13_5},     {"P_14_5", &Fa::P_14_5},     {"P_13_6_1", &Fa::P_13_6_1},
    {"P_13_6_2", &Fa::P_13_6_2}, {"P_13_6_3", &Fa::P_13_6_3}, {"P_13_7", &Fa::P_13_7},
    {"P_13_8", &Fa::P_13_8},     {"P_13_9", &Fa::P_13_9},     {"P_13_10", &Fa::P_13_10},
    {"P_13_11", &Fa::P_13_11},
}};

WriteResult write_fa3_fa(const Fa& f, Out& o) {
  FA3_TRY(o.code("KodWaluty", f.KodWaluty, FA3_ISO_CODE));
  FA3_TRY(o.date("P_1", f.P_1, FA3_DATE));
  FA3_TRY(o.text("P_1M", f.P_1M, FA3_TEXT_256));
  FA3_TRY(o.text("P_2", f.P_2, FA3_TEXT_256));
  FA3_TRY(check_occurs("WZ", f.WZ.size(), 0, 1000));
  FA3_TRY(o.texts("WZ", f.WZ, FA3_TEXT_256));
  // The supply date is either a single P_6 or a period in OkresFa with its two dates. When it is
  // not set, neither appears.
  if (f.supply) {
    FA3_TRY(std::visit(Overloaded{
                           [&](const Date& d) { return o.date("P_6", d, FA3_DATE); },
                           [&](const OkresFa& p) {
                             return o.complex("OkresFa", [&]() -> WriteResult {
                               FA3_TRY(o.date("P_6_Od", p.P_6_Od, FA3_DATE));
                               return o.date("P_6_Do", p.P_6_Do, FA3_DATE);
                             });
                           },
                       },
                       *f.supply));
  }
  // The member pointer in sum.field is applied to f, giving the optional amount for that entry.
  // Absent sums are skipped, so with P_13_1 and P_14_1 alone set, the 22 passes write two
  // elements.
  for (const auto& sum : kVatSumFields) FA3_TRY(o.decimal(sum.name, f.*sum.field, FA3_AMOUNT));
  FA3_TRY(o.decimal("P_15", f.P_15, FA3_AMOUNT));
  FA3_TRY(o.decimal("KursWalutyZ", f.KursWalutyZ, FA3_DECIMAL_6));
  // Required in every invoice, so it is written without a presence test.
  FA3_TRY(o.complex("Adnotacje", [&] { return write_fa3_adnotacje(f.Adnotacje, o); }));
  FA3_TRY(o.code("RodzajFaktury", f.RodzajFaktury, FA3_TEXT_256));
  FA3_TRY(o.text("PrzyczynaKorekty", f.PrzyczynaKorekty, FA3_TEXT_256));
  FA3_TRY(o.code("TypKorekty", f.TypKorekty, FA3_NUMERIC_CODE));
  // The correction fields from here to KursWalutyZK are written whenever the model has them;
  // RodzajFaktury is not consulted, so keeping the two consistent is up to whoever fills the
  // model.
  FA3_TRY(check_occurs("DaneFaKorygowanej", f.DaneFaKorygowanej.size(), 0, 50000));
  FA3_TRY(o.list("DaneFaKorygowanej", f.DaneFaKorygowanej,
                 [&](const DaneFaKorygowanej& d) { return write_fa3_dane_fa_korygowanej(d, o); }));
  FA3_TRY(o.text("OkresFaKorygowanej", f.OkresFaKorygowanej, FA3_TEXT_256));
  FA3_TRY(o.text("NrFaKorygowany", f.NrFaKorygowany, FA3_TEXT_256));
  if (f.Podmiot1K) FA3_TRY(o.complex("Podmiot1K", [&] { return write_fa3_podmiot1k(*f.Podmiot1K, o); }));
  // Each limit is specific to its list: 101 here and 31 for the partial advances below. They
  // should not be rounded or made uniform.
  FA3_TRY(check_occurs("Podmiot2K", f.Podmiot2K.size(), 0, 101));
  FA3_TRY(o.list("Podmiot2K", f.Podmiot2K, [&](const Podmiot2K& p) { return write_fa3_podmiot2k(p, o); }));
  FA3_TRY(o.decimal("P_15ZK", f.P_15ZK, FA3_AMOUNT));
  FA3_TRY(o.decimal("KursWalutyZK", f.KursWalutyZK, FA3_DECIMAL_6));
  FA3_TRY(check_occurs("ZaliczkaCzesciowa", f.ZaliczkaCzesciowa.size(), 0, 31));
  FA3_TRY(o.list("ZaliczkaCzesciowa", f.ZaliczkaCzesciowa,
                 [&](const ZaliczkaCzesciowa& z) { return write_fa3_zaliczka_czesciowa(z, o); }));
  o.flag("FP", f.FP);
  o.flag("TP", f.TP);
  FA3_TRY(check_occurs("DodatkowyOpis", f.DodatkowyOpis.size(), 0, 10000));
  FA3_TRY(o.list("DodatkowyOpis", f.DodatkowyOpis,
                 [&](const DodatkowyOpis& d) { return write_fa3_dodatkowy_opis(d, o); }));
  FA3_TRY(check_occurs("FakturaZaliczkowa", f.FakturaZaliczkowa.size(), 0, 100));
  FA3_TRY(o.list("FakturaZaliczkowa", f.FakturaZaliczkowa,
                 [&](const FakturaZaliczkowa& z) { return write_fa3_faktura_zaliczkowa(z, o); }));
  o.flag("ZwrotAkcyzy", f.ZwrotAkcyzy);
  // No minimum is set, so an invoice without lines passes this check.
  FA3_TRY(check_occurs("FaWiersz", f.FaWiersz.size(), 0, 10000));
  FA3_TRY(o.list("FaWiersz", f.FaWiersz, [&](const FaWiersz& l) { return write_fa3_fa_wiersz(l, o); }));
  // The remaining sections are optional as a whole. An absent one leaves no element, while a
  // present one is opened even if little inside it is filled in. Zamowienie goes last, far from
  // the invoice lines it resembles.
  if (f.Rozliczenie) FA3_TRY(o.complex("Rozliczenie", [&] { return write_fa3_rozliczenie(*f.Rozliczenie, o); }));
  if (f.Platnosc) FA3_TRY(o.complex("Platnosc", [&] { return write_fa3_platnosc(*f.Platnosc, o); }));
  if (f.WarunkiTransakcji) {
    FA3_TRY(o.complex("WarunkiTransakcji", [&] { return write_fa3_warunki_transakcji(*f.WarunkiTransakcji, o); }));
  }
  if (f.Zamowienie) FA3_TRY(o.complex("Zamowienie", [&] { return write_fa3_zamowienie(*f.Zamowienie, o); }));
  return {};
}

// ---------------------------------------------------------------- footer and attachment

WriteResult write_key_values(std::string_view name, std::string_view key_name, std::string_view value_name,
                             const std::vector<KeyValueText>& items, std::size_t min, Out& o) {
  // The minimum is a parameter because the two uses differ: a table's metadata may be empty (0),
  // while a data block needs at least one pair (1). Both share the maximum of 1000.
  FA3_TRY(check_occurs(name, items.size(), min, 1000));
  return o.list(name, items, [&](const KeyValueText& kv) -> WriteResult {
    FA3_TRY(o.text(key_name, kv.key, FA3_TEXT_256));
    return o.text(value_name, kv.value, FA3_TEXT_256);
  });
}

WriteResult write_fa3_rejestry(const Rejestry& r, Out& o) {
  // Writes the children of one Rejestry element; its caller allows up to 100 of them.
  FA3_TRY(o.text("PelnaNazwa", r.PelnaNazwa, FA3_TEXT_256));
  FA3_TRY(o.text("KRS", r.KRS, FA3_KRS));
  FA3_TRY(o.text("REGON", r.REGON, FA3_REGON));
  return o.text("BDO", r.BDO, FA3_BDO);
}

WriteResult write_fa3_stopka(const Stopka& s, Out& o) {
  FA3_TRY(check_occurs("Informacje", s.Informacje.size(), 0, 3));
  // The items are optional strings, so an item without text still produces an Informacje element,
  // with no StopkaFaktury inside.
  FA3_TRY(o.list("Informacje", s.Informacje, [&](const std::optional<std::string>& text) {
    return o.text("StopkaFaktury", text, FA3_TEXT_3500);
  }));
  FA3_TRY(check_occurs("Rejestry", s.Rejestry.size(), 0, 100));
  return o.list("Rejestry", s.Rejestry, [&](const Rejestry& r) { return write_fa3_rejestry(r, o); });
}

WriteResult write_fa3_tabela_naglowek(const std::vector<Kol>& columns, Out& o) {
  FA3_TRY(check_occurs("Kol", columns.size(), 1, 20));
  // Columns are written by hand because each Kol needs an attribute, which list() has no parameter
  // for. The index is added to errors in the same way, counting from 1.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Kol& column = columns[i];
    // build_kol_type_attribute
    auto type = prepare_fa3_simple_value(code_text(column.Typ), FA3_FIXED_TEXT);
    // Path parts are added from the inside out: first the attribute, then the column. A bad type
    // in the second column is thus reported under Kol at position 2 and then @Typ. The type is
    // prepared before the element is opened.
    if (!type) return std::unexpected(prefix_path(prefix_path(std::move(type.error()), "@Typ"), "Kol", i + 1));
    std::vector<XmlAttributeOut> attributes;
    attributes.push_back({"Typ", std::move(*type)});
    o.start("Kol", std::move(attributes));
    if (auto r = o.text("NKom", column.NKom, FA3_TEXT_0_256); !r) {
      return std::unexpected(prefix_path(std::move(r.error()), "Kol", i + 1));
    }
    o.end();
  }
  return {};
}

WriteResult write_cells(std::string_view row_name, std::string_view cell_name, const std::vector<std::string>& cells,
                        Out& o) {
  return o.complex(row_name, [&]() -> WriteResult {
    // The count is checked inside the lambda, so that complex() adds the row's name to an error
    // about the number of cells.
    FA3_TRY(check_occurs(cell_name, cells.size(), 1, 20));
    return o.texts(cell_name, cells, FA3_TEXT_0_256);
  });
}

WriteResult write_fa3_tabela(const Tabela& t, Out& o) {
  FA3_TRY(write_key_values("TMetaDane", "TKlucz", "TWartosc", t.TMetaDane, 0, o));
  // The description sits between the metadata and the header; the rows and the optional summary
  // row come after the header.
  FA3_TRY(o.text("Opis", t.Opis, FA3_TEXT_512));
  FA3_TRY(o.complex("TNaglowek", [&] { return write_fa3_tabela_naglowek(t.TNaglowek, o); }));
  FA3_TRY(check_occurs("Wiersz", t.Wiersz.size(), 1, 1000));
  // Each row is a plain vector of strings whose cell count gets its own check. Errors are given
  // the row's position, so 21 cells in the second row fail under Wiersz at position 2, after the
  // first row has been written.
  for (std::size_t i = 0; i < t.Wiersz.size(); ++i) {
    o.start("Wiersz");
    if (auto r = check_occurs("WKom", t.Wiersz[i].size(), 1, 20); !r) {
      return std::unexpected(prefix_path(std::move(r.error()), "Wiersz", i + 1));
    }
    if (auto r = o.texts("WKom", t.Wiersz[i], FA3_TEXT_0_256); !r) {
      return std::unexpected(prefix_path(std::move(r.error()), "Wiersz", i + 1));
    }
    o.end();
  }
  // The summary row uses the same cell limits and facets as an ordinary row, but its cells are
  // named SKom.
  if (t.Suma) FA3_TRY(write_cells("Suma", "SKom", *t.Suma, o));
  return {};
}

WriteResult write_fa3_blok_danych(const BlokDanych& b, Out& o) {
  FA3_TRY(o.text("ZNaglowek", b.ZNaglowek, FA3_TEXT_512));
  FA3_TRY(write_key_values("MetaDane", "ZKlucz", "ZWartosc", b.MetaDane, 1, o));
  // Absent and empty are different here: with no Tekst the element is left out, while a Tekst
  // holding zero paragraphs fails the minimum of 1.
  if (b.Tekst) {
    FA3_TRY(o.complex("Tekst", [&]() -> WriteResult {
      FA3_TRY(check_occurs("Akapit", b.Tekst->size(), 1, 10));
      return o.texts("Akapit", *b.Tekst, FA3_TEXT_512);
    }));
  }
  FA3_TRY(check_occurs("Tabela", b.Tabela.size(), 0, 1000));
  return o.list("Tabela", b.Tabela, [&](const Tabela& t) { return write_fa3_tabela(t, o); });
}

WriteResult write_fa3_zalacznik(const Zalacznik& z, Out& o) {
  // An attachment needs at least one block. A document without attachments should leave Zalacznik
  // unset instead of passing an empty one.
  FA3_TRY(check_occurs("BlokDanych", z.BlokDanych.size(), 1, 1000));
  return o.list("BlokDanych", z.BlokDanych, [&](const BlokDanych& b) { return write_fa3_blok_danych(b, o); });
}

}  // namespace

// Writes the contents of the root but not the root itself. The caller must have opened the root
// element, must close it afterwards and adds its name to an error, which lets the same body be
// used under another root name or namespace.
WriteResult write_faktura(const Faktura& d, XmlWriter& writer) {
  Out o(writer);
  FA3_TRY(o.complex("Naglowek", [&] { return write_fa3_naglowek(d.Naglowek, o); }));
  FA3_TRY(o.complex("Podmiot1", [&] { return write_fa3_podmiot1(d.Podmiot1, o); }));
  FA3_TRY(o.complex("Podmiot2", [&] { return write_fa3_podmiot2(d.Podmiot2, o); }));
  // Podmiot3 is a list that may be empty, whereas the header, the two main parties and Fa are
  // single elements written every time.
  FA3_TRY(check_occurs("Podmiot3", d.Podmiot3.size(), 0, 100));
  FA3_TRY(o.list("Podmiot3", d.Podmiot3, [&](const Podmiot3& p) { return write_fa3_podmiot3(p, o); }));
  if (d.PodmiotUpowazniony) {
    FA3_TRY(o.complex("PodmiotUpowazniony", [&] { return write_fa3_podmiot_upowazniony(*d.PodmiotUpowazniony, o); }));
  }
  FA3_TRY(o.complex("Fa", [&] { return write_fa3_fa(d.Fa, o); }));
  if (d.Stopka) FA3_TRY(o.complex("Stopka", [&] { return write_fa3_stopka(*d.Stopka, o); }));
  if (d.Zalacznik) FA3_TRY(o.complex("Zalacznik", [&] { return write_fa3_zalacznik(*d.Zalacznik, o); }));
  return {};
}

Expected<std::string, CodecError> write_xml_document(
    const std::vector<std::pair<std::string, std::string>>& extra_bindings, std::string_view root_namespace,
    std::string_view root_name, const Faktura& document) {
  std::vector<NamespaceBinding> bindings;
  // The root namespace is bound to the empty prefix, which makes it the default namespace of the
  // document.
  bindings.push_back({std::string(root_namespace), ""});
  for (const auto& [uri, prefix] : extra_bindings) {
    // Skips bindings that would clash with the default one: an empty prefix would produce a second
    // xmlns attribute, and duplicate attributes are not well-formed XML. Prefixes are not compared
    // with each other, so callers must pass distinct ones.
    if (uri != root_namespace && !prefix.empty()) bindings.push_back({uri, prefix});
  }
  XmlWriter writer;
  writer.output = R"(<?xml version="1.0" encoding="UTF-8"?>)";
  // Avoids repeated reallocation while the document grows. It is a starting capacity, not a limit.
  writer.output.reserve(16384);
  // Copied, not moved, because the loop below still reads the bindings to build the root's
  // attributes.
  writer.document_bindings = bindings;
  std::vector<XmlAttributeOut> attributes;
  for (const auto& binding : bindings) {
    // The empty prefix becomes plain xmlns; a prefix "a" becomes xmlns:a.
    attributes.push_back({binding.prefix.empty() ? "xmlns" : fmt::format("xmlns:{}", binding.prefix), binding.uri});
  }
  write_element_start(writer, root_namespace, root_name, std::move(attributes));
  // On failure the root name is added as the outermost part of the path and the partial text is
  // discarded with the local writer, so a caller gets a complete document or an error.
  if (auto r = write_faktura(document, writer); !r) {
    return std::unexpected(prefix_path(std::move(r.error()), root_name));
  }
  write_element_end(writer);
  writer.output.push_back('\n');
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // text would be copied.
  return std::move(writer.output);
}

// The plain case: no extra prefixes, and the Faktura root in the FA(3) namespace, which is what
// read_fa3_document expects to find.
Expected<std::string, CodecError> write_fa3_document(const Faktura& document) {
  return write_xml_document({}, kFa3Namespace, "Faktura", document);
}

}  // namespace vestrano::invoice_xml::fa3
