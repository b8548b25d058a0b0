// A stand-in server on free loopback ports, asked through the viewer's own query code (BuildEnvelope,
// ServerQuery), for the tests of the information-script kinds.
#pragma once

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/protocols.h"
#include "core/vessels.h"
#include "dataserver/dataserver.h"
#include "support/standinserver.h"
#include "tdw_build_settings.h"

namespace infotest {

inline std::atomic<std::uint32_t> serverTime{1700000000u};

struct JsonPtr {
  cJSON* p = nullptr;
  JsonPtr() = default;
  explicit JsonPtr(cJSON* j) : p(j) {}
  JsonPtr(JsonPtr&& o) noexcept : p(o.p) { o.p = nullptr; }
  JsonPtr& operator=(JsonPtr&& o) noexcept {
    std::swap(p, o.p);
    return *this;
  }
  ~JsonPtr() { cJSON_Delete(p); }
  cJSON* get() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// A JSON value from text, for building queries in tables.
inline cJSON* Json(const char* text) { return cJSON_Parse(text); }

class InfoKinds : public ::testing::Test {
 protected:
  static tdw::DataServer::Options Options(std::size_t vessels = 300, std::uint64_t seed = 11) {
    tdw::DataServer::Options o = tdw::test::standInOptions(vessels, seed, [] { return serverTime.load(); });
    o.accounts = {tdw::test::demoAccount(), {"other", tdw::build::UserKey, false, {}}};
    return o;
  }

  void SetUp() override {
    serverTime = 1700000000u;
    Start(Options());
  }
  void TearDown() override {
    DestroyHttpClients();
    server.reset();
    params.serverHost = QString();
    params.userName = QString();
  }

  void Start(tdw::DataServer::Options o) {
    DestroyHttpClients();
    server.reset();
    server = std::make_unique<tdw::DataServer>(std::move(o));
    ASSERT_TRUE(server->start()) << server->errorText();
    params.serverHost = QString::fromStdString(server->hostPort());
    params.userName = QStringLiteral("demo");
    params.userKey = QString::fromLatin1(tdw::build::UserKey);
    proxy.set(TPROXY{});
    CreateHttpClients(true);
  }

  // The reply bytes of a request as the viewer receives them (unscrambled, gunzipped for every kind but
  // the pictures), or nothing when ServerQuery fails. `query` is owned; null sends no "query".
  std::optional<std::string> Raw(int kind, cJSON* query, bool imageClient = false) {
    ServerRequest r;
    r.url = InfoScriptUrl();
    r.body = BuildEnvelope(kind, query);
    r.kind = kind;
    r.gzip = RequestKindGzip(kind);
    r.imageClient = imageClient;
    if (!ServerQuery(r)) return std::nullopt;
    return r.output;
  }

  // The parsed reply; null when the query failed or the reply does not parse.
  JsonPtr Query(int kind, cJSON* query) {
    const auto raw = Raw(kind, query);
    if (!raw) return JsonPtr();
    return JsonPtr(cJSON_ParseWithLength(raw->data(), raw->size()));
  }

  // The fleet as it stands.
  std::vector<tdw::SimVessel> Fleet() {
    return server->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  }
  // The first vessel that satisfies `pred`.
  tdw::SimVessel Pick(const std::function<bool(const tdw::SimVessel&)>& pred) {
    for (const auto& v : Fleet())
      if (pred(v)) return v;
    ADD_FAILURE() << "no such vessel in the fleet";
    return {};
  }

  static std::string ErrorOf(const JsonPtr& reply) {
    const char* e = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(reply.get(), "error"));
    return e ? e : "";
  }

  std::unique_ptr<tdw::DataServer> server;
};

// A vessel of the server's fleet as the viewer's store would hold it after a full snapshot record.
inline CVessel StoreRecord(const tdw::SimVessel& v) {
  CVessel r;
  r.MMSI = v.mmsi;
  r.IMO = v.imo;
  r.SetName(QString::fromStdString(v.name));
  r.SetDestPort(QString::fromStdString(v.destPort));
  r.SetDestination(QString::fromStdString(v.destination));
  r.eta = static_cast<std::int32_t>(v.eta);
  r.shipType = v.shipType;
  r.dimA = v.dimA;
  r.dimB = v.dimB;
  r.dimC = v.dimC;
  r.dimD = v.dimD;
  r.draught = v.draught;
  return r;
}

// The "query" member of a printed request envelope, printed again; "<none>" without one.
inline std::string QueryOf(const std::string& envelope) {
  const JsonPtr root(cJSON_Parse(envelope.c_str()));
  const cJSON* q = cJSON_GetObjectItemCaseSensitive(root.get(), "query");
  if (!q) return "<none>";
  char* s = cJSON_PrintUnformatted(q);
  std::string out = s;
  cJSON_free(s);
  return out;
}

inline double Num(const cJSON* o, const char* key) {
  const cJSON* i = cJSON_GetObjectItemCaseSensitive(o, key);
  return cJSON_IsNumber(i) ? i->valuedouble : -12345;
}
inline std::string Str(const cJSON* o, const char* key) {
  const char* s = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(o, key));
  return s ? s : "<none>";
}

}  // namespace infotest
