#pragma once
// The owner's invoice sellers (invoice_sellers): the seller data an invoice
// issued from an order carries, one seller per NIP, and the KSeF account of
// the same NIP through which its invoices go.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "invoice_xml/drafts/order_invoice_inputs.hpp"
#include "records/invoices.hpp"

namespace vestrano::db::invoices {

// A seller as stored: the NIP normalised, the texts trimmed.
struct SellerFields {
  std::string nip;
  std::string name;
  std::string street;
  std::string postal_code;
  std::string city;
  bool cash_method = false;
};

enum class SellerUpdateOutcome { Updated, NotFound, NipTaken };

Result<std::vector<records::InvoiceSeller>> load_invoice_sellers(Connection& conn, std::int64_t owner);
Result<std::optional<records::InvoiceSeller>> load_invoice_seller(Connection& conn, std::int64_t owner,
                                                                  std::int64_t seller_id);
// None when the owner already has a seller with the NIP.
Result<std::optional<std::int64_t>> insert_invoice_seller(Connection& conn, std::int64_t owner,
                                                          const SellerFields& seller);
Result<SellerUpdateOutcome> update_invoice_seller(Connection& conn, std::int64_t owner, std::int64_t seller_id,
                                                  const SellerFields& seller);
Result<bool> remove_invoice_seller(Connection& conn, std::int64_t owner, std::int64_t seller_id);
// The not disconnected KSeF account of the seller's NIP (in any status).
Result<std::optional<std::int64_t>> load_invoice_seller_ksef_account(Connection& conn, std::int64_t owner,
                                                                     std::int64_t seller_id);
// Normalises and saves (insert without an id, update with one) and reads the
// seller back. Failures of the input: "err_invoice_seller_invalid",
// "err_invoice_seller_not_found", "err_invoice_seller_nip_taken".
Result<records::InvoiceSeller> store_invoice_seller(Connection& conn, std::int64_t owner,
                                                    const invoice_xml::drafts::InvoiceSellerInput& input);

}  // namespace vestrano::db::invoices
