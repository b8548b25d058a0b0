// The eight categories of AIS ship-and-cargo type that the ship-type filter offers, in the order of
// its list. Every type value 0 to 255 falls into exactly one.
#pragma once

#include <array>
#include <cstdint>

namespace tdw {

inline constexpr int kAisTypeCategoryCount = 8;

// The list texts, shown as they are in every language.
inline constexpr std::array<const char16_t*, kAisTypeCategoryCount> kAisTypeCategoryTexts = {
    u"Cargo", u"Tankers", u"Passenger / Cruise", u"High Speed Craft",
    u"Fishing", u"Tug, Pilot, Aux", u"Others", u"Unknown"};

// The list position of a type's category: 70-79 cargo, 80-89 tankers, 60-69 passenger, 40-49 high
// speed craft, 30 fishing, 50-59 tug/pilot/auxiliary, 0-19 unknown, every other value "Others".
constexpr int AisTypeCategory(std::uint8_t type) {
  if (type >= 70 && type <= 79) return 0;
  if (type >= 80 && type <= 89) return 1;
  if (type >= 60 && type <= 69) return 2;
  if (type >= 40 && type <= 49) return 3;
  if (type == 30) return 4;
  if (type >= 50 && type <= 59) return 5;
  if (type <= 19) return 7;
  return 6;
}

// Whether a vessel of `type` is shown: every type while all categories are checked, else the types of
// the checked categories.
constexpr bool AisTypeShown(const std::array<bool, kAisTypeCategoryCount>& checked, int checkedCount, std::uint8_t type) {
  return checkedCount == kAisTypeCategoryCount || checked[static_cast<std::size_t>(AisTypeCategory(type))];
}

}  // namespace tdw
