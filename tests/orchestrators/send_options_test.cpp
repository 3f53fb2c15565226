// The send form's options of an InPost ShipX account: the services the
// organization has enabled with their names, the form of each service as the
// front end reads it, and the refusals of services that are not offered.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "fakes/shipx_server.hpp"
#include "orchestrators/orders/order_details/send_options.hpp"
#include "platforms/carrier_fixture.hpp"
#include "platforms/inpost_shipx/records.hpp"

namespace vestrano::orders {
namespace {

using nlohmann::json;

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
  EXPECT_EQ(locker["routes"], json::parse(R"([{"from":"door","to":"point"},{"from":"point","to":"point"}])"));
  EXPECT_EQ(locker["parcels"]["input"]["templates"][1],
            json::parse(R"({"id":"B","label":"B — 19 × 38 × 64 cm","limits":{"length":64.0,"width":38.0,"height":19.0,"weight":25.0}})"));
  EXPECT_EQ(locker["parcels"]["options"], json::array());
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
