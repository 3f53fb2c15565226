// The request builder, the path builder, error bodies and the pure steps of
// the Allegro client.
#include <gtest/gtest.h>

#include "core/error_codes.hpp"
#include "platforms/common/platform_errors.hpp"
#include "env_override.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/allegro/allegro_settings.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::platforms {
namespace {

class AllegroRequestBuilder : public ::testing::Test {
 protected:
  AllegroApiClient client =
      new_allegro_api_client(nullptr, vendor, 5, "https://api.example.test//", "https://upload.example.test/",
                             "https://docs.example.test/allegro");
  server::VendorContext vendor;

  http::HttpRequest build(AllegroRequest request, std::string_view token = "tok") {
    auto built = build_allegro_request(client, request, token);
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return built ? *built : http::HttpRequest{};
  }
  static std::vector<std::string> values(const http::HttpRequest& r, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& [k, v] : r.headers)
      if (strcasecmp(k.c_str(), std::string(name).c_str()) == 0) out.push_back(v);
    return out;
  }
};

TEST_F(AllegroRequestBuilder, BaseUrlsLoseEveryTrailingSlash) {
  EXPECT_EQ(client.api_base_url, "https://api.example.test");
  EXPECT_EQ(client.upload_base_url, "https://upload.example.test");
}

TEST_F(AllegroRequestBuilder, UrlsFromPaths) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sale/offers", "https://api.example.test/sale/offers"},
      {"/sale/offers", "https://api.example.test/sale/offers"},
      {"", "https://api.example.test/"},
      {"https://upload.example.test/sale/images", "https://upload.example.test/sale/images"},
      {"HTTPS://other.example.test/x", "https://api.example.test/HTTPS://other.example.test/x"},
  };
  for (const auto& [path, url] : cases) {
    AllegroRequest r;
    r.path = path;
    EXPECT_EQ(build(r).url, url) << path;
  }
}

TEST_F(AllegroRequestBuilder, HeadersQueryAndBodies) {
  AllegroRequest r;
  r.path = "/order/events";
  r.query = QueryPairs{{"offer.id", "1"}, {"offer.id", "2"}, {"q", "a b&c/ż*-._~"}};
  const auto plain = build(r);
  EXPECT_EQ(plain.url, "https://api.example.test/order/events?offer.id=1&offer.id=2&q=a+b%26c%2F%C5%BC*-._%7E");
  EXPECT_EQ(values(plain, "Accept"), std::vector<std::string>{std::string(kAllegroPublicMediaType)});
  EXPECT_EQ(values(plain, "Authorization"), std::vector<std::string>{"Bearer tok"});
  EXPECT_EQ(values(plain, "User-Agent"),
            std::vector<std::string>{"vestrano/1.2.x (+https://docs.example.test/allegro)"});
  EXPECT_EQ(values(plain, "Accept-Language"), std::vector<std::string>{"pl-PL"});
  EXPECT_TRUE(values(plain, "Content-Type").empty());
  EXPECT_EQ(plain.body_bytes(), nullptr);

  AllegroRequest beta;
  beta.path = "/order/customer-returns/x/rejection";
  beta.method = "POST";
  beta.media_type = std::string(kAllegroBetaMediaType);
  beta.body = AllegroJsonBody{nlohmann::json{{"b", 30.0}, {"a", 1}}};
  beta.extra_headers = http::Headers{{"accept-language", "en-US"}};
  const auto json_body = build(beta);
  EXPECT_EQ(values(json_body, "Content-Type"), std::vector<std::string>{std::string(kAllegroBetaMediaType)});
  EXPECT_EQ(values(json_body, "Accept-Language"), std::vector<std::string>{"en-US"});
  ASSERT_NE(json_body.body_bytes(), nullptr);
  EXPECT_EQ(*json_body.body_bytes(), R"({"a":1,"b":30.0})");

  AllegroRequest label;
  label.method = "POST";
  label.path = "/shipment-management/label";
  label.media_type = std::string(kAllegroOctetStream);
  label.body = AllegroJsonAsBody{nlohmann::json{{"shipmentIds", {"s"}}}, std::string(kAllegroPublicMediaType)};
  const auto label_request = build(label);
  EXPECT_EQ(values(label_request, "Accept"), std::vector<std::string>{std::string(kAllegroOctetStream)});
  EXPECT_EQ(values(label_request, "Content-Type"), std::vector<std::string>{std::string(kAllegroPublicMediaType)});

  AllegroRequest bytes;
  bytes.method = "POST";
  bytes.path = "https://upload.example.test/sale/images";
  bytes.body = AllegroBytesBody{std::string("\x89PNG\0", 5), "image/png"};
  EXPECT_EQ(*build(bytes).body_bytes(), std::string("\x89PNG\0", 5));
}

