// The JSON quoting of texts in plain ASCII, every UTF-16 unit outside it escaped, as the data server's
// queries and the notes file carry them. Any room may include this; it knows no ship and no file (reading
// the program folder's JSON files, and JsonPtr, are core/datatables.h's).
#pragma once

#include <string>

#include <QString>

#include <cjson/cJSON.h>

// An ASCII JSON string literal with its quotes: \b \t \n \f \r \" \/ \\ as such, other characters 32..127 as
// themselves, every other UTF-16 unit as \u and four lower-case hex digits.
std::string JsonQuoteWide(const QString& text);
// A cJSON item that prints as JsonQuoteWide(text).
cJSON* JsonWideString(const QString& text);
