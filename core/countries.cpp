#include "core/countries.h"

std::array<TCountryInfo*, kCountryCount> CountryTable{};

std::uint16_t GetMIDFromMMSI(std::uint32_t mmsi) {
  if (mmsi < 1000000u || mmsi > 999999999u) return 0;
  const std::uint32_t d1 = mmsi / 100000000u;
  const std::uint32_t d2 = mmsi / 10000000u % 10u;
  const std::uint32_t d3 = mmsi / 1000000u % 10u;
  std::uint32_t mid = 0;
  switch (d1) {
    case 1:
      if (d2 == 1 && d3 == 1) mid = mmsi / 1000u % 1000u;  // 111MIDxxx: search-and-rescue aircraft
      break;
    case 2: case 3: case 4: case 5: case 6: case 7:
      mid = mmsi / 1000000u;
      break;
    case 9:
      if (d2 == 8 || d2 == 9) {
        mid = mmsi / 10000u % 1000u;  // 98MIDxxxx craft of a parent ship, 99MIDxxxx aids to navigation
      } else if (d2 == 7) {
        if (d3 == 0) mid = 1099;                    // 970: SART
        else if (d3 == 2 || d3 == 4) mid = 1098;    // 972 man overboard, 974 EPIRB-AIS
      }
      break;
    default:
      break;
  }
  if (mid != 0 && mid != 1098 && mid != 1099 && (mid < 200 || mid > 799)) mid = 0;
  return static_cast<std::uint16_t>(mid);
}

namespace {
// The countries of European vessel numbers: the number's first three digits in from..to.
struct EniRange {
  int from, to;
  std::uint16_t mid;
};
constexpr EniRange EniRanges[] = {
    {1, 19, 226},    {20, 39, 244},   {40, 59, 211},   {60, 69, 205},   {70, 79, 269},   {100, 119, 257},
    {120, 139, 219}, {140, 159, 232}, {160, 169, 251}, {170, 179, 250}, {180, 189, 263}, {200, 219, 253},
    {220, 239, 230}, {240, 259, 261}, {260, 269, 276}, {270, 279, 277}, {280, 289, 275}, {300, 309, 203},
    {310, 319, 252}, {320, 329, 270}, {330, 339, 267}, {350, 359, 238}, {360, 369, 279}, {370, 379, 478},
    {380, 399, 243}, {400, 419, 273}, {420, 439, 272}, {440, 449, 206}, {450, 459, 214}, {460, 469, 264},
    {470, 479, 207}, {480, 489, 213}, {500, 519, 271}, {520, 539, 237}, {540, 549, 209}, {550, 559, 201},
    {560, 569, 274}, {570, 579, 278}, {580, 589, 262}, {600, 619, 247}, {620, 639, 224}, {640, 649, 202},
    {650, 659, 215}, {660, 669, 254}, {670, 679, 268}, {700, 719, 265}, {720, 739, 316}, {740, 759, 338},
    {760, 769, 428}, {800, 809, 423}, {810, 819, 436}, {840, 849, 434}, {850, 859, 437}, {860, 869, 422},
};
}  // namespace

std::uint16_t GetMIDFromENI(int digits) {
  for (const EniRange& r : EniRanges) {
    if (digits >= r.from && digits <= r.to) return r.mid;
  }
  return 0;
}

int FirstEniDigitsOfMID(std::uint16_t mid) {
  for (const EniRange& r : EniRanges) {
    if (r.mid == mid) return r.from;
  }
  return -1;
}

int FindCountryByISO(const QString& iso) {
  const QString wanted = iso.toUpper();
  for (int mid = 0; mid < kCountryCount; ++mid) {
    const TCountryInfo* c = CountryTable[static_cast<std::size_t>(mid)];
    if (c && c->iso == wanted) return mid;
  }
  return -1;
}
