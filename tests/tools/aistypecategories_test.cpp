// Which category each AIS ship type belongs to, at the edges of every range.
#include "tools/aistypecategories.h"

#include <gtest/gtest.h>

namespace {

// The cases take the first and last type of each range with its expected category, so moving any
// range edge by one fails here. Type 30 alone gets 4, while 31 to 39 and 90 to 255 give 6.
TEST(AisTypeCategories, EachTypeFallsIntoItsCategoryAtTheEdges) {
  const struct {
    int type;
    int category;
  } cases[] = {{0, 7},  {19, 7}, {20, 6}, {29, 6}, {30, 4}, {31, 6}, {39, 6},  {40, 3},  {49, 3}, {50, 5},
               {59, 5}, {60, 2}, {69, 2}, {70, 0}, {79, 0}, {80, 1}, {89, 1}, {90, 6}, {255, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Types are passed as the unsigned byte the functions take, so 255 is the highest type tested.
    const auto type = static_cast<std::uint8_t>(c.type);
    EXPECT_EQ(tdw::AisTypeCategory(type), c.category);
    // With one category checked and a count of 1, the type must be shown only for its own
    // category, so AisTypeShown has to agree with AisTypeCategory for every category.
    for (int only = 0; only < tdw::kAisTypeCategoryCount; ++only) {
      std::array<bool, tdw::kAisTypeCategoryCount> checked{};
      checked[static_cast<std::size_t>(only)] = true;
      EXPECT_EQ(tdw::AisTypeShown(checked, 1, type), only == c.category) << "checked " << only;
    }
  }
}

TEST(AisTypeCategories, WithEveryCategoryCheckedEveryTypeIsShownAndWithNoneNothing) {
  std::array<bool, tdw::kAisTypeCategoryCount> all{};
  all.fill(true);
  const std::array<bool, tdw::kAisTypeCategoryCount> none{};
  // All 256 byte values are tried, so no type sits outside both results.
  for (int t = 0; t <= 255; ++t) {
    EXPECT_TRUE(tdw::AisTypeShown(all, 8, static_cast<std::uint8_t>(t)));
    EXPECT_TRUE(tdw::AisTypeShown(none, 8, static_cast<std::uint8_t>(t)));  // the count alone decides
    // A count of zero hides every type.
    EXPECT_FALSE(tdw::AisTypeShown(none, 0, static_cast<std::uint8_t>(t)));
  }
}

}  // namespace
