/*
 * Turns an FA(3) invoice XML document into a Faktura value, or into the first CodecError met on
 * the way. read_fa3_document hands the text to the shared document reader with read_faktura as
 * callback, which descends through one small reader per element. A reader wraps its element in
 * Children, takes the children in the order the schema gives them, stores each result in its
 * struct and ends with finish(). The state inside a reader is the Children cursor, so the order of
 * the read statements is the accepted order of the elements, and moving one changes which
 * documents parse. Errors leave through FA3_READ and FA3_CHECK, so a caller gets a complete struct
 * or no struct.
 */
#include "invoice_xml/fa3/fa3_reader.hpp"

#include <fmt/format.h>

#include <array>
#include <initializer_list>

#include "invoice_xml/core/child_readers.hpp"
#include "invoice_xml/core/document_root.hpp"
#include "invoice_xml/fa3/fa3_facets.hpp"

namespace vestrano::invoice_xml::fa3 {
namespace {

// Check is the same result type without a value, for steps that can fail but yield nothing to
// store, such as a fixed marker.
template <class T>
using Read = CodecResult<T>;
using Check = CodecResult<void>;

// Evaluates expr once, returns its error from the enclosing function or lambda, and otherwise
// declares var holding the moved-out value. It expands to three statements that declare names in
// the current scope, so it can't be the unbraced body of an if, and var has to be unique within
// its block. Because it passes on a bare std::unexpected, it works whatever value type the
// enclosing function returns.
#define FA3_READ(var, expr)                                               \
  auto var##_read_ = (expr);                                              \
  if (!var##_read_) return std::unexpected(std::move(var##_read_.error())); \
  auto var = std::move(*var##_read_)

// The do/while wrapper makes this one statement and keeps r_ local, so it can be repeated in a
// block without name clashes. It can also be nested in a lambda inside its own argument, because
// macro arguments are expanded before they are substituted.
#define FA3_CHECK(expr)                                               \
  do {                                                                \
    if (auto r_ = (expr); !r_) return std::unexpected(std::move(r_.error())); \
  } while (0)

// Walks the children of one element in schema order; every child is matched
// by its local name and the FA(3) namespace.
class Children {
 public:
  // One Children object stands for one pass over one element. A helper that continues the pass has
  // to take it by reference, so that the caller goes on after the children the helper consumed.
  explicit Children(const XmlElement& element) : cursor_(element) {}

  // Looks at the child under the cursor without moving it, which is why choice branches can test
  // several names in a row and then read the one that matched.
  bool next_is(std::string_view name) const { return child_matches(cursor_, kFa3Namespace, name); }

  // Builds the error for a choice in which no alternative matched. It only creates the error
  // object, and the caller has to return it wrapped in std::unexpected.
  CodecError expected(std::initializer_list<std::string_view> names) const {
    return error_expected_element(cursor_, names);
  }

  // The name, the cursor and the namespace go to the shared helper, and fn turns the matched
  // element into a value. fn may be a plain function, a lambda or a reader object such as country.
  template <class Fn>
  auto required(std::string_view name, Fn&& fn) {
    return read_required_child(cursor_, kFa3Namespace, name, std::forward<Fn>(fn));
  }
  // The result has two layers: the outer one tells whether reading failed, the inner optional
  // whether the child was there. FA3_READ strips the outer layer, so the variable it declares is
  // still an optional.
  template <class Fn>
  auto optional(std::string_view name, Fn&& fn) {
    return read_optional_child(cursor_, kFa3Namespace, name, std::forward<Fn>(fn));
  }
  // Reads a run of neighbouring children with the same name. With min left at 0 an absent run
  // gives an empty vector; callers pass 1 where at least one item has to be present.
  template <class Fn>
  auto list(std::string_view name, Fn&& fn, std::size_t min = 0) {
    return read_child_list(cursor_, kFa3Namespace, name, min, std::forward<Fn>(fn));
  }
  // A required marker whose fixed value is 1.
  Check marker(std::string_view name) { return read_required_marker_child(cursor_, kFa3Namespace, name); }
  // An optional marker: true when present.
  Read<bool> flag(std::string_view name) { return read_optional_marker_child(cursor_, kFa3Namespace, name); }

  // Last step of a pass, once the known children have been taken. Without it, children that no
  // read statement matched, for example ones out of order, would be left at the cursor with nobody
  // looking at them.
  Check finish() const { return invoice_xml::finish(cursor_); }

 private:
  // Position shared by the methods above. The const ones, next_is(), expected() and finish(),
  // inspect it, while the reading ones need to change it.
  ChildCursor cursor_;
};

// ---------------------------------------------------------------- value readers

auto text(const XsdFacets& facets) { return text_value(facets); }
// Like text(), this returns a reader to be applied to a child element later, not a value. The
// facets argument selects the limits for that field.
auto fa3_decimal(const XsdFacets& facets) { return decimal_value(facets); }
// These wrappers have one plain signature each, so they can be passed by name to required(),
// optional() and list().
Read<Date> date(const XmlElement& e) { return read_simple_date_value(e); }
Read<std::int64_t> integer(const XmlElement& e) { return read_simple_integer_value(e); }
// Yields the date-time as a string, unlike date(), which yields a Date; fields filled from it hold
// text.
Read<std::string> date_time(const XmlElement& e) { return read_simple_datetime_value(e); }

// A coded value: the text after the element's whitespace rule, then the list's parser.
template <class Parser>
auto code(Parser parser, const XsdFacets& facets) {
  // Only the whitespace rule of the facets is used here. Passing FA3_TEXT_256 for P_12, for
  // instance, chooses how blanks are treated and sets no length limit; which values are accepted
  // is up to the parser.
  return code_value(facets.whitespace, parser);
}

// Reader objects built once and used by name in many places. They are const, so whatever code()
// returns has to be callable through a const object.
const auto currency = code(parse_fa3_currency_code, FA3_ISO_CODE);
const auto country = code(parse_fa3_country_code, FA3_ISO_CODE);
const auto eu_country = code(parse_fa3_eu_country_code, FA3_ISO_CODE);
const auto choice12 = code(parse_fa3_code_1_2, FA3_NUMERIC_CODE);

// Adapts one shared parser to several enum types, so that AuthorisedPartyRoleCode,
// OwnBankAccountCode and CorrectionTypeCode need no parser of their own.
template <class E>
auto code_1_3() {
  return code(
      [](std::string_view text) -> Expected<E, std::string> {
        auto parsed = parse_fa3_code_1_3(text);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        // The cast checks nothing, so E has to number its enumerators the way parse_fa3_code_1_3
        // numbers its results. A new enum used with this template must keep to that.
        return static_cast<E>(*parsed);
      },
      FA3_NUMERIC_CODE);
}

// ---------------------------------------------------------------- parties

Read<Address> read_fa3_address(const XmlElement& e) {
  // Shared by all address elements, whatever their tag: the caller matches the tag and this reads
  // what is inside. Country and first line are mandatory, while AdresL2 and GLN may be missing.
  Children c(e);
  Address a;
  FA3_READ(kod, c.required("KodKraju", country));
  a.KodKraju = kod;
  FA3_READ(l1, c.required("AdresL1", text(FA3_TEXT_512)));
  a.AdresL1 = std::move(l1);
  FA3_READ(l2, c.optional("AdresL2", text(FA3_TEXT_512)));
  a.AdresL2 = std::move(l2);
  FA3_READ(gln, c.optional("GLN", text(FA3_TEXT_13)));
  a.GLN = std::move(gln);
  FA3_CHECK(c.finish());
  return a;
}

// The two contact kinds differ just in the tag names of their children, so the names are
// parameters. Both children are optional, so an empty contact element gives a ContactDetails with
// neither field set.
Read<ContactDetails> read_contact(const XmlElement& e, std::string_view email_name, std::string_view phone_name) {
  Children c(e);
  ContactDetails contact;
  FA3_READ(email, c.optional(email_name, text(FA3_EMAIL)));
  contact.Email = std::move(email);
  FA3_READ(phone, c.optional(phone_name, text(FA3_TEXT_16)));
  contact.Telefon = std::move(phone);
  FA3_CHECK(c.finish());
  return contact;
}

Read<ContactDetails> read_fa3_contact(const XmlElement& e) { return read_contact(e, "Email", "Telefon"); }
// Needed because the authorised party uses the PU-suffixed tags; with read_fa3_contact its
// children would not be matched.
Read<ContactDetails> read_fa3_authorised_party_contact(const XmlElement& e) {
  return read_contact(e, "EmailPU", "TelefonPU");
}

// The strict identity form, with NIP and Nazwa both mandatory. It serves the seller, the seller
// before correction and the authorised party, so loosening it for one loosens it for all three.
Read<SellerIdentity> read_fa3_seller_identity(const XmlElement& e) {
  Children c(e);
  SellerIdentity id;
  FA3_READ(nip, c.required("NIP", text(FA3_NIP)));
  id.NIP = std::move(nip);
  FA3_READ(name, c.required("Nazwa", text(FA3_TEXT_512)));
  id.Nazwa = std::move(name);
  FA3_CHECK(c.finish());
  return id;
}

// The identifier alternatives shared by both identity kinds; `internal`
// admits IDWew (third parties only).
template <class Variant>
Read<Variant> read_identifier(Children& c, bool internal) {
  // Picks the alternative by peeking at the next child, then consumes it through the caller's
  // cursor. The caller can therefore go on with Nazwa right after the identifier.
  if (c.next_is("NIP")) {
    FA3_READ(nip, c.required("NIP", text(FA3_NIP)));
    return NipId{std::move(nip)};
  }
  // Compiled only for a Variant that can hold InternalId. Without the constexpr test the return
  // below would not compile for a variant lacking that alternative.
  if constexpr (std::is_constructible_v<Variant, InternalId>) {
    if (internal && c.next_is("IDWew")) {
      FA3_READ(id, c.required("IDWew", text(FA3_INTERNAL_ID)));
      return InternalId{std::move(id)};
    }
  }
  // KodUE commits to the EU form: once it is seen, NrVatUE has to follow, and there is no falling
  // back to another alternative.
  if (c.next_is("KodUE")) {
    FA3_READ(kod, c.required("KodUE", eu_country));
    FA3_READ(number, c.required("NrVatUE", text(FA3_EU_VAT_NUMBER)));
    return EuVatId{kod, std::move(number)};
  }
  // KodKraju is an optional prefix of NrID, so the same OtherTaxId is reached by two branches.
  // KodKraju followed by NrID stores the country; NrID alone, tested below, stores std::nullopt
  // for it.
  if (c.next_is("KodKraju")) {
    FA3_READ(kod, c.required("KodKraju", country));
    FA3_READ(number, c.required("NrID", text(FA3_TEXT_50_REPLACE)));
    return OtherTaxId{kod, std::move(number)};
  }
  if (c.next_is("NrID")) {
    FA3_READ(number, c.required("NrID", text(FA3_TEXT_50_REPLACE)));
    return OtherTaxId{std::nullopt, std::move(number)};
  }
  // The marker says outright that there is no identifier. An identity with neither a marker nor a
  // number falls through to the error below, so absence has to be declared.
  if (c.next_is("BrakID")) {
    FA3_CHECK(c.marker("BrakID"));
    return NoTaxId{};
  }
  // The list of expected names has to mirror the branches above. IDWew is named only when it would
  // have been accepted, so the message never suggests an element the caller refuses.
  if (internal) return std::unexpected(c.expected({"NIP", "IDWew", "KodUE", "KodKraju", "NrID", "BrakID"}));
  return std::unexpected(c.expected({"NIP", "KodUE", "KodKraju", "NrID", "BrakID"}));
}

Read<PartyIdentity> read_fa3_party_identity(const XmlElement& e) {
  Children c(e);
  PartyIdentity id;
  // The variant type is taken from the target field, so the set of alternatives follows the
  // struct. The false argument keeps IDWew out of this kind of identity.
  FA3_READ(identifier, (read_identifier<decltype(id.id)>(c, false)));
  id.id = std::move(identifier);
  FA3_READ(name, c.optional("Nazwa", text(FA3_TEXT_512)));
  id.Nazwa = std::move(name);
  FA3_CHECK(c.finish());
  return id;
}

Read<ThirdPartyIdentity> read_fa3_third_party_identity(const XmlElement& e) {
  Children c(e);
  ThirdPartyIdentity id;
  // Passing true admits IDWew, provided the variant of ThirdPartyIdentity can hold InternalId;
  // both conditions have to be met.
  FA3_READ(identifier, (read_identifier<decltype(id.id)>(c, true)));
  id.id = std::move(identifier);
  FA3_READ(name, c.optional("Nazwa", text(FA3_TEXT_512)));
  id.Nazwa = std::move(name);
  FA3_CHECK(c.finish());
  return id;
}

Read<Podmiot1> read_fa3_seller(const XmlElement& e) {
  Children c(e);
  Podmiot1 p;
  FA3_READ(prefix, c.optional("PrefiksPodatnika", eu_country));
  p.PrefiksPodatnika = prefix;
  FA3_READ(eori, c.optional("NrEORI", text(FA3_TEXT_256)));
  p.NrEORI = std::move(eori);
  FA3_READ(id, c.required("DaneIdentyfikacyjne", read_fa3_seller_identity));
  p.DaneIdentyfikacyjne = std::move(id);
  FA3_READ(adres, c.required("Adres", read_fa3_address));
  p.Adres = std::move(adres);
  FA3_READ(koresp, c.optional("AdresKoresp", read_fa3_address));
  p.AdresKoresp = std::move(koresp);
  // Contacts are a list without a minimum, so a seller without DaneKontaktowe gets an empty vector
  // rather than an error.
  FA3_READ(contacts, c.list("DaneKontaktowe", read_fa3_contact));
  p.DaneKontaktowe = std::move(contacts);
  FA3_READ(status, c.optional("StatusInfoPodatnika", code(parse_fa3_taxpayer_status, FA3_NUMERIC_CODE)));
  p.StatusInfoPodatnika = status;
  FA3_CHECK(c.finish());
  return p;
}

// Looser than the seller: the name inside the identity and the address may be missing. IDNabywcy
// comes late here, after NrKlienta, whereas in the third party it is the first child.
Read<Podmiot2> read_fa3_buyer(const XmlElement& e) {
  Children c(e);
  Podmiot2 p;
  FA3_READ(eori, c.optional("NrEORI", text(FA3_TEXT_256)));
  p.NrEORI = std::move(eori);
  FA3_READ(id, c.required("DaneIdentyfikacyjne", read_fa3_party_identity));
  p.DaneIdentyfikacyjne = std::move(id);
  FA3_READ(adres, c.optional("Adres", read_fa3_address));
  p.Adres = std::move(adres);
  FA3_READ(koresp, c.optional("AdresKoresp", read_fa3_address));
  p.AdresKoresp = std::move(koresp);
  FA3_READ(contacts, c.list("DaneKontaktowe", read_fa3_contact));
  p.DaneKontaktowe = std::move(contacts);
  FA3_READ(klient, c.optional("NrKlienta", text(FA3_TEXT_256)));
  p.NrKlienta = std::move(klient);
  FA3_READ(buyer_id, c.optional("IDNabywcy", text(FA3_TEXT_32)));
  p.IDNabywcy = std::move(buyer_id);
  // JST and GV are mandatory codes, not markers: the document has to carry both elements, and the
  // value decoded by choice12 is what gets stored.
  FA3_READ(jst, c.required("JST", choice12));
  p.JST = jst;
  FA3_READ(gv, c.required("GV", choice12));
  p.GV = gv;
  FA3_CHECK(c.finish());
  return p;
}

Read<Podmiot3> read_fa3_third_party(const XmlElement& e) {
  Children c(e);
  Podmiot3 p;
  FA3_READ(buyer_id, c.optional("IDNabywcy", text(FA3_TEXT_32)));
  p.IDNabywcy = std::move(buyer_id);
  FA3_READ(eori, c.optional("NrEORI", text(FA3_TEXT_256)));
  p.NrEORI = std::move(eori);
  FA3_READ(id, c.required("DaneIdentyfikacyjne", read_fa3_third_party_identity));
  p.DaneIdentyfikacyjne = std::move(id);
  FA3_READ(adres, c.optional("Adres", read_fa3_address));
  p.Adres = std::move(adres);
  FA3_READ(koresp, c.optional("AdresKoresp", read_fa3_address));
  p.AdresKoresp = std::move(koresp);
  FA3_READ(contacts, c.list("DaneKontaktowe", read_fa3_contact));
  p.DaneKontaktowe = std::move(contacts);
  // The role is a coded Rola or the RolaInna marker with a mandatory description. Both land in the
  // same field, so the type stored in p.role tells which form was used.
  if (c.next_is("Rola")) {
    FA3_READ(role, c.required("Rola", code(parse_fa3_third_party_role, FA3_NUMERIC_CODE)));
    p.role = role;
  } else if (c.next_is("RolaInna")) {
    FA3_CHECK(c.marker("RolaInna"));
    FA3_READ(description, c.required("OpisRoli", text(FA3_TEXT_256)));
    p.role = OtherRole{std::move(description)};
  } else {
    // Having no role at all is an error. This differs from choices such as the one in
    // read_payment_form, where no match is a valid result.
    return std::unexpected(c.expected({"Rola", "RolaInna"}));
  }
  FA3_READ(share, c.optional("Udzial", fa3_decimal(FA3_PERCENT)));
  p.Udzial = std::move(share);
  FA3_READ(klient, c.optional("NrKlienta", text(FA3_TEXT_256)));
  p.NrKlienta = std::move(klient);
  FA3_CHECK(c.finish());
  return p;
}

Read<PodmiotUpowazniony> read_fa3_authorised_party(const XmlElement& e) {
  Children c(e);
  PodmiotUpowazniony p;
  FA3_READ(eori, c.optional("NrEORI", text(FA3_TEXT_256)));
  p.NrEORI = std::move(eori);
  FA3_READ(id, c.required("DaneIdentyfikacyjne", read_fa3_seller_identity));
  p.DaneIdentyfikacyjne = std::move(id);
  FA3_READ(adres, c.required("Adres", read_fa3_address));
  p.Adres = std::move(adres);
  FA3_READ(koresp, c.optional("AdresKoresp", read_fa3_address));
  p.AdresKoresp = std::move(koresp);
  // Uses the contact reader for the PU-suffixed tags; the other party readers pass
  // read_fa3_contact under the same DaneKontaktowe tag.
  FA3_READ(contacts, c.list("DaneKontaktowe", read_fa3_authorised_party_contact));
  p.DaneKontaktowe = std::move(contacts);
  FA3_READ(role, c.required("RolaPU", code_1_3<AuthorisedPartyRoleCode>()));
  p.RolaPU = role;
  FA3_CHECK(c.finish());
  return p;
}

// Holds fewer children than the current seller: EORI, correspondence address, contacts and status
// are not read here, so such elements are left for finish().
Read<Podmiot1K> read_fa3_seller_before_correction(const XmlElement& e) {
  Children c(e);
  Podmiot1K p;
  FA3_READ(prefix, c.optional("PrefiksPodatnika", eu_country));
  p.PrefiksPodatnika = prefix;
  FA3_READ(id, c.required("DaneIdentyfikacyjne", read_fa3_seller_identity));
  p.DaneIdentyfikacyjne = std::move(id);
  FA3_READ(adres, c.required("Adres", read_fa3_address));
  p.Adres = std::move(adres);
  FA3_CHECK(c.finish());
  return p;
}

Read<Podmiot2K> read_fa3_buyer_before_correction(const XmlElement& e) {
  Children c(e);
  Podmiot2K p;
  FA3_READ(id, c.required("DaneIdentyfikacyjne", read_fa3_party_identity));
  p.DaneIdentyfikacyjne = std::move(id);
  FA3_READ(adres, c.optional("Adres", read_fa3_address));
  p.Adres = std::move(adres);
  // IDNabywcy closes this element. The same tag sits at a different place in Podmiot2 and
  // Podmiot3, so the read order can't be copied from them.
  FA3_READ(buyer_id, c.optional("IDNabywcy", text(FA3_TEXT_32)));
  p.IDNabywcy = std::move(buyer_id);
  FA3_CHECK(c.finish());
  return p;
}

// ---------------------------------------------------------------- header

Read<Naglowek> read_fa3_header(const XmlElement& e) {
  Children c(e);
  Naglowek n;
  // Form code and schema version are verified but not stored, as the only accepted values are
  // constants. The callback yields no value, hence FA3_CHECK and not FA3_READ. Both attributes are
  // checked before the element text, so a wrong attribute is reported first.
  FA3_CHECK(c.required("KodFormularza", [](const XmlElement& k) -> Check {
    FA3_CHECK(check_fixed_attribute(k, "kodSystemowy", "FA (3)", true));
    FA3_CHECK(check_fixed_attribute(k, "wersjaSchemy", "1-0E", true));
    return read_fixed_value_text(k, FA3_FIXED_TEXT, "FA");
  }));
  // Accepts the text 3 alone, after the whitespace rule of the facets; nothing about the variant
  // is kept in Naglowek.
  FA3_CHECK(c.required("WariantFormularza",
                       [](const XmlElement& v) { return read_fixed_value_text(v, FA3_NUMERIC_CODE, "3"); }));
  FA3_READ(created, c.required("DataWytworzeniaFa", date_time));
  n.DataWytworzeniaFa = std::move(created);
  FA3_READ(system, c.optional("SystemInfo", text(FA3_TEXT_256)));
  n.SystemInfo = std::move(system);
  FA3_CHECK(c.finish());
  return n;
}

// ---------------------------------------------------------------- annotations

Read<Zwolnienie> read_fa3_exemption(const XmlElement& e) {
  Children c(e);
  Zwolnienie result;
  // P_19 has to be followed by one of three legal-basis texts, while P_19N stands alone. The two
  // markers exclude each other because one branch is taken, and a second marker would be left for
  // finish().
  if (c.next_is("P_19")) {
    FA3_CHECK(c.marker("P_19"));
    // The position in this array becomes the enum value, so its order has to match ExemptionBasis,
    // counted from 0.
    static constexpr std::array<std::string_view, 3> kNames = {"P_19A", "P_19B", "P_19C"};
    std::optional<Exemption> exemption;
    // Stops after the first match. With P_19B as the next child, i = 0 does not match, i = 1 does,
    // and the text is stored with ExemptionBasis value 1. A further basis element stays unread at
    // the cursor.
    for (std::size_t i = 0; i < kNames.size() && !exemption; ++i) {
      if (!c.next_is(kNames[i])) continue;
      FA3_READ(value, c.required(kNames[i], text(FA3_TEXT_256)));
      exemption = Exemption{static_cast<ExemptionBasis>(i), std::move(value)};
    }
    // The optional separates "marker seen but no basis" from a real value; P_19 without one of the
    // three texts is an error.
    if (!exemption) return std::unexpected(c.expected({"P_19A", "P_19B", "P_19C"}));
    result = std::move(*exemption);
  } else if (c.next_is("P_19N")) {
    FA3_CHECK(c.marker("P_19N"));
    result = NoExemption{};
  } else {
    return std::unexpected(c.expected({"P_19", "P_19N"}));
  }
  FA3_CHECK(c.finish());
  return result;
}

Read<NowySrodekTransportu> read_fa3_new_transport_item(const XmlElement& e) {
  Children c(e);
  NowySrodekTransportu n;
  FA3_READ(date_a, c.required("P_22A", date));
  n.P_22A = date_a;
  FA3_READ(line, c.required("P_NrWierszaNST", integer));
  n.P_NrWierszaNST = line;
  // One reader reused for many children. It is passed as a const lvalue, so std::forward keeps it
  // an lvalue and it is not moved from between calls.
  const auto t256 = text(FA3_TEXT_256);
  FA3_READ(bmk, c.optional("P_22BMK", t256));
  n.P_22BMK = std::move(bmk);
  FA3_READ(bmd, c.optional("P_22BMD", t256));
  n.P_22BMD = std::move(bmd);
  FA3_READ(bk, c.optional("P_22BK", t256));
  n.P_22BK = std::move(bk);
  FA3_READ(bnr, c.optional("P_22BNR", t256));
  n.P_22BNR = std::move(bnr);
  FA3_READ(brp, c.optional("P_22BRP", t256));
  n.P_22BRP = std::move(brp);
  // The first child of each group, P_22B, P_22C or P_22D, decides the vehicle type and is itself
  // mandatory text. The remaining children belong to that group and would not be matched in
  // another branch.
  if (c.next_is("P_22B")) {
    LandVehicle v;
    FA3_READ(b, c.required("P_22B", t256));
    v.P_22B = std::move(b);
    // As with the exemption, the array index is cast to the enum: P_22B3 is index 2 and becomes
    // LandVehicleIdKind value 2. Reordering either side alone would mislabel identifiers.
    static constexpr std::array<std::string_view, 4> kIds = {"P_22B1", "P_22B2", "P_22B3", "P_22B4"};
    for (std::size_t i = 0; i < kIds.size(); ++i) {
      // At most one identifier is taken. If none of the four names matches, the loop just ends and
      // v.identifier keeps its default, so a land vehicle without an identifier is accepted.
      if (!c.next_is(kIds[i])) continue;
      FA3_READ(id, c.required(kIds[i], t256));
      v.identifier = LandVehicleId{static_cast<LandVehicleIdKind>(i), std::move(id)};
      break;
    }
    FA3_READ(bt, c.optional("P_22BT", t256));
    v.P_22BT = std::move(bt);
    n.vehicle = std::move(v);
  } else if (c.next_is("P_22C")) {
    Vessel v;
    FA3_READ(vc, c.required("P_22C", t256));
    v.P_22C = std::move(vc);
    FA3_READ(c1, c.optional("P_22C1", t256));
    v.P_22C1 = std::move(c1);
    n.vehicle = std::move(v);
  } else if (c.next_is("P_22D")) {
    Aircraft v;
    FA3_READ(vd, c.required("P_22D", t256));
    v.P_22D = std::move(vd);
    FA3_READ(d1, c.optional("P_22D1", t256));
    v.P_22D1 = std::move(d1);
    n.vehicle = std::move(v);
  } else {
    return std::unexpected(c.expected({"P_22B", "P_22C", "P_22D"}));
  }
  FA3_CHECK(c.finish());
  return n;
}

Read<NoweSrodkiTransportu> read_fa3_new_transport_block(const XmlElement& e) {
  Children c(e);
  NoweSrodkiTransportu result;
  if (c.next_is("P_22")) {
    FA3_CHECK(c.marker("P_22"));
    NewTransportSupplied supplied;
    // Within the P_22 branch the P_42_5 code is mandatory, and so is at least one item, as the
    // list is read with a minimum of 1.
    FA3_READ(p42, c.required("P_42_5", choice12));
    supplied.P_42_5 = p42;
    FA3_READ(items, c.list("NowySrodekTransportu", read_fa3_new_transport_item, 1));
    supplied.NowySrodekTransportu = std::move(items);
    result = std::move(supplied);
  } else if (c.next_is("P_22N")) {
    FA3_CHECK(c.marker("P_22N"));
    result = NoNewTransport{};
  } else {
    return std::unexpected(c.expected({"P_22", "P_22N"}));
  }
  FA3_CHECK(c.finish());
  return result;
}

Read<MarginProcedure> read_fa3_margin_procedure(const XmlElement& e) {
  Children c(e);
  // Starting value that the P_PMarzyN branch leaves untouched; the P_PMarzy branch either replaces
  // it or returns an error.
  MarginProcedure result = MarginProcedure::None;
  if (c.next_is("P_PMarzy")) {
    FA3_CHECK(c.marker("P_PMarzy"));
    static constexpr std::array<std::string_view, 4> kKinds = {"P_PMarzy_2", "P_PMarzy_3_1", "P_PMarzy_3_2",
                                                               "P_PMarzy_3_3"};
    bool found = false;
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
      if (!c.next_is(kKinds[i])) continue;
      FA3_CHECK(c.marker(kKinds[i]));
      // Offset by one, since this array has no entry for None. P_PMarzy_3_2 is index 2 and becomes
      // MarginProcedure value 3, so the enum order has to follow the array starting at value 1.
      result = static_cast<MarginProcedure>(i + 1);
      found = true;
      break;
    }
    // The found flag is needed because result already holds a valid value; without it, a P_PMarzy
    // marker with no kind after it would be returned as None.
    if (!found) return std::unexpected(c.expected({"P_PMarzy_2", "P_PMarzy_3_1", "P_PMarzy_3_2", "P_PMarzy_3_3"}));
  } else if (c.next_is("P_PMarzyN")) {
    FA3_CHECK(c.marker("P_PMarzyN"));
  } else {
    return std::unexpected(c.expected({"P_PMarzy", "P_PMarzyN"}));
  }
  FA3_CHECK(c.finish());
  return result;
}

Read<Adnotacje> read_fa3_annotations(const XmlElement& e) {
  Children c(e);
  Adnotacje a;
  // Nothing in this block is optional: even when no annotation applies, the document states so
  // through codes and the N-suffixed markers, and a missing child is an error.
  FA3_READ(p16, c.required("P_16", choice12));
  a.P_16 = p16;
  FA3_READ(p17, c.required("P_17", choice12));
  a.P_17 = p17;
  FA3_READ(p18, c.required("P_18", choice12));
  a.P_18 = p18;
  FA3_READ(p18a, c.required("P_18A", choice12));
  a.P_18A = p18a;
  FA3_READ(zw, c.required("Zwolnienie", read_fa3_exemption));
  a.Zwolnienie = std::move(zw);
  FA3_READ(nst, c.required("NoweSrodkiTransportu", read_fa3_new_transport_block));
  a.NoweSrodkiTransportu = std::move(nst);
  FA3_READ(p23, c.required("P_23", choice12));
  a.P_23 = p23;
  FA3_READ(margin, c.required("PMarzy", read_fa3_margin_procedure));
  a.PMarzy = margin;
  FA3_CHECK(c.finish());
  return a;
}

// ---------------------------------------------------------------- corrections and advances

Read<DaneFaKorygowanej> read_fa3_corrected_invoice(const XmlElement& e) {
  Children c(e);
  DaneFaKorygowanej d;
  FA3_READ(issued, c.required("DataWystFaKorygowanej", date));
  d.DataWystFaKorygowanej = issued;
  FA3_READ(number, c.required("NrFaKorygowanej", text(FA3_TEXT_256)));
  d.NrFaKorygowanej = std::move(number);
  // The marker announces that a KSeF number follows, and the number is then mandatory. With
  // NrKSeFN the number field stays at its default, which is how users of the struct tell the two
  // cases apart.
  if (c.next_is("NrKSeF")) {
    FA3_CHECK(c.marker("NrKSeF"));
    FA3_READ(ksef, c.required("NrKSeFFaKorygowanej", text(FA3_KSEF_NUMBER)));
    d.NrKSeFFaKorygowanej = std::move(ksef);
  } else if (c.next_is("NrKSeFN")) {
    FA3_CHECK(c.marker("NrKSeFN"));
  } else {
    return std::unexpected(c.expected({"NrKSeF", "NrKSeFN"}));
  }
  FA3_CHECK(c.finish());
  return d;
}

Read<ZaliczkaCzesciowa> read_fa3_partial_advance(const XmlElement& e) {
  Children c(e);
  ZaliczkaCzesciowa z;
  FA3_READ(p6z, c.required("P_6Z", date));
  z.P_6Z = p6z;
  FA3_READ(p15z, c.required("P_15Z", fa3_decimal(FA3_AMOUNT)));
  z.P_15Z = std::move(p15z);
  // The rate uses other decimal facets than the amount above it, so the two readers are not
  // interchangeable.
  FA3_READ(rate, c.optional("KursWalutyZW", fa3_decimal(FA3_DECIMAL_6)));
  z.KursWalutyZW = std::move(rate);
  FA3_CHECK(c.finish());
  return z;
}

Read<DodatkowyOpis> read_fa3_additional_description(const XmlElement& e) {
  Children c(e);
  DodatkowyOpis d;
  FA3_READ(line, c.optional("NrWiersza", integer));
  d.NrWiersza = line;
  FA3_READ(key, c.required("Klucz", text(FA3_TEXT_256)));
  d.Klucz = std::move(key);
  FA3_READ(value, c.required("Wartosc", text(FA3_TEXT_256)));
  d.Wartosc = std::move(value);
  FA3_CHECK(c.finish());
  return d;
}

Read<FakturaZaliczkowa> read_fa3_advance_invoice(const XmlElement& e) {
  Children c(e);
  FakturaZaliczkowa f;
  // The two forms are built differently: outside KSeF a marker comes first and the ordinary number
  // second, while the KSeF form is the number element itself, without a marker.
  if (c.next_is("NrKSeFZN")) {
    FA3_CHECK(c.marker("NrKSeFZN"));
    FA3_READ(number, c.required("NrFaZaliczkowej", text(FA3_TEXT_256)));
    f = NonKsefAdvanceInvoice{std::move(number)};
  } else if (c.next_is("NrKSeFFaZaliczkowej")) {
    FA3_READ(number, c.required("NrKSeFFaZaliczkowej", text(FA3_KSEF_NUMBER)));
    f = KsefAdvanceInvoice{std::move(number)};
  } else {
    return std::unexpected(c.expected({"NrKSeFZN", "NrKSeFFaZaliczkowej"}));
  }
  FA3_CHECK(c.finish());
  return f;
}

Read<SettlementItem> read_fa3_settlement_item(const XmlElement& e) {
  Children c(e);
  SettlementItem item;
  FA3_READ(amount, c.required("Kwota", fa3_decimal(FA3_AMOUNT)));
  item.Kwota = std::move(amount);
  FA3_READ(reason, c.required("Powod", text(FA3_TEXT_256)));
  item.Powod = std::move(reason);
  FA3_CHECK(c.finish());
  return item;
}

Read<Rozliczenie> read_fa3_settlement(const XmlElement& e) {
  Children c(e);
  Rozliczenie r;
  FA3_READ(charges, c.list("Obciazenia", read_fa3_settlement_item));
  r.Obciazenia = std::move(charges);
  // The totals are stored as written in the document and are not calculated from the items here,
  // so a total may be missing although items are present.
  FA3_READ(charges_total, c.optional("SumaObciazen", fa3_decimal(FA3_AMOUNT)));
  r.SumaObciazen = std::move(charges_total);
  FA3_READ(deductions, c.list("Odliczenia", read_fa3_settlement_item));
  r.Odliczenia = std::move(deductions);
  FA3_READ(deductions_total, c.optional("SumaOdliczen", fa3_decimal(FA3_AMOUNT)));
  r.SumaOdliczen = std::move(deductions_total);
  // The closing balance is optional, so there is no error branch. When it is present, the tag
  // picks the BalanceKind and the amount is read the same way for both, since the direction is
  // carried by the kind.
  if (c.next_is("DoZaplaty")) {
    FA3_READ(amount, c.required("DoZaplaty", fa3_decimal(FA3_AMOUNT)));
    r.balance = Balance{BalanceKind::DoZaplaty, std::move(amount)};
  } else if (c.next_is("DoRozliczenia")) {
    FA3_READ(amount, c.required("DoRozliczenia", fa3_decimal(FA3_AMOUNT)));
    r.balance = Balance{BalanceKind::DoRozliczenia, std::move(amount)};
  }
  FA3_CHECK(c.finish());
  return r;
}

// ---------------------------------------------------------------- lines and order

Read<FaWiersz> read_fa3_invoice_line(const XmlElement& e) {
  Children c(e);
  FaWiersz l;
  // The line number is the one mandatory child; everything after it is optional or a flag. A line
  // holding just NrWierszaFa therefore parses, with the other fields unset or false.
  FA3_READ(number, c.required("NrWierszaFa", integer));
  l.NrWierszaFa = number;
  FA3_READ(uuid, c.optional("UU_ID", text(FA3_TEXT_50)));
  l.UU_ID = std::move(uuid);
  FA3_READ(p6a, c.optional("P_6A", date));
  l.P_6A = p6a;
  FA3_READ(p7, c.optional("P_7", text(FA3_TEXT_512)));
  l.P_7 = std::move(p7);
  FA3_READ(index, c.optional("Indeks", text(FA3_TEXT_50)));
  l.Indeks = std::move(index);
  FA3_READ(gtin, c.optional("GTIN", text(FA3_TEXT_20)));
  l.GTIN = std::move(gtin);
  FA3_READ(pkwiu, c.optional("PKWiU", text(FA3_TEXT_50)));
  l.PKWiU = std::move(pkwiu);
  FA3_READ(cn, c.optional("CN", text(FA3_TEXT_50)));
  l.CN = std::move(cn);
  FA3_READ(pkob, c.optional("PKOB", text(FA3_TEXT_50)));
  l.PKOB = std::move(pkob);
  FA3_READ(p8a, c.optional("P_8A", text(FA3_TEXT_256)));
  l.P_8A = std::move(p8a);
  FA3_READ(p8b, c.optional("P_8B", fa3_decimal(FA3_DECIMAL_6)));
  l.P_8B = std::move(p8b);
  FA3_READ(p9a, c.optional("P_9A", fa3_decimal(FA3_DECIMAL_8)));
  l.P_9A = std::move(p9a);
  FA3_READ(p9b, c.optional("P_9B", fa3_decimal(FA3_DECIMAL_8)));
  l.P_9B = std::move(p9b);
  FA3_READ(p10, c.optional("P_10", fa3_decimal(FA3_DECIMAL_8)));
  l.P_10 = std::move(p10);
  FA3_READ(p11, c.optional("P_11", fa3_decimal(FA3_AMOUNT)));
  l.P_11 = std::move(p11);
  FA3_READ(p11a, c.optional("P_11A", fa3_decimal(FA3_AMOUNT)));
  l.P_11A = std::move(p11a);
  FA3_READ(p11vat, c.optional("P_11Vat", fa3_decimal(FA3_AMOUNT)));
  l.P_11Vat = std::move(p11vat);
  // The rate is a coded value from a list, not a decimal; the numeric percentage for P_12_XII is a
  // separate child below.
  FA3_READ(p12, c.optional("P_12", code(parse_fa3_vat_rate, FA3_TEXT_256)));
  l.P_12 = p12;
  FA3_READ(p12xii, c.optional("P_12_XII", fa3_decimal(FA3_PERCENT)));
  l.P_12_XII = std::move(p12xii);
  FA3_READ(zal15, c.flag("P_12_Zal_15"));
  l.P_12_Zal_15 = zal15;
  FA3_READ(excise, c.optional("KwotaAkcyzy", fa3_decimal(FA3_AMOUNT)));
  l.KwotaAkcyzy = std::move(excise);
  FA3_READ(gtu, c.optional("GTU", code(parse_fa3_gtu, FA3_TEXT_256)));
  l.GTU = gtu;
  FA3_READ(procedure, c.optional("Procedura", code(parse_fa3_procedure, FA3_TEXT_256)));
  l.Procedura = procedure;
  FA3_READ(rate, c.optional("KursWaluty", fa3_decimal(FA3_DECIMAL_6)));
  l.KursWaluty = std::move(rate);
  // A flag gives a plain bool: a present marker reads as true and an absent one as false, so there
  // is no third state for "not stated".
  FA3_READ(before, c.flag("StanPrzed"));
  l.StanPrzed = before;
  FA3_CHECK(c.finish());
  return l;
}

// Close to the invoice line but with its own tags and order: here GTUZ and ProceduraZ come before
// KwotaAkcyzyZ, whereas the invoice line has the excise amount first. Sharing one field sequence
// would break one of the two.
Read<ZamowienieWiersz> read_fa3_order_line(const XmlElement& e) {
  Children c(e);
  ZamowienieWiersz l;
  FA3_READ(number, c.required("NrWierszaZam", integer));
  l.NrWierszaZam = number;
  FA3_READ(uuid, c.optional("UU_IDZ", text(FA3_TEXT_50)));
  l.UU_IDZ = std::move(uuid);
  FA3_READ(p7, c.optional("P_7Z", text(FA3_TEXT_512)));
  l.P_7Z = std::move(p7);
  FA3_READ(index, c.optional("IndeksZ", text(FA3_TEXT_50)));
  l.IndeksZ = std::move(index);
  FA3_READ(gtin, c.optional("GTINZ", text(FA3_TEXT_20)));
  l.GTINZ = std::move(gtin);
  FA3_READ(pkwiu, c.optional("PKWiUZ", text(FA3_TEXT_50)));
  l.PKWiUZ = std::move(pkwiu);
  FA3_READ(cn, c.optional("CNZ", text(FA3_TEXT_50)));
  l.CNZ = std::move(cn);
  FA3_READ(pkob, c.optional("PKOBZ", text(FA3_TEXT_50)));
  l.PKOBZ = std::move(pkob);
  FA3_READ(p8a, c.optional("P_8AZ", text(FA3_TEXT_256)));
  l.P_8AZ = std::move(p8a);
  FA3_READ(p8b, c.optional("P_8BZ", fa3_decimal(FA3_DECIMAL_6)));
  l.P_8BZ = std::move(p8b);
  FA3_READ(p9a, c.optional("P_9AZ", fa3_decimal(FA3_DECIMAL_8)));
  l.P_9AZ = std::move(p9a);
  FA3_READ(net, c.optional("P_11NettoZ", fa3_decimal(FA3_AMOUNT)));
  l.P_11NettoZ = std::move(net);
  FA3_READ(vat, c.optional("P_11VatZ", fa3_decimal(FA3_AMOUNT)));
  l.P_11VatZ = std::move(vat);
  FA3_READ(p12, c.optional("P_12Z", code(parse_fa3_vat_rate, FA3_TEXT_256)));
  l.P_12Z = p12;
  FA3_READ(p12xii, c.optional("P_12Z_XII", fa3_decimal(FA3_PERCENT)));
  l.P_12Z_XII = std::move(p12xii);
  FA3_READ(zal15, c.flag("P_12Z_Zal_15"));
  l.P_12Z_Zal_15 = zal15;
  FA3_READ(gtu, c.optional("GTUZ", code(parse_fa3_gtu, FA3_TEXT_256)));
  l.GTUZ = gtu;
  // Order lines have their own procedure parser, so the codes accepted here are decided separately
  // from those of the invoice line.
  FA3_READ(procedure, c.optional("ProceduraZ", code(parse_fa3_order_procedure, FA3_TEXT_256)));
  l.ProceduraZ = procedure;
  FA3_READ(excise, c.optional("KwotaAkcyzyZ", fa3_decimal(FA3_AMOUNT)));
  l.KwotaAkcyzyZ = std::move(excise);
  FA3_READ(before, c.flag("StanPrzedZ"));
  l.StanPrzedZ = before;
  FA3_CHECK(c.finish());
  return l;
}

Read<Zamowienie> read_fa3_order(const XmlElement& e) {
  Children c(e);
  Zamowienie z;
  FA3_READ(value, c.required("WartoscZamowienia", fa3_decimal(FA3_AMOUNT)));
  z.WartoscZamowienia = std::move(value);
  // An order needs at least one line, unlike the invoice body, where the FaWiersz list may be
  // empty.
  FA3_READ(lines, c.list("ZamowienieWiersz", read_fa3_order_line, 1));
  z.ZamowienieWiersz = std::move(lines);
  FA3_CHECK(c.finish());
  return z;
}

// ---------------------------------------------------------------- payment

// The optional form of payment: FormaPlatnosci, or PlatnoscInna + OpisPlatnosci.
Read<std::optional<PaymentForm>> read_payment_form(Children& c) {
  // Works on the caller's cursor, as the form of payment has no wrapping element: its children sit
  // among those of ZaplataCzesciowa or Platnosc. It must not call finish(), because the caller may
  // have more to read.
  if (c.next_is("FormaPlatnosci")) {
    FA3_READ(form, c.required("FormaPlatnosci", code(parse_fa3_payment_form, FA3_NUMERIC_CODE)));
    return PaymentForm{form};
  }
  if (c.next_is("PlatnoscInna")) {
    FA3_CHECK(c.marker("PlatnoscInna"));
    FA3_READ(description, c.required("OpisPlatnosci", text(FA3_TEXT_256)));
    // The inner braces build the alternative and the outer ones the PaymentForm, which then
    // converts to the optional inside the result.
    return PaymentForm{OtherPaymentForm{std::move(description)}};
  }
  // This is success with no value, not a failure. Nothing has been consumed, so the caller's next
  // read sees the same child.
  return std::nullopt;
}

Read<ZaplataCzesciowa> read_fa3_partial_payment(const XmlElement& e) {
  Children c(e);
  ZaplataCzesciowa z;
  FA3_READ(amount, c.required("KwotaZaplatyCzesciowej", fa3_decimal(FA3_AMOUNT)));
  z.KwotaZaplatyCzesciowej = std::move(amount);
  FA3_READ(paid_on, c.required("DataZaplatyCzesciowej", date));
  z.DataZaplatyCzesciowej = paid_on;
  FA3_READ(form, read_payment_form(c));
  z.form = std::move(form);
  FA3_CHECK(c.finish());
  return z;
}

Read<TerminOpis> read_fa3_payment_term_description(const XmlElement& e) {
  Children c(e);
  TerminOpis t;
  FA3_READ(quantity, c.required("Ilosc", integer));
  t.Ilosc = quantity;
  FA3_READ(unit, c.required("Jednostka", text(FA3_TEXT_50)));
  t.Jednostka = std::move(unit);
  FA3_READ(event, c.required("ZdarzeniePoczatkowe", text(FA3_TEXT_256)));
  t.ZdarzeniePoczatkowe = std::move(event);
  FA3_CHECK(c.finish());
  return t;
}

Read<TerminPlatnosci> read_fa3_payment_term(const XmlElement& e) {
  Children c(e);
  TerminPlatnosci t;
  // Date and description are independent and both optional, so a term may hold either, both or
  // neither.
  FA3_READ(due, c.optional("Termin", date));
  t.Termin = due;
  FA3_READ(description, c.optional("TerminOpis", read_fa3_payment_term_description));
  t.TerminOpis = std::move(description);
  FA3_CHECK(c.finish());
  return t;
}

// Used for the accounts of both RachunekBankowy and RachunekBankowyFaktora; the difference lies in
// the list the result is stored in.
Read<BankAccount> read_fa3_bank_account(const XmlElement& e) {
  Children c(e);
  BankAccount b;
  FA3_READ(number, c.required("NrRB", text(FA3_BANK_ACCOUNT)));
  b.NrRB = std::move(number);
  FA3_READ(swift, c.optional("SWIFT", text(FA3_SWIFT)));
  b.SWIFT = std::move(swift);
  FA3_READ(own, c.optional("RachunekWlasnyBanku", code_1_3<OwnBankAccountCode>()));
  b.RachunekWlasnyBanku = own;
  FA3_READ(bank, c.optional("NazwaBanku", text(FA3_TEXT_256)));
  b.NazwaBanku = std::move(bank);
  FA3_READ(description, c.optional("OpisRachunku", text(FA3_TEXT_256)));
  b.OpisRachunku = std::move(description);
  FA3_CHECK(c.finish());
  return b;
}

Read<Skonto> read_fa3_discount(const XmlElement& e) {
  Children c(e);
  Skonto s;
  FA3_READ(terms, c.required("WarunkiSkonta", text(FA3_TEXT_256)));
  s.WarunkiSkonta = std::move(terms);
  // The size of the discount is kept as free text, not as a decimal, so it can't be calculated
  // with directly.
  FA3_READ(amount, c.required("WysokoscSkonta", text(FA3_TEXT_256)));
  s.WysokoscSkonta = std::move(amount);
  FA3_CHECK(c.finish());
  return s;
}

Read<Platnosc> read_fa3_payment(const XmlElement& e) {
  Children c(e);
  Platnosc p;
  // Paid in full and paid in part exclude each other. If neither child is next, p.state keeps its
  // default and reading goes on with the payment terms, so an unpaid invoice needs no element
  // here.
  if (c.next_is("Zaplacono")) {
    FA3_CHECK(c.marker("Zaplacono"));
    FA3_READ(paid_on, c.required("DataZaplaty", date));
    p.state = Paid{paid_on};
  } else if (c.next_is("ZnacznikZaplatyCzesciowej")) {
    PartlyPaid partly;
    // Read through choice12 and not as a marker, because the code itself is stored. It has to be
    // followed by at least one ZaplataCzesciowa.
    FA3_READ(marker, c.required("ZnacznikZaplatyCzesciowej", choice12));
    partly.ZnacznikZaplatyCzesciowej = marker;
    FA3_READ(payments, c.list("ZaplataCzesciowa", read_fa3_partial_payment, 1));
    partly.ZaplataCzesciowa = std::move(payments);
    p.state = std::move(partly);
  }
  FA3_READ(terms, c.list("TerminPlatnosci", read_fa3_payment_term));
  p.TerminPlatnosci = std::move(terms);
  // Has to stay between the terms and the accounts: the helper looks at the current child only, so
  // called earlier it would find a TerminPlatnosci and report no form.
  FA3_READ(form, read_payment_form(c));
  p.form = std::move(form);
  FA3_READ(accounts, c.list("RachunekBankowy", read_fa3_bank_account));
  p.RachunekBankowy = std::move(accounts);
  FA3_READ(factor_accounts, c.list("RachunekBankowyFaktora", read_fa3_bank_account));
  p.RachunekBankowyFaktora = std::move(factor_accounts);
  FA3_READ(discount, c.optional("Skonto", read_fa3_discount));
  p.Skonto = std::move(discount);
  FA3_READ(link, c.optional("LinkDoPlatnosci", text(FA3_PAYMENT_LINK)));
  p.LinkDoPlatnosci = std::move(link);
  FA3_READ(ipksef, c.optional("IPKSeF", text(FA3_IPKSEF)));
  p.IPKSeF = std::move(ipksef);
  FA3_CHECK(c.finish());
  return p;
}

// ---------------------------------------------------------------- transaction terms

Read<DatedReference> read_dated_reference(const XmlElement& e, std::string_view date_name,
                                          std::string_view number_name) {
  // Contracts and orders have the same shape under different tags, so the names come in as
  // parameters. Date and number may each be missing.
  Children c(e);
  DatedReference r;
  FA3_READ(on, c.optional(date_name, date));
  r.date = on;
  FA3_READ(number, c.optional(number_name, text(FA3_TEXT_256)));
  r.number = std::move(number);
  FA3_CHECK(c.finish());
  return r;
}

Read<Przewoznik> read_fa3_carrier(const XmlElement& e) {
  Children c(e);
  Przewoznik p;
  FA3_READ(id, c.required("DaneIdentyfikacyjne", read_fa3_party_identity));
  p.DaneIdentyfikacyjne = std::move(id);
  FA3_READ(address, c.required("AdresPrzewoznika", read_fa3_address));
  p.AdresPrzewoznika = std::move(address);
  FA3_CHECK(c.finish());
  return p;
}

Read<Transport> read_fa3_transport(const XmlElement& e) {
  Children c(e);
  Transport t;
  // The kind of transport is a mandatory choice between a code and a marker with a description;
  // the same pattern returns below for the load.
  if (c.next_is("RodzajTransportu")) {
    FA3_READ(kind, c.required("RodzajTransportu", code(parse_fa3_transport_kind, FA3_NUMERIC_CODE)));
    t.kind = kind;
  } else if (c.next_is("TransportInny")) {
    FA3_CHECK(c.marker("TransportInny"));
    FA3_READ(description, c.required("OpisInnegoTransportu", text(FA3_TEXT_50)));
    t.kind = OtherTransport{std::move(description)};
  } else {
    return std::unexpected(c.expected({"RodzajTransportu", "TransportInny"}));
  }
  FA3_READ(carrier, c.optional("Przewoznik", read_fa3_carrier));
  t.Przewoznik = std::move(carrier);
  FA3_READ(order, c.optional("NrZleceniaTransportu", text(FA3_TEXT_256)));
  t.NrZleceniaTransportu = std::move(order);
  // Independent of the transport kind, but just as mandatory: a transport without OpisLadunku or
  // LadunekInny is rejected, even if everything else about it is present.
  if (c.next_is("OpisLadunku")) {
    FA3_READ(load, c.required("OpisLadunku", code(parse_fa3_load_kind, FA3_NUMERIC_CODE)));
    t.load = load;
  } else if (c.next_is("LadunekInny")) {
    FA3_CHECK(c.marker("LadunekInny"));
    FA3_READ(description, c.required("OpisInnegoLadunku", text(FA3_TEXT_50)));
    t.load = OtherLoad{std::move(description)};
  } else {
    return std::unexpected(c.expected({"OpisLadunku", "LadunekInny"}));
  }
  FA3_READ(unit, c.optional("JednostkaOpakowania", text(FA3_TEXT_256)));
  t.JednostkaOpakowania = std::move(unit);
  FA3_READ(started, c.optional("DataGodzRozpTransportu", date_time));
  t.DataGodzRozpTransportu = std::move(started);
  FA3_READ(finished, c.optional("DataGodzZakTransportu", date_time));
  t.DataGodzZakTransportu = std::move(finished);
  FA3_READ(from, c.optional("WysylkaZ", read_fa3_address));
  t.WysylkaZ = std::move(from);
  // Any number of intermediate addresses, in document order, between one optional start and one
  // optional end address.
  FA3_READ(via, c.list("WysylkaPrzez", read_fa3_address));
  t.WysylkaPrzez = std::move(via);
  FA3_READ(to, c.optional("WysylkaDo", read_fa3_address));
  t.WysylkaDo = std::move(to);
  FA3_CHECK(c.finish());
  return t;
}

Read<WarunkiTransakcji> read_fa3_transaction_terms(const XmlElement& e) {
  Children c(e);
  WarunkiTransakcji w;
  // The lambda fixes the two tag names, since list() calls its reader with the element alone.
  FA3_READ(contracts, c.list("Umowy", [](const XmlElement& item) {
    return read_dated_reference(item, "DataUmowy", "NrUmowy");
  }));
  w.Umowy = std::move(contracts);
  FA3_READ(orders, c.list("Zamowienia", [](const XmlElement& item) {
    return read_dated_reference(item, "DataZamowienia", "NrZamowienia");
  }));
  w.Zamowienia = std::move(orders);
  FA3_READ(batches, c.list("NrPartiiTowaru", text(FA3_TEXT_256)));
  w.NrPartiiTowaru = std::move(batches);
  FA3_READ(terms, c.optional("WarunkiDostawy", text(FA3_TEXT_256)));
  w.WarunkiDostawy = std::move(terms);
  FA3_READ(rate, c.optional("KursUmowny", fa3_decimal(FA3_DECIMAL_6)));
  w.KursUmowny = std::move(rate);
  FA3_READ(contract_currency, c.optional("WalutaUmowna", currency));
  w.WalutaUmowna = contract_currency;
  FA3_READ(transports, c.list("Transport", read_fa3_transport));
  w.Transport = std::move(transports);
  FA3_READ(intermediary, c.flag("PodmiotPosredniczacy"));
  w.PodmiotPosredniczacy = intermediary;
  FA3_CHECK(c.finish());
  return w;
}

// ---------------------------------------------------------------- Fa

Read<OkresFa> read_fa3_invoice_period(const XmlElement& e) {
  Children c(e);
  OkresFa p;
  FA3_READ(from, c.required("P_6_Od", date));
  p.P_6_Od = from;
  FA3_READ(to, c.required("P_6_Do", date));
  p.P_6_Do = to;
  FA3_CHECK(c.finish());
  return p;
}

// Links a tag to the Fa member it fills through a pointer to member, so a run of similar amounts
// can be read in one loop. It fits members of type std::optional<XsdDecimal> and no others.
struct AmountRow {
  std::string_view name;
  std::optional<XsdDecimal> Fa::*field;
};

// The rows stand in the order in which the children are looked for. After a row has been passed it
// is not tried again, so a misplaced row would leave its element unread. The size has to equal the
// number of rows: with a larger one, the extra entries would have an empty name and a null member
// pointer.
constexpr std::array<AmountRow, 22> kVatSums = {{
    {"P_13_1", &Fa::P_13_1},     {"P_14_1", &Fa::P_14_1},     {"P_14_1W", &Fa::P_14_1W},
    {"P_13_2", &Fa::P_13_2},     {"P_14_2", &Fa::P_14_2},     {"P_14_2W", &Fa::P_14_2W},
    {"P_13_3", &Fa::P_13_3},     {"P_14_3", &Fa::P_14_3},     {"P_14_3W", &Fa::P_14_3W},
    {"P_13_4", &Fa::P_13_4},     {"P_14_4", &Fa::P_14_4},     {"P_14_4W", &Fa::P_14_4W},
    {"P_13_5", &Fa::P_13_5},     {"P_14_5", &Fa::P_14_5},     {"P_13_6_1", &Fa::P_13_6_1},
    {"P_13_6_2", &Fa::P_13_6_2}, {"P_13_6_3", &Fa::P_13_6_3}, {"P_13_7", &Fa::P_13_7},
    {"P_13_8", &Fa::P_13_8},     {"P_13_9", &Fa::P_13_9},     {"P_13_10", &Fa::P_13_10},
    {"P_13_11", &Fa::P_13_11},
}};

Read<Fa> read_fa3_invoice_body(const XmlElement& e) {
  Children c(e);
  Fa f;
  FA3_READ(currency_code, c.required("KodWaluty", currency));
  f.KodWaluty = currency_code;
  FA3_READ(p1, c.required("P_1", date));
  f.P_1 = p1;
  FA3_READ(p1m, c.optional("P_1M", text(FA3_TEXT_256)));
  f.P_1M = std::move(p1m);
  FA3_READ(p2, c.required("P_2", text(FA3_TEXT_256)));
  f.P_2 = std::move(p2);
  FA3_READ(wz, c.list("WZ", text(FA3_TEXT_256)));
  f.WZ = std::move(wz);
  // The supply date is one day or a period, or is left out, in which case f.supply keeps its
  // default. P_6 is compared as a whole name, so it is not confused with the P_6_Od inside
  // OkresFa.
  if (c.next_is("P_6")) {
    FA3_READ(p6, c.required("P_6", date));
    f.supply = p6;
  } else if (c.next_is("OkresFa")) {
    FA3_READ(period, c.required("OkresFa", read_fa3_invoice_period));
    f.supply = period;
  }
  // Built once and passed as const lvalues, so the loop and the later reads can reuse them without
  // their being moved from.
  const auto amount = fa3_decimal(FA3_AMOUNT);
  const auto rate = fa3_decimal(FA3_DECIMAL_6);
  // Each row either matches the current child or leaves the cursor alone. With P_13_1, P_14_1 and
  // P_13_2 in the document, rows one and two match, P_14_1W stays empty, and the fourth row takes
  // P_13_2.
  for (const auto& row : kVatSums) {
    FA3_READ(value, c.optional(row.name, amount));
    // The member access binds before the pointer-to-member operator, so this means f.*(row.field).
    // An absent child assigns an empty optional.
    f.*row.field = std::move(value);
  }
  // The first mandatory child after the run of optional sums. A sum element that is out of order
  // therefore tends to surface here, as something found in place of P_15.
  FA3_READ(p15, c.required("P_15", amount));
  f.P_15 = std::move(p15);
  FA3_READ(rate_z, c.optional("KursWalutyZ", rate));
  f.KursWalutyZ = std::move(rate_z);
  FA3_READ(annotations, c.required("Adnotacje", read_fa3_annotations));
  f.Adnotacje = std::move(annotations);
  FA3_READ(kind, c.required("RodzajFaktury", code(parse_fa3_invoice_kind, FA3_TEXT_256)));
  f.RodzajFaktury = kind;
  FA3_READ(reason, c.optional("PrzyczynaKorekty", text(FA3_TEXT_256)));
  f.PrzyczynaKorekty = std::move(reason);
  FA3_READ(correction_type, c.optional("TypKorekty", code_1_3<CorrectionTypeCode>()));
  f.TypKorekty = correction_type;
  // None of the correction fields from here on is tied to RodzajFaktury: they are read if present,
  // whatever kind was decoded above.
  FA3_READ(corrected, c.list("DaneFaKorygowanej", read_fa3_corrected_invoice));
  f.DaneFaKorygowanej = std::move(corrected);
  FA3_READ(period, c.optional("OkresFaKorygowanej", text(FA3_TEXT_256)));
  f.OkresFaKorygowanej = std::move(period);
  FA3_READ(corrected_number, c.optional("NrFaKorygowany", text(FA3_TEXT_256)));
  f.NrFaKorygowany = std::move(corrected_number);
  FA3_READ(seller_before, c.optional("Podmiot1K", read_fa3_seller_before_correction));
  f.Podmiot1K = std::move(seller_before);
  // Several earlier buyers are possible but just one earlier seller, hence a list here and an
  // optional above.
  FA3_READ(buyers_before, c.list("Podmiot2K", read_fa3_buyer_before_correction));
  f.Podmiot2K = std::move(buyers_before);
  FA3_READ(p15zk, c.optional("P_15ZK", amount));
  f.P_15ZK = std::move(p15zk);
  FA3_READ(rate_zk, c.optional("KursWalutyZK", rate));
  f.KursWalutyZK = std::move(rate_zk);
  FA3_READ(advances, c.list("ZaliczkaCzesciowa", read_fa3_partial_advance));
  f.ZaliczkaCzesciowa = std::move(advances);
  FA3_READ(fp, c.flag("FP"));
  f.FP = fp;
  FA3_READ(tp, c.flag("TP"));
  f.TP = tp;
  FA3_READ(descriptions, c.list("DodatkowyOpis", read_fa3_additional_description));
  f.DodatkowyOpis = std::move(descriptions);
  FA3_READ(advance_invoices, c.list("FakturaZaliczkowa", read_fa3_advance_invoice));
  f.FakturaZaliczkowa = std::move(advance_invoices);
  FA3_READ(excise_refund, c.flag("ZwrotAkcyzy"));
  f.ZwrotAkcyzy = excise_refund;
  // An empty list is accepted, so code that uses f.FaWiersz has to cope with an invoice without
  // lines.
  FA3_READ(lines, c.list("FaWiersz", read_fa3_invoice_line));
  f.FaWiersz = std::move(lines);
  FA3_READ(settlement, c.optional("Rozliczenie", read_fa3_settlement));
  f.Rozliczenie = std::move(settlement);
  FA3_READ(payment, c.optional("Platnosc", read_fa3_payment));
  f.Platnosc = std::move(payment);
  FA3_READ(terms, c.optional("WarunkiTransakcji", read_fa3_transaction_terms));
  f.WarunkiTransakcji = std::move(terms);
  FA3_READ(order, c.optional("Zamowienie", read_fa3_order));
  f.Zamowienie = std::move(order);
  FA3_CHECK(c.finish());
  return f;
}

// ---------------------------------------------------------------- footer and attachment

Read<std::optional<std::string>> read_fa3_footer_information(const XmlElement& e) {
  Children c(e);
  // A missing text is no error. An empty Informacje element therefore still adds an entry to the
  // footer's list, and that entry is std::nullopt.
  FA3_READ(info, c.optional("StopkaFaktury", text(FA3_TEXT_3500)));
  FA3_CHECK(c.finish());
  return info;
}

Read<Rejestry> read_fa3_footer_registers(const XmlElement& e) {
  Children c(e);
  Rejestry r;
  // All four children are optional, each identifier with its own facets, so an empty Rejestry
  // element gives an entry with no field set.
  FA3_READ(name, c.optional("PelnaNazwa", text(FA3_TEXT_256)));
  r.PelnaNazwa = std::move(name);
  FA3_READ(krs, c.optional("KRS", text(FA3_KRS)));
  r.KRS = std::move(krs);
  FA3_READ(regon, c.optional("REGON", text(FA3_REGON)));
  r.REGON = std::move(regon);
  FA3_READ(bdo, c.optional("BDO", text(FA3_BDO)));
  r.BDO = std::move(bdo);
  FA3_CHECK(c.finish());
  return r;
}

Read<Stopka> read_fa3_footer(const XmlElement& e) {
  Children c(e);
  Stopka s;
  FA3_READ(info, c.list("Informacje", read_fa3_footer_information));
  s.Informacje = std::move(info);
  FA3_READ(registers, c.list("Rejestry", read_fa3_footer_registers));
  s.Rejestry = std::move(registers);
  FA3_CHECK(c.finish());
  return s;
}

auto key_value(std::string_view key_name, std::string_view value_name) {
  // The returned reader keeps views of the names, not copies of the characters, so the names have
  // to outlive it. The callers in this namespace pass string literals, which do.
  return [key_name, value_name](const XmlElement& e) -> Read<KeyValueText> {
    Children c(e);
    KeyValueText kv;
    FA3_READ(key, c.required(key_name, text(FA3_TEXT_256)));
    kv.key = std::move(key);
    FA3_READ(value, c.required(value_name, text(FA3_TEXT_256)));
    kv.value = std::move(value);
    FA3_CHECK(c.finish());
    return kv;
  };
}

// The texts of one element's run of `cell_name` children (at least one).
auto cells(std::string_view cell_name, const XsdFacets& facets) {
  // The facets are captured by reference, so the object passed in has to outlive the reader; a
  // temporary would leave it dangling. The cell name is a view under the same rule.
  return [cell_name, &facets](const XmlElement& e) -> Read<std::vector<std::string>> {
    Children c(e);
    // The minimum of 1 applies within an element that is present: a Wiersz, Suma or Tekst without
    // a cell is an error, even where the element itself may be left out.
    FA3_READ(items, c.list(cell_name, text(facets), 1));
    FA3_CHECK(c.finish());
    return items;
  };
}

Read<Kol> read_fa3_table_column(const XmlElement& e) {
  // The type is an attribute, which the child cursor does not deal with, so it is looked up
  // directly and settled before the children are read.
  const XmlAttribute* type = e.find_attribute("Typ");
  // Absence is reported apart from a bad value, and before the pointer is used below. The message
  // is in Polish and carries the line of the element.
  if (type == nullptr) return std::unexpected(CodecError::make("brak atrybutu Typ", e.line));
  Kol column;
  auto parsed = parse_fa3_column_type(type->value);
  if (!parsed) {
    // The parser supplies just a message, so the line is added here, and the @Typ prefix marks the
    // problem as lying in the attribute and not in a child.
    return std::unexpected(CodecError::make(std::move(parsed.error()), e.line).prepend("@Typ"));
  }
  column.Typ = *parsed;
  Children c(e);
  FA3_READ(name, c.required("NKom", text(FA3_TEXT_0_256)));
  column.NKom = std::move(name);
  FA3_CHECK(c.finish());
  return column;
}

Read<std::vector<Kol>> read_fa3_table_header(const XmlElement& e) {
  // The columns are returned as a bare vector, as TNaglowek has nothing else to hold; at least one
  // column is needed.
  Children c(e);
  FA3_READ(columns, c.list("Kol", read_fa3_table_column, 1));
  FA3_CHECK(c.finish());
  return columns;
}

Read<Tabela> read_fa3_table(const XmlElement& e) {
  Children c(e);
  Tabela t;
  FA3_READ(meta, c.list("TMetaDane", key_value("TKlucz", "TWartosc")));
  t.TMetaDane = std::move(meta);
  FA3_READ(description, c.optional("Opis", text(FA3_TEXT_512)));
  t.Opis = std::move(description);
  FA3_READ(header, c.required("TNaglowek", read_fa3_table_header));
  t.TNaglowek = std::move(header);
  // Each row becomes a vector of strings. The number of cells is not compared with the number of
  // columns here, so index rows by their own size.
  FA3_READ(rows, c.list("Wiersz", cells("WKom", FA3_TEXT_0_256), 1));
  t.Wiersz = std::move(rows);
  FA3_READ(sum, c.optional("Suma", cells("SKom", FA3_TEXT_0_256)));
  t.Suma = std::move(sum);
  FA3_CHECK(c.finish());
  return t;
}

Read<BlokDanych> read_fa3_data_block(const XmlElement& e) {
  Children c(e);
  BlokDanych b;
  FA3_READ(heading, c.optional("ZNaglowek", text(FA3_TEXT_512)));
  b.ZNaglowek = std::move(heading);
  // At least one key and value pair is needed for a block, while the metadata of a table, read by
  // the same factory under other tags, may be empty.
  FA3_READ(meta, c.list("MetaDane", key_value("ZKlucz", "ZWartosc"), 1));
  b.MetaDane = std::move(meta);
  FA3_READ(paragraphs, c.optional("Tekst", cells("Akapit", FA3_TEXT_512)));
  b.Tekst = std::move(paragraphs);
  FA3_READ(tables, c.list("Tabela", read_fa3_table));
  b.Tabela = std::move(tables);
  FA3_CHECK(c.finish());
  return b;
}

Read<Zalacznik> read_fa3_attachment(const XmlElement& e) {
  Children c(e);
  Zalacznik z;
  // If the attachment is present it needs at least one block; an invoice without an attachment
  // leaves out the whole element.
  FA3_READ(blocks, c.list("BlokDanych", read_fa3_data_block, 1));
  z.BlokDanych = std::move(blocks);
  FA3_CHECK(c.finish());
  return z;
}

}  // namespace

Read<Faktura> read_faktura(const XmlElement& root) {
  // Looks at the children of root and not at its own name or namespace, so whoever calls it
  // directly has to pass the right element. The top-level parts are read in fixed order, header
  // and both parties before the body, and the first error ends the reading.
  Children c(root);
  Faktura d;
  FA3_READ(header, c.required("Naglowek", read_fa3_header));
  d.Naglowek = std::move(header);
  FA3_READ(seller, c.required("Podmiot1", read_fa3_seller));
  d.Podmiot1 = std::move(seller);
  FA3_READ(buyer, c.required("Podmiot2", read_fa3_buyer));
  d.Podmiot2 = std::move(buyer);
  FA3_READ(third_parties, c.list("Podmiot3", read_fa3_third_party));
  d.Podmiot3 = std::move(third_parties);
  FA3_READ(authorised, c.optional("PodmiotUpowazniony", read_fa3_authorised_party));
  d.PodmiotUpowazniony = std::move(authorised);
  FA3_READ(body, c.required("Fa", read_fa3_invoice_body));
  d.Fa = std::move(body);
  FA3_READ(footer, c.optional("Stopka", read_fa3_footer));
  d.Stopka = std::move(footer);
  FA3_READ(attachment, c.optional("Zalacznik", read_fa3_attachment));
  d.Zalacznik = std::move(attachment);
  FA3_CHECK(c.finish());
  return d;
}

Read<Faktura> read_fa3_document(std::string_view xml) {
  // The expected namespace and root name go along with the callback, so the details of this format
  // stay here and the shared code handles the document as a whole.
  return read_invoice_document(xml, kFa3Namespace, kFakturaRootName, read_faktura);
}

}  // namespace vestrano::invoice_xml::fa3
