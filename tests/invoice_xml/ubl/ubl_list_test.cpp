#include "invoice_xml/ubl/ubl_list.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "invoice_xml/ubl/ubl_aggregates.hpp"

namespace vestrano::invoice_xml {
namespace {

static_assert(sizeof(UblList<UblInvoiceLine>) == sizeof(void*));

UblText text(std::string value) {
  UblText out;
  out.value = std::move(value);
  return out;
}

TEST(UblList, GrowingKeepsItemsAndWhatTheyOwn) {
  UblList<UblInvoiceLine> lines;
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(lines.begin(), lines.end());
  for (int i = 0; i < 100; ++i) {  // several regrowths, items moved each time
    UblInvoiceLine& line = lines.emplace_back();
    line.ID.value = "line " + std::to_string(i) + " with a name longer than a short string";
    line.Item = std::make_unique<UblItem>();
    line.Item->Name.emplace().value = std::to_string(i);
  }
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_GE(lines.capacity(), 100u);
  int i = 0;
  for (const UblInvoiceLine& line : lines) {
    EXPECT_EQ(line.ID.value, "line " + std::to_string(i) + " with a name longer than a short string");
    ASSERT_NE(line.Item, nullptr);
    EXPECT_EQ(line.Item->Name->value, std::to_string(i));
    ++i;
  }
  EXPECT_EQ(lines.front().Item->Name->value, "0");
  EXPECT_EQ(lines.back().Item->Name->value, "99");
  EXPECT_EQ(lines.at(42).Item->Name->value, "42");
  EXPECT_THROW((void)lines.at(100), std::out_of_range);

  UblList<UblInvoiceLine> moved = std::move(lines);
  EXPECT_EQ(moved.size(), 100u);
  EXPECT_TRUE(lines.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  moved.clear();
  EXPECT_TRUE(moved.empty());
  moved.emplace_back().ID.value = "again";
  EXPECT_EQ(moved[0].ID.value, "again");
}

TEST(UblList, CopiesAreIndependentAndCompareByItems) {
  UblList<UblText> texts{text("a"), text("b")};
  UblList<UblText> copy = texts;
  EXPECT_EQ(copy, texts);
  copy[1].value = "c";
  EXPECT_EQ(texts[1].value, "b");
  EXPECT_FALSE(copy == texts);
  copy.push_back(text("d"));
  EXPECT_EQ(copy.size(), 3u);
  texts = copy;
  EXPECT_EQ(texts, copy);
  while (texts.size() < texts.capacity()) texts.push_back(text("e"));
  texts.push_back(texts[0]);  // an item of the list itself, while the list grows
  EXPECT_EQ(texts.back().value, "a");
  EXPECT_EQ(UblList<UblText>{}, UblList<UblText>{});
  EXPECT_FALSE(texts == UblList<UblText>{});
}

// Record memory is kept per thread for reuse: records made on one thread and
// released on another (a document read by a worker, shown by another) are
// still whole and are given back once.
TEST(UblRecordMemory, RecordsMayBeReleasedOnAnotherThread) {
  const auto make_lines = [] {
    UblList<UblInvoiceLine> lines;
    for (int i = 0; i < 50; ++i) {
      UblInvoiceLine& line = lines.emplace_back();
      line.Item = std::make_unique<UblItem>();
      line.Item->Name.emplace().value = "towar " + std::to_string(i);
      line.InvoicedQuantity.emplace().unit_code = std::optional<std::string>("H87");
    }
    return lines;
  };
  UblList<UblInvoiceLine> from_worker;
  std::thread([&] { from_worker = make_lines(); }).join();
  ASSERT_EQ(from_worker.size(), 50u);
  EXPECT_EQ(from_worker[49].Item->Name->value, "towar 49");

  UblList<UblInvoiceLine> from_here = make_lines();
  std::thread([&] {
    UblList<UblInvoiceLine> taken = std::move(from_here);
    EXPECT_EQ(taken[7].InvoicedQuantity->unit_code, "H87");
  }).join();
  EXPECT_TRUE(from_here.empty());  // NOLINT(bugprone-use-after-move)
  from_worker = make_lines();      // the worker's records released here
  EXPECT_EQ(from_worker[0].Item->Name->value, "towar 0");
}

}  // namespace
}  // namespace vestrano::invoice_xml
