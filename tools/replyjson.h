// Lenient readers of the tool windows' JSON replies: a member of another type than asked for reads as
// nothing, and the caller decides whether to skip the element or take a default. Texts are the
// 8-bit Windows-1252 text that the server sends for these windows.
#pragma once

#include <QString>

#include <cjson/cJSON.h>

#include <cstdint>
#include <optional>

namespace tdw::reply {

// A number that fits 64 bits (fractions cut off), else nothing.
std::optional<std::int64_t> Number(const cJSON* item);
// The member's number, or nothing when it is missing or no number.
inline std::optional<std::int64_t> NumberMember(const cJSON* object, const char* key) {
  return Number(cJSON_GetObjectItemCaseSensitive(object, key));
}
inline std::int64_t NumberOr(const cJSON* object, const char* key, std::int64_t fallback) {
  return NumberMember(object, key).value_or(fallback);
}
// A 64-bit number clamped into 32 bits.
std::int32_t Clamp32(std::int64_t value);
// The member's text taken byte for byte in the 8-bit code page; empty when it is no string.
QString TextMember(const cJSON* object, const char* key);
// The member when it is an array, else null.
inline const cJSON* ArrayMember(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsArray(item) ? item : nullptr;
}

}  // namespace tdw::reply