TEST_F(AllegroRequestBuilder, BadTokenOrUrlFailsWhenSent) {
  AllegroRequest r;
  r.path = "/sale/offers";
  auto with_line_break = build_allegro_request(client, r, "tok\r\nX-Evil: 1");
  ASSERT_FALSE(with_line_break.has_value());
  EXPECT_EQ(with_line_break.error().kind, http::HttpError::Kind::Build);
  r.path = "https://exa mple.test/x";
  EXPECT_FALSE(build_allegro_request(client, r, "tok").has_value());
}

TEST(AllegroPaths, SegmentsAreEncodedAndDotSegmentsRefused) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> ok = {
      {{"order", "checkout-forms", "a/b c"}, "order/checkout-forms/a%2Fb%20c"},
      {{"sale", "products", "a b/c%"}, "sale/products/a%20b%2Fc%25"},
      {{"x", "\"#<>?`{}\\", "ż\x7f\x01"}, "x/%22%23%3C%3E%3F%60%7B%7D%5C/%C5%BC%7F%01"},
      {{"...", ".a", "a..b"}, ".../.a/a..b"},
  };
  for (const auto& [segments, expected] : ok) {
    std::vector<std::string_view> views(segments.begin(), segments.end());
    Result<std::string> path = std::string();
    if (views.size() == 3) path = build_allegro_path_from_segments({views[0], views[1], views[2]});
    ASSERT_TRUE(path.has_value()) << expected;
    EXPECT_EQ(*path, expected);
  }
  for (std::string_view bad : {"", ".", ".."}) {
    auto path = build_allegro_path_from_segments({"order", bad, "x"});
    ASSERT_FALSE(path.has_value()) << bad;
    EXPECT_EQ(path.error().text(), err::server_generic);
  }
}

TEST(AllegroErrors, ErrorBodiesAndTexts) {
  EXPECT_TRUE(parse_allegro_error_body("").is_null());
  EXPECT_EQ(parse_allegro_error_body(" [1] "), nlohmann::json::array({1}));
  EXPECT_EQ(parse_allegro_error_body("Bad Gateway"), "Bad Gateway");
  EXPECT_EQ(parse_allegro_error_body("{\"a\":1} x"), "{\"a\":1} x");
  EXPECT_EQ(parse_allegro_error_body(std::string("a\xff", 2)), "a\xEF\xBF\xBD");
  // A body is read as JSON up to the read limit; past it, it is kept as text.
  const std::string wrap = R"({"errors":[{"message":""}]})";
  const std::string at_limit = R"({"errors":[{"message":")" +
                               std::string(platforms::kErrorBodyReadLimit - wrap.size(), 'a') + R"("}]})";
  ASSERT_EQ(at_limit.size(), platforms::kErrorBodyReadLimit);
  EXPECT_TRUE(parse_allegro_error_body(at_limit).is_object());
  const std::string past = R"({"errors":[{"message":")" +
                           std::string(platforms::kErrorBodyReadLimit - wrap.size() + 1, 'a') + R"("}]})";
  EXPECT_EQ(parse_allegro_error_body(past), past);
  EXPECT_EQ(AllegroApiError(AllegroHttpError{404, {}, nullptr}).text(), "Allegro HTTP 404 Not Found");
  EXPECT_EQ(AllegroApiError(AllegroHttpError{599, {}, nullptr}).text(), "Allegro HTTP 599 <unknown status code>");
  EXPECT_EQ(AllegroApiError(err::code_error(err::server_unavailable)).text(), err::server_unavailable);
  const auto body = nlohmann::json::parse(R"({"errors":[{"userMessage":" Zła cena "},{"message":"m"}]})");
  EXPECT_EQ(allegro_error_into_failure(AllegroHttpError{422, {}, body}).text(), "Allegro: Zła cena; m");
}

TEST(AllegroSettingsFromEnvironment, DefaultsAndLoopbackOverrides) {
  const auto defaults = default_allegro_settings();
  EXPECT_TRUE(defaults.api_base_url.starts_with("https://"));
  vestrano::testing::EnvOverride env;
  env.set("VESTRANO_ALLEGRO_API_URL", "http://127.0.0.1:4000");
  auto local = allegro_settings_from_env();
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->api_base_url, "http://127.0.0.1:4000");
  env.set("VESTRANO_ALLEGRO_API_URL", "http://allegro.example.test");
  EXPECT_FALSE(allegro_settings_from_env().has_value());
}

TEST(AllegroShippingSteps, PhonesCountriesAndCarriers) {
  struct Phone {
    std::string phone, country, expected;
  };
  for (const auto& c : std::vector<Phone>{{"  +48 600-700-800 ", "DE", "+48600700800"},
                                          {"0048 600 700 800", "", "+48600700800"},
                                          {"600 700 800", "pl", "+48600700800"},
                                          {"600 700 800", " PL", "600 700 800"},
                                          {"600 700 800", "DE", "600 700 800"},
                                          {"12345", "PL", "12345"},
                                          {"0", "PL", "0"},
                                          {"", "PL", ""}})
    EXPECT_EQ(normalize_phone_number(c.phone, c.country), c.expected) << c.phone << "|" << c.country;
  EXPECT_EQ(normalize_allegro_country_code(" de "), "DE");
  EXPECT_EQ(normalize_allegro_country_code("  "), "PL");

  const std::vector<std::pair<std::string, std::optional<std::string_view>>> carriers = {
      {"DPD Pickup", "dpd"},          {"paczkomaty_inpost", "inpost"}, {"InPostKurier", std::nullopt},
      {"DHL, InPost", "inpost"},      {"Pocztex Kurier48", "poczta-polska"}, {"ORLEN Paczka", "orlen"},
      {"", std::nullopt},             {"ĄĘ fedex", "fedex"},
  };
  for (const auto& [text, code] : carriers) EXPECT_EQ(carrier_code_from_text(text), code) << text;
}

