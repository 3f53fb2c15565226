// Each marketplace's offer as one local offer row, and the status filters
// that the synchronisation's scopes ask each marketplace for.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "core/decimal.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "orchestrators/offers/offers_sync.hpp"

namespace vestrano::offers {

namespace {

using platforms::lower_unicode;
using platforms::trim_unicode;

using db::OfferStatus;
using db::offers::SyncedOffer;
using records::OfferSyncScope;

// A failure of one offer's content: its text goes to the diagnostic line
// only, the seller sees the account's generic failure.
AppError offer_failure(std::string text) { return AppError::failure(ErrorKind::Platform, std::move(text)); }

// Strips every trailing slash, so the callers can append "/oferta/" or "/produkt/" without
// doubling it: a site ending in "//" loses both. An empty site stays empty, and the link then
// begins at the path.
std::string site_origin(std::string_view site) {
  while (site.ends_with('/')) site.remove_suffix(1);
  return std::string(site);
}

// The fallback for a listing that carries no price. An absent marketplace compares unequal to each
// name, so it ends in PLN, as does a name not listed here.
std::string currency_of_marketplace(const std::optional<std::string>& marketplace) {
  if (marketplace == "allegro-cz") return "CZK";
  if (marketplace == "allegro-sk") return "EUR";
  if (marketplace == "allegro-hu") return "HUF";
  return "PLN";
}

}  // namespace

std::string offers_sync_account_label(const db::offers::SyncAccountRef& account) {
  return account.platform + " / " + account.account;
}

// The same key is repeated once per status, which is why the result is a list of pairs and not a
// map. Pairs are not deduplicated: a scope given twice yields its pairs twice.
std::vector<std::pair<std::string, std::string>> allegro_publication_status_filters(
    const std::vector<OfferSyncScope>& scopes) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (auto scope : scopes) {
    switch (scope) {
      case OfferSyncScope::Active:
        pairs.emplace_back("publication.status", "ACTIVE");
        pairs.emplace_back("publication.status", "ACTIVATING");
        break;
      case OfferSyncScope::Drafts:
        pairs.emplace_back("publication.status", "INACTIVE");
        break;
      // No Allegro status stands for this scope, so a request for it alone gives an empty list.
      case OfferSyncScope::PendingReview:
        break;
      case OfferSyncScope::Ended:
        pairs.emplace_back("publication.status", "ENDED");
        break;
    }
  }
  return pairs;
}

// Each status appears once, in the order first asked for: Ended, Active, Ended gives CLOSED,
// REJECTED, PUBLISHED, SOLDOUT. Drafts adds nothing, so on its own it gives an empty list.
std::vector<std::string> inpost_merchant_statuses_for_scopes(const std::vector<OfferSyncScope>& scopes) {
  std::vector<std::string> statuses;
  auto add = [&](std::string status) {
    if (std::find(statuses.begin(), statuses.end(), status) == statuses.end()) statuses.push_back(std::move(status));
  };
  for (auto scope : scopes) {
    switch (scope) {
      case OfferSyncScope::Active:
        add("PUBLISHED");
        add("SOLDOUT");
        break;
      case OfferSyncScope::Drafts:
        break;
      case OfferSyncScope::PendingReview:
        add("PENDING");
        break;
      case OfferSyncScope::Ended:
        add("CLOSED");
        add("REJECTED");
        break;
    }
  }
  return statuses;
}

