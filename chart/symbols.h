// Vessel and mark symbols, rendered once with cairo into small premultiplied ARGB32 pictures and
// blended onto the chart with their per-pixel alpha (tdw::cad::blendSprite) instead of being drawn
// as vectors for every vessel of every frame.
#pragma once

#include "platform/cad/sprite.h"

#include <array>
#include <cstdint>

using SymbolBitmap = tdw::cad::Sprite;

// 8 colour rows x 34: slots 0 to 31 arrows 15 x 15 pointing at slot x 11.25 degrees (0 up,
// clockwise), 32 a circle 15 x 15, 33 a square 5 x 5.
inline constexpr int kShipSymbolRows = 8;
inline constexpr int kShipSymbolSlots = 34;
inline constexpr int kShipCircleSlot = 32;
inline constexpr int kShipSquareSlot = 33;
extern std::array<std::array<SymbolBitmap, kShipSymbolSlots>, kShipSymbolRows> ShipSymbolTable;

struct SymbolColor {
  std::uint8_t r, g, b;
};
extern const std::array<SymbolColor, kShipSymbolRows> ShipSymbolColors;

// 0 to 127 blue arrows 9 x 9 at slot x 2.8125 degrees, 128 a blue circle; 129 to 257 their white
// copies (empty until RenderWhiteMarkCopies); 258 to 260 the AtoN marks 15 x 15 (trapezoid,
// triangle, diamond); 261 and 262 crossed circles 25 x 25 (SART active, SART in test).
inline constexpr int kMarkSymbolCount = 263;
inline constexpr int kMarkCircleSlot = 128;
inline constexpr int kMarkWhiteOffset = 129;
inline constexpr int kMarkAtonBase = 258;
inline constexpr int kMarkSartActive = 261;
inline constexpr int kMarkSartTest = 262;
extern std::array<SymbolBitmap, kMarkSymbolCount> MarkSymbolTable;

// AIS AtoN type (0 to 31) -> mark: 0 trapezoid (port hand), 1 triangle (starboard hand), 2 diamond.
extern const std::array<std::uint8_t, 32> AtonMarkIndex;
int AtonMarkSlot(int atonType);  // MarkSymbolTable slot of a type; types outside 0..31 get the diamond

// The painters: colour bytes and a bitmap whose size is already set (an empty bitmap is left
// alone); the arrow also takes its angle in degrees.
void PaintShipArrow(std::uint8_t r, std::uint8_t g, std::uint8_t b, double angle, SymbolBitmap& bitmap);
void PaintCircleSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap);
void PaintSquareSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap);
void PaintDiamondSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap);
void PaintTrapezoidSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap);
void PaintTriangleSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap);
void PaintCrossCircleSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap);

// Direction of an arrow slot in degrees, in floating point (slot 1 of 128 is 2.8125, not 2).
double ShipArrowAngle(int slot);  // slot x 360 / 32
double MarkArrowAngle(int slot);  // slot x 360 / 128

// Renders MarkSymbolTable 0 to 128 (129 to 257 emptied), ShipSymbolTable, then MarkSymbolTable 258
// to 262, in that order.
void RenderSymbolTables();
// Renders the white copies 129 to 257 the first time it is called; later calls do nothing.
// Returns whether it rendered.
bool RenderWhiteMarkCopies();
bool WhiteMarkCopiesRendered();
