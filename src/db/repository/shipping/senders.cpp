/*
 * Keeps sender profiles in the senders table and works out which sender a carrier shipment leaves
 * with. Rows whose account_id is NULL are the owner's saved profiles, which the list, add, update
 * and delete functions are confined to; a row with an account_id is that account's own sender. For
 * a send, read_sending_platform classifies the channel, read_account_sender then gathers the
 * account, order and fallback sender into a SendParcelContext, and check_shipment_sender merges
 * that context into the parameters. The last two must get the same SendingPlatform, because both
 * use it to decide whether a sender is needed at all.
 */
#include "db/repository/shipping/senders.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "db/repository/orders/order_details.hpp"
#include "db/sqlite.hpp"
#include "core/platform_names.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::db::shipping {

namespace {

// read_sender_row reads these columns by index, so their order here and the indexes there must
// change together.
constexpr std::string_view kSenderColumns =
    "id, label, name, company, phone, email, street, postal_code, city, province, country";

// Turns one row selected with kSenderColumns into a Sender. The first column that cannot be read
// ends the row with that column's error, so no half-filled record is returned.
Result<records::Sender> read_sender_row(const Row& row) {
  records::Sender sender;
  auto id = row.column_i64(0);
  if (!id) return fail(std::move(id.error()));
  sender.id.value = std::to_string(*id);
  std::string* texts[] = {&sender.label, &sender.name,  &sender.company,
                          &sender.phone, &sender.email, &sender.street};
  // The six texts sit next to each other in both the select list and the array, with the id before
  // them, hence the offset of one. For i = 3 the column is 4, phone, and texts[3] points at
  // sender.phone.
  for (int i = 0; i < 6; ++i) {
    auto text = row.column_text(1 + i);
    if (!text) return fail(std::move(text.error()));
    *texts[i] = std::move(*text);
  }
  auto postal = row.column_optional_text(7);
  if (!postal) return fail(std::move(postal.error()));
  // A NULL postal code leaves the field unset, which missing_place_fields later counts as missing.
  // Province is read the same way, but no check here demands it.
  if (*postal) sender.postalCode = std::move(**postal);
  auto city = row.column_text(8);
  if (!city) return fail(std::move(city.error()));
  sender.city = std::move(*city);
  auto province = row.column_optional_text(9);
  if (!province) return fail(std::move(province.error()));
  if (*province) sender.province = std::move(**province);
  auto country = row.column_text(10);
  if (!country) return fail(std::move(country.error()));
  sender.country = std::move(*country);
  return sender;
}

// Converts the JSON layer's optional into a std::optional, the form that the missing-field check,
// the SQL parameters and the shipment address take.
std::optional<std::string> opt_text(const json::Opt<std::string, json::OmitNone>& value) {
  if (value) return *value;
  return std::nullopt;
}

bool blank(std::string_view text) { return platforms::trim_unicode(text).empty(); }

// Who the parcel comes from (a company or a person: one of the two is
// enough, and a carrier refuses a sender with neither), then the address and
// phone it leaves with, in the form's order.
std::vector<std::string> missing_place_fields(std::string_view name, std::string_view company, std::string_view street,
                                              const std::optional<std::string>& postal_code, std::string_view city,
                                              std::string_view phone) {
  std::vector<std::string> missing;
  // Only both being blank is reported, and as one entry. A sender with a company, street and city
  // but no name, postal code or phone gives ["postalCode", "phone"].
  if (blank(name) && blank(company)) missing.emplace_back("companyOrName");
  if (blank(street)) missing.emplace_back("street");
  if (!postal_code || blank(*postal_code)) missing.emplace_back("postalCode");
  if (blank(city)) missing.emplace_back("city");
  if (blank(phone)) missing.emplace_back("phone");
  return missing;
}

}  // namespace

std::vector<std::string> missing_sender_fields(const records::Sender& sender) {
  auto missing = missing_place_fields(sender.name, sender.company, sender.street, opt_text(sender.postalCode),
                                      sender.city, sender.phone);
  // The label goes to the front, ahead of the place fields already collected, because the list
  // follows the form's order. A shipment's sender is not checked for a label, so the shared helper
  // leaves it out.
  if (blank(sender.label)) missing.insert(missing.begin(), "label");
  return missing;
}

// Applies the same rules as a saved profile, minus the label, to the nested party and address of a
// shipment's sender.
std::vector<std::string> missing_shipment_sender_fields(const records::ShipmentSender& sender) {
  const auto& party = sender.party.value;
  const auto& address = party.address.value;
  return missing_place_fields(party.name, party.company, address.street, address.postalCode, address.city, party.phone);
}

