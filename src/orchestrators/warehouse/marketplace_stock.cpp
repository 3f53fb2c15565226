// The marketplace step of the stock push.
#include "orchestrators/warehouse/marketplace_stock.hpp"

#include <array>
#include <chrono>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "net/http_client.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/common/platform_errors.hpp"
#include "platforms/erli/api/products.hpp"
#include "platforms/inpost_merchant/stock_records.hpp"
#include "server/carrier_settings.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::stock_sync {

namespace {

using namespace std::chrono_literals;
namespace im = inpost_merchant;

// The answer when a write was accepted but the marketplace did not show the requested stock. It
// differs from a refusal: the new stock may still take effect later.
std::unexpected<AppError> unconfirmed() { return fail(err::code_error(err::warehouse_stock_unconfirmed)); }
std::unexpected<AppError> offer_missing() { return fail(err::code_error(err::warehouse_offer_missing)); }
// Returned by push before a client is made, so a quantity over the limit never reaches the
// marketplace.
std::unexpected<AppError> over_limit() { return fail(err::code_error(err::request_rejected)); }

// Erli shows the new stock when "stock" is a whole, non-negative JSON number equal to it.
bool erli_shows_stock(const nlohmann::json& product, std::int64_t quantity) {
  if (!product.is_object()) return false;
  auto it = product.find("stock");
  // The type must be an integer, so 5.0 and "5" do not count as 5.
  if (it == product.end() || !it->is_number_integer()) return false;
  // The JSON library keeps parsed non-negative integers as unsigned. Comparing them unsigned
  // avoids squeezing a value above the signed 64-bit range into a signed one.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() == static_cast<std::uint64_t>(quantity);
  return it->get<std::int64_t>() == quantity;
}

// Gives an unreadable answer the same error type as a failed request, so both pass through
// inpost_merchant_error_message and read alike to the seller.
im::InpostMerchantClientError invalid_merchant_json(std::string text) {
  im::InpostMerchantClientError error;
  error.kind = im::InpostMerchantClientError::Kind::InvalidJson;
  error.text = std::move(text);
  return error;
}

// The request keeps a pointer to the organisation's client, not a copy, so the organisation must
// outlive the sending of the request.
im::InpostMerchantRequest merchant_request(const im::InpostMerchantOrganizationContext& organization,
                                           std::string method, std::vector<std::string> path) {
  im::InpostMerchantRequest request;
  request.method = std::move(method);
  request.client = &organization.client;
  request.path = std::move(path);
  request.language = "pl";
  return request;
}

// Pending, and a value outside the listed ones, becomes InProgress, so an undecided command is
// never taken for a success.
platforms::OfferCommandStatus command_status(im::InpostMerchantCommandStatus status) {
  switch (status) {
    case im::InpostMerchantCommandStatus::Success: return platforms::OfferCommandStatus::Success;
    case im::InpostMerchantCommandStatus::Failure: return platforms::OfferCommandStatus::Error;
    case im::InpostMerchantCommandStatus::Pending: break;
  }
  return platforms::OfferCommandStatus::InProgress;
}

// Waits on the client's own clock when it has one, otherwise on the system clock. The wait
// suspends the coroutine and does not block the thread.
Task<void> pause(http::PolicyClock* clock, std::chrono::milliseconds delay) {
  http::PolicyClock& c = clock ? *clock : http::system_policy_clock();
  co_await c.sleep_until(c.now() + delay);
}

}  // namespace

// Confirms from the reply to the write itself, without a second read: the reply must be a finished
// offer, carry the same id and show the requested stock. The client is held by reference and must
// live until the task ends.
Task<Status> push_allegro_offer_stock(const platforms::AllegroApiClient& client, std::string external_id,
                                      std::int64_t quantity) {
  platforms::AllegroSaleProductOfferPatchRequestV1 change;
  platforms::AllegroSaleProductOffersRequestStock stock;
  // Narrows to 32 bits, so the limit check in push has to come before this call.
  stock.available = static_cast<std::int32_t>(quantity);
  change.stock = stock;
  auto written = co_await platforms::update_allegro_product_offer(client, external_id, change);
  if (!written) co_return fail(platforms::allegro_error_into_failure(written.error()));
  const auto* finished = std::get_if<platforms::AllegroDecoded<platforms::AllegroSaleProductOfferResponseV1>>(&*written);
  // Still processing when the 60 seconds ran out: not confirmed.
  if (!finished) co_return unconfirmed();
  const auto& offer = finished->record;
  // A reply without an id, or with another offer's id, proves nothing about this offer.
  if (!offer.id || *offer.id != external_id) co_return unconfirmed();
  const auto* shown = offer.stock.get();
  // Each level may be absent: the stock block, then the available count. Absence is treated like a
  // different number, so asking for 5 succeeds only when the reply shows 5.
  if (!shown || !shown->available || static_cast<std::int64_t>(*shown->available) != quantity) co_return unconfirmed();
  co_return Status{};
}

