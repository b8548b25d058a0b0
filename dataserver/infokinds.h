// The information script's request kinds: a table of handlers that the parts of the stand-in server fill.
//
// A handler receives the parsed envelope of an account that passed the check and returns the reply's
// plain bytes; the server compresses (when asked) and scrambles them. Register handlers from a module
// function listed in dataserver/modules.cpp:
//
//   void RegisterTrackKind(DataServer& server) {
//     server.registerInfoKind(8, [](DataServer& s, const InfoRequest& r) { ... return InfoReply::Json(obj); });
//   }
#pragma once
#include <cjson/cJSON.h>

#include <functional>
#include <string>

namespace httplib {
struct Request;
}

namespace tdw {

class DataServer;
struct DataServerAccount;

struct InfoRequest {
  int kind = -1;
  const cJSON* envelope = nullptr;  // the whole request object
  const cJSON* query = nullptr;     // its "query" member, null when absent
  const DataServerAccount* account = nullptr;
  const httplib::Request* http = nullptr;
};

struct InfoReply {
  std::string body;   // before compression and scrambling
  bool gzip = true;   // compress the body (every kind but the pictures)
  int status = 200;   // anything else goes out as a bare HTTP error
  std::string contentType = "application/octet-stream";

  // Prints `json` unformatted and frees it.
  static InfoReply Json(cJSON* json);
  // {"error": text}
  static InfoReply Error(const std::string& text);
  static InfoReply Status(int status);
};

using InfoHandler = std::function<InfoReply(DataServer& server, const InfoRequest& request)>;

}  // namespace tdw