// Validation is separate from storage: add_sender and update_sender do not call this, so a caller
// that wants incomplete profiles refused has to ask here first.
std::optional<AppError> sender_profile_refusal(const records::Sender& sender) {
  auto missing = missing_sender_fields(sender);
  if (missing.empty()) return std::nullopt;
  return err::code_with_detail_error(err::sender_field_required, {{"field", std::move(missing)}});
}

Result<std::int64_t> parse_sender_id(std::string_view text) {
  auto id = orders::parse_order_id_text(text);
  // The parser's own error is dropped, so a malformed id and an id with no row give the caller the
  // same answer.
  if (!id) return fail(err::code_error(err::sender_not_found));
  return *id;
}

// Ordering by id makes the result stable, and read_account_sender relies on it: the first element,
// the profile with the lowest id, is its default sender.
Result<std::vector<records::Sender>> list_senders(Connection& conn, std::int64_t owner) {
  auto rows = query_row_list(conn,
                             fmt::format("SELECT {} FROM senders WHERE owner_id = ?1 AND account_id IS NULL ORDER BY id",
                                         kSenderColumns),
                             {owner}, read_sender_row);
  if (!rows) return fail(std::move(rows.error()).context("odczyt zapisanych nadawców"));
  return std::move(*rows);
}

Result<records::Sender> add_sender(Connection& conn, std::int64_t owner, records::Sender sender) {
  // Unset optional texts are bound as empty optionals instead of empty strings, so that
  // read_sender_row finds them unset again.
  const auto postal = opt_text(sender.postalCode);
  const auto province = opt_text(sender.province);
  auto id = query_one_row(conn,
                          "INSERT INTO senders (owner_id, account_id, label, name, company, phone, email, street, "
                          "postal_code, city, province, country) "
                          "VALUES (?1, NULL, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) RETURNING id",
                          {owner, sender.label, sender.name, sender.company, sender.phone, sender.email, sender.street,
                           Param(postal), sender.city, Param(province), sender.country},
                          [](const Row& row) { return row.column_i64(0); });
  if (!id) return fail(std::move(id.error()).context("dodanie nadawcy"));
  // The argument is this function's own copy, so it can be completed with the generated id and
  // returned without reading the row back.
  sender.id.value = std::to_string(*id);
  return sender;
}

// Replaces the whole profile: the statement sets every text column, so an optional field left
// unset in the record clears what was stored. Callers must pass the full record, not just the
// changes.
Status update_sender(Connection& conn, std::int64_t owner, const records::Sender& sender) {
  auto id = parse_sender_id(sender.id.value);
  if (!id) return fail(std::move(id.error()));
  const auto postal = opt_text(sender.postalCode);
  const auto province = opt_text(sender.province);
  auto changed = conn.execute(
      "UPDATE senders SET label = ?3, name = ?4, company = ?5, phone = ?6, email = ?7, street = ?8, "
      "postal_code = ?9, city = ?10, province = ?11, country = ?12 "
      "WHERE id = ?1 AND owner_id = ?2 AND account_id IS NULL",
      {*id, owner, sender.label, sender.name, sender.company, sender.phone, sender.email, sender.street, Param(postal),
       sender.city, Param(province), sender.country});
  if (!changed) return fail(std::move(changed.error()).context(fmt::format("edycja nadawcy {}", *id), TextOrigin::Built));
  // SQLite counts matched rows even when the new values equal the old, so saving an unchanged
  // profile still succeeds. Zero means that no saved profile of this owner has the id; another
  // owner's row or an account's own sender ends here too.
  if (*changed == 0) return fail(err::code_error(err::sender_not_found));
  return {};
}

Status delete_sender(Connection& conn, std::int64_t owner, std::string_view text) {
  auto id = parse_sender_id(text);
  if (!id) return fail(std::move(id.error()));
  // The owner and NULL account conditions belong in the statement itself, since the id comes from
  // the caller. They keep a delete from reaching another owner's profile or the sender tied to an
  // account.
  auto deleted =
      conn.execute("DELETE FROM senders WHERE id = ?1 AND owner_id = ?2 AND account_id IS NULL", {*id, owner});
  if (!deleted)
    return fail(std::move(deleted.error()).context(fmt::format("usunięcie nadawcy {}", *id), TextOrigin::Built));
  if (*deleted == 0) return fail(err::code_error(err::sender_not_found));
  return {};
}

