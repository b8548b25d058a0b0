// Countries put into CountryTable for one test and taken out again, for tests that name countries
// without loading the shipped list.
//
// Header only: CountryTable comes from the suite's own libraries.
#pragma once

#include "core/datatables.h"

#include <QString>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace tdw::test {

class ScopedCountries {
 public:
  ScopedCountries(std::initializer_list<std::pair<int, const char*>> entries) {
    for (const auto& [mid, name] : entries) {
      auto info = std::make_unique<TCountryInfo>();
      info->name = QString::fromUtf8(name);
      saved_.push_back({mid, CountryTable[static_cast<std::size_t>(mid)]});
      CountryTable[static_cast<std::size_t>(mid)] = info.get();
      owned_.push_back(std::move(info));
    }
  }
  ~ScopedCountries() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) CountryTable[static_cast<std::size_t>(it->first)] = it->second;
  }
  ScopedCountries(const ScopedCountries&) = delete;
  ScopedCountries& operator=(const ScopedCountries&) = delete;

 private:
  std::vector<std::pair<int, TCountryInfo*>> saved_;
  std::vector<std::unique_ptr<TCountryInfo>> owned_;
};

}  // namespace tdw::test