// Fails for a row without an id or a publication status, or with an amount that cannot be parsed.
// Other absent fields fall back to a default or leave the offer's field untouched.
Result<SyncedOffer> map_allegro_listing_offer(const platforms::AllegroOfferListingDto& row,
                                              std::string_view offer_site) {
  using platforms::AllegroOfferPublicationStatus;
  if (!row.id || row.id->empty()) return fail(offer_failure("Allegro: oferta bez id w GET /sale/offers"));
  const std::string& id = *row.id;
  if (!row.publication || !row.publication->status)
    return fail(offer_failure("Allegro: oferta " + id + " bez publication.status"));
  const auto status = *row.publication->status;
  SyncedOffer offer;
  offer.external_id = id;
  // An absent stock counts as 0, which also decides between Ended and SoldOut in the status switch
  // below.
  offer.quantity = row.stock && row.stock->available ? *row.stock->available : 0;
  std::optional<std::string> marketplace;
  if (row.publication->marketplaces && row.publication->marketplaces->base)
    marketplace = row.publication->marketplaces->base->id;

  std::optional<std::pair<std::string, std::string>> price;  // amount, currency
  if (row.sellingMode) {
    const auto& mode = *row.sellingMode;
    // An auction is worth its current price, or its starting price while there is none. If it has
    // neither, the price stays empty and mode.price is not consulted.
    if (mode.format == platforms::AllegroSellingModeFormat::Auction) {
      if (row.saleInfo && row.saleInfo->currentPrice)
        price.emplace(row.saleInfo->currentPrice->amount, row.saleInfo->currentPrice->currency);
      else if (mode.startingPrice)
        price.emplace(mode.startingPrice->amount, mode.startingPrice->currency);
    } else if (mode.price) {
      price.emplace(mode.price->amount, mode.price->currency);
    }
  }
  if (price) {
    // An unreadable amount fails the whole offer, so it is never stored as a price of 0. The
    // message quotes the amount as JSON, which makes blanks and control characters visible.
    auto minor = parse_offer_amount_minor(price->first);
    if (!minor)
      return fail(offer_failure(fmt::format("Allegro: oferta {}: niepoprawna kwota {}", id,
                                            nlohmann::json(price->first).dump())));
    offer.price_minor = *minor;
    offer.currency = price->second;
  } else {
    // An offer without a price is kept at 0 in its marketplace's currency: a draft on "allegro-cz"
    // becomes 0 CZK.
    offer.price_minor = 0;
    offer.currency = currency_of_marketplace(marketplace);
  }
  // Only a published or once published offer gets a link, and only when its base marketplace is
  // "allegro-pl" or not named. Offers based on the other marketplaces stay without one, since the
  // link is built on the single site passed in.
  if (status != AllegroOfferPublicationStatus::Inactive && (!marketplace || *marketplace == "allegro-pl"))
    offer.url = site_origin(offer_site) + "/oferta/" + id;
  offer.title = row.name.value_or("");
  // The literal "!!!UNDEF!!!" is treated as no SKU at all, so it never reaches the local row.
  if (row.external && row.external->id && *row.external->id != "!!!UNDEF!!!") offer.sku = *row.external->id;
  if (row.primaryImage && row.primaryImage->url && !row.primaryImage->url->empty())
    offer.thumbnail_url = *row.primaryImage->url;
  switch (status) {
    case AllegroOfferPublicationStatus::Inactive: offer.status = OfferStatus::Draft; break;
    case AllegroOfferPublicationStatus::Activating: offer.status = OfferStatus::OnHold; break;
    case AllegroOfferPublicationStatus::Active: offer.status = OfferStatus::Active; break;
    // An ended offer with nothing left is told as sold out. A row that came without stock has
    // quantity 0 here and takes the same path.
    case AllegroOfferPublicationStatus::Ended:
      offer.status = offer.quantity != 0 ? OfferStatus::Ended : OfferStatus::SoldOut;
      break;
  }
  return offer;
}

