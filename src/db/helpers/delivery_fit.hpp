#pragma once
// The carrier code of a parcel and the fit of a parcel to delivery services.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vestrano::db {

// The code of the first keyword found as a whole word in the texts, tried in
// order; "other" when none holds one.
std::string_view carrier_code_from_names(std::string_view first, std::string_view second,
                                         std::string_view third);

struct Parcel {
  std::array<double, 3> sides{};
  double weight = 0;
};

struct Unlimited {};
struct LengthAndSum {
  std::array<double, 4> values{};  // longest side, sum of sides, weight, unused (x10 for lengths)
};
struct BoxLimits {
  std::array<double, 3> sides{};
  double weight = 0;
};
using ServiceLimits = std::variant<Unlimited, LengthAndSum, BoxLimits>;

bool parcel_fits(const ServiceLimits& limits, const Parcel& parcel);

struct DeliveryService {
  std::string service_id;
  std::string carrier_id;
  ServiceLimits limits;
  std::optional<BoxLimits> second_limits;
};

struct RankingContext {
  std::string chosen_method_id;
  std::string chosen_carrier_id;
  bool use_second_limits = false;
  Parcel parcel;
};

// 0: the chosen method or its carrier, and the parcel fits; 1: the same, but
// it does not; 2: any other service.
int service_rank(const RankingContext& context, const DeliveryService& service);
// Sorts the services: rank, then weight limit (ascending for 0, descending for
// 1; carrier id then weight limit for 2), then service id.
void sort_services(const RankingContext& context, std::vector<DeliveryService>& services);

}  // namespace vestrano::db