// Finds the account in one of two ways: by integration id when the channel has one, otherwise by
// platform and account name. Both ways skip disconnected accounts and other owners' accounts.
Result<std::int64_t> find_platform_account_id(Connection& conn, std::int64_t owner, const ShipmentChannel& channel) {
  // The account the seller picked, by its integration: of two of one name,
  // exactly that one (its platform still has to be the channel's).
  if (channel.integrationId) {
    auto id = query_optional_row(conn,
                                 "SELECT id FROM accounts WHERE owner_id = ?1 AND integration_id = ?2 "
                                 "AND lower(platform) = lower(?3) AND disconnected_at IS NULL",
                                 {owner, *channel.integrationId, channel.platform},
                                 [](const Row& row) { return row.column_i64(0); });
    if (!id)
      return fail(std::move(id.error())
                      .context(fmt::format("Nie udało się wczytać konta {}/{}", channel.platform, channel.account),
                               TextOrigin::Built));
    // The outer result tells whether the query worked, the inner optional whether a row matched.
    // There is no fallback to the account name here, so a stale integration id cannot land on a
    // different account.
    if (!*id) return fail(err::code_error(err::integration_unknown_account));
    return **id;
  }
  // Two rows are enough to tell a unique match from an ambiguous one, so the query stops there: no
  // row is unknown, one is the answer, two are refused.
  auto ids = query_row_list(conn,
                            "SELECT id FROM accounts WHERE owner_id = ?1 AND lower(platform) = lower(?2) "
                            "AND account = ?3 AND disconnected_at IS NULL ORDER BY id LIMIT 2",
                            {owner, channel.platform, channel.account},
                            [](const Row& row) { return row.column_i64(0); });
  if (!ids)
    return fail(std::move(ids.error())
                    .context(fmt::format("Nie udało się wczytać konta {}/{}", channel.platform, channel.account),
                             TextOrigin::Built));
  if (ids->empty()) return fail(err::code_error(err::integration_unknown_account));
  // Two connected accounts of one name (told apart by the peer's identity)
  // are not told apart by the name the seller chose: neither is taken.
  if (ids->size() > 1) return fail(err::code_error(err::integration_account_ambiguous));
  return ids->front();
}

Result<SendingPlatform> read_sending_platform(std::string_view name) {
  SendingPlatform platform;
  // Marketplaces are tried first, so a name that both parsers accept counts as a marketplace. On
  // success exactly one of the two optionals is set, and courier is true only together with
  // integration.
  if (auto marketplace = platforms::parse_marketplace_platform(name)) {
    platform.marketplace = *marketplace;
    return platform;
  }
  if (auto integration = platforms::parse_courier_integration(name)) {
    platform.courier = true;
    platform.integration = *integration;
    return platform;
  }
  return fail(err::code_error(err::not_available));
}

// Accounts sharing a platform and name are listed separately, each with its integration id.
// Passing that id back in the channel is what lets find_platform_account_id choose between them.
Result<std::vector<ShipmentChannel>> list_owner_accounts(Connection& conn, std::int64_t owner) {
  auto rows = query_row_list(
      conn,
      "SELECT platform, account, integration_id FROM accounts WHERE owner_id = ?1 AND disconnected_at IS NULL "
      "ORDER BY lower(platform), account, id",
      {owner}, [](const Row& row) -> Result<ShipmentChannel> {
        auto platform = row.column_text(0);
        if (!platform) return fail(std::move(platform.error()));
        auto account = row.column_text(1);
        if (!account) return fail(std::move(account.error()));
        auto integration = row.column_i64(2);
        if (!integration) return fail(std::move(integration.error()));
        return ShipmentChannel{std::move(*platform), std::move(*account), *integration};
      });
  if (!rows) return fail(std::move(rows.error()).context("odczyt kont właściciela"));
  return std::move(*rows);
}

// The borrowed connection serves only the account lookup. The result holds the pool, so later
// steps take a connection of their own.
Result<ShippingAccount> resolve_shipping_account(const Db& db, std::int64_t owner, const ShipmentChannel& channel) {
  auto platform = read_sending_platform(channel.platform);
  if (!platform) return fail(std::move(platform.error()));
  auto conn = get_pooled_connection(db);
  if (!conn) return fail(std::move(conn.error()));
  auto account = find_platform_account_id(**conn, owner, channel);
  if (!account) return fail(std::move(account.error()));
  return ShippingAccount{db, *account, *platform};
}

bool platform_requires_sender_details(platforms::MarketplacePlatform platform) {
  return platform == platforms::MarketplacePlatform::Allegro || platform == platforms::MarketplacePlatform::Erli;
}

namespace {

// Decides whether a send may go without a sender. Couriers never qualify, nor does a marketplace
// outside platform_requires_sender_details. read_account_sender and check_shipment_sender share
// this test so that the lookup is skipped only where its result is not required.
bool marketplace_supplies_sender(const SendingPlatform& platform) {
  return !platform.courier && platform.marketplace && platform_requires_sender_details(*platform.marketplace);
}

}  // namespace