// Has no failure result: whatever the product lacks is left unset or gets a default.
SyncedOffer map_erli_listed_product(const erli::ErliListedProduct& product, std::string_view shop_site) {
  using erli::ErliProductResponseTaxRate;
  SyncedOffer offer;
  offer.external_id = product.externalId.text;
  offer.marketplace_id = std::to_string(product.marketplaceId);
  offer.title = product.name;
  offer.sku = product.sku.value_or("");
  const auto& images = static_cast<const std::vector<erli::ErliListedImage>&>(product.images);
  if (!images.empty()) offer.thumbnail_url = images.front().url;
  // The link needs the slug as well as the number: slug "kubek" with marketplaceId 12 ends in
  // "/produkt/kubek,12". Without a slug there is no link.
  if (product.slug && !product.slug->empty())
    offer.url = fmt::format("{}/produkt/{},{}", site_origin(shop_site), *product.slug, product.marketplaceId);
  offer.currency = product.currency == erli::ErliProductResponseCurrency::Eur ? "EUR" : "PLN";
  // Taken over unscaled, unlike the InPost amount below, which is multiplied by 100.
  offer.price_minor = product.price;
  offer.quantity = product.stock;
  if (product.taxRate) {
    switch (*product.taxRate) {
      case ErliProductResponseTaxRate::Tax0:
      case ErliProductResponseTaxRate::TaxNp:
      case ErliProductResponseTaxRate::TaxZw: offer.vat_rate = 0; break;
      case ErliProductResponseTaxRate::Tax5: offer.vat_rate = 5; break;
      case ErliProductResponseTaxRate::Tax8: offer.vat_rate = 8; break;
      case ErliProductResponseTaxRate::Tax23: offer.vat_rate = 23; break;
      // These rates leave vat_rate unset, just as a product without a tax rate does, while the
      // "np" and "zw" kinds above are stored as 0.
      case ErliProductResponseTaxRate::Tax7:
      case ErliProductResponseTaxRate::Tax19: break;
    }
  }
  const auto& problems = static_cast<const std::vector<std::string>&>(product.buyableProblems);
  auto has_problem = [&](std::string_view p) { return std::find(problems.begin(), problems.end(), p) != problems.end(); };
  // The order of the tests decides the status: archived wins over everything, then a status other
  // than active, then empty stock, then the listed problems. With stock 4, a list holding "stock"
  // still gives SoldOut, any other non-empty list gives OnHold, and an empty one gives Active.
  if (product.archived == true || has_problem("archived"))
    offer.status = OfferStatus::Ended;
  else if (product.status != erli::ErliProductResponseStatus::Active)
    offer.status = OfferStatus::OnHold;
  else if (product.stock <= 0)
    offer.status = OfferStatus::SoldOut;
  else if (problems.empty())
    offer.status = OfferStatus::Active;
  else if (has_problem("stock"))
    offer.status = OfferStatus::SoldOut;
  else
    offer.status = OfferStatus::OnHold;
  // The listed element is the product as Erli sent it; only an object is content.
  if (!product.source.empty() && product.source.front() == '{') offer.details = product.source;
  return offer;
}

// Accepts only the rates 0, 5, 8 and 23, with texts beginning "zw" or "np" read as 0. "23 %" gives
// 23 and "+8%" gives 8, while "7", "-5", "23.0" and an empty text give none.
std::optional<std::int64_t> parse_inpost_merchant_tax_rate(std::string_view text) {
  std::string t = lower_unicode(trim_unicode(text));
  while (t.ends_with('%')) t.pop_back();
  // Trimmed a second time because removing the percent sign from "23 %" leaves a blank that the
  // digit loop would refuse.
  t = trim_unicode(t);
  if (t.starts_with("zw") || t.starts_with("np")) return 0;
  std::string_view digits = t;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Catches an empty text as well as a lone sign, which would otherwise pass the loop and count as
  // 0.
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before the multiplication, since signed overflow is undefined. With
    // 922337203685477580 read so far, a next digit 7 still fits and an 8 gives none.
    if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value == 0 || value == 5 || value == 8 || value == 23) return value;
  return std::nullopt;
}

