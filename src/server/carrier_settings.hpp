#pragma once
// Addresses of the Erli, InPost Merchant and InPost ShipX services. Each one is
// a setting whose default is the real service and which an environment
// variable overrides (tests and the local demo point them at the fakes).
#include <string>

#include "core/app_error.hpp"

namespace vestrano::server {

struct CarrierSettings {
  std::string erli_api_url;         // VESTRANO_ERLI_API_URL: host of the shop API (path /svc/shop-api)
  std::string erli_web_url;         // VESTRANO_ERLI_WEB_URL: the shop's web pages
  std::string inpost_merchant_url;  // VESTRANO_INPOST_MERCHANT_URL: host of the API (path /inpsa)
  std::string shipx_api_url;        // VESTRANO_SHIPX_API_URL
  std::string inpost_points_url;    // VESTRANO_INPOST_POINTS_URL
};

CarrierSettings default_carrier_settings();
// The built-in values with the environment's overrides, each checked as an
// origin (https, or http for a loopback host).
Result<CarrierSettings> carrier_settings_from_env();

}  // namespace vestrano::server
