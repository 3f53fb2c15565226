#include "orchestrators/invoices/invoice_details.hpp"

#include <utility>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "core/unicode_text.hpp"
#include "db/hooks.hpp"
#include "db/pool.hpp"
#include "invoice_xml/drafts/draft_values.hpp"
#include "invoice_xml/preview/preview_dispatch.hpp"
#include "invoice_xml/references/invoice_references.hpp"
#include "orchestrators/invoices/order_draft.hpp"
#include "platforms/ksef/api/client.hpp"
#include "platforms/ksef/api/sessions.hpp"
#include "platforms/ksef/crypto/qr_code.hpp"

namespace vestrano::invoices {
namespace {

using db::InvoiceStatus;
using db::invoices::InvoiceHeader;

InvoiceActionState enabled_if(bool condition) {
  return condition ? InvoiceActionState::Enabled : InvoiceActionState::Disabled;
}

InvoiceCapabilities capabilities_of(const InvoiceHeader& h, bool document_shown, bool xml_available) {
  const bool sales = h.subject == db::InvoiceSubject::Sales;
  const bool has_ksef = h.ksef_number.has_value();
  const bool sent_here = h.session_reference_number.has_value() && h.invoice_reference_number.has_value();
  InvoiceCapabilities c;

  if (sales && is_fa3_invoice_type(h.invoice_type)) {
    switch (h.status) {
      case InvoiceStatus::Draft:
      case InvoiceStatus::Pending:
      case InvoiceStatus::Processing: c.correct = InvoiceActionState::Disabled; break;
      case InvoiceStatus::Rejected: c.correct = InvoiceActionState::Hidden; break;
      case InvoiceStatus::Accepted: c.correct = has_ksef ? InvoiceActionState::Enabled : InvoiceActionState::Hidden;
    }
  }
  c.xml = (!xml_available && !has_ksef) ? InvoiceActionState::Disabled : InvoiceActionState::Enabled;
  c.fetchXml = (!document_shown && has_ksef) ? InvoiceActionState::Enabled : InvoiceActionState::Hidden;
  if (sales && has_ksef)
    c.upo = h.status == InvoiceStatus::Accepted
                ? enabled_if(sent_here || (!h.session_reference_number && h.upload_session_reference))
                : InvoiceActionState::Disabled;
  if (h.status == InvoiceStatus::Draft || h.status == InvoiceStatus::Pending) c.send = enabled_if(xml_available);
  if (h.status == InvoiceStatus::Processing) c.checkStatus = enabled_if(sent_here);
  return c;
}

std::vector<InvoiceHistoryEvent> history_of(const InvoiceHeader& h) {
  std::vector<InvoiceHistoryEvent> out;
  if (h.created_at) out.push_back({*h.created_at, InvoiceHistoryEventKind::Created, std::nullopt});
  auto settled = [&] {
    if (h.status == InvoiceStatus::Accepted) {
      const auto& at = h.settled_at ? h.settled_at : h.permanent_storage_date;
      if (at) out.push_back({*at, InvoiceHistoryEventKind::Accepted, std::nullopt});
    } else if (h.status == InvoiceStatus::Rejected && h.settled_at) {
      out.push_back({*h.settled_at, InvoiceHistoryEventKind::Rejected, h.status_message});
    }
  };
  if (h.sent_at) {
    out.push_back({*h.sent_at, InvoiceHistoryEventKind::Sent, std::nullopt});
    if (h.status == InvoiceStatus::Pending && h.status_message)
      out.push_back({*h.sent_at, InvoiceHistoryEventKind::SendFailed, h.status_message});
    else if (h.status == InvoiceStatus::Processing)
      out.push_back({*h.sent_at, InvoiceHistoryEventKind::Processing, std::nullopt});
    else
      settled();
  } else {
    settled();
  }
  return out;
}

InvoiceRelationView relation_of(const db::invoices::RelatedInvoice& r) {
  if (r.relation == db::invoices::InvoiceRelation::Corrects)
    return r.reverse ? InvoiceRelationView::CorrectedBy : InvoiceRelationView::Corrects;
  return r.reverse ? InvoiceRelationView::Settles : InvoiceRelationView::Advance;
}

invoice_xml::InvoicePreviewAmount amount_of(std::int64_t minor, std::string_view currency) {
  auto value = Decimal::parse(minor_units_text(minor, currency));
  return {value.value_or(Decimal{}), std::string(currency)};
}

// Code I rebuilt from the header: seller NIP, issue date and the document hash.
std::optional<std::string> rebuilt_invoice_link(const InvoiceHeader& h, std::string_view qr_base) {
  if (!h.seller_identifier || h.seller_identifier->empty() || !h.invoice_hash) return std::nullopt;
  auto day = invoice_xml::drafts::DraftDate::parse(h.issue_date);
  if (!day) return std::nullopt;
  auto digest = base64::decode(*h.invoice_hash);
  if (!digest) return std::nullopt;
  return ksef::build_invoice_link(qr_base, *h.seller_identifier, day->value, *digest);
}

}  // namespace

std::string_view invoice_form_code(InvoiceType type) {
  switch (type) {
    case InvoiceType::VatRr:
    case InvoiceType::KorVatRr: return "FA_RR (1)";
    case InvoiceType::VatPef:
    case InvoiceType::VatPefSp: return "PEF (3)";
    case InvoiceType::KorPef: return "PEF_KOR (3)";
    default: return "FA (3)";
  }
}

bool is_fa3_invoice_type(InvoiceType type) {
  switch (type) {
    case InvoiceType::Vat:
    case InvoiceType::Zal:
    case InvoiceType::Kor:
    case InvoiceType::Roz:
    case InvoiceType::Upr:
    case InvoiceType::KorZal:
    case InvoiceType::KorRoz: return true;
    default: return false;
  }
}

std::string minor_units_text(std::int64_t minor, std::string_view currency) {
  const int digits = currency_minor_unit_digits(currency);
  const bool negative = minor < 0;
  // Through unsigned arithmetic, so the smallest 64-bit value has a magnitude.
  const std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(minor) + 1 : static_cast<std::uint64_t>(minor);
  std::string text = std::to_string(magnitude);
  if (digits > 0) {
    if (text.size() <= static_cast<std::size_t>(digits)) text.insert(0, static_cast<std::size_t>(digits) + 1 - text.size(), '0');
    text.insert(text.size() - static_cast<std::size_t>(digits), 1, '.');
  }
  if (negative) text.insert(0, 1, '-');
  return text;
}

InvoiceDocumentResult build_invoice_document(const InvoiceHeader& header, const std::optional<std::string>& xml) {
  if (!xml) return {std::nullopt, InvoiceDocumentIssue{InvoiceDocumentIssueKind::Missing, std::nullopt}};
  auto preview = invoice_xml::build_invoice_preview_from_xml(header.invoice_type, *xml);
  if (!preview)
    return {std::nullopt, InvoiceDocumentIssue{InvoiceDocumentIssueKind::Unreadable, preview.error().to_string()}};
  return {std::move(*preview), std::nullopt};
}

std::vector<InvoiceQrCode> build_invoice_qr_codes(const InvoiceHeader& header,
                                                  const db::invoices::StoredInvoiceDocument& stored,
                                                  std::string_view qr_base) {
  std::vector<InvoiceQrCode> out;
  auto link = stored.qr_offline_url ? stored.qr_offline_url : rebuilt_invoice_link(header, qr_base);
  if (link) {
    if (auto svg = ksef::encode_qr_svg(*link))
      out.push_back({InvoiceQrKind::Invoice, *link, std::move(*svg), header.ksef_number.value_or("OFFLINE")});
  }
  if (stored.qr_certificate_url) {
    if (auto svg = ksef::encode_qr_svg(*stored.qr_certificate_url))
      out.push_back({InvoiceQrKind::Certificate, *stored.qr_certificate_url, std::move(*svg), "CERTYFIKAT"});
  }
  return out;
}

InvoiceDetails build_invoice_details(const InvoiceHeader& h, InvoiceDocumentResult document, bool xml_available,
                                     std::vector<InvoiceQrCode> qr,
                                     const std::vector<db::invoices::RelatedInvoice>& related) {
  InvoiceDetails d;
  d.id = std::to_string(h.id);
  d.invoiceNumber = h.invoice_number;
  d.type = h.invoice_type;
  d.status = h.status;
  d.invoicingMode = h.invoicing_mode;
  d.statusMessage = h.status_message;

  auto& k = d.ksef;
  k.ksefNumber = h.ksef_number;
  k.formCode = std::string(invoice_form_code(h.invoice_type));
  k.issueDate = h.issue_date;
  k.invoicingDate = h.invoicing_date;
  k.acquisitionDate = h.acquisition_date;
  k.permanentStorageDate = h.permanent_storage_date;
  k.net = amount_of(h.net_minor, h.currency);
  k.vat = amount_of(h.vat_minor, "PLN");
  k.gross = amount_of(h.gross_minor, h.currency);
  if (document.document) {
    if (const auto* fa3 = std::get_if<invoice_xml::InvoicePreviewFa3Content>(&*document.document->content)) {
      k.isSelfInvoicing = fa3->fa3.annotations.selfBilling;
      k.hasAttachment = !fa3->fa3.attachment.empty();
    }
  }
  k.invoiceHash = h.invoice_hash;
  k.correctedInvoiceHash = h.corrected_invoice_hash;

  d.capabilities = capabilities_of(h, document.document.has_value(), xml_available);
  d.document = std::move(document.document);
  d.documentIssue = std::move(document.issue);
  d.history = history_of(h);
  d.related.reserve(related.size());
  for (const auto& r : related)
    d.related.push_back({std::to_string(r.id), r.invoice_number, r.ksef_number, r.issue_date, relation_of(r)});
  d.qr = std::move(qr);
  return d;
}

Expected<std::int64_t, std::string> parse_invoice_id(std::string_view text) {
  auto id = parse_order_id(text);
  if (!id) return std::unexpected(std::string(err::invoice_not_found));
  return *id;
}

std::string invoice_file_stem(std::string_view invoice_number) {
  std::string replaced;
  ksef::replace_unsafe_file_name_chars(invoice_number, replaced);
  // Trailing full stops and blanks together: a name made only of them is empty.
  std::string stem = trim_unicode(replaced);
  while (!stem.empty() && stem.back() == '.') {
    stem.pop_back();
    stem = trim_unicode(stem);
  }
  if (stem.empty()) return "faktura";
  return stem;
}

Task<Expected<std::string, std::string>> fetch_invoice_xml_from_ksef(Runtime& runtime, db::Db db,
                                                                     const InvoiceHeader& header, std::int64_t owner) {
  if (!header.ksef_number) co_return std::unexpected(std::string(err::invoice_no_ksef_number));
  auto client = ksef::new_shared_ksef_api_client(ksef::KsefAccountContext{
      .db = db, .blocking = &runtime.blocking(), .owner = owner, .credential_id = header.credential_id});
  if (!client) co_return std::unexpected(client.error().user_text());
  const std::string ksef_number = *header.ksef_number;
  auto xml = co_await ksef::download_ksef_invoice_xml(*client, ksef_number);
  if (!xml) co_return std::unexpected(xml.error().user_text());

  std::vector<db::invoices::InvoiceReferenceRow> references;
  if (auto found = invoice_xml::read_invoice_references_from_xml(header.invoice_type, *xml)) {
    for (auto& r : *found)
      references.push_back({r.relation == invoice_xml::InvoiceReferenceRelation::Corrects
                                ? db::invoices::InvoiceRelation::Corrects
                                : db::invoices::InvoiceRelation::Advance,
                            std::move(r.ksef_number), std::move(r.invoice_number), std::move(r.issue_date)});
  }
  auto store = [db, owner, id = header.id, text = *xml, references = std::move(references)]() -> Status {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return db::invoices::store_invoice_xml(**conn, owner, id, text, references);
  };
  auto stored = co_await run_blocking(runtime.blocking(), std::move(store));
  if (!stored) co_return std::unexpected(db::map_db_task_error("invoices/details", stored.error()));
  co_return std::move(*xml);
}

}  // namespace vestrano::invoices
