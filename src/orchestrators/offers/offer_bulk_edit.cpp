// The offers bulk edit run and its marketplace step per platform.
#include "orchestrators/offers/offer_bulk_edit.hpp"

#include <chrono>
#include <exception>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/decimal.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/platform_codes.hpp"
#include "core/unicode_text.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/erli/api/products.hpp"
#include "platforms/inpost_merchant/stock_records.hpp"

namespace vestrano::offers {
namespace {

using namespace std::chrono_literals;
namespace im = inpost_merchant;
namespace pf = platforms;
using db::offers::BulkEditPrice;
using db::offers::BulkEditQuantity;
using db::offers::BulkEditTarget;
using db::offers::BulkEditTitle;
using db::offers::BulkEditValue;

constexpr auto kDbStepLimit = 20s;

// One database step of the run on the blocking pool, waited for at most 20
// seconds; a step that outlives the wait finishes on its own, and what it
// would commit after the wait gave up is rolled back.
template <class F>
auto db_step(Runtime& runtime, F fn) -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  // Three outcomes are kept apart: `done` holds the step's own result, even when that result is a
  // failure; `broken` holds the text of an exception; both left empty means the wait ran out. R
  // must be a Result or Status, since the last two are built as R(fail(...)).
  std::optional<R> done;
  std::string broken;
  try {
    auto waited = co_await run_blocking_watched(runtime.blocking(), kDbStepLimit, std::move(fn));
    if (waited) done.emplace(std::move(*waited));
  } catch (const std::exception& e) {
    broken = e.what();
  } catch (...) {
    broken = "zadanie przerwane";
  }
  if (done) co_return std::move(*done);
  if (!broken.empty())
    co_return R(fail(AppError::fixed("zadanie bazy zmiany zbiorczej przerwane").caused_by(ErrorKind::Join, broken)));
  co_return R(fail(err::code_error(err::local_timeout)));
}

// Checks out a pooled connection for one step; no connection in time is the
// step's failure.
template <class F>
auto with_connection(const db::Db& db, F&& fn) -> decltype(fn(std::declval<db::Connection&>())) {
  // Called inside the closures given to db_step, so the wait for a connection counts towards the
  // same 20 seconds. The connection is held only while `fn` runs, never across a marketplace call.
  auto conn = db::get_pooled_connection(db);
  if (!conn) return fail(std::move(conn.error()));
  return fn(**conn);
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so limits apply to
// characters and not bytes: "Żó" is 4 bytes, two of them continuations, and counts as 2.
std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::unexpected<AppError> rejected() { return fail(err::code_error(err::request_rejected)); }

// The name goes into error details as "field". Title is the fall-through, so a further alternative
// of BulkEditValue would also be called "title" until it gets its own test.
const char* field_name(const BulkEditValue& value) {
  if (std::holds_alternative<BulkEditPrice>(value)) return "price";
  if (std::holds_alternative<BulkEditQuantity>(value)) return "quantity";
  return "title";
}

// ---- Allegro -----------------------------------------------------------------

bool allegro_applied(const pf::AllegroSaleProductOfferResponseV1& offer, const BulkEditValue& value) {
  if (const auto* price = std::get_if<BulkEditPrice>(&value)) {
    // Only a value that contradicts the change counts as not applied. A price that is missing from
    // the answer, or whose amount can't be parsed, passes; with 1999 sent, an amount that parses
    // to 2000 fails.
    if (!offer.sellingMode || !offer.sellingMode->price) return true;
    auto shown = parse_offer_amount_minor(offer.sellingMode->price->amount);
    return !shown || *shown == price->minor;
  }
  if (const auto* quantity = std::get_if<BulkEditQuantity>(&value)) {
    const auto* stock = offer.stock.get();
    if (!stock || !stock->available) return true;
    return static_cast<std::int64_t>(*stock->available) == quantity->quantity;
  }
  const auto& title = std::get<BulkEditTitle>(value).title;
  if (!offer.name) return true;
  // Whitespace at either end is ignored, so a title that comes back trimmed still counts as
  // applied.
  return pf::trim_unicode(*offer.name) == pf::trim_unicode(title);
}

// What Allegro's change body can carry: a quantity within 32 bits.
Status allegro_bounds(const BulkEditValue& value) {
  // 2147483647 passes and 2147483648 is refused, which keeps the later cast to int32 in
  // allegro_step lossless. Prices and titles pass through unchecked.
  if (const auto* quantity = std::get_if<BulkEditQuantity>(&value);
      quantity && quantity->quantity > std::numeric_limits<std::int32_t>::max())
    return fail(AppError::fixed("Ilość oferty nie mieści się w i32"));
  return {};
}

// Sends a patch with just the edited field set, then sorts the answer three ways: an error, an
// answer without the finished offer, or the finished offer, which allegro_applied compares with
// what was sent.
Task<Status> allegro_step(const BulkEditClients& clients, const BulkEditTarget& target, const BulkEditValue& value) {
  if (!target.external_id) co_return fail(AppError::fixed("Zmiana zbiorcza Allegro bez external_id"));
  // Has to come before the body is built, because the quantity is narrowed to 32 bits there.
  if (auto bounded = allegro_bounds(value); !bounded) co_return bounded;
  pf::AllegroSaleProductOfferPatchRequestV1 change;
  if (const auto* price = std::get_if<BulkEditPrice>(&value)) {
    pf::AllegroSellingMode mode;
    mode.price = pf::AllegroBuyNowPrice{allegro_amount_text_of(price->minor), target.currency};
    change.sellingMode = std::move(mode);
  } else if (const auto* quantity = std::get_if<BulkEditQuantity>(&value)) {
    pf::AllegroSaleProductOffersRequestStock stock;
    stock.available = static_cast<std::int32_t>(quantity->quantity);
    change.stock = stock;
  } else {
    change.name = std::get<BulkEditTitle>(value).title;
  }
  auto client = clients.allegro(target.account_id);
  if (!client) co_return fail(std::move(client.error()));
  auto written = co_await pf::update_allegro_product_offer(*client, *target.external_id, change);
  if (!written) co_return fail(pf::allegro_error_into_failure(written.error()));
  // A write can succeed without returning the finished offer. There is then nothing to compare, so
  // the offer gets the pending code as its failure and the run does not store the new value
  // locally.
  const auto* finished = std::get_if<pf::AllegroDecoded<pf::AllegroSaleProductOfferResponseV1>>(&*written);
  if (!finished) co_return fail(err::code_error(err::offer_write_pending));
  if (!allegro_applied(finished->record, value))
    co_return fail(err::code_with_detail_error(err::bulk_edit_allegro_not_applied, {{"field", field_name(value)}}));
  co_return Status{};
}

// ---- Erli --------------------------------------------------------------------

Task<Status> erli_step(const BulkEditClients& clients, const BulkEditTarget& target, const BulkEditValue& value) {
  if (!target.external_id) co_return fail(AppError::fixed("Zmiana zbiorcza Erli bez external_id"));
  // The member name and the value are kept apart from the body, because the body is moved into the
  // update while both are needed again to check the product read back. The price goes out as an
  // integer in minor units, 1999 for 19.99.
  std::string member;
  nlohmann::json sent;
  if (const auto* price = std::get_if<BulkEditPrice>(&value)) {
    member = "price";
    sent = price->minor;
  } else if (const auto* quantity = std::get_if<BulkEditQuantity>(&value)) {
    member = "stock";
    sent = quantity->quantity;
  } else {
    member = "name";
    sent = std::get<BulkEditTitle>(value).title;
  }
  auto client = clients.erli(target.account_id);
  if (!client) co_return fail(std::move(client.error()));
  nlohmann::json body = nlohmann::json::object();
  body[member] = sent;
  auto updated = co_await erli::update_erli_product(*client, *target.external_id, std::move(body));
  if (!updated) co_return fail(updated.error().to_app_error());
  // The update's own answer is not used as proof; the product is read again and its member
  // compared.
  auto product = co_await erli::fetch_erli_product(*client, *target.external_id);
  if (!product) co_return fail(product.error().to_app_error());
  const auto& shown = product->value;
  // Stricter than the Allegro check: a missing member counts as not confirmed, and the value must
  // be equal to the one sent. The object and `contains` tests come first because `at` throws on a
  // missing member.
  const bool confirmed = shown.is_object() && shown.contains(member) && shown.at(member) == sent;
  if (!confirmed)
    co_return fail(err::code_with_detail_error(err::bulk_edit_erli_not_confirmed, {{"apiField", member}}));
  co_return Status{};
}

// ---- InPost Merchant ---------------------------------------------------------

Task<Status> merchant_title(const im::InpostMerchantOrganizationContext& organization, const std::string& offer,
                            const std::string& title) {
  // Only the name is set. In a JSON merge patch a member left out keeps its value, while one sent
  // as null is removed.
  im::InpostMerchantOfferPatch patch;
  im::InpostMerchantProductInfoPatch product;
  product.name = title;
  patch.product = std::move(product);
  im::InpostMerchantRequest request;
  request.method = "PATCH";
  // A plain pointer into the caller's organization, which merchant_step keeps in its own frame
  // until this task has been awaited.
  request.client = &organization.client;
  request.path = {"v1", "organizations", organization.organization_id, "offers", offer};
  request.language = "pl";
  request.body = std::pair{json::write_text(patch), std::string("application/merge-patch+json")};
  auto changed = co_await im::request_inpost_merchant_json<im::InpostMerchantOfferDetails>(std::move(request));
  if (!changed) co_return fail(im::inpost_merchant_error_message(changed.error()));
  const auto shown = changed->offer.product.name;
  if (pf::trim_unicode(shown) != pf::trim_unicode(title))
    co_return fail(err::code_with_detail_error(err::bulk_edit_inpost_merchant_not_applied, {{"field", "title"}}));
  co_return Status{};
}

// The ranges InPost Merchant takes: a title of at most 150 characters, a
// price of 1 to 99999999 minor units, a quantity of 0 to 999999.
Status merchant_bounds(const BulkEditValue& value) {
  if (const auto* title = std::get_if<BulkEditTitle>(&value)) {
    // The limit is dereferenced without a test, so the InPost Merchant limits must always set a
    // maximum title length.
    if (scalar_count(title->title) > *kInpostMerchantFieldLimits.title_max_length) return rejected();
  } else if (const auto* price = std::get_if<BulkEditPrice>(&value)) {
    if (price->minor < kInpostMerchantPriceMin || price->minor > kInpostMerchantPriceMax) return rejected();
  } else {
    const auto quantity = std::get<BulkEditQuantity>(value).quantity;
    // The upper bound also keeps the cast to int32 in merchant_step lossless.
    if (quantity < 0 || quantity > kInpostMerchantQuantityMax) return rejected();
  }
  return {};
}

// Three routes follow the shared checks: a title is a PATCH of the offer itself, while a price and
// a quantity are sent as "prices" and "stocks" commands. The id, the organization and the bounds
// are checked in that order, so the first one to fail is the error the offer gets.
Task<Status> merchant_step(const BulkEditClients& clients, const BulkEditTarget& target, const BulkEditValue& value) {
  if (!target.external_id) co_return fail(AppError::fixed("Zmiana zbiorcza InPost Merchant bez external_id"));
  // The stored id is trimmed, parsed and written out again from the parsed value, so the request
  // path and the command bodies use one spelling of it.
  auto uuid = pf::Uuid::parse_any(pf::trim_unicode(*target.external_id));
  if (!uuid)
    co_return fail(AppError::fixed("Zmiana zbiorcza InPost Merchant: external_id nie jest UUID-em")
                       .caused_by(ErrorKind::Other, uuid.error()));
  auto organization = co_await clients.inpost_merchant(target.account_id);
  if (!organization) co_return fail(std::move(organization.error()));
  const std::string offer = uuid->to_string();
  if (auto bounded = merchant_bounds(value); !bounded) co_return bounded;

  if (const auto* title = std::get_if<BulkEditTitle>(&value))
    co_return co_await merchant_title(*organization, offer, title->title);
  if (const auto* price = std::get_if<BulkEditPrice>(&value)) {
    // This price is a JSON number in major units, unlike Erli's: 1999 becomes 19.99. The bounds
    // check has already capped the amount at 99999999, or 999999.99.
    nlohmann::json change = {{"offerId", offer},
                             {"price", {{"amount", static_cast<double>(price->minor) / 100.0},
                                        {"currency", target.currency}}}};
    auto body = nlohmann::json::array({change}).dump();
    co_return co_await stock_sync::run_inpost_merchant_offer_command(*organization, "prices", std::move(body), *uuid,
                                                                     err::offer_write_pending);
  }
  const auto quantity = std::get<BulkEditQuantity>(value).quantity;
  // The update carries a unit beside the quantity, and the edit knows only the quantity, so the
  // current stock is read first and its unit sent back as it was.
  auto stock = co_await stock_sync::read_inpost_merchant_offer_stock(*organization, offer);
  if (!stock) co_return fail(std::move(stock.error()));
  const std::vector<im::InpostMerchantOfferStockUpdate> updates = {
      im::InpostMerchantOfferStockUpdate{*uuid, im::InpostMerchantStock{static_cast<std::int32_t>(quantity), stock->unit}}};
  co_return co_await stock_sync::run_inpost_merchant_offer_command(*organization, "stocks", json::write_text(updates),
                                                                   *uuid, err::offer_write_pending);
}

// ---- A job's draft -----------------------------------------------------------

// The page reads an offer's price and quantity as JSON numbers, exact up to
// 2^53 - 1: a computed value past that (a percent raise of a typo's size, an
// amount added to a large one) would read back as another number, so it is
// refused on its offer before it is sent or stored, whatever the platform.
Status readable_bounds(const BulkEditValue& value) {
  // Only the upper end is tested here: 9007199254740991 passes, one more is refused. Titles have
  // no number to lose and always pass.
  if (const auto* price = std::get_if<BulkEditPrice>(&value); price && price->minor > kLargestOfferNumber)
    return rejected();
  if (const auto* quantity = std::get_if<BulkEditQuantity>(&value);
      quantity && quantity->quantity > kLargestOfferNumber)
    return rejected();
  return {};
}

// A blank id counts as none. An offer outside a job without an id is not a draft here: it goes on
// to its platform's step, which fails it. A job draft that already has an id is changed on the
// marketplace like any listed offer.
bool unlisted_draft(const BulkEditTarget& target) {
  return target.job_draft && (!target.external_id || pf::trim_unicode(*target.external_id).empty());
}

// A draft has no marketplace offer yet: its change is its local row alone,
// which its send later takes to the marketplace. It is held to the bounds its
// platform's change is held to, its title to the length its editor takes
// (a listed offer's marketplace refuses one past it itself), and a price of
// 0, which no marketplace lists (the send of a new offer refuses it), is
// refused too.
Status draft_bounds(std::optional<pf::MarketplacePlatform> platform, const BulkEditValue& value) {
  // A default Status is success, so Erli, which has no bounds function of its own, passes the
  // check after the branches.
  Status bounded;
  const BasicFieldLimits* limits = nullptr;
  if (platform == pf::MarketplacePlatform::Allegro) {
    bounded = allegro_bounds(value);
    limits = &kAllegroFieldLimits;
  } else if (platform == pf::MarketplacePlatform::InpostMerchant) {
    bounded = merchant_bounds(value);
    limits = &kInpostMerchantFieldLimits;
  } else if (platform == pf::MarketplacePlatform::Erli) {
    limits = &kErliFieldLimits;
  } else {
    // Returning here for an unknown platform also guarantees that `limits` is set when the title
    // check below dereferences it.
    return fail(err::code_error(err::not_available));
  }
  if (!bounded) return bounded;
  if (const auto* title = std::get_if<BulkEditTitle>(&value)) {
    const std::size_t length = scalar_count(title->title);
    // Either limit may be unset, and an unset one is not applied.
    if ((limits->title_min_length && length < *limits->title_min_length) ||
        (limits->title_max_length && length > *limits->title_max_length))
      return rejected();
  }
  // Reached with a price of 0 or less only for Allegro and Erli: merchant_bounds has already
  // refused anything below 1 with the general rejection code.
  if (const auto* price = std::get_if<BulkEditPrice>(&value); price && price->minor <= 0)
    return fail(err::code_error(err::offer_price_required));
  return {};
}

// Prints the failure's full text, while the offer itself stores only what bulk_edit_error_text
// lets through.
void print_offer_failure(std::int64_t offer_id, const AppError& failure) {
  db::print_line(fmt::format("[offers-bulk-edit] oferta {}: {}", offer_id, failure.full_text()));
}

}  // namespace

std::string bulk_edit_error_text(const AppError& failure) {
  if (auto text = failure.message_text()) return *text;
  return std::string(err::server_generic);
}

// The order matters: the number limit holds for every offer, and the draft test must come before
// the platform steps, which fail an offer without an id. A platform code that matches none of the
// three ends as not available on either path.
Task<Status> apply_bulk_edit_to_offer(const BulkEditClients& clients, const BulkEditTarget& target,
                                      const BulkEditValue& value) {
  const auto platform = pf::marketplace_from_code(target.channel.platform);
  if (auto readable = readable_bounds(value); !readable) co_return readable;
  if (unlisted_draft(target)) co_return draft_bounds(platform, value);
  if (platform == pf::MarketplacePlatform::Allegro) co_return co_await allegro_step(clients, target, value);
  if (platform == pf::MarketplacePlatform::Erli) co_return co_await erli_step(clients, target, value);
  if (platform == pf::MarketplacePlatform::InpostMerchant) co_return co_await merchant_step(clients, target, value);
  co_return fail(err::code_error(err::not_available));
}

// The job is taken by value, so it lives in the coroutine's frame for the whole run; `runtime`
// must not be null and must outlive the run.
Task<Status> run_offers_bulk_edit(BulkEditJob job) {
  Runtime& runtime = *job.runtime;
  // The step closures capture copies, not references: a step that outlives its 20 seconds still
  // runs after this coroutine has moved on or ended. The inner lambda may capture by reference
  // because with_connection calls it before returning.
  auto load = [db = job.db, owner = job.owner, scope = job.scope]() {
    return with_connection(db, [&](db::Connection& conn) {
      return db::offers::load_bulk_edit_target_offers(conn, owner, scope);
    });
  };
  // The list is read once, so `total` and the order of offers stay fixed for the run.
  auto targets = co_await db_step(runtime, std::move(load));
  if (!targets) co_return fail(std::move(targets.error()));
  const std::uint64_t total = targets->size();
  auto report = [&job](std::uint64_t current, std::uint64_t all) {
    return [progress = job.progress, current, all] {
      if (progress) progress(records::BulkEditProgress{current, all});
    };
  };
  // Sent before any offer is handled, so an empty scope still gets one report, 0 of 0, before the
  // run succeeds.
  auto first = report(0, total);
  co_await run_blocking(runtime.blocking(), std::move(first));

  for (std::uint64_t i = 0; i < total; ++i) {
    // A stop leaves the progress at the last offer finished; no closing report is sent.
    if (job.stop_requested && job.stop_requested()) co_return Status{};
    const BulkEditTarget& target = (*targets)[i];
    auto compute = [db = job.db, owner = job.owner, id = target.id, edit = job.edit]() {
      return with_connection(db, [&](db::Connection& conn) {
        return db::offers::compute_offer_bulk_edit_value(conn, owner, id, edit);
      });
    };
    // The value is computed when the offer's turn comes, not when the list was loaded, so it
    // follows the row as it is then. A failure here is the run's own and ends it.
    auto value = co_await db_step(runtime, std::move(compute));
    if (!value) co_return fail(std::move(value.error()));
    // No value means there is nothing to change: the marketplace and the row are left alone, but
    // the offer still counts in the progress.
    if (*value) {
      auto applied = co_await apply_bulk_edit_to_offer(job.clients, target, **value);
      std::optional<std::string> failure_text;
      if (!applied) {
        // The marketplace's token is read for whoever is signed in: once
        // another seller signed in (or nobody is), this and every further
        // offer would fail for that reason alone. The run ends as after a
        // cancel, and no offer is given an error that is not its own.
        auto read_owner = [db = job.db]() -> Result<std::optional<std::int64_t>> {
          return with_connection(db, [](db::Connection& conn) -> Result<std::optional<std::int64_t>> {
            return db::load_current_owner_id(conn);
          });
        };
        auto signed_in = co_await db_step(runtime, std::move(read_owner));
        if (!signed_in) co_return fail(std::move(signed_in.error()));
        // With nobody signed in the optional is empty, which compares unequal to any owner, so
        // that case ends the run here too.
        if (*signed_in != job.owner) co_return Status{};
        print_offer_failure(target.id, applied.error());
        failure_text = bulk_edit_error_text(applied.error());
      }
      // Stores one of two things, the failure text or the new value, and only after the
      // marketplace step has ended, so a refused change never reaches the local row as its value.
      auto store = [db = job.db, owner = job.owner, id = target.id, written = **value,
                    failure_text]() -> Status {
        return with_connection(db, [&](db::Connection& conn) -> Status {
          if (failure_text) return db::offers::save_offer_error_message(conn, owner, id, *failure_text);
          return db::offers::write_offer_bulk_edit_field(conn, owner, id, written);
        });
      };
      auto stored = co_await db_step(runtime, std::move(store));
      if (!stored) co_return fail(std::move(stored.error()));
    }
    // Counts offers handled, not offers changed: with 3 offers of which the second failed, the
    // reports still run 1, 2, 3 of 3.
    auto next = report(i + 1, total);
    co_await run_blocking(runtime.blocking(), std::move(next));
  }
  co_return Status{};
}

}  // namespace vestrano::offers
