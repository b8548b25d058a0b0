// The country table and its look-ups: the countries by maritime identification digits (MID), the MID of an
// MMSI and of a European vessel number, and a country by its ISO code. The bottom room of core/ for ships:
// the vessel store, the snapshot and live decoders and the protocols include it (the windows reach it through
// core/datatables.h as well), and it includes no other unit of core/. Filling the table from the data files
// is LoadCountries of core/datatables.h.
//
// CountryTable is filled on the UI thread before the worker threads start and only read afterwards (the
// decoders read it on the poll and live-position threads). The look-ups are pure.
#pragma once

#include <array>
#include <cstdint>

#include <QImage>
#include <QString>

struct TCountryInfo {
  QImage flag;   // 23 x 13 pixels; a null image when the country has no flag picture
  QString name;
  QString iso;   // upper case, may be empty
};

inline constexpr int kCountryCount = 1100;
extern std::array<TCountryInfo*, kCountryCount> CountryTable;  // by MID; null where no country is known

std::uint16_t GetMIDFromMMSI(std::uint32_t mmsi);
std::uint16_t GetMIDFromENI(int firstThreeDigits);
// The reverse: the lowest first three digits of the European vessel numbers of a country, or -1 when it
// issues none.
int FirstEniDigitsOfMID(std::uint16_t mid);
int FindCountryByISO(const QString& iso);