TEST(AllegroShippingSteps, OrderShipmentTracking) {
  auto shipment = [](std::optional<std::string> waybill, std::optional<std::string> id,
                     std::optional<std::string> name) {
    AllegroCheckoutFormAddWaybillCreated s;
    s.waybill = std::move(waybill);
    s.carrierId = std::move(id);
    s.carrierName = std::move(name);
    return s;
  };
  using T = OrderShipmentTracking;
  EXPECT_EQ(tracking_from_allegro_order_shipment(shipment("  AB123 ", "DPD", std::nullopt), "InPost"),
            (T{"AB123", "dpd", "DPD"}));
  EXPECT_EQ(tracking_from_allegro_order_shipment(shipment("A1", "ALLEGRO", std::nullopt), " Paczkomaty InPost "),
            (T{"A1", "inpost", "Paczkomaty InPost"}));
  EXPECT_EQ(tracking_from_allegro_order_shipment(shipment("A1", "allegro", std::nullopt), " "),
            (T{"A1", "other", "allegro"}));
  EXPECT_EQ(tracking_from_allegro_order_shipment(shipment("A1", std::nullopt, std::nullopt), ""),
            (T{"A1", "other", "Allegro"}));
  EXPECT_EQ(tracking_from_allegro_order_shipment(shipment("A1", "DPD", "DPD Polska"), "InPost"),
            (T{"A1", "dpd", "DPD Polska"}));
  EXPECT_FALSE(tracking_from_allegro_order_shipment(shipment("   ", "DPD", std::nullopt), ""));
  EXPECT_FALSE(tracking_from_allegro_order_shipment(shipment(std::nullopt, "DPD", std::nullopt), ""));
}

TEST(AllegroShippingSteps, DeliveryOptionIdAndCommandErrors) {
  auto fnv = [](std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return h & 0x1FFFFFFFFFFFFFULL;
  };
  AllegroDeliveryProposalDto proposal;
  AllegroCheckoutForm form;
  EXPECT_FALSE(allegro_delivery_option_id(proposal, form));
  proposal.suggestedInput.emplace();
  proposal.suggestedInput->deliveryMethodId = "abc";
  EXPECT_EQ(allegro_delivery_option_id(proposal, form), fnv("abc|"));
  proposal.suggestedInput->credentialsId = "xyz";
  EXPECT_EQ(allegro_delivery_option_id(proposal, form), fnv("abc|xyz"));
  form.delivery.emplace().method.emplace().id = "";
  EXPECT_FALSE(allegro_delivery_option_id(proposal, form));

  auto error = [](std::optional<std::string> user, std::optional<std::string> message) {
    AllegroError400 e;
    e.userMessage = std::move(user);
    e.message = std::move(message);
    return e;
  };
  EXPECT_EQ(allegro_create_command_error_text({error(std::nullopt, "T")}), "\tAllegro: T");
  EXPECT_EQ(allegro_create_command_error_text({error("  ", "T"), error("A", std::nullopt), error("B", "x")}),
            "\tAllegro: A; B");
  EXPECT_EQ(allegro_create_command_error_text({}), err::allegro_shipment_rejected);
  EXPECT_EQ(allegro_cancel_command_error_text({error(std::nullopt, std::nullopt)}), err::shipment_cancel_rejected);
}

TEST(AllegroShippingSteps, WaybillQueryTrackingCodesAndRefundReasons) {
  EXPECT_EQ(build_allegro_waybill_query({"A1", "A1", "B2"}),
            (QueryPairs{{"waybill", "A1"}, {"waybill", "A1"}, {"waybill", "B2"}}));
  EXPECT_TRUE(build_allegro_waybill_query({}).empty());
  EXPECT_EQ(match_allegro_tracking_status("RELEASED_FOR_DELIVERY"), AllegroParcelTrackingStatusCode::ReleasedForDelivery);
  for (std::string_view bad : {"in_transit", "IN TRANSIT", "AVAILABLE_FOR_PICKU", ""})
    EXPECT_FALSE(match_allegro_tracking_status(bad)) << bad;
  EXPECT_EQ(allegro_refund_reason_text(AllegroInitializeRefundReason::CancelledByBuyer), "CANCELLED_BY_BUYER");
  EXPECT_EQ(allegro_refund_reason_text(AllegroInitializeRefundReason::Refund), "REFUND");
}

}  // namespace
}  // namespace vestrano::platforms
