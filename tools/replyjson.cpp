/*
 * Reads numbers and texts out of cJSON values, giving nothing or an empty text instead of failing
 * when a value has the wrong type or size.
 */
#include "tools/replyjson.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/codepage.h"

namespace tdw::reply {

std::optional<std::int64_t> Number(const cJSON* item) {
  if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble)) return std::nullopt;
  const double v = std::trunc(item->valuedouble);
  // The bound of 9.2e18 stays inside int64's range of about 9.22e18, so the cast below is defined;
  // 1e19 gives nothing.
  if (v < -9.2e18 || v > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

std::int32_t Clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

QString TextMember(const cJSON* object, const char* key) {
  const char* s = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(object, key));
  // The string's bytes are decoded as Windows-1252, not UTF-8.
  return s ? tdw::cp1252ToQString(s) : QString();
}

}  // namespace tdw::reply
