// The pictures of the data tables as the chart blends them: the port anchor (16 x 16), the six
// routeing-mark symbols (7 x 7) and the country flags (23 x 13). Made once from the tables'
// pictures and kept; null while a picture does not exist.
#pragma once

#include "platform/cad/sprite.h"

struct TCountryInfo;

const tdw::cad::Sprite* PortSymbol();
const tdw::cad::Sprite* ObjectSymbol(int index);  // 0 to 5
const tdw::cad::Sprite* FlagSymbol(const TCountryInfo* country);
