#pragma once
// InPost Merchant's orders for the synchronisation: the order pages updated
// since the account's cursor (a time; the next run re-reads the two minutes
// before it), converted into synchronised orders, and the acceptance of paid
// orders, noted in the order's details once the platform confirms it.
#include <functional>
#include <memory>

#include "orchestrators/orders/orders_sync.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::orders {

// The details key under which a confirmed acceptance time is kept.
inline constexpr std::string_view kMerchantAcceptanceKey = "inpostMerchantAcceptanceConfirmedAt";

// One order converted, or the reason it cannot be.
Result<SyncedOrder> map_inpost_merchant_order(const inpost_merchant::InpostMerchantOrder& order);
// Whether the sync asks the platform to accept the order: it is created or
// accepted, it has a payment, and its acceptance is not yet confirmed.
bool should_accept_inpost_merchant_order(const inpost_merchant::InpostMerchantOrder& order, bool confirmed);
// Notes the confirmation time in the order's details.
void mark_inpost_merchant_acceptance_confirmed(SyncedOrder& order, UtcTime at);

class InpostMerchantOrderSource : public PlatformOrderSource {
 public:
  // The account's organization and its client (by the account's accounts.id).
  using OrganizationFactory =
      std::function<Task<Result<inpost_merchant::InpostMerchantOrganizationContext>>(std::int64_t account_id)>;
  explicit InpostMerchantOrderSource(OrganizationFactory organizations) : organizations_(std::move(organizations)) {}
  Task<Result<OrdersSyncBatch>> fetch(const OrdersSyncAccount& account, const AccountContext& context) override;
  // For each offer found, its picture of the lowest position among those with
  // a non-blank address (the first of equal positions), by the offer's UUID text.
  Task<Result<std::map<std::string, std::string>>> fetch_offer_pictures(
      const OrdersSyncAccount& account, const AccountContext& context, const std::vector<std::string>& offer_ids) override;

 private:
  OrganizationFactory organizations_;
};

// The organization of an account, with the running program's vendor session
// and the InPost Merchant address setting.
InpostMerchantOrderSource::OrganizationFactory inpost_merchant_organizations(std::weak_ptr<shell::AppHandle> app);
std::shared_ptr<PlatformOrderSource> make_inpost_merchant_order_source(std::weak_ptr<shell::AppHandle> app);

}  // namespace vestrano::orders