// Writes the stock and then reads the product back until it shows the new number, because the
// reply to the update is not used as proof.
Task<Status> push_erli_offer_stock(const erli::ErliClient& client, std::string external_id, std::int64_t quantity) {
  nlohmann::json body = {{"stock", quantity}, {"overrideFrozen", nlohmann::json::array({"stock"})}};
  auto updated = co_await erli::update_erli_product(client, external_id, std::move(body));
  if (!updated) co_return fail(updated.error().to_app_error());
  // Pauses before each of the four reads: they start after 0, 500, 1500 and 3500 ms of waiting in
  // total, not counting the requests. The first read follows the update at once, so a quick change
  // costs no delay.
  static constexpr std::array<std::chrono::milliseconds, 4> kWaits = {0ms, 500ms, 1000ms, 2000ms};
  for (const auto wait : kWaits) {
    if (wait > 0ms) co_await pause(client.clock, wait);
    auto product = co_await erli::fetch_erli_product(client, external_id);
    // A failed read ends the push with that error and is not tried again here, even though the
    // update was already accepted.
    if (!product) co_return fail(product.error().to_app_error());
    if (erli_shows_stock(product->value, quantity)) co_return Status{};
  }
  co_return unconfirmed();
}

// Works in four steps: read the offer for its unit, send the change as a bulk command, find this
// offer's command in the reply, and wait for that command to finish. An accepted PATCH alone is
// not success; the final command status decides.
Task<Status> push_inpost_merchant_offer_stock(const im::InpostMerchantOrganizationContext& organization,
                                              std::string offer_id, std::int64_t quantity) {
  const std::string& org = organization.organization_id;
  // The stock update must carry a unit as well as a number, so the unit is taken from the offer as
  // it stands now and sent back unchanged.
  auto read = merchant_request(organization, "GET", {"v1", "organizations", org, "offers", offer_id});
  auto offer = co_await im::send_inpost_merchant_request_with_policy(std::move(read));
  if (!offer) co_return fail(im::inpost_merchant_error_message(offer.error()));
  auto view = json::read<im::InpostMerchantOfferStockReply>(std::string_view(offer->body));
  if (!view) co_return fail(im::inpost_merchant_error_message(invalid_merchant_json(view.error().message)));

  // The typed id goes into the update and is later compared with the ids in the replies. push
  // passes the canonical text, which this parse expects.
  auto uuid = platforms::Uuid::parse(offer_id);
  if (!uuid) co_return offer_missing();
  // The endpoint takes a list; this push sends one entry, with the quantity narrowed to 32 bits
  // after the limit check in push.
  const std::vector<im::InpostMerchantOfferStockUpdate> updates = {
      im::InpostMerchantOfferStockUpdate{*uuid, im::InpostMerchantStock{static_cast<std::int32_t>(quantity), view->offer.stock.unit}}};
  auto command = merchant_request(organization, "PATCH", {"v1", "organizations", org, "offers", "stocks"});
  command.body = std::pair{json::write_text(updates), std::string("application/json")};
  auto sent = co_await im::send_inpost_merchant_request_with_policy(std::move(command));
  if (!sent) co_return fail(im::inpost_merchant_error_message(sent.error()));
  auto replies = json::read<std::vector<im::InpostMerchantOfferCommandDetails>>(std::string_view(sent->body));
  if (!replies) co_return fail(im::inpost_merchant_error_message(invalid_merchant_json(replies.error().message)));
  // Points into replies, which must stay alive while it is used. It stays null when no entry
  // matches, including for an empty list.
  const im::InpostMerchantOfferCommandDetails* mine = nullptr;
  for (const auto& reply : *replies)
    if (reply.offerId == *uuid) {
      mine = &reply;
      break;
    }
  // An answer that leaves this offer out is reported as unreadable, since there is no command
  // whose result could be waited for.
  if (!mine)
    co_return fail(im::inpost_merchant_error_message(invalid_merchant_json("odpowiedź bez komendy dla oferty")));

  const auto change = *mine;
  auto last = co_await im::wait_for_inpost_merchant_bulk_edit_command(organization.client, org, change);
  if (!last) co_return fail(im::inpost_merchant_error_message(last.error()));
  // Stays absent when the command reports no error list, which keeps that case distinct from an
  // empty list for the formatter.
  std::optional<std::vector<platforms::OfferCommandError>> errors;
  if (last->errors) {
    errors.emplace();
    for (const auto& e : *last->errors)
      errors->push_back({e.fieldName ? std::optional<std::string>(*e.fieldName) : std::nullopt, e.message});
  }
  auto failure = platforms::format_offer_command_failure(command_status(last->status),
                                                         err::warehouse_stock_unconfirmed, errors);
  // A text from the formatter is the failure; no text means the command succeeded.
  if (failure) co_return fail(AppError::message(std::move(*failure)));
  co_return Status{};
}