// Gathers what a send needs from the database over one connection and writes nothing. A missing
// sender is not an error at this stage: context.sender stays empty and check_shipment_sender
// decides what that means.
Result<SendParcelContext> read_account_sender(const Db& db, std::int64_t owner,
                                              const records::SendParcelCarrierParams& params,
                                              const SendingPlatform& platform) {
  auto conn = get_pooled_connection(db);
  if (!conn) return fail(std::move(conn.error()));
  SendParcelContext context;
  auto account = find_platform_account_id(**conn, owner, params.channel);
  if (!account) return fail(std::move(account.error()));
  context.account_id = *account;

  if (params.orderId) {
    auto order_id = orders::parse_order_id_text(*params.orderId);
    if (!order_id) return fail(err::code_error(err::order_not_found));
    auto source = orders::read_order_shipping_source(**conn, owner, *order_id);
    if (!source) return fail(std::move(source.error()));
    auto order_platform = platforms::parse_marketplace_platform(source->platform);
    // Applies to orders whose own platform is InpostMerchant, whatever platform sends the parcel.
    // The recipient's email must equal the buyer's after trimming and ignoring ASCII case; an
    // order with no buyer email, or a blank one, is not checked.
    if (order_platform && *order_platform == platforms::MarketplacePlatform::InpostMerchant && source->customer_email) {
      const auto buyer = platforms::trim_unicode(*source->customer_email);
      if (!buyer.empty() &&
          !platforms::equal_ascii_case_insensitive(platforms::trim_unicode(params.recipient.email), buyer))
        return fail(err::code_error(err::shipment_recipient_email));
    }
    context.order_id = *order_id;
    // Assigning here fills the outer optional, which is how later code can tell "no order" from
    // "an order without a marketplace id".
    context.order_part = source->external_order_id;
  }

  // A sender given in the parameters takes precedence, so nothing is looked up then. Otherwise the
  // account's own sender comes first and the owner's oldest saved profile by id second.
  if (!params.sender && !marketplace_supplies_sender(platform)) {
    auto own = query_optional_row(
        **conn,
        fmt::format("SELECT {} FROM senders WHERE account_id = ?1 AND owner_id = ?2", kSenderColumns),
        {context.account_id, owner}, read_sender_row);
    // A failed read stops the send. Treating it as "no account sender" would quietly ship under
    // the saved profile instead.
    if (!own)
      return fail(std::move(own.error())
                      .context(fmt::format("odczyt nadawcy konta {}", context.account_id), TextOrigin::Built));
    if (*own) {
      context.sender = std::move(**own);
    } else {
      auto saved = list_senders(**conn, owner);
      if (!saved) return fail(std::move(saved.error()));
      if (!saved->empty()) context.sender = std::move(saved->front());
    }
  }
  return context;
}

Result<records::SendParcelCarrierParams> check_shipment_sender(records::SendParcelCarrierParams params,
                                                               const SendParcelContext& context,
                                                               const SendingPlatform& platform) {
  // The parameters go back untouched here, so neither the field check nor the origin default below
  // applies. A sender given explicitly is still checked, even for these marketplaces.
  if (marketplace_supplies_sender(platform) && !params.sender) return params;
  if (!params.sender) {
    if (!context.sender) return fail(err::code_error(err::shipment_sender_missing));
    const auto& s = *context.sender;
    records::ShipmentSender sender;
    sender.id = s.id.value;
    sender.label = s.label;
    auto& party = sender.party.value;
    party.name = s.name;
    party.company = s.company;
    party.phone = s.phone;
    party.email = s.email;
    // The address is filled by position, so this order must match the declaration order of the
    // address fields.
    party.address.value = {s.street, opt_text(s.postalCode), s.city, opt_text(s.province), s.country};
    params.sender = std::move(sender);
  }
  // A sender without a name, its address or phone would reach the carrier blank (or,
  // where the carrier leaves out what is empty, as no sender at all).
  if (auto missing = missing_shipment_sender_fields(*params.sender); !missing.empty())
    return fail(err::code_with_detail_error(err::shipment_sender_incomplete, {{"field", std::move(missing)}}));
  // An origin chosen by the caller is kept. The default depends on the route, and the door variant
  // copies the sender's address, so this has to follow the steps that settle and check the sender.
  if (!params.origin) {
    if (params.route.from == records::ShipmentEndpoint::Point) {
      params.origin = records::SendParcelPlace(records::SendParcelPlacePoint{""});
    } else {
      params.origin = records::SendParcelPlace(records::SendParcelPlaceDoor{params.sender->party.value.address.value});
    }
  }
  return params;
}

}  // namespace vestrano::db::shipping
