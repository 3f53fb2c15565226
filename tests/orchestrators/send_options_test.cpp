// The send form's options of an InPost ShipX account: the services the
// organization has enabled with their names, the form of each service as the
// front end reads it, and the refusals of services that are not offered. And
// the send form of an Allegro order from its delivery proposal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "fakes/shipx_server.hpp"
#include "orchestrators/orders/order_details/allegro_send_options.hpp"
#include "orchestrators/orders/order_details/send_options.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/erli/api/shipping.hpp"
#include "platforms/carrier_fixture.hpp"
#include "platforms/inpost_shipx/records.hpp"

namespace vestrano::orders {
namespace {

using Json = nlohmann::json;

inpost_shipx::InpostShipxV1Organization organization_with(std::vector<std::string> services) {
  inpost_shipx::InpostShipxV1Organization organization;
  static_cast<std::vector<std::string>&>(organization.services) = std::move(services);
  return organization;
}

inpost_shipx::InpostShipxV1Service service(std::string id, std::optional<std::string> name) {
  inpost_shipx::InpostShipxV1Service s;
  s.id = std::move(id);
  s.name = std::move(name);
  return s;
}

TEST(ShipxSendOptions, EnabledServicesNamedByTheServiceList) {
  struct Case {
    const char* name;
    std::vector<std::string> enabled;
    std::vector<inpost_shipx::InpostShipxV1Service> listed;
    const char* expected;
  };
  const Case cases[] = {
      {"both, named",
       {"inpost_courier_standard", "inpost_locker_standard"},
       {service("inpost_locker_standard", "Paczkomat"), service("inpost_courier_standard", "Kurier")},
       R"([{"courier":"inpost","services":[{"id":1,"name":"Paczkomat","price":null},{"id":2,"name":"Kurier","price":null}]}])"},
      {"courier only", {"inpost_courier_standard"}, {service("inpost_courier_standard", "Kurier")},
       R"([{"courier":"inpost","services":[{"id":2,"name":"Kurier","price":null}]}])"},
      {"no entry or no name gives the code; an empty name stays",
       {"inpost_locker_standard", "inpost_courier_standard"},
       {service("inpost_courier_standard", std::string())},
       R"([{"courier":"inpost","services":[{"id":1,"name":"inpost_locker_standard","price":null},{"id":2,"name":"","price":null}]}])"},
      {"neither", {"inpost_letter_standard"}, {}, R"([{"courier":"inpost","services":[]}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vestrano::json::write_text(build_shipx_send_parcel_options(organization_with(c.enabled), c.listed)),
              c.expected);
  }
}

TEST(ShipxSendOptions, TheFormsOfTheTwoServices) {
  EXPECT_EQ(
      vestrano::json::write_text(build_shipx_send_parcel_form(kShipxCourierService)),
      R"({"routes":[{"from":"door","to":"door"}],"parcels":{"input":{"kind":"dimensions"},"types":["parcel"],)"
      R"("maxCount":1,"options":["nonStandard"]},"extras":[{"id":"cod","fields":[{"key":"amount","label":{"kind":"key",)"
      R"("key":"courierOrder.serviceFields.codAmount"},"required":true,"control":{"kind":"number","value":null,"min":0.01,)"
      R"("step":0.01}}]},{"id":"insurance","fields":[{"key":"amount","label":{"kind":"key",)"
      R"("key":"courierOrder.serviceFields.insuranceAmount"},"required":true,"control":{"kind":"number","value":null,)"
      R"("min":0.01,"step":0.01}}]}],"texts":{"contents":null,"labelText":100,"courierInstruction":null},)"
      R"("pickup":"separate","points":null})");
  const auto locker = vestrano::json::to_value(build_shipx_send_parcel_form(kShipxLockerService));
  EXPECT_EQ(locker["routes"], Json::parse(R"([{"from":"door","to":"point"},{"from":"point","to":"point"}])"));
  EXPECT_EQ(locker["parcels"]["input"]["templates"][1],
            Json::parse(R"({"id":"B","label":"B — 19 × 38 × 64 cm","limits":{"length":64.0,"width":38.0,"height":19.0,"weight":25.0}})"));
  EXPECT_EQ(locker["parcels"]["options"], Json::array());
  EXPECT_EQ(locker["points"], "map");
}

TEST(ShipxSendOptions, AServiceOptionReadsBackFromTheFrontEnd) {
  auto read = vestrano::json::read<records::SendParcelServiceOption>(std::string_view(R"({"id":2,"name":"Kurier","price":null})"));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->id, 2);
  EXPECT_FALSE(read->price.has_value());
  EXPECT_FALSE(vestrano::json::read<records::SendParcelServiceOption>(std::string_view(R"({"id":7.0,"name":"x"})")).has_value());
  EXPECT_FALSE(vestrano::json::read<records::SendParcelServiceOption>(std::string_view(R"({"id":1,"name":"x","delivery":"jutro"})")).has_value());
}

// A proposal with the delivery options of `options` (a JSON array) and, when
// `method` is given, a suggested shipment with that method and credentials id.
platforms::AllegroDeliveryProposalDto proposal_of(const char* options, std::optional<std::string> method,
                                                  std::optional<std::string> credentials = std::nullopt) {
  const Json body = {{"deliveryOptions", Json::parse(options)}};
  auto read = vestrano::json::read<platforms::AllegroDeliveryProposalDto>(std::string_view(body.dump()));
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
  auto proposal = read.value_or(platforms::AllegroDeliveryProposalDto{});
  if (method || credentials) {
    platforms::AllegroShipmentCreateRequestDto suggested;
    if (method) suggested.deliveryMethodId = *method;
    if (credentials) suggested.credentialsId = *credentials;
    proposal.suggestedInput = suggested;
  }
  return proposal;
}

platforms::AllegroCheckoutForm form_of(std::optional<Json> method) {
  platforms::AllegroCheckoutForm form;
  if (!method) return form;
  auto delivery = vestrano::json::read<platforms::AllegroCheckoutFormDeliveryReference>(
      std::string_view(Json{{"method", *method}}.dump()));
  EXPECT_TRUE(delivery.has_value());
  form.delivery = *delivery;
  return form;
}

std::int64_t key_id(std::string_view key) { return static_cast<std::int64_t>(erli::option_id_from_key(key)); }

TEST(AllegroProposalSendOptions, OneServiceWithTheFormTheDeliveryOptionsAllow) {
  const char* cod_label = R"({"kind":"key","key":"courierOrder.serviceFields.codAmount","params":{"currency":"zł"}})";
  struct Case {
    const char* name;
    platforms::AllegroDeliveryProposalDto proposal;
    std::optional<Json> method;  // the checkout form's delivery method
    std::int64_t id;
    Json expected;  // members of the written record
  };
  const Case cases[] = {
      {"a locker service at a point, largest cash-on-delivery limit, unreadable insurance left out",
       proposal_of(R"([{"deliveryType":"APM","packageType":"PACKAGE","limits":{"cashOnDelivery":{"amount":"500.00","currency":"PLN"}}},
                      {"deliveryType":"DOOR","packageType":"DOX","additionalServices":[{"id":"ADDITIONAL_HANDLING","name":"x"}],
                       "limits":{"cashOnDelivery":{"amount":"1000","currency":"PLN"},"insurance":{"amount":"abc","currency":"PLN"}}},
                      {"packageType":"PACKAGE"}])",
                   "999", "abc"),
       Json{{"id", "123"}, {"name", "Allegro Paczkomaty InPost"}}, key_id("123|abc"),
       {{"parcels", {{"types", {"parcel", "envelope"}}, {"options", {"nonStandard"}}, {"maxCount", 1}}},
        {"extras", Json::parse(std::string(R"([{"id":"cod","fields":[{"key":"amount","label":)") + cod_label +
                               R"(,"required":true,"control":{"kind":"number","value":null,"min":0.0,"max":1000.0,"step":null}}]}])")},
        {"texts", {{"contents", 100}, {"labelText", 100}, {"courierInstruction", nullptr}}},
        {"points", "search"}, {"pickup", "optional"}}},
      {"door only: the suggested method, no credentials, plain dimensions",
       proposal_of(R"([{"deliveryType":"DOOR"},{"packageType":"OTHER"}])", "999"), std::nullopt, key_id("999|"),
       {{"parcels", {{"input", {{"kind", "dimensions"}}}, {"types", {"parcel"}}, {"options", Json::array()}}},
        {"extras", Json::array()}, {"points", "map"}, {"pickup", "dropOff"}}},
      {"a point courier that is no locker, insurance alone",
       proposal_of(R"([{"deliveryType":"PUDO","packageType":"PALLET","limits":{"insurance":{"amount":"250.5","currency":"PLN"}}}])",
                   "999", "c"),
       Json{{"id", "555"}, {"name", "Allegro Kurier DPD"}}, key_id("555|c"),
       {{"parcels", {{"input", {{"kind", "dimensions"}}}, {"types", {"pallet"}}}},
        {"extras", Json::parse(R"([{"id":"insurance","fields":[{"key":"amount","label":{"kind":"key",
            "key":"courierOrder.serviceFields.insuranceAmount","params":{"currency":"zł"}},"required":true,
            "control":{"kind":"number","value":null,"min":0.0,"max":250.5,"step":null}}]}])")},
        {"points", "search"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = build_allegro_proposal_send_options(c.proposal, form_of(c.method));
    ASSERT_TRUE(options.has_value()) << options.error().full_text();
    ASSERT_EQ(options->services.size(), 1u);
    // The send step recognises the chosen service by the same id.
    EXPECT_EQ(options->services[0].id, c.id);
    EXPECT_EQ(static_cast<std::uint64_t>(options->services[0].id),
              platforms::allegro_delivery_option_id(c.proposal, form_of(c.method)));
    EXPECT_EQ(options->services[0].name, c.method ? (*c.method)["name"].get<std::string>() : "Wysyłam z Allegro");
    const auto written = vestrano::json::to_value(*options);
    EXPECT_EQ(written["services"][0]["description"],
              Json::parse(R"({"kind":"key","key":"courierOrder.serviceDescriptions.allegroShipping"})"));
    for (const auto& [key, value] : c.expected.items()) {
      if (!value.is_object()) {
        EXPECT_EQ(written[key], value) << key;
        continue;
      }
      for (const auto& [inner, member] : value.items()) EXPECT_EQ(written[key][inner], member) << key << "." << inner;
    }
  }
  const auto locker = vestrano::json::to_value(*build_allegro_proposal_send_options(cases[0].proposal, form_of(cases[0].method)));
  EXPECT_EQ(locker["parcels"]["input"]["templates"][0]["label"], "A — 8 × 38 × 64 cm");
}

