// InPost Merchant offer JSON: picture names, image objects, attribute values
// and operations, and the dimension and GPSR objects.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_json.hpp"

namespace vestrano::offers {
namespace {

using namespace inpost_merchant;

constexpr std::string_view kId = "0b7e5d5c-8a43-4b5e-9a0d-2f1c3e4d5a6b";

TEST(InpostMerchantImageNames, FromTheAddress) {
  struct Case {
    std::string address;
    std::size_t index;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"https://h/p/photo.png?size=2", 0, "photo.png"},
      {"https://h/p/photo#top", 0, "photo.jpg"},
      {"https://h/p/", 2, "zdjecie-3.jpg"},
      {"https://h/a.b", 0, "zdjecie-1.jpg"},
      {"https://h/ab", 0, "ab.jpg"},
      {"https://h/   ", 4, "zdjecie-5.jpg"},
      {"zdjęcie", 0, "zdjęcie.jpg"},
      {"https://h/" + std::string(600, 'x'), 0, std::string(500, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(inpost_merchant_image_file_name(c.address, c.index), c.name);
  }
}

TEST(InpostMerchantImages, EditorPicturesKeepTheirStoredNames) {
  std::vector<std::pair<std::string, std::string>> stored = {{"a.jpg", "https://h/1"}, {"x.jp", "https://h/2"}};
  auto images = build_inpost_merchant_editor_images_json({"https://h/1", "https://h/2", "https://h/3/n.png", "https://h/1"},
                                                         stored);
  EXPECT_EQ(images.dump(),
            R"([{"fileName":"a.jpg","fileUrl":"https://h/1","priority":1},)"
            R"({"fileName":"2.jpg","fileUrl":"https://h/2","priority":2},)"
            R"({"fileName":"n.png","fileUrl":"https://h/3/n.png","priority":3},)"
            R"({"fileName":"a.jpg","fileUrl":"https://h/1","priority":4}])");
  std::size_t index = 0;
  auto list = inpost_merchant_images_json({{"ab", "https://h/q.jpg"}, {"long.jpg", "https://h/z"}}, index);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(list[0]["fileName"], "q.jpg");
  EXPECT_EQ(list[1]["priority"], 2);
}

TEST(InpostMerchantImages, StoredEntriesAndTheirPriorities) {
  auto stored = nlohmann::json::parse(
      R"([{"fileUrl":"u1","fileName":"a.jpg","priority":3},{"fileUrl":"u2"},{"fileUrl":"u3","priority":1},)"
      R"({"fileUrl":"u4","priority":2.0},{"fileName":"n"},"text",{"fileUrl":"u5","priority":-4},)"
      R"({"fileUrl":"u6","priority":18446744073709551615}])");
  std::vector<std::int64_t> priorities;
  std::size_t read = 0;
  for (const auto& element : stored) {
    if (auto entry = read_inpost_merchant_image_entry(element)) {
      priorities.push_back(entry->priority);
      ++read;
    }
  }
  constexpr auto kLast = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(priorities, (std::vector<std::int64_t>{3, kLast, 1, kLast, -4, kLast}));
  EXPECT_EQ(read_inpost_merchant_image_entry(stored[1])->file_name, "");
}

TEST(InpostMerchantAttributes, ReadWriteAndRemove) {
  auto element = nlohmann::json::parse(R"({"id":")" + std::string(kId) + R"(","values":["a",5,"b"]})");
  auto value = read_inpost_merchant_attribute_value(element);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->values, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(read_inpost_merchant_attribute_value(nlohmann::json::parse(R"({"id":"not-a-uuid","values":[]})")));

  value->values.clear();
  EXPECT_EQ(write_inpost_merchant_attribute_value(*value).dump(), R"({"id":")" + std::string(kId) + R"(","values":[]})");
  EXPECT_EQ(json::write_text(InpostMerchantAttributeOperation{InpostMerchantAttributeRemove{.id = value->id}}),
            R"({"type":"remove","id":")" + std::string(kId) + R"("})");
  EXPECT_EQ(json::write_text(InpostMerchantAttributeOperation{
                InpostMerchantAttributeUpsert{.id = value->id, .lang = std::string("pl"), .values = {"x"}}}),
            R"({"type":"upsert","id":")" + std::string(kId) + R"(","lang":"pl","values":["x"]})");

  auto array = nlohmann::json::parse(R"([{"id":"a","n":1},{"id":"b"},{"id":"a","n":2},{"n":3},{"id":1},"a"])");
  remove_json_array_entries_by_id(array, "a");
  EXPECT_EQ(array.dump(), R"([{"id":"b"},{"n":3},{"id":1},"a"])");
}

TEST(InpostMerchantOfferObjects, OnlyPresentMembersAreWritten) {
  InpostMerchantDimension dimension;
  dimension.weight = 500;
  EXPECT_EQ(write_inpost_merchant_dimension(dimension).dump(), R"({"weight":500})");
  EXPECT_EQ(write_inpost_merchant_dimension({}).dump(), "{}");
  InpostMerchantGpsrInfo gpsr;
  gpsr.ceMarking = false;
  EXPECT_EQ(write_inpost_merchant_gpsr_info(gpsr).dump(), R"({"ceMarking":false})");
  gpsr.manuals = std::vector<InpostMerchantManual>{};
  EXPECT_EQ(write_inpost_merchant_gpsr_info(gpsr).dump(), R"({"ceMarking":false,"manuals":[]})");
}

}  // namespace
}  // namespace vestrano::offers
