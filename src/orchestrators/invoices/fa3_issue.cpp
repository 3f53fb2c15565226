/*
 * Turns an FA(3) draft into the columns, XML and references that the database layer stores, by
 * three routes: a draft for online sending, an invoice about to be sent, and an invoice issued
 * offline. The routes share one pattern: reject a draft without FA(3) content, load the account's
 * data, build the XML, summarise the draft through summarize_fa3_draft, and store as the last
 * step. The caller's issue time goes into both the XML builder and the creation time. The offline
 * route also checks the stored certificate and key first, and derives both verification links from
 * the hash of the XML it stores.
 */
#include "orchestrators/invoices/fa3_issue.hpp"

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/time.hpp"
#include "db/repository/invoices/invoices_sessions.hpp"
#include "invoice_xml/drafts/fa3_draft_builder.hpp"
#include "orchestrators/invoices/draft_totals.hpp"
#include "orchestrators/invoices/order_draft.hpp"
#include "platforms/ksef/crypto/certificate_files.hpp"
#include "platforms/ksef/crypto/primitives.hpp"
#include "platforms/ksef/crypto/qr_code.hpp"

namespace vestrano::invoices {

namespace {

namespace drafts = invoice_xml::drafts;
using db::invoices::InvoiceReferenceRow;
using db::invoices::InvoiceRelation;

InvoiceType invoice_type_of(drafts::Fa3DraftKind kind) {
  switch (kind) {
    case drafts::Fa3DraftKind::Vat: return InvoiceType::Vat;
    case drafts::Fa3DraftKind::Kor: return InvoiceType::Kor;
    case drafts::Fa3DraftKind::Zal: return InvoiceType::Zal;
    case drafts::Fa3DraftKind::Roz: return InvoiceType::Roz;
    case drafts::Fa3DraftKind::Upr: return InvoiceType::Upr;
    case drafts::Fa3DraftKind::KorZal: return InvoiceType::KorZal;
    case drafts::Fa3DraftKind::KorRoz: return InvoiceType::KorRoz;
  }
  return InvoiceType::Vat;
}

// An EU VAT number or another identifier yields nothing here, although party_identifier_and_name
// would return it; the callers compare or require a NIP proper.
std::optional<std::string> nip_of(const drafts::DraftParty& party) {
  if (const auto* nip = std::get_if<drafts::DraftTaxIdNip>(&party.taxId)) return nip->value;
  return std::nullopt;
}

// Loading the offline key can fail with the general key codes. These become their offline
// counterparts, so that the error points at the offline key; other codes pass unchanged.
std::string key_code(std::string code) {
  if (code == err::ksef_key_file) return std::string(err::ksef_offline_key_file);
  if (code == err::ksef_key_password) return std::string(err::ksef_offline_key_password);
  if (code == err::ksef_key_mismatch) return std::string(err::ksef_offline_key_mismatch);
  return code;
}

}  // namespace

Result<std::int64_t> amount_to_minor_units(const Decimal& amount, std::string_view currency) {
  const auto digits = currency_minor_unit_digits(currency);
  std::int64_t factor = 1;
  for (int i = 0; i < digits; ++i) factor *= 10;
  auto scaled = amount.checked_mul(Decimal::from_int(factor));
  auto minor = scaled ? scaled->to_int64(Rounding::HalfEven) : std::nullopt;
  if (!minor) return fail(AppError::message("kwota " + amount.to_string() + " poza zakresem"));
  return *minor;
}

Result<Decimal> sum_vat_amounts_in_pln(const std::vector<drafts::Fa3DraftVatRow>& rows, std::string_view currency) {
  Decimal sum;
  for (const auto& row : rows) {
    // For another currency, a row without a PLN amount adds nothing, so the VAT of groups that
    // compute_invoice_draft_totals gives no PLN value, such as Oss, stays out of the sum. If no
    // row has one, the result is zero and not an error.
    const auto& value = currency == "PLN" ? row.vat : row.vatPln;
    if (!value) continue;
    auto added = checked_decimal_add(sum, value->value);
    if (!added) return fail(std::move(added.error()));
    sum = *added;
  }
  return sum;
}

PartyColumns party_identifier_and_name(const drafts::DraftParty& party) {
  PartyColumns out{std::nullopt, party.name};
  // A VAT UE id is joined with its country in front, DE and 123456789 as DE123456789. The absent
  // id matches no branch and leaves the identifier empty. The cast spells out the alternatives, so
  // a new kind of id has to be added both there and as a branch.
  std::visit(
      [&](const auto& id) {
        using T = std::decay_t<decltype(id)>;
        if constexpr (std::is_same_v<T, drafts::DraftTaxIdNip>) out.identifier = id.value;
        else if constexpr (std::is_same_v<T, drafts::DraftTaxIdVatUe>) out.identifier = id.country + id.value;
        else if constexpr (std::is_same_v<T, drafts::DraftTaxIdOther>) out.identifier = id.value;
      },
      static_cast<const std::variant<drafts::DraftTaxIdNip, drafts::DraftTaxIdVatUe, drafts::DraftTaxIdOther,
                                     drafts::DraftTaxIdNone>&>(party.taxId));
  return out;
}

// Corrected invoices come first, then advances. An advance is recorded without an issue date.
std::vector<InvoiceReferenceRow> collect_fa3_draft_references(const drafts::Fa3Draft& fa3) {
  std::vector<InvoiceReferenceRow> out;
  if (fa3.correction)
    for (const auto& corrected : fa3.correction->corrected)
      out.push_back({InvoiceRelation::Corrects, corrected.ksefNumber, corrected.number,
                     corrected.issueDate.to_string()});
  for (const auto& advance : fa3.advanceInvoices)
    out.push_back({InvoiceRelation::Advance, advance.ksefNumber, advance.number, std::nullopt});
  return out;
}

Result<db::invoices::IssuedInvoiceFields> summarize_fa3_draft(const drafts::InvoiceDraft& draft,
                                                              std::string_view account_nip, std::string xml,
                                                              IssueTime now) {
  const auto* fa3 = draft.fa3();
  if (fa3 == nullptr) return fail(err::code_error(err::not_available));
  db::invoices::IssuedInvoiceFields f;
  const auto seller_nip = nip_of(draft.seller);
  const auto buyer_nip = nip_of(draft.buyer);
  // The seller is tested first, so an invoice with the account on both sides counts as Sales. A
  // party without a NIP has an empty optional, which equals no account NIP.
  f.subject = seller_nip == account_nip   ? db::InvoiceSubject::Sales
              : buyer_nip == account_nip ? db::InvoiceSubject::Purchases
                                         : db::InvoiceSubject::Other;
  f.invoice_type = invoice_type_of(fa3->kind);
  f.invoice_number = draft.number;
  f.issue_date = draft.issueDate.to_string();
  auto seller = party_identifier_and_name(draft.seller);
  auto buyer = party_identifier_and_name(draft.buyer);
  f.seller_identifier = std::move(seller.identifier);
  f.seller_name = std::move(seller.name);
  f.buyer_identifier = std::move(buyer.identifier);
  f.buyer_name = std::move(buyer.name);
  // Rows are added at full precision and rounded once at the end: 10.004 and 10.004 give 20.008,
  // stored as 20.01 with two minor digits, whereas rounding row by row would give 20.00.
  Decimal net;
  for (const auto& row : fa3->vat) {
    auto added = checked_decimal_add(net, row.net.value);
    if (!added) return fail(std::move(added.error()));
    net = *added;
  }
  auto net_minor = amount_to_minor_units(net, draft.currency);
  if (!net_minor) return fail(std::move(net_minor.error()));
  auto gross_minor = amount_to_minor_units(fa3->gross.value, draft.currency);
  if (!gross_minor) return fail(std::move(gross_minor.error()));
  auto vat = sum_vat_amounts_in_pln(fa3->vat, draft.currency);
  if (!vat) return fail(std::move(vat.error()));
  // Net and gross are in minor units of the draft's currency, but VAT is in those of PLN whatever
  // that currency is, so the three columns of a foreign-currency invoice cannot be expected to add
  // up.
  auto vat_minor = amount_to_minor_units(*vat, "PLN");
  if (!vat_minor) return fail(std::move(vat_minor.error()));
  f.net_minor = *net_minor;
  f.gross_minor = *gross_minor;
  f.vat_minor = *vat_minor;
  f.currency = draft.currency;
  f.xml = std::move(xml);
  f.references = collect_fa3_draft_references(*fa3);
  f.created_at = format_utc_seconds(now);
  return f;
}

Result<std::int64_t> prepare_fa3_invoice_online(db::Connection& conn, std::int64_t owner, std::int64_t account_id,
                                                std::optional<std::int64_t> draft_id,
                                                const drafts::InvoiceDraft& draft, IssueTime now,
                                                std::optional<std::int64_t> link_order) {
  if (draft.fa3() == nullptr) return fail(err::code_error(err::not_available));
  auto account_nip = db::invoices::load_ksef_account_nip(conn, owner, account_id);
  if (!account_nip) return fail(std::move(account_nip.error()));
  auto xml = drafts::build_fa3_xml_from_draft(draft, now);
  if (!xml) return fail(std::move(xml.error()));
  // A seller without a NIP fails here too, because an empty optional differs from the account's
  // NIP. The check follows the XML build, so a draft that the builder rejects reports the
  // builder's error first.
  if (nip_of(draft.seller) != *account_nip) return fail(err::code_error(err::integration_unknown_account));
  auto fields = summarize_fa3_draft(draft, *account_nip, std::move(*xml), now);
  if (!fields) return fail(std::move(fields.error()));
  db::invoices::InvoiceDraftRow row;
  row.invoice_number = fields->invoice_number;
  row.issue_date = fields->issue_date;
  row.seller_identifier = fields->seller_identifier;
  row.seller_name = fields->seller_name;
  row.buyer_identifier = fields->buyer_identifier;
  row.buyer_name = fields->buyer_name;
  row.net_minor = fields->net_minor;
  row.gross_minor = fields->gross_minor;
  row.currency = fields->currency;
  row.vat_minor = fields->vat_minor;
  row.created_at = fields->created_at;
  row.xml = std::move(fields->xml);
  row.references = std::move(fields->references);
  row.subject = fields->subject;
  row.invoice_type = fields->invoice_type;
  // The draft is stored in its editable form beside the XML built from the same object, so the two
  // describe the same invoice.
  return db::invoices::store_invoice_draft(conn, owner, account_id, draft_id, row,
                                           drafts::write_invoice_draft(draft), link_order);
}

Result<StoredForSending> store_fa3_invoice_for_sending(db::Connection& conn, std::int64_t owner,
                                                       std::int64_t account_id, const drafts::InvoiceDraft& draft,
                                                       IssueTime now, std::int64_t generation) {
  if (draft.fa3() == nullptr) return fail(err::code_error(err::not_available));
  auto account_nip = db::invoices::load_ksef_account_nip(conn, owner, account_id);
  if (!account_nip) return fail(std::move(account_nip.error()));
  auto xml = drafts::build_fa3_xml_from_draft(draft, now);
  if (!xml) return fail(std::move(xml.error()));
  // Unlike prepare_fa3_invoice_online, this accepts a seller other than the account, as long as it
  // has a NIP; summarize_fa3_draft then sets the subject accordingly.
  if (!nip_of(draft.seller)) return fail(AppError::fixed("FA(3) bez NIP-u sprzedawcy"));
  // The XML is copied here rather than moved, because the caller receives the same text in
  // StoredForSending.
  auto fields = summarize_fa3_draft(draft, *account_nip, *xml, now);
  if (!fields) return fail(std::move(fields.error()));
  auto stored = db::invoices::store_invoice_for_sending(conn, owner, account_id, *fields, generation);
  if (!stored) return fail(std::move(stored.error()));
  // The outer result carries a store failure; an empty value inside it is reported as an unknown
  // account.
  if (!*stored) return fail(err::code_error(err::integration_unknown_account));
  return StoredForSending{**stored, fields->invoice_number, fields->invoice_type, std::move(*xml)};
}

Result<std::int64_t> issue_fa3_invoice_offline(db::Connection& conn, std::int64_t owner, std::int64_t account_id,
                                               const drafts::InvoiceDraft& draft, IssueTime now,
                                               const OfflineIssueOptions& options) {
  if (draft.fa3() == nullptr) return fail(err::code_error(err::not_available));
  auto credentials = db::invoices::load_ksef_offline_credentials(conn, account_id, owner);
  if (!credentials) return fail(std::move(credentials.error()));
  if (!*credentials) return fail(err::code_error(err::integration_unknown_account));
  const auto& account = **credentials;
  if (!account.offline) return fail(err::code_error(err::ksef_offline_certificate_missing));
  const std::string certificate_der(account.offline->certificate_der.begin(), account.offline->certificate_der.end());
  auto certificate = ksef::load_ksef_certificate(certificate_der, ksef::kOfflineProfile);
  if (!certificate) return fail(err::code_error(certificate.error()));
  // A certificate whose end equals now already counts as expired.
  if (certificate->not_after <= now) return fail(err::code_error(err::ksef_offline_certificate_expired));
  const std::string key_bytes(account.offline->private_key.begin(), account.offline->private_key.end());
  // No password is passed: prepare_ksef_connect opens the key with its password when connecting
  // and hands on the loaded pkcs8_der for storing.
  auto key = ksef::load_ksef_private_key(key_bytes, std::nullopt, *certificate);
  if (!key) return fail(err::code_error(key_code(key.error())));

  auto xml = drafts::build_fa3_xml_from_draft(draft, now);
  if (!xml) return fail(std::move(xml.error()));
  const auto seller_nip = nip_of(draft.seller);
  if (!seller_nip) return fail(AppError::fixed("FA(3) bez NIP-u sprzedawcy"));

  // Both links are built from this hash, so it must come from the very text that is stored;
  // changing the XML after this point would break the match. It also has to be taken before the
  // XML is moved into the fields below.
  const std::string digest = ksef::sha256(*xml);
  std::string invoice_link = ksef::build_invoice_link(options.qr_base, *seller_nip, draft.issueDate.value, digest);
  auto certificate_link = ksef::build_certificate_link(options.qr_base, account.nip, *seller_nip,
                                                       certificate->serial_hex, digest, *key);
  if (!certificate_link) return fail(err::code_error(certificate_link.error()));

  auto fields = summarize_fa3_draft(draft, account.nip, std::move(*xml), now);
  if (!fields) return fail(std::move(fields.error()));
  db::invoices::OfflineInvoiceRow row{std::move(*fields), std::move(invoice_link), std::move(*certificate_link)};
  // The number is checked inside the store's write transaction, so a
  // concurrent issue can never keep the same number.
  auto stored = db::invoices::store_offline_invoice(conn, owner, account_id, row, options.order_id, options.reached);
  if (!stored) return fail(std::move(stored.error()));
  if (!*stored) return fail(err::code_error(err::integration_unknown_account));
  return **stored;
}

}  // namespace vestrano::invoices