TEST(AllegroProposalSendOptions, NotOfferedWithoutASuggestedShipmentOrAMethodId) {
  const std::pair<platforms::AllegroDeliveryProposalDto, std::optional<Json>> refusals[] = {
      {proposal_of(R"([{"deliveryType":"APM"}])", std::nullopt), Json{{"id", "123"}}},  // no suggested shipment
      {proposal_of("[]", "999"), Json{{"id", ""}}},                                     // the form's empty id
      {proposal_of("[]", std::nullopt, "abc"), std::nullopt},                           // no method id anywhere
  };
  for (const auto& [proposal, method] : refusals) {
    auto refused = build_allegro_proposal_send_options(proposal, form_of(method));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), err::shipment_not_offered);
  }
}

class ShipxSendOptionsAgainstFake : public testing::CarrierFixture {
 protected:
  ShipxSendOptionsAgainstFake() : CarrierFixture("inpost_shipx") {
    client = inpost_shipx::new_shipx_client(*ctx, http::make_curl_client({}), fake.origin(), fake.points_origin(), account);
    client.clock = &clock;
  }
  fakes::FakeShipxServer fake;
  inpost_shipx::ShipxClient client;
};

TEST_F(ShipxSendOptionsAgainstFake, OptionsAndFormsComeFromTheAccountsOrganization) {
  auto groups = run(load_shipx_send_parcel_options(client));
  ASSERT_TRUE(groups.has_value()) << groups.error().full_text();
  ASSERT_EQ(groups->size(), 1u);
  ASSERT_EQ(groups->front().services.size(), 2u);
  EXPECT_EQ(groups->front().services[0].name, "Paczkomat InPost");
  auto locker = run(load_shipx_send_parcel_form(client, kShipxLockerService));
  ASSERT_TRUE(locker.has_value());
  EXPECT_EQ(*locker, build_shipx_send_parcel_form(kShipxLockerService));
  auto unknown = run(load_shipx_send_parcel_form(client, 3));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().text(), err::not_available);
  fake.set_organization_count(0);
  auto no_organization = run(load_shipx_send_parcel_options(client));
  ASSERT_FALSE(no_organization.has_value());
  EXPECT_EQ(no_organization.error().text(), err::shipx_organization);
}

}  // namespace
}  // namespace vestrano::orders
