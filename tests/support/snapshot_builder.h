// Builds snapshot payloads byte by byte for the parser's tests, independent of the stand-in server's writer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tdw::test {

class PayloadBuilder {
 public:
  PayloadBuilder& text(std::string_view s) {
    out.append(s.data(), s.size());
    out += '\0';
    return *this;
  }
  PayloadBuilder& u8(std::uint8_t v) {
    out += static_cast<char>(v);
    return *this;
  }
  PayloadBuilder& u16(std::uint16_t v) {
    u8(v & 0xFF);
    return u8(v >> 8);
  }
  PayloadBuilder& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF);
    return *this;
  }
  PayloadBuilder& s32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }

  struct Position {
    std::uint32_t mmsi = 244123456;
    bool satellite = false;
    bool fiveMinuteAge = false;
    std::uint8_t age = 0;
    std::uint8_t status = 0;
    std::uint16_t speed10 = 125;  // 12.5 kn
    std::int32_t lon = 4 * 600000;
    std::int32_t lat = 52 * 600000;
    std::uint16_t course = 90;
    std::uint8_t heading4 = 22;  // 88 degrees
    std::int8_t rot = 0;
  };
  struct Full {
    Position pos;
    std::uint32_t imo = 9123456;
    std::uint8_t type = 70;
    std::uint16_t a = 100, b = 20, c = 10, d = 12;
    std::uint8_t draught = 85;
    std::uint32_t eta = (7u << 16) | (14u << 11) | (6u << 6) | 30u;
    std::string name = "NORDIC STAR", callSign = "PBCD", destination = "ROTTERDAM", destPort = "NLRTM";
  };
  struct Aton {
    std::uint32_t mmsi = 992446001;
    std::uint8_t age = 0;
    std::int32_t lat = 52 * 600000;
    std::int32_t lon = 4 * 600000;
    std::uint16_t a = 3, b = 4;
    std::uint8_t c = 5, d = 6;
    std::uint8_t type = 31;
    std::uint8_t epfd = 7;
    std::string name = "FAIRWAY BUOY";
  };

  PayloadBuilder& position(const Position& p) {
    u32((p.mmsi & 0x3FFFFFFFu) | (p.satellite ? 1u << 30 : 0u) | (p.fiveMinuteAge ? 1u << 31 : 0u));
    u8(p.age);
    u16(static_cast<std::uint16_t>((p.status & 15) | (p.speed10 << 4)));
    s32(p.lon);
    s32(p.lat);
    u16(static_cast<std::uint16_t>((p.course << 7) | (p.heading4 & 0x7F)));
    return u8(static_cast<std::uint8_t>(p.rot));
  }
  PayloadBuilder& full(const Full& f) {
    position(f.pos);
    u32(f.imo);
    u8(f.type);
    u16(static_cast<std::uint16_t>((f.a << 6) | (f.c & 63)));
    u16(static_cast<std::uint16_t>((f.b << 6) | (f.d & 63)));
    u32(f.draught | (f.eta << 8));
    return text(f.name).text(f.callSign).text(f.destination).text(f.destPort);
  }
  PayloadBuilder& aton(const Aton& a) {
    u32(a.mmsi);
    u8(a.age);
    s32(a.lat);
    s32(a.lon);
    u32((std::uint32_t(a.a) << 23) | (std::uint32_t(a.b) << 14) | (std::uint32_t(a.c) << 8) |
        (std::uint32_t(a.d) << 2) | (std::uint32_t((a.type >> 4) & 1) << 1));
    u8(static_cast<std::uint8_t>(((a.type & 15) << 4) | (a.epfd & 15)));
    return text(a.name);
  }

  std::string out;
};

}  // namespace tdw::test
