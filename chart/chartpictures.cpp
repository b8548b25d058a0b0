#include "chart/chartpictures.h"

const tdw::cad::Sprite* PortSymbol() { return nullptr; }

const tdw::cad::Sprite* ObjectSymbol(int /*index*/) { return nullptr; }

const tdw::cad::Sprite* FlagSymbol(const TCountryInfo* /*country*/) { return nullptr; }
