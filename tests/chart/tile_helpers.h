// Helpers of the tile tests: tile pictures of one colour, cache files with chosen stamps, a cairo
// surface as the chart's device context, and a fake tile server that records, stalls and fails requests.
#pragma once

#include "chart/osmrender.h"
#include "chart/tiledownloader.h"
#include "platform/cad/cad.h"
#include "platform/imagecodec.h"

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/loopback_http.h"
#include "support/eventwait.h"

namespace tdw::test {

// A colour for each tile number, so that a drawn pixel tells which tile it came from.
inline std::uint32_t tileColour(int z, int x, int y) {
  const std::uint32_t h = static_cast<std::uint32_t>(z * 7919 + x * 104729 + y * 1299709) * 2654435761u;
  return 0xFF000000u | (h & 0x00F0F0F0u) | 0x00080808u;
}

inline tdw::Picture solidPicture(std::uint32_t argb, int side = kTileSize) {
  tdw::Picture p;
  p.width = p.height = side;
  p.pixels.assign(static_cast<std::size_t>(side) * side, argb | 0xFF000000u);
  return p;
}

inline std::string pngOf(const tdw::Picture& p) {
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(p.pixels.data())), CAIRO_FORMAT_RGB24, p.width,
      p.height, p.width * 4);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

inline std::string jpegOf(const tdw::Picture& p) {
  return tdw::encodeJpeg(p.pixels.data(), p.width, p.height, static_cast<std::size_t>(p.width) * 4, 92);
}

struct Stamps {
  std::int64_t fetched = 0;  // modification time
  std::int64_t used = 0;     // access time
};

inline Stamps stampsOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {-1, -1};
  return {static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_atim.tv_sec)};
}

inline void setStamps(const std::string& path, Stamps s) {
  const timespec t[2] = {{static_cast<time_t>(s.used), 0}, {static_cast<time_t>(s.fetched), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A cache file holding a tile of one colour, with the given stamps.
inline void writeCacheTile(const std::string& path, std::uint32_t argb, Stamps s) {
  writeFile(path, tdw::encodeBmp(solidPicture(argb)));
  setStamps(path, s);
}

// Files under a folder whose name holds text.
inline int filesContaining(const std::filesystem::path& folder, const std::string& text) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().filename().string().find(text) != std::string::npos) ++n;
  return n;
}

// A cairo surface as the chart hands it to the renderer, filled with one colour.
class TestDC {
 public:
  TestDC(int width, int height, std::uint32_t background = 0xFF000000u) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    dc = tdw::cad::imageDC(cairo_create(surface_), surface_);
    cairo_surface_flush(surface_);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) row(y)[x] = background;
    cairo_surface_mark_dirty(surface_);
  }
  ~TestDC() {
    cairo_destroy(dc.cr);
    cairo_surface_destroy(surface_);
  }
  TestDC(const TestDC&) = delete;
  TestDC& operator=(const TestDC&) = delete;
  std::uint32_t at(int x, int y) const { return row(y)[x]; }

  CadDC dc;

 private:
  std::uint32_t* row(int y) const { return reinterpret_cast<std::uint32_t*>(dc.pixels + static_cast<std::ptrdiff_t>(y) * dc.stride); }
  cairo_surface_t* surface_ = nullptr;
};

// A latch that holds requests at the server until released (or until a generous time-out, so that a
// failing test never hangs the server's shut-down).
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool closed = false;
  int waiting = 0;
  void pass() {
    std::unique_lock l(m);
    if (!closed) return;
    ++waiting;
    cv.notify_all();
    cv.wait_for(l, tdw::test::scaled(std::chrono::seconds(20)), [&] { return !closed; });
    --waiting;
  }
  bool waitForWaiting(int n) {
    std::unique_lock l(m);
    return cv.wait_for(l, tdw::test::scaled(std::chrono::seconds(20)), [&] { return waiting >= n; });
  }
  void close() {
    std::lock_guard l(m);
    closed = true;
  }
  void open() {
    std::lock_guard l(m);
    closed = false;
    cv.notify_all();
  }
};

// Tiles of the three sources at the paths the viewer uses, each of its own colour (tileColour). Every
// request is recorded with its headers.
class FakeTileServer {
 public:
  FakeTileServer() {
    auto& s = http.server();
    s.new_task_queue = [] { return new httplib::ThreadPool(24); };  // more threads than workers
    s.Get(R"(/(bright|simple)/+update\.txt)", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(updateText, "text/plain");
    });
    s.Get(R"(/(bright|simple)/(\d+)/(\d+)/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      answer(req, res, std::stoi(req.matches[2]), std::stoi(req.matches[3]), std::stoi(req.matches[4]), false);
    });
    s.Get(R"(/kh/v=170&src=app&x=(\d+)&y=(\d+)&z=(\d+)&s=([A-Za-z]*))",
          [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res, std::stoi(req.matches[3]), std::stoi(req.matches[1]), std::stoi(req.matches[2]), true);
          });
    port = http.start();
  }
  ~FakeTileServer() {
    gate.open();
    http.stop();
  }

  std::string base(const std::string& style = "bright") const { return http.url("/" + style + "/"); }
  std::string hostPort() const { return http.hostPort(); }

  std::vector<std::string> paths() {
    std::lock_guard l(m);
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.path);
    return out;
  }
  std::size_t count(const std::string& path) {
    std::lock_guard l(m);
    std::size_t n = 0;
    for (const auto& r : requests) n += r.path == path;
    return n;
  }
  int maxInFlight() {
    std::lock_guard l(m);
    return peak;
  }

  // Configuration, set before requests come.
  std::string updateText = "0";
  std::map<std::string, int> failuresBefore;  // path -> answers 503 that many times first
  std::set<std::string> alwaysMissing;        // path -> 404
  std::set<std::string> junk;                 // path -> 200 with a body that is no picture
  Gate gate;

  LoopbackHttp http;
  int port = 0;
  std::vector<httplib::Request> requests;
  std::mutex m;

 private:
  void record(const httplib::Request& req) {
    std::lock_guard l(m);
    requests.push_back(req);
  }
  void answer(const httplib::Request& req, httplib::Response& res, int z, int x, int y, bool jpeg) {
    record(req);
    {
      std::lock_guard l(m);
      peak = std::max(peak, ++inFlight);
    }
    gate.pass();
    int status = 200;
    {
      std::lock_guard l(m);
      --inFlight;
      if (alwaysMissing.count(req.path)) status = 404;
      auto it = failuresBefore.find(req.path);
      if (it != failuresBefore.end() && it->second > 0) {
        --it->second;
        status = 503;
      }
    }
    res.status = status;
    if (status != 200) return;
    if (junk.count(req.path)) {
      res.set_content("this is no picture", "image/png");
      return;
    }
    const tdw::Picture p = solidPicture(tileColour(z, x, y));
    if (jpeg)
      res.set_content(jpegOf(p), "image/jpeg");
    else
      res.set_content(pngOf(p), "image/png");
  }
  int inFlight = 0;
  int peak = 0;
};

// A port on which nothing listens.
inline int closedPort() {
  LoopbackHttp h;
  const int p = h.start();
  h.stop();
  return p;
}

inline int channelDistance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16})
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

}  // namespace tdw::test
