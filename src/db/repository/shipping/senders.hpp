#pragma once
// Senders: the seller's saved sender profiles (rows without an account) and
// the sender of a connected account, and the preparation of a carrier send
// that finds the sender to use and the place the parcel is handed over.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/platform_codes.hpp"
#include "db/pool.hpp"
#include "records/parcel_send.hpp"

namespace vestrano::db::shipping {

Result<std::vector<records::Sender>> list_senders(Connection& conn, std::int64_t owner);
// Stores the record as given (its id ignored) and answers it with the new id.
Result<records::Sender> add_sender(Connection& conn, std::int64_t owner, records::Sender sender);
Status update_sender(Connection& conn, std::int64_t owner, const records::Sender& sender);
Status delete_sender(Connection& conn, std::int64_t owner, std::string_view id);
// An optional sign and digits only, within 64 bits, else "err_sender_not_found".
Result<std::int64_t> parse_sender_id(std::string_view text);

// The fields a carrier needs of the place a parcel leaves from, which the
// sender form marks as required: the JSON names of those left blank (white
// space only counts as blank), in the form's order, where "companyOrName"
// stands for a company and a name both blank (one of them is enough). A
// saved profile needs its name on the list too.
std::vector<std::string> missing_sender_fields(const records::Sender& sender);
std::vector<std::string> missing_shipment_sender_fields(const records::ShipmentSender& sender);
// "err_sender_field_required" with the blank fields ({"field": [...]}), for
// a profile that is not to be stored; none when nothing is missing.
std::optional<AppError> sender_profile_refusal(const records::Sender& sender);

// The connected account of the owner: platform compared without letter case,
// account name exactly; none gives "err_integration_unknown_account".
Result<std::int64_t> find_platform_account_id(Connection& conn, std::int64_t owner, const ShipmentChannel& channel);

// The owner's connected accounts, by lower-cased platform, account name, id;
// the platform as stored.
Result<std::vector<ShipmentChannel>> list_owner_accounts(Connection& conn, std::int64_t owner);

// The sending platform: a marketplace, or a courier integration.
struct SendingPlatform {
  bool courier = false;
  std::optional<platforms::MarketplacePlatform> marketplace;
  std::optional<platforms::CourierIntegration> integration;
};
// The channel's platform name read as a marketplace, then as a courier
// integration; neither gives "err_not_available".
Result<SendingPlatform> read_sending_platform(std::string_view name);

// The account a shipping screen names, with the kind of its platform.
struct ShippingAccount {
  Db pool;
  std::int64_t account_id = 0;
  SendingPlatform platform;
};
// "err_not_available" for a platform that cannot send (no connection taken),
// "err_integration_unknown_account" for no connected account of that name.
Result<ShippingAccount> resolve_shipping_account(const Db& db, std::int64_t owner, const ShipmentChannel& channel);

struct SendParcelContext {
  std::int64_t order_id = 0;                     // meaningful only with an order
  std::optional<std::optional<std::string>> order_part;  // the order's marketplace id, when there is an order
  std::int64_t account_id = 0;
  std::optional<records::Sender> sender;
};

Result<SendParcelContext> read_account_sender(const Db& db, std::int64_t owner,
                                              const records::SendParcelCarrierParams& params,
                                              const SendingPlatform& platform);
// The arguments completed with the sender and the origin, or
// "err_shipment_sender_missing", or, for a sender without the address or
// phone the carrier needs, "err_shipment_sender_incomplete" naming the blank
// fields ({"field": [...]}): refused before anything is sent.
Result<records::SendParcelCarrierParams> check_shipment_sender(records::SendParcelCarrierParams params,
                                                               const SendParcelContext& context,
                                                               const SendingPlatform& platform);

// Whether the marketplace supplies the seller's address itself (Allegro, Erli).
bool platform_requires_sender_details(platforms::MarketplacePlatform platform);

}  // namespace vestrano::db::shipping
