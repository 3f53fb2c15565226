/*
 * Reads marketplace data for the offer editor and lays live offers over stored ones. The lookups
 * check the client factory, get a client for the account and send the request, and a failure at
 * any of these steps ends in a printed line and an empty list. Loading and applying an offer
 * report failures to the caller instead. Both apply functions do their reading and checking first
 * and change the offer afterwards, so an offer they reject stays as it was. They share one helper
 * for the list columns and then set the content themselves.
 */
#include "orchestrators/offers/editor_lookups.hpp"

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "orchestrators/offers/offers_sync.hpp"
#include "platforms/erli/api/products.hpp"
#include "platforms/inpost_merchant/api/client.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::offers {

namespace {

namespace im = inpost_merchant;

// The list columns of a marketplace's offer laid onto the stored offer.
void fold_synced_offer(EditorOffer& offer, db::offers::SyncedOffer synced) {
  // Columns are replaced whatever the stored offer held, apart from the VAT rate below.
  offer.external_id = std::move(synced.external_id);
  offer.title = std::move(synced.title);
  offer.sku = std::move(synced.sku);
  offer.thumbnail_url = std::move(synced.thumbnail_url);
  offer.url = std::move(synced.url);
  offer.status = synced.status;
  offer.price_minor = synced.price_minor;
  offer.currency = std::move(synced.currency);
  offer.quantity = synced.quantity;
  // A live offer without a rate leaves the stored one in place, so a caller that wants it gone has
  // to clear it after this call.
  if (synced.vat_rate) offer.vat_rate = synced.vat_rate;
  offer.error_message = std::move(synced.error_message);
}

}  // namespace

// The caller cannot tell a category without attributes from a failed read, as both give an empty
// list.
Task<std::vector<im::InpostMerchantAttributeDefinition>> fetch_inpost_merchant_category_attributes(
    const stock_sync::MarketplaceStockClients& clients, std::int64_t account_id,
    std::optional<std::string> category_id) {
  if (!category_id) co_return std::vector<im::InpostMerchantAttributeDefinition>{};
  // Dereferences the category id, so it may be used only after the check above. It also needs the
  // id intact until the last failure, which is why the request path copies the id instead of
  // moving it.
  auto report = [&](const AppError& failure) {
    print_error_line("[inpost_merchant] atrybuty kategorii " + *category_id + ": " + failure.full_text());
  };
  if (!clients.inpost_merchant) {
    report(err::code_error(err::server_unavailable));
    co_return std::vector<im::InpostMerchantAttributeDefinition>{};
  }
  auto organization = co_await clients.inpost_merchant(account_id);
  if (!organization) {
    report(organization.error());
    co_return std::vector<im::InpostMerchantAttributeDefinition>{};
  }
  im::InpostMerchantRequest request;
  // Points into the organization, which must stay alive in this frame until the request has been
  // answered.
  request.client = &organization->client;
  request.path = {"v1", "categories", *category_id, "attributes"};
  request.language = "pl";
  auto read =
      co_await im::request_inpost_merchant_json<std::vector<im::InpostMerchantAttributeDefinition>>(std::move(request));
  if (!read) {
    report(im::inpost_merchant_error_message(read.error()));
    co_return std::vector<im::InpostMerchantAttributeDefinition>{};
  }
  co_return std::move(*read);
}

// No client factory, no client for this account and a failed request each print their own error
// and give an empty list.
Task<std::vector<erli::ErliPriceListListItem>> fetch_erli_delivery_price_lists(
    const stock_sync::MarketplaceStockClients& clients, std::int64_t account_id) {
  auto report = [](const AppError& failure) { print_error_line("[erli] cenniki dostawy: " + failure.full_text()); };
  if (!clients.erli) {
    report(err::code_error(err::server_unavailable));
    co_return std::vector<erli::ErliPriceListListItem>{};
  }
  auto client = clients.erli(account_id);
  if (!client) {
    report(client.error());
    co_return std::vector<erli::ErliPriceListListItem>{};
  }
  auto lists = co_await erli::fetch_erli_price_lists(*client);
  if (!lists) {
    report(lists.error().to_app_error());
    co_return std::vector<erli::ErliPriceListListItem>{};
  }
  co_return std::move(*lists);
}

// The second call completes the offer in place. If it fails, the offer already read is dropped, so
// the caller gets a complete offer or an error and not one with part of its pictures. The
// organization is borrowed and must outlive the task.
Task<Result<im::InpostMerchantOfferDetails>> load_inpost_merchant_offer(
    const im::InpostMerchantOrganizationContext& organization, std::string external_id) {
  auto offer =
      co_await im::fetch_inpost_merchant_offer(organization.client, organization.organization_id, external_id, "pl");
  if (!offer) co_return fail(im::inpost_merchant_error_message(offer.error()));
  auto pictures =
      co_await im::complete_inpost_merchant_offer_images(organization.client, organization.organization_id, *offer);
  if (!pictures) co_return fail(im::inpost_merchant_error_message(pictures.error()));
  co_return std::move(*offer);
}

// The order matters: the fold comes first, then the two corrections that override what it wrote,
// the VAT rate and the error message.
Status apply_erli_product(EditorOffer& offer, const nlohmann::json& product, std::string_view shop_site) {
  // Only an object is a product; the codec's array form does not apply here.
  Expected<erli::ErliListedProduct, json::JsonError> read =
      product.is_object() ? json::read<erli::ErliListedProduct>(product)
                          : std::unexpected(json::JsonError{
                                fmt::format("invalid type: {}, expected struct ErliListedProduct", product.type_name())});
  if (!read)
    return fail(read.error().to_app_error().context("Produkt Erli nie pasuje do ProductResponse", TextOrigin::Built));
  auto synced = map_erli_listed_product(*read, shop_site);
  // The German rates have no Polish counterpart: the stored rate goes.
  const bool foreign_rate = read->taxRate && (*read->taxRate == erli::ErliProductResponseTaxRate::Tax7 ||
                                              *read->taxRate == erli::ErliProductResponseTaxRate::Tax19);
  fold_synced_offer(offer, std::move(synced));
  // Has to follow the fold, which keeps the stored rate when the live one is missing. For a
  // product at Tax7, an offer stored with a Polish rate would otherwise go on showing it.
  if (foreign_rate) offer.vat_rate.reset();
  const auto& problems = static_cast<const std::vector<std::string>&>(read->buyableProblems);
  // Overrides the message the fold has just set; with no problems listed, the folded message
  // stays.
  if (!problems.empty())
    offer.error_message = err::format_code_with_detail(err::erli_not_buyable, {{"problems", problems}});
  // Stores the JSON as received, not the typed record, so members the record does not model are
  // kept as well.
  offer.data = product;
  return {};
}

// Fails when the live offer cannot be mapped or its content is not a JSON object.
Status apply_inpost_merchant_offer(EditorOffer& offer, const im::InpostMerchantOfferDetails& live) {
  auto synced = map_inpost_merchant_synced_offer(live);
  if (!synced) return fail(std::move(synced.error()));
  // Parsed before the fold, because the fold takes the mapped offer away.
  auto content = json::parse_value_text(synced->details.value_or(""));
  // Bad text shows up as a discarded value rather than an exception. Text such as [1] parses but
  // is refused too, since the content has to be an object.
  if (content.is_discarded() || !content.is_object())
    return fail(AppError::failure(ErrorKind::Json, "niepoprawna treść oferty").context("Zapis oferty InPost Merchant"));
  fold_synced_offer(offer, std::move(*synced));
  offer.data = std::move(content);
  return {};
}

}  // namespace vestrano::offers