// Fails when the price is out of range or the details cannot be written as JSON. Both the
// synchronised row and the row updated after a write (apply_inpost_merchant_offer_details) take
// their fields from this mapping.
Result<SyncedOffer> map_inpost_merchant_synced_offer(const inpost_merchant::InpostMerchantOfferDetails& details) {
  using inpost_merchant::InpostMerchantOfferStatus;
  const auto& source = details.offer;
  SyncedOffer offer;
  offer.external_id = source.id.to_string();
  offer.title = source.product.name;
  offer.sku = source.product.sku.value_or("");
  if (source.images && !source.images->empty()) {
    const auto* first = &source.images->front();
    // The lowest priority number wins, and on a tie the earlier image stays. If the winner has no
    // address, no other image is tried and the thumbnail stays unset.
    for (const auto& image : *source.images)
      if (image.priority < first->priority) first = &image;
    if (!first->fileUrl.empty()) offer.thumbnail_url = first->fileUrl;
  }
  if (source.affiliationProductUrl) {
    auto url = trim_unicode(*source.affiliationProductUrl);
    if (!url.empty()) offer.url = std::move(url);
  }
  switch (source.status) {
    case InpostMerchantOfferStatus::Pending: offer.status = OfferStatus::OnHold; break;
    case InpostMerchantOfferStatus::Rejected: offer.status = OfferStatus::Rejected; break;
    case InpostMerchantOfferStatus::Published: offer.status = OfferStatus::Active; break;
    case InpostMerchantOfferStatus::Closed: offer.status = OfferStatus::Ended; break;
    case InpostMerchantOfferStatus::SoldOut: offer.status = OfferStatus::SoldOut; break;
  }
  const double amount = source.price.grossPrice.amount;
  // 2^63 minor units is the first amount a 64-bit count cannot hold.
  if (!std::isfinite(amount) || amount < 0 || amount * 100 >= 9223372036854775808.0)
    return fail(offer_failure("InPost Merchant: niepoprawna kwota").context("InPost Merchant: oferta " + offer.external_id));
  // Rounded, not cut, because binary fractions fall short: 0.29 * 100 is 28.999999999999996 and
  // must become 29. Rounding cannot pass the limit checked above, as doubles of that size are
  // already whole numbers.
  offer.price_minor = static_cast<std::int64_t>(std::round(amount * 100));
  offer.currency = source.price.grossPrice.currency;
  // A negative stock is stored as 0.
  offer.quantity = source.stock.quantity > 0 ? source.stock.quantity : 0;
  // An unrecognised rate gives none, and apply_inpost_merchant_offer_details then keeps the row's
  // own rate.
  offer.vat_rate = parse_inpost_merchant_tax_rate(source.price.taxRateInfo);

  std::vector<std::string> reasons;
  if (details.metadata.rejectionReasons)
    for (const auto& reason : *details.metadata.rejectionReasons)
      if (auto text = trim_unicode(reason.reasonMessage); !text.empty()) reasons.push_back(std::move(text));
  // Rejection takes precedence, and validation errors are looked at only without it. A rejected
  // offer gets the code even when no reason has any text, with "messages" then empty. Reasons also
  // count when the status is something else.
  if (source.status == InpostMerchantOfferStatus::Rejected || !reasons.empty()) {
    offer.error_message = err::format_code_with_detail(err::inpost_merchant_offer_rejected,
                                                  {{"messages", fmt::format("{}", fmt::join(reasons, "; "))}});
  } else {
    std::vector<std::string> messages;
    if (details.metadata.validationErrors)
      for (const auto& error : *details.metadata.validationErrors) {
        std::string text = error.validationMessage ? trim_unicode(*error.validationMessage) : std::string();
        // An error with a blank or absent message is shown by its code, so none drops out of the
        // list.
        messages.push_back(text.empty() ? error.validationCode : std::move(text));
      }
    if (!messages.empty())
      offer.error_message = err::format_code_with_detail(err::inpost_merchant_offer_validation,
                                                    {{"messages", fmt::format("{}", fmt::join(messages, "; "))}});
  }
  // Writing the JSON can throw, for example on text that is not valid UTF-8. The exception is
  // turned into this offer's failure here, so that callers only have the Result to handle.
  try {
    offer.details = json::to_value(details).dump();
  } catch (const std::exception&) {
    return fail(offer_failure("InPost Merchant: zapis szczegółów oferty"));
  }
  return offer;
}

}  // namespace vestrano::offers
