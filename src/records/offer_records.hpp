#pragma once
// The offer records that the clients, the offers repository and the offer
// commands share: one stored offer as the editor loads and saves it, and the
// seller's proposed correction of a catalogue product.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "records/enum_codes.hpp"

namespace vestrano {

// One stored offer: its row in `offers` and its content in `offer_details`.
// A database row, not a wire record: members are named by their columns.
struct EditorOffer {
  std::optional<std::int64_t> id;  // none: a row not stored yet
  std::int64_t account_id = 0;
  ShipmentChannel channel;         // loaded only; it follows from the account
  std::optional<std::string> external_id;
  std::optional<std::int64_t> job_id;
  std::optional<std::int64_t> template_offer_id;
  std::string title;
  std::string sku;
  std::optional<std::string> thumbnail_url;
  std::optional<std::string> url;
  std::optional<db::OfferStatus> status;
  std::int64_t price_minor = 0;
  std::string currency;
  std::int64_t quantity = 0;
  std::optional<std::int64_t> vat_rate;
  bool assets_ready = false;
  std::optional<bool> has_images_listed;
  std::optional<std::string> error_message;
  std::optional<nlohmann::json> data;  // none: the offer has no content row
  friend bool operator==(const EditorOffer&, const EditorOffer&) = default;
};

// The correction of a catalogue product that the seller proposes (only read).
struct CatalogProposalInput {
  std::string productId;
  std::string name;
  json::Def<std::vector<std::string>> parameterIds;
  json::Def<std::vector<std::string>> eans;
  std::string note;
  json::Def<bool> notifyByEmail;
  friend bool operator==(const CatalogProposalInput&, const CatalogProposalInput&) = default;
};
JSON_RECORD_SHORT_ARRAY(CatalogProposalInput, productId, name, parameterIds, eans, note, notifyByEmail)

}  // namespace vestrano
