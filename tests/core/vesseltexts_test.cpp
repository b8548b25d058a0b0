// A vessel's four texts kept as bytes in one line of the vessel, long ones whole on the heap.
#include "core/vesseltexts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::string packed(const std::string& name, const std::string& call, const std::string& dest, const std::string& port) {
  return name + '\0' + call + '\0' + dest + '\0' + port + '\0';
}

void expectTexts(const VesselTexts& t, const std::string& name, const std::string& call, const std::string& dest,
                 const std::string& port) {
  EXPECT_EQ(t.Bytes(VesselTexts::Name), name);
  EXPECT_EQ(t.NameBytes(), name);
  EXPECT_EQ(t.Bytes(VesselTexts::CallSign), call);
  EXPECT_EQ(t.Bytes(VesselTexts::Destination), dest);
  EXPECT_EQ(t.Bytes(VesselTexts::DestPort), port);
}

TEST(VesselTexts, FreshTextsAreFourEmptyOnes) {
  const VesselTexts t;
  expectTexts(t, "", "", "", "");
  EXPECT_TRUE(t.Text(VesselTexts::Name).isEmpty());
  EXPECT_EQ(t.packed(), std::string(4, '\0'));
}

// Sizes around the line's room: the texts come back whole wherever they are kept.
TEST(VesselTexts, PackedTextsOfEveryLengthComeBackWhole) {
  struct Case {
    std::string name, call, dest, port;
    bool onHeap;
  };
  const std::string longest(59, 'N');  // with four NULs exactly the line's 63 bytes
  const Case cases[] = {
      {"EVER GIVEN", "H3RC", "ROTTERDAM", "NLRTM", false},
      {longest, "", "", "", false},
      {longest + "X", "", "", "", true},
      {std::string(20, 'A'), std::string(7, 'C'), std::string(20, 'D'), "NLRTM", false},
      {"NAME", "CALL", std::string(300, 'D'), "PORT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size() + c.dest.size());
    VesselTexts t;
    t.SetPacked(packed(c.name, c.call, c.dest, c.port));
    expectTexts(t, c.name, c.call, c.dest, c.port);
    EXPECT_EQ(t.HeapBytes() != 0, c.onHeap);
    EXPECT_EQ(t.packed(), packed(c.name, c.call, c.dest, c.port));
  }
}

TEST(VesselTexts, TextsMoveBetweenTheLineAndTheHeapWithoutLosingAny) {
  VesselTexts t;
  t.SetPacked(packed("SHORT", "C1", "HAMBURG", "DEHAM"));
  t.SetBytes(VesselTexts::Destination, std::string(80, 'Z'));
  expectTexts(t, "SHORT", "C1", std::string(80, 'Z'), "DEHAM");
  EXPECT_NE(t.HeapBytes(), 0u);
  t.SetBytes(VesselTexts::Name, "LONGER NAME");
  expectTexts(t, "LONGER NAME", "C1", std::string(80, 'Z'), "DEHAM");
  t.SetBytes(VesselTexts::Destination, "KIEL");
  expectTexts(t, "LONGER NAME", "C1", "KIEL", "DEHAM");
  EXPECT_EQ(t.HeapBytes(), 0u);
  // A shorter text leaves no bytes of the longer one behind.
  t.SetBytes(VesselTexts::Name, "AB");
  expectTexts(t, "AB", "C1", "KIEL", "DEHAM");
  EXPECT_EQ(t.packed(), packed("AB", "C1", "KIEL", "DEHAM"));
}

TEST(VesselTexts, CopiesAreDeepAndMovesLeaveEmptyTexts) {
  VesselTexts a;
  a.SetPacked(packed(std::string(70, 'L'), "CALL", "DEST", "PORT"));
  VesselTexts b = a;
  a.SetBytes(VesselTexts::Name, "CHANGED");
  expectTexts(b, std::string(70, 'L'), "CALL", "DEST", "PORT");
  EXPECT_EQ(a.NameBytes(), "CHANGED");

  VesselTexts c = std::move(b);
  expectTexts(c, std::string(70, 'L'), "CALL", "DEST", "PORT");
  expectTexts(b, "", "", "", "");  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  b = c;
  c = std::move(b);
  expectTexts(c, std::string(70, 'L'), "CALL", "DEST", "PORT");
  c = c;
  expectTexts(c, std::string(70, 'L'), "CALL", "DEST", "PORT");
  EXPECT_TRUE(a != c);
  VesselTexts d;
  d.SetPacked(c.packed());
  EXPECT_TRUE(d == c);
}

TEST(VesselTexts, QStringsGoInAsWindows1252AndComeBackTheSame) {
  VesselTexts t;
  t.SetText(VesselTexts::Name, QStringLiteral(u"ØRESUND €"));
  t.SetText(VesselTexts::CallSign, QStringLiteral("OXYZ"));
  EXPECT_EQ(t.NameBytes(), std::string("\xD8RESUND \x80"));
  EXPECT_EQ(t.Text(VesselTexts::Name), QStringLiteral(u"ØRESUND €"));
  EXPECT_EQ(t.Text(VesselTexts::CallSign), QStringLiteral("OXYZ"));
  // What the code page cannot hold becomes "?"; a NUL, which no text can hold, ends the text there and
  // leaves the texts after it where they are.
  t.SetText(VesselTexts::Name, QStringLiteral(u"船 A"));
  EXPECT_EQ(t.Text(VesselTexts::Name), QStringLiteral("? A"));
  t.SetBytes(VesselTexts::Name, std::string("AB\0CD", 5));
  EXPECT_EQ(t.NameBytes(), "AB");
  EXPECT_EQ(t.Text(VesselTexts::CallSign), QStringLiteral("OXYZ"));
}

}  // namespace
