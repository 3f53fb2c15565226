#pragma once
// Stored shipments: the record of a parcel a carrier accepted (one shipment
// row, its parcel rows and the order marked shipped, all in one transaction),
// the manual tracking numbers a seller types in, and the owner check made
// before a parcel's label is opened.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/pool.hpp"

namespace vestrano::records {
struct SendParcelCarrierParams;
}

namespace vestrano::db::shipping {

struct SentParcel {
  std::string tracking_number;
  std::optional<std::string> tracking_url;
  std::optional<std::string> label;  // the label file's bytes as the carrier returned them
};

// What a carrier step hands over once the carrier accepted the shipment.
struct SentShipment {
  std::string carrier;
  std::string service_name;
  std::vector<SentParcel> parcels;
  std::optional<std::string> external_id;
  std::optional<std::string> master_number;
  bool cancellable = false;
  std::optional<bool> pickup_available;
};

// Its identifiers: the external id, the master number, then every parcel's
// tracking number, joined by ", " (repeats kept).
std::string sent_shipment_identifiers(const SentShipment& shipment);

struct StoredParcel {
  std::int64_t parcel_id = 0;
  std::optional<std::string> label;
};

// Takes its own pooled connection. A copy of the shipment that the
// separate-shipments sync stored without an order (same account and external
// id) is taken for the order instead of a new row, keeping its parcels. A
// failure writes "[send-parcel] nadana (...), ale niezapisana: ..." and
// answers err_shipment_sent_not_saved with the tracking numbers; nothing is
// stored then.
Result<std::vector<StoredParcel>> record_sent_shipment(const Db& db, std::int64_t owner, std::int64_t account_id,
                                                       std::optional<std::int64_t> order_id,
                                                       const records::SendParcelCarrierParams& params,
                                                       SentShipment shipment);

// The shipment stored for the account under the carrier's id: its parcels,
// in order (empty when none is stored), and its order (none for a shipment
// without one).
struct StoredShipment {
  std::vector<std::int64_t> parcel_ids;
  std::optional<std::int64_t> order_id;
};
Result<StoredShipment> read_stored_shipment(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                            std::string_view external_id);

Result<bool> parcel_belongs_to_owner(Connection& conn, std::int64_t parcel_id, std::int64_t owner);

// The texts as the front end sent them (untrimmed). The same carrier and
// number stored again for the order change nothing.
Status record_manual_shipment(Connection& conn, std::int64_t owner, std::string_view order_id_text,
                              std::string_view carrier, std::string_view tracking_number);

}  // namespace vestrano::db::shipping