// Chooses the marketplace by its platform name and checks in a fixed order: the offer id, then the
// limit, then the client. The first two are local, so a bad id or quantity is reported even when
// the account cannot be reached.
Task<Status> MarketplaceStockPlatforms::push(std::string platform, std::int64_t account_id, std::string external_id,
                                             std::int64_t quantity) {
  const bool blank = platforms::trim_unicode(external_id).empty();
  if (platform == "allegro") {
    if (blank) co_return offer_missing();
    // The limit itself is allowed; only a larger quantity is refused. The same holds for the other
    // two platforms.
    if (quantity > kAllegroStockLimit) co_return over_limit();
    auto client = clients_.allegro(account_id);
    if (!client) co_return fail(std::move(client.error()));
    co_return co_await push_allegro_offer_stock(*client, std::move(external_id), quantity);
  }
  if (platform == "erli") {
    if (blank) co_return offer_missing();
    if (quantity > kErliStockLimit) co_return over_limit();
    auto client = clients_.erli(account_id);
    if (!client) co_return fail(std::move(client.error()));
    co_return co_await push_erli_offer_stock(*client, std::move(external_id), quantity);
  }
  if (platform == "inpost_merchant") {
    // Offer ids here are UUIDs, and a blank text fails this parse, so the blank test above is not
    // needed. The looser parse accepts what was stored, and to_string below brings it to the one
    // form used in the request path.
    auto uuid = platforms::Uuid::parse_any(platforms::trim_unicode(external_id));
    if (!uuid) co_return offer_missing();
    if (quantity > kInpostMerchantStockLimit) co_return over_limit();
    // Kept in this coroutine's frame across the call below, whose requests point to its client.
    auto organization = co_await clients_.inpost_merchant(account_id);
    if (!organization) co_return fail(std::move(organization.error()));
    auto canonical = uuid->to_string();
    co_return co_await push_inpost_merchant_offer_stock(*organization, std::move(canonical), quantity);
  }
  co_return fail(err::code_error(err::not_available));
}

// Builds the three client factories. They share one lookup that holds the app weakly, so these
// factories do not keep it running and find it anew on each call. Once the app is gone, or has no
// vendor context, they answer with server_unavailable.
MarketplaceStockClients make_marketplace_clients(std::weak_ptr<shell::AppHandle> app) {
  auto vendor_of = [app]() -> server::VendorContext* {
    auto running = app.lock();
    return running ? running->state().try_get<server::VendorContext>().get() : nullptr;
  };
  MarketplaceStockClients clients;
  clients.allegro = [vendor_of](std::int64_t account_id) -> Result<platforms::AllegroApiClient> {
    auto* vendor = vendor_of();
    if (!vendor) return fail(err::code_error(err::server_unavailable));
    return platforms::new_default_allegro_api_client(*vendor, account_id);
  };
  clients.erli = [vendor_of](std::int64_t account_id) -> Result<erli::ErliClient> {
    auto* vendor = vendor_of();
    if (!vendor) return fail(err::code_error(err::server_unavailable));
    // The settings are read on each call, so a faulty environment fails this push with its own
    // error and does not stop the factories from being made.
    auto settings = server::carrier_settings_from_env();
    if (!settings) return fail(std::move(settings.error()));
    return erli::new_erli_client(*vendor, http::shared_platform_client(), settings->erli_api_url, account_id);
  };
  // Resolving the organisation needs requests, so this factory is a coroutine, unlike the other
  // two. Its capture lives in the stored function and not in the coroutine frame, so the clients
  // must outlive the returned task.
  clients.inpost_merchant =
      [vendor_of](std::int64_t account_id) -> Task<Result<im::InpostMerchantOrganizationContext>> {
    auto* vendor = vendor_of();
    if (!vendor) co_return fail(err::code_error(err::server_unavailable));
    auto settings = server::carrier_settings_from_env();
    if (!settings) co_return fail(std::move(settings.error()));
    auto api = http::shared_platform_client();
    co_return co_await im::resolve_inpost_merchant_organization(*vendor, account_id, std::move(api),
                                                                settings->inpost_merchant_url);
  };
  return clients;
}

// Hands the factories to the push and returns it behind its interface, so callers depend on
// neither the clients nor the app.
std::shared_ptr<OfferStockPlatforms> make_marketplace_stock_platforms(std::weak_ptr<shell::AppHandle> app) {
  return std::make_shared<MarketplaceStockPlatforms>(make_marketplace_clients(std::move(app)));
}

}  // namespace vestrano::stock_sync
