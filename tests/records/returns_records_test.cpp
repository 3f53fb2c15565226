// The returns records: their written form, what their readers accept and the
// defaults of missing keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/returns.hpp"

namespace vestrano::records {
namespace {

constexpr std::string_view kCapabilities =
    R"({"refundViaApi":true,"rejectViaApi":false,"rejectionReasons":[]})";

std::string details_text(std::string_view extra) {
  return std::string(R"({"returnId":"","parcels":[],"type":"withdrawal","customerName":"Jan",)"
                     R"("channel":{"platform":"allegro","account":"sklep"},"items":[],"handledByPlatform":false,)"
                     R"("capabilities":)") +
         std::string(kCapabilities) + R"(,"status":"reported")" + std::string(extra) + "}";
}

TEST(ReturnDetailsRecord, MissingOptionalKeysReadAsAbsentAndWriteBackAsNull) {
  auto details = json::read<ReturnDetails>(details_text(""));
  ASSERT_TRUE(details) << details.error().message;
  EXPECT_TRUE(details->operations->empty());
  EXPECT_FALSE(details->delivery);
  EXPECT_FALSE(details->receipt);
  EXPECT_EQ(json::write_text(*details),
            R"({"returnId":"","parcels":[],"type":"withdrawal","customerName":"Jan",)"
            R"("channel":{"platform":"allegro","account":"sklep"},"items":[],"delivery":null,)"
            R"("refundDeadline":null,"handledByPlatform":false,"capabilities":{"refundViaApi":true,)"
            R"("rejectViaApi":false,"rejectionReasons":[],"rejectionReasonSent":false,"manualRefund":false,)"
            R"("zeroRefund":false},"status":"reported","receipt":null,"refund":null,"rejection":null,)"
            R"("operations":[],"platformDecision":null})");
  // A platform's decision is read back as written.
  auto decided = json::read<ReturnDetails>(details_text(
      R"(,"platformDecision":{"kind":"accepted","reason":null,"refundAmount":{"amountMinor":3604,"currency":"PLN"},)"
      R"("refundState":"done"})"));
  ASSERT_TRUE(decided) << decided.error().message;
  ASSERT_TRUE(decided->platformDecision);
  EXPECT_EQ(decided->platformDecision->kind, PlatformDecisionKind::Accepted);
  EXPECT_EQ(decided->platformDecision->refundAmount, (Money{3604, "PLN"}));
  EXPECT_EQ(decided->platformDecision->refundState, ReturnOperationState::Done);
  EXPECT_FALSE(json::read<ReturnDetails>(details_text(R"(,"platformDecision":{"kind":"paid"})")));
}

TEST(ReturnDetailsRecord, ReadFailures) {
  struct Case {
    std::string name;
    std::string text;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {"unknown status", details_text("").replace(details_text("").find("\"reported\""), 10, "\"lost\""),
       "unknown variant `lost`"},
      {"duplicated key", details_text(R"(,"status":"received")"), "duplicate field `status`"},
      {"capabilities without refundViaApi",
       details_text("").replace(details_text("").find(R"("refundViaApi":true,)"), 20, ""),
       "missing field `refundViaApi`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = json::read<ReturnDetails>(c.text);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find(c.message_part), std::string::npos) << read.error().message;
  }
}

TEST(ReturnDetailsRecord, ItemDefaultsAndRequiredKeys) {
  auto item = json::read<ReceiveOrderItem>(
      std::string_view(R"({"id":"1","name":"Kubek","sku":"K-1","price":{"amountMinor":1250,"currency":"PLN"},"expected":2})"));
  ASSERT_TRUE(item) << item.error().message;
  EXPECT_TRUE(item->warehouseProducts->empty());
  EXPECT_FALSE(item->warehouseProductId);
  auto no_expected = json::read<ReceiveOrderItem>(
      std::string_view(R"({"id":"1","name":"Kubek","sku":"K-1","price":{"amountMinor":1250,"currency":"PLN"}})"));
  ASSERT_FALSE(no_expected);
  EXPECT_NE(no_expected.error().message.find("missing field `expected`"), std::string::npos);
}

TEST(ReturnDecisionRecord, ReadsByKindAnywhere) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<ReturnDecision> expected;
  };
  const std::vector<Case> cases = {
      {"reason before kind", R"({"reason":"Zniszczony","kind":"reject"})",
       ReturnDecision{ReturnDecisionReject{std::nullopt, "Zniszczony"}}},
      {"reject with code", R"({"kind":"reject","code":"DAMAGED","reason":"Zniszczony"})",
       ReturnDecision{ReturnDecisionReject{"DAMAGED", "Zniszczony"}}},
      {"accept ignores a reason", R"({"kind":"accept","reason":"x"})", ReturnDecision{ReturnDecisionAccept{}}},
      {"other kind", R"({"kind":"maybe"})", std::nullopt},
      {"no kind", R"({"reason":"x"})", std::nullopt},
      {"reject without reason", R"({"kind":"reject"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = json::read<ReturnDecision>(std::string_view(c.text));
    if (!c.expected) {
      EXPECT_FALSE(read);
      continue;
    }
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, *c.expected);
  }
  EXPECT_EQ(json::write_text(ReturnDecision{ReturnDecisionReject{std::nullopt, "Zniszczony"}}),
            R"({"kind":"reject","code":null,"reason":"Zniszczony"})");
  EXPECT_EQ(json::write_text(ReturnDecision{ReturnDecisionAccept{}}), R"({"kind":"accept"})");
}

TEST(ReceiveReturnParamsRecord, WrittenInTableOrderAndReadBack) {
  ReceiveReturnParams params{"7", {{"1", {{ReceiveCondition::Damaged, false, std::nullopt, std::nullopt}}}},
                             ReturnDecisionReject{"DAMAGED", "Zniszczony"}};
  auto text = json::write_text(params);
  EXPECT_EQ(text,
            R"({"returnId":"7","items":[{"itemId":"1","units":[{"condition":"damaged","restock":false,)"
            R"("placeId":null,"products":null}]}],"decision":{"kind":"reject","code":"DAMAGED","reason":"Zniszczony"}})");
  auto back = json::read<ReceiveReturnParams>(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, params);
  EXPECT_FALSE(json::read<ReceiveReturnParams>(text + "x"));
}

TEST(ReturnsPageParamsRecord, PageNumbersAndRequiredKeys) {
  const std::string base =
      R"({"type":"all","refund":"all","status":"reported","channel":[],"search":"","pageSize":50,"pageIndex":0})";
  ASSERT_TRUE(json::read<GetReturnsParams>(base));
  struct Case {
    std::string name;
    std::string from;
    std::string to;
  };
  const std::vector<Case> cases = {
      {"negative page index", R"("pageIndex":0)", R"("pageIndex":-1)"},
      {"fractional page size", R"("pageSize":50)", R"("pageSize":2.5)"},
      {"no search", R"("search":"",)", ""},
      {"unknown status", R"("status":"reported")", R"("status":"open")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = base;
    text.replace(text.find(c.from), c.from.size(), c.to);
    EXPECT_FALSE(json::read<GetReturnsParams>(text));
  }
  auto array = json::read<GetReturnsParams>(
      std::string_view(R"(["complaint","none","received",[["allegro","a"]],"x",10,2])"));
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(array->channel.front(), (ShipmentChannel{"allegro", "a"}));
  EXPECT_EQ(array->pageIndex, 2u);
}

TEST(RefundSettlementRecord, ObjectAndArrayForms) {
  const RefundSettlement settlement{RefundMode::None, RefundMethod::Manual, {{"1", {0, "PLN"}}}, {0, "PLN"},
                                    {0, "PLN"}, "brak"};
  auto text = json::write_text(settlement);
  EXPECT_EQ(text,
            R"({"mode":"none","method":"manual","lines":[{"itemId":"1","amount":{"amountMinor":0,"currency":"PLN"}}],)"
            R"("delivery":{"amountMinor":0,"currency":"PLN"},"amount":{"amountMinor":0,"currency":"PLN"},"note":"brak"})");
  // The value form lists members by name.
  EXPECT_EQ(json::to_value(settlement).dump().rfind(R"({"amount":{"amountMinor":0,"currency":"PLN"},"delivery":)", 0), 0u);
  auto from_array = json::read<RefundSettlement>(
      nlohmann::json::parse(R"(["none","manual",[["1",[0,"PLN"]]],[0,"PLN"],[0,"PLN"],"brak"])"));
  ASSERT_TRUE(from_array) << from_array.error().message;
  EXPECT_EQ(*from_array, settlement);
  auto with_extra = nlohmann::json::parse(text);
  with_extra["extra"] = 1;
  EXPECT_TRUE(json::read<RefundSettlement>(with_extra));

  struct Case {
    std::string name;
    std::string text;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {"five values", R"(["none","manual",[],[0,"PLN"],[0,"PLN"]])", "struct RefundSettlement with 6 elements"},
      {"seven values", R"(["none","manual",[],[0,"PLN"],[0,"PLN"],"n",1])", "invalid length 7"},
      {"no note", R"({"mode":"none","method":"manual","lines":[],"delivery":[0,"PLN"],"amount":[0,"PLN"]})",
       "missing field `note`"},
      {"fractional amount", R"(["none","manual",[],[12.5,"PLN"],[0,"PLN"],"n"])", "12.5"},
      {"text amount", R"(["none","manual",[],["12","PLN"],[0,"PLN"],"n"])", "invalid type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = json::read<RefundSettlement>(nlohmann::json::parse(c.text));
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find(c.message_part), std::string::npos) << read.error().message;
  }
}

TEST(RefundReturnParamsRecord, ArrayOfAnotherLengthNamesTheRecord) {
  auto read = json::read<RefundReturnParams>(nlohmann::json::parse(R"(["1","api",[],[0,"PLN"]])"));
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().message.find("struct RefundReturnParams with 5 elements"), std::string::npos)
      << read.error().message;
}

TEST(ReturnOperationStateCodes, MatchTheStoredCodes) {
  EXPECT_EQ(json::enum_text(ReturnOperationState::Failed), "failed");
  EXPECT_EQ(json::enum_text(ReturnStatus::Completed), "completed");
  EXPECT_FALSE(json::enum_from_text<ReturnStatus>("Completed"));
}

}  // namespace
}  // namespace vestrano::records
