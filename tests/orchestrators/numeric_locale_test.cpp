// Numbers under a Polish desktop's locale, whose decimal separator is ",":
// the window module's start keeps the process's numeric locale "C", and the
// parcel measures, the carrier requests built from them and the JSON reader
// read the same under pl_PL as under "C".
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "orchestrators/shipping/send_parcel.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "send_parcel_support.hpp"
#include "shell/window_module.h"

namespace vestrano::shipping::testing {
namespace {

constexpr const char* kPolish = "pl_PL.UTF-8";

// The Polish locale must be there (scripts/setup generates it): without it
// the test proves nothing, so under CI it fails instead of skipping.
bool polish_locale_available() {
  const bool available = std::setlocale(LC_ALL, kPolish) != nullptr;
  std::setlocale(LC_ALL, "C");
  return available;
}

#define REQUIRE_POLISH_LOCALE()                                                                       \
  do {                                                                                                \
    if (!polish_locale_available()) {                                                                 \
      const char* ci = std::getenv("CI");                                                             \
      if (ci && std::string(ci) == "true") FAIL() << kPolish << " is not generated (run scripts/setup)"; \
      GTEST_SKIP() << kPolish << " is not generated (run scripts/setup)";                              \
    }                                                                                                 \
  } while (false)

// Sets an environment variable for the scope and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class PolishLocale : public ::testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(PolishLocale, TheWindowModulesStartKeepsNumbersInTheCLocale) {
  REQUIRE_POLISH_LOCALE();
  // A Polish desktop whose display cannot be opened: GTK starts all the same
  // and fails, as it does where the display goes away.
  ScopedEnv lang("LANG", kPolish), all("LC_ALL", kPolish), display("DISPLAY", ":4243"), wayland("WAYLAND_DISPLAY", nullptr);
  void* module = ::dlopen(VESTRANO_WINDOW_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto entry = reinterpret_cast<const VestranoWindowApi* (*)()>(::dlsym(module, "vestrano_window_api"));
  ASSERT_NE(entry, nullptr);
  const VestranoWindowApi* api = entry();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->init(), 0);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(std::localeconv()->decimal_point, std::string("."));
  auto weight = parse_parcel_dimension("1,5", err::parcel_weight_required);
  ASSERT_TRUE(weight) << weight.error().text();
  EXPECT_EQ(*weight, 1.5);
}

TEST_F(PolishLocale, ParcelMeasuresAndTheRequestsBuiltFromThemReadAsUnderC) {
  REQUIRE_POLISH_LOCALE();
  ASSERT_NE(std::setlocale(LC_ALL, kPolish), nullptr);
  ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {{"1,5", 1.5},   {" 0,5 ", 0.5}, {"1.5", 1.5},      {"12,25", 12.25}, {"+2", 2.0},
                        {"1e1", 10.0},  {".5", 0.5},    {"0", std::nullopt}, {"-1,5", std::nullopt},
                        {"1,5,0", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"inf", std::nullopt},
                        {"1e999", std::nullopt}, {"+-1", std::nullopt}, {"0x10", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = parse_parcel_dimension(c.text, err::parcel_weight_required);
    if (c.value) {
      ASSERT_TRUE(read) << read.error().text();
      EXPECT_EQ(*read, *c.value);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text(), "err_parcel_weight_required");
    }
  }
  // The ShipX request of a locker parcel of 1,5 kg and a courier parcel of 12,5 cm.
  auto params = read_send(kLockerSend);
  auto built = build_shipx_shipment(params);
  ASSERT_TRUE(built) << built.error().text();
  const auto sent = nlohmann::json::parse(json::write_text(*built));
  EXPECT_EQ(sent["parcels"][0]["weight"]["amount"], 1.5);
  // A number beyond the range of a double is read without the locale too.
  auto tiny = json::read<double>(std::string_view("1.5e-400"));
  ASSERT_TRUE(tiny) << tiny.error().message;
  EXPECT_EQ(*tiny, 0.0);
  auto fraction = json::read<double>(std::string_view("2.25"));
  ASSERT_TRUE(fraction);
  EXPECT_EQ(*fraction, 2.25);
}

}  // namespace
}  // namespace vestrano::shipping::testing
