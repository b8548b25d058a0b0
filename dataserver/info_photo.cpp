// Information-script kind 9: the photograph of a vessel, as a thumbnail for the details panel or in full
// size for the ship particulars window.
//
// The server has no photographs: it paints one per vessel, the same one every time, a side view of a
// hull of the vessel's kind and colours on sea under sky, with its name, and sends it as JPEG. Some
// vessels have no photograph; they get a reply too short to be a picture, which the viewer shows as
// "no photo".
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "dataserver/dataserver.h"
#include "dataserver/infocontext.h"
#include "platform/imagecodec.h"

namespace tdw {
namespace {

using namespace info;

// Both sizes keep the 200 x 130 plan's proportions: 640 / 200 and 416 / 130 are both 3.2, so
// paintVessel scales x and y alike. The thumbnail width also sets the JPEG quality, because any
// wider picture is encoded at 88 and the thumbnail at 82.
constexpr int ThumbWidth = 200, ThumbHeight = 130;  // the details panel's picture box
constexpr int PhotoWidth = 640, PhotoHeight = 416;
// The whole body of the reply for an unknown vessel and for a vessel without a photograph alike,
// sent uncompressed.
constexpr const char* NoPhoto = "NO PHOTO";

// Channels are in cairo's 0..1 range.
struct Rgb {
  double r, g, b;
};

void source(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Any path already begun on cr is filled together with this rectangle, so callers fill or stroke
// their own path first.
void box(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
  cairo_rectangle(cr, x, y, w, h);
  source(cr, c);
  cairo_fill(cr);
}

// A row of windows along [x0, x1] at height y.
void windows(cairo_t* cr, double x0, double x1, double y, double size, double gap, Rgb c) {
  source(cr, c);
  // A window is placed only while it fits wholly before x1, so a span shorter than size gets none.
  // Example: x0 = 0, x1 = 10, size 3, gap 1 gives windows at 0 and 4, and 8 is dropped because 8 +
  // 3 > 10. Each window is 0.8 of size tall, and all are filled in one call.
  for (double x = x0; x + size <= x1; x += size + gap) cairo_rectangle(cr, x, y, size, size * 0.8);
  cairo_fill(cr);
}

constexpr Rgb White{0.95, 0.95, 0.93}, Glass{0.12, 0.16, 0.22}, Steel{0.55, 0.57, 0.6}, Black{0.1, 0.1, 0.12};
// Palettes for r.pick. Hull, funnel and band are drawn from them for every vessel, before any
// category override.
constexpr Rgb HullColours[] = {{0.12, 0.2, 0.42}, {0.5, 0.12, 0.1}, {0.1, 0.32, 0.22}, {0.3, 0.36, 0.45},
                               {0.1, 0.1, 0.12},  {0.6, 0.2, 0.12}, {0.15, 0.28, 0.5}};
constexpr Rgb FunnelColours[] = {{0.8, 0.15, 0.1}, {0.1, 0.25, 0.6}, {0.9, 0.7, 0.1}, {0.12, 0.12, 0.12},
                                 {0.95, 0.5, 0.1}, {0.2, 0.55, 0.3}};
constexpr Rgb BoxColours[] = {{0.7, 0.15, 0.12}, {0.15, 0.3, 0.6},  {0.2, 0.5, 0.3},   {0.6, 0.6, 0.62},
                              {0.9, 0.5, 0.1},   {0.85, 0.85, 0.82}, {0.45, 0.3, 0.2}, {0.1, 0.45, 0.55}};

// The sky gradient runs from top down to the horizon, and the sea gradient from seaFar at the
// horizon to seaNear at the bottom of the plan.
struct Sky {
  Rgb top, horizon, seaNear, seaFar;
};
constexpr Sky Skies[] = {
    {{0.42, 0.62, 0.88}, {0.82, 0.89, 0.96}, {0.06, 0.2, 0.36}, {0.25, 0.45, 0.62}},  // clear
    {{0.62, 0.67, 0.72}, {0.88, 0.89, 0.88}, {0.15, 0.24, 0.3}, {0.45, 0.52, 0.56}},  // hazy
    {{0.33, 0.38, 0.62}, {0.96, 0.72, 0.52}, {0.1, 0.16, 0.3}, {0.5, 0.42, 0.45}},    // evening
    {{0.25, 0.5, 0.85}, {0.7, 0.84, 0.96}, {0.02, 0.22, 0.4}, {0.15, 0.45, 0.65}},    // bright
};

struct Funnel {
  Rgb colour, band;
};

// Draws a trapezoid whose left edge leans inward by 15% of w at the top, with a band starting a
// quarter of the way down and a black cap 8% of h deep along the top.
void funnel(cairo_t* cr, double x, double top, double w, double h, const Funnel& f) {
  cairo_move_to(cr, x, top + h);
  cairo_line_to(cr, x + w * 0.15, top);
  cairo_line_to(cr, x + w, top);
  cairo_line_to(cr, x + w, top + h);
  cairo_close_path(cr);
  source(cr, f.colour);
  cairo_fill(cr);
  box(cr, x + w * 0.1, top + h * 0.25, w * 0.9, h * 0.18, f.band);
  box(cr, x + w * 0.12, top, w * 0.88, h * 0.08, Black);
}

// An accommodation block of `decks` decks standing on the deck at y, its bridge on top.
void accommodation(cairo_t* cr, double x, double y, double w, double deckH, int decks, Rgb colour) {
  // Decks stack upward from y, because y grows downward in cairo.
  for (int d = 0; d < decks; ++d) {
    // The negative inset widens only the top deck, by 12% of w on each side. Example: w = 20 makes
    // it span x − 2.4 to x + 22.4.
    const double inset = d == decks - 1 ? -w * 0.12 : 0;  // the bridge wings
    box(cr, x + inset, y - (d + 1) * deckH, w - 2 * inset, deckH, colour);
    windows(cr, x + inset + deckH * 0.3, x + w - inset - deckH * 0.2, y - (d + 1) * deckH + deckH * 0.25,
            deckH * 0.42, deckH * 0.35, Glass);
  }
}

// The jib ends 35% of h above the deck, toward the bow when forward is true and toward the stern
// otherwise. The line width set here stays on cr until paintVessel's cairo_restore.
void crane(cairo_t* cr, double x, double deck, double h, double jib, bool forward) {
  source(cr, {0.85, 0.75, 0.2});
  cairo_set_line_width(cr, h * 0.08);
  cairo_move_to(cr, x, deck);
  cairo_line_to(cr, x, deck - h);
  cairo_line_to(cr, x + (forward ? jib : -jib), deck - h * 0.35);
  cairo_stroke(cr);
}

// Draws the vessel facing right, its stern at x = 0 and the waterline at y = 0, `len` long; returns the
// colour of its hull.
Rgb drawShip(cairo_t* cr, int category, double len, Rng& r) {
  // Every figure below assumes a vessel 160 units long. Example: len 120 gives k 0.75 and a
  // default freeboard of 9.
  const double k = len / 160;
  double freeboard = 12 * k;
  // These three draws come first for every category, even those that later replace hull or house,
  // so every draw after them keeps its place in r's sequence.
  Rgb hull = r.pick(HullColours);
  Rgb house = White;
  const Funnel fun{r.pick(FunnelColours), r.pick(FunnelColours)};
  bool bulbousBow = true;
  // Sets freeboard, hull, house and bow per category. Unlisted categories keep 12k, the picked
  // hull, white house and a bulbous bow.
  switch (category) {
    case CatContainer: freeboard = 13 * k; break;
    case CatTanker: case CatChemical: freeboard = 9 * k; break;
    case CatVehicles: case CatRoRo: freeboard = 12 * k; hull = r.chance(0.5) ? White : hull; break;
    case CatPassenger: case CatCruise: case CatFerry: case CatFastFerry: case CatYacht:
      freeboard = 11 * k;
      hull = r.chance(0.7) ? White : Rgb{0.08, 0.14, 0.3};
      break;
    case CatReefer: hull = White; break;
    case CatNaval: hull = house = Rgb{0.52, 0.55, 0.58}; break;
    case CatPilot: hull = Black; house = Rgb{0.95, 0.45, 0.1}; bulbousBow = false; break;
    case CatService: case CatOffshore: hull = r.chance(0.5) ? Rgb{0.85, 0.3, 0.1} : hull; bulbousBow = false; break;
    case CatFishing: case CatTug: case CatSailing: case CatDredger: freeboard = 14 * k; bulbousBow = false; break;
    default: break;
  }
  // The deck is above the waterline, so it lies at negative y.
  const double deck = -freeboard;

  // Hull: flat sheer, raised forecastle, raked bow, transom stern.
  cairo_move_to(cr, 0, deck);
  // The outline runs along a flat deck to 86% of len, up to a stem top 1.3 freeboards above water,
  // down the raked stem, round the forefoot to the keel, aft to 3%, and up a transom to 45% of the
  // deck height.
  cairo_line_to(cr, len * 0.86, deck);
  cairo_line_to(cr, len, deck - freeboard * 0.3);
  cairo_line_to(cr, len * (bulbousBow ? 0.96 : 0.93), -freeboard * 0.15);
  cairo_curve_to(cr, len * 0.94, 0, len * 0.9, 0, len * 0.88, 0);
  cairo_line_to(cr, len * 0.03, 0);
  cairo_line_to(cr, 0, deck * 0.45);
  cairo_close_path(cr);
  source(cr, hull);
  // Keeping the hull path lets it become the clip, so the two stripes stay inside the hull
  // outline.
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  // A band 14% of the freeboard deep, directly above the waterline.
  box(cr, 0, -freeboard * 0.14, len, freeboard * 0.14, {0.55, 0.12, 0.1});  // antifouling at the waterline
  // A lighter strip along the deck edge, with each channel set to 0.7c + 0.25. Example: hull
  // (0.12, 0.2, 0.42) becomes (0.334, 0.39, 0.544).
  box(cr, 0, deck, len, freeboard * 0.08, {hull.r * 0.7 + 0.25, hull.g * 0.7 + 0.25, hull.b * 0.7 + 0.25});
  // The restore drops the clip before the superstructure is drawn.
  cairo_restore(cr);

  const double deckH = 5 * k;
  // Picks the superstructure by category; categories without a case of their own fall to default.
  switch (category) {
    case CatContainer: {
      // The funnel rests on the deck, five decks tall, just aft of the six-deck house.
      accommodation(cr, len * 0.12, deck, len * 0.09, deckH, 6, house);
      funnel(cr, len * 0.05, deck - 5 * deckH, len * 0.06, 5 * deckH, fun);
      const double bay = 6.5 * k;
      // Bays are 6.5k wide at a 7.1k pitch, starting at 23% of len, and each must end before 86%.
      // Example: len 160 gives 14 bays, the last at 129.1, ending at 135.6.
      for (double x = len * 0.23; x + bay < len * 0.86; x += bay + 0.6 * k) {
        const int tiers = 3 + static_cast<int>(r.below(4));
        // Boxes are 3.0k tall on a 3.3k pitch, each with its own colour draw.
        for (int t = 0; t < tiers; ++t) box(cr, x, deck - (t + 1) * 3.3 * k, bay, 3.0 * k, r.pick(BoxColours));
      }
      break;
    }
    case CatBulk: case CatGeneral: case CatReefer: case CatOther: {
      const bool bulk = category == CatBulk;
      accommodation(cr, len * 0.05, deck, len * 0.11, deckH, bulk ? 5 : 4, house);
      funnel(cr, len * 0.02, deck - 5.5 * deckH, len * 0.05, 4 * deckH, fun);
      const int hatches = bulk ? 6 : 4;
      // The hatches share 66% of len, starting at 20%. Example: a bulk carrier 160 long has a span
      // of 17.6, with 80% of it covered by each hatch.
      const double span = len * 0.66 / hatches;
      for (int h = 0; h < hatches; ++h) {
        const double x = len * 0.2 + h * span;
        box(cr, x + span * 0.1, deck - 3 * k, span * 0.8, 3 * k, bulk ? hull : Rgb{0.3, 0.45, 0.3});
        // Cranes go only on even hatches. For bulk carriers r.chance runs first, so it uses a draw
        // on every hatch, odd ones too.
        if ((!bulk || r.chance(0.5)) && h % 2 == 0) crane(cr, x, deck, 16 * k, span * 0.9, true);
      }
      break;
    }
    case CatTanker: case CatChemical: case CatGas: {
      accommodation(cr, len * 0.05, deck, len * 0.1, deckH, 5, house);
      funnel(cr, len * 0.02, deck - 5.5 * deckH, len * 0.05, 4 * deckH, fun);
      // Only gas carriers use this draw; otherwise && stops before r.chance is called.
      if (category == CatGas && r.chance(0.6)) {
        for (int t = 0; t < 4; ++t) {
          // Arcs from π to 2π pass over the top in cairo's y-down frame, giving domes at 28%, 44%,
          // 60% and 76% of len, each 0.065 len in radius.
          cairo_arc(cr, len * (0.28 + t * 0.16), deck, len * 0.065, M_PI, 2 * M_PI);
          source(cr, {0.92, 0.9, 0.85});
          cairo_fill(cr);
        }
      } else {
        box(cr, len * 0.18, deck - 1.5 * k, len * 0.68, 1.5 * k, category == CatGas ? White : Steel);
        source(cr, Steel);
        cairo_set_line_width(cr, 0.6 * k);
        cairo_move_to(cr, len * 0.18, deck - 3 * k);
        cairo_line_to(cr, len * 0.86, deck - 3 * k);
        cairo_stroke(cr);
        crane(cr, len * 0.5, deck, 9 * k, 8 * k, false);
      }
      break;
    }
    case CatRoRo: case CatVehicles: {
      // One slab from 2% of len to a curved front, 30k tall for vehicle carriers and 16k for
      // ro-ro.
      const double top = deck - (category == CatVehicles ? 30 : 16) * k;
      cairo_move_to(cr, len * 0.02, deck);
      cairo_line_to(cr, len * 0.02, top);
      cairo_line_to(cr, len * 0.9, top);
      cairo_curve_to(cr, len * 0.97, top, len * 0.97, deck, len * 0.95, deck);
      cairo_close_path(cr);
      source(cr, category == CatVehicles ? hull : house);
      cairo_fill(cr);
      windows(cr, len * 0.8, len * 0.92, top + 1.5 * k, 1.8 * k, 1 * k, Glass);
      funnel(cr, len * 0.08, top - 4 * k, len * 0.05, 4 * k, fun);
      break;
    }
    case CatPassenger: case CatCruise: case CatFerry: case CatFastFerry: {
      // Cruise ships get 8 decks, fast ferries 2 and the others 5.
      const int decks = category == CatCruise ? 8 : category == CatFastFerry ? 2 : 5;
      for (int d = 0; d < decks; ++d) {
        // Each higher deck is cut back 1.2% of len at its aft end and 2.5% at its forward end.
        // Example: the 8th cruise deck spans 0.144 to 0.685 of len.
        const double x0 = len * (0.06 + 0.012 * d), x1 = len * (0.86 - 0.025 * d);
        box(cr, x0, deck - (d + 1) * deckH * 0.8, x1 - x0, deckH * 0.8, White);
        windows(cr, x0 + deckH * 0.3, x1 - deckH * 0.3, deck - (d + 1) * deckH * 0.8 + deckH * 0.2, deckH * 0.3,
                deckH * 0.25, Glass);
      }
      if (category != CatFastFerry) {
        source(cr, {0.95, 0.5, 0.1});
        // Orange blocks 0.045 len wide every 7% of len from 25% to before 70%, all filled in one
        // call.
        for (double x = len * 0.25; x < len * 0.7; x += len * 0.07)
          cairo_rectangle(cr, x, deck - deckH * 1.9, len * 0.045, deckH * 0.5);
        cairo_fill(cr);
        // The funnel stands on the top deck, whose height depends on decks.
        funnel(cr, len * 0.25, deck - decks * deckH * 0.8 - 5 * k, len * 0.07, 5 * k, fun);
      }
      break;
    }
    case CatYacht: {
      box(cr, len * 0.2, deck - deckH, len * 0.55, deckH, White);
      box(cr, len * 0.3, deck - 2 * deckH, len * 0.35, deckH, White);
      box(cr, len * 0.22, deck - deckH * 0.7, len * 0.5, deckH * 0.4, Glass);
      break;
    }
    case CatSailing: {
      box(cr, len * 0.3, deck - deckH * 0.7, len * 0.3, deckH * 0.7, White);
      // The mast stands at 45% of len and rises 0.9 len. It is stroked last, so it shows over both
      // sails.
      const double mast = len * 0.45, h = len * 0.9;
      source(cr, {0.97, 0.97, 0.95});
      // Mainsail: a triangle from the masthead aft to a foot 3k above the deck at 8% of len.
      cairo_move_to(cr, mast + 1 * k, deck - h);
      cairo_line_to(cr, mast + 1 * k, deck - 3 * k);
      cairo_line_to(cr, len * 0.08, deck - 3 * k);
      cairo_close_path(cr);
      cairo_fill(cr);
      source(cr, {0.92, 0.93, 0.95});
      // Headsail: from the mast forward to 97% of len.
      cairo_move_to(cr, mast + 2 * k, deck - h * 0.9);
      cairo_line_to(cr, len * 0.97, deck - 1 * k);
      cairo_line_to(cr, mast + 2 * k, deck - 2 * k);
      cairo_close_path(cr);
      cairo_fill(cr);
      source(cr, Steel);
      cairo_set_line_width(cr, 1 * k);
      cairo_move_to(cr, mast, deck);
      cairo_line_to(cr, mast, deck - h);
      cairo_stroke(cr);
      break;
    }
    case CatNaval: {
      // The grey hull and house come from the first switch.
      box(cr, len * 0.3, deck - 3 * deckH, len * 0.3, 3 * deckH, house);
      box(cr, len * 0.4, deck - 4.5 * deckH, len * 0.12, 1.5 * deckH, house);
      windows(cr, len * 0.42, len * 0.5, deck - 4.2 * deckH, deckH * 0.4, deckH * 0.3, Glass);
      source(cr, Steel);
      cairo_set_line_width(cr, 1.2 * k);
      cairo_move_to(cr, len * 0.46, deck - 4.5 * deckH);
      cairo_line_to(cr, len * 0.46, deck - 8 * deckH);
      cairo_stroke(cr);
      // A block at 72% of len, with a line run forward from it to 86%.
      box(cr, len * 0.72, deck - 2.5 * k, len * 0.05, 2.5 * k, house);
      cairo_move_to(cr, len * 0.76, deck - 1.8 * k);
      cairo_line_to(cr, len * 0.86, deck - 2.5 * k);
      cairo_stroke(cr);
      break;
    }
    default: {  // tugs, fishing vessels, pilots, dredgers, offshore and service craft: a wheelhouse forward
      // Offshore and fishing vessels set the house at 58% of len instead of 38%.
      const bool aftDeck = category == CatOffshore || category == CatFishing;
      const double x = aftDeck ? len * 0.58 : len * 0.38;
      // Decks here are 1.2 deckH tall: three for offshore craft, two for the rest.
      accommodation(cr, x, deck, len * 0.22, deckH * 1.2, category == CatOffshore ? 3 : 2, house);
      if (category == CatTug || category == CatDredger) funnel(cr, x - len * 0.08, deck - 3 * deckH, len * 0.07, 3 * deckH, fun);
      if (category == CatFishing) {
        source(cr, Steel);
        cairo_set_line_width(cr, 1.2 * k);
        cairo_move_to(cr, len * 0.2, deck);
        cairo_line_to(cr, len * 0.2, deck - 7 * deckH);
        cairo_line_to(cr, len * 0.02, deck - 2 * deckH);
        cairo_stroke(cr);
      }
      if (category == CatTug) {
        source(cr, Black);
        // Black discs of radius 1.6k at half the freeboard, every 10% of len from 10%, filled
        // together.
        for (double fx = len * 0.1; fx < len * 0.9; fx += len * 0.1) cairo_arc(cr, fx, deck * 0.5, 1.6 * k, 0, 2 * M_PI);
        cairo_fill(cr);
      }
      break;
    }
  }
  // Returned after the category overrides, so paintVessel picks the name colour against the hull
  // as painted.
  return hull;
}

// y is the text baseline, and the face is selected on every call.
void text(cairo_t* cr, double x, double y, double size, bool bold, const std::string& s, Rgb c) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  source(cr, c);
  cairo_show_text(cr, s.c_str());
}

// Uses the same face and size as text, so the pen advance it returns matches what text will draw;
// callers use it to right-align.
double textWidth(cairo_t* cr, double size, bool bold, const std::string& s) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

// The picture of a vessel at width x height pixels, drawn on a 200 x 130 plan scaled to fit.
std::string paintVessel(const InfoContext& ctx, const SimVessel& v, int width, int height) {
  // RGB24 keeps one 32-bit word per pixel with no alpha, which is the layout handed to encodeJpeg.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  // Everything below is drawn in 200 x 130 plan units.
  cairo_scale(cr, width / 200.0, height / 130.0);
  // This one generator feeds every random choice below, drawShip's included, in program order, so
  // a draw added anywhere shifts all later ones.
  Rng r = ctx.rng(v.mmsi, 0xF070);
  const int category = CategoryOf(v);

  const Sky& sky = r.pick(Skies);
  // The horizon lies 60 to 70 plan units from the top.
  const double horizon = 60 + r.uniform(0, 10);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, horizon);
  cairo_pattern_add_color_stop_rgb(g, 0, sky.top.r, sky.top.g, sky.top.b);
  cairo_pattern_add_color_stop_rgb(g, 1, sky.horizon.r, sky.horizon.g, sky.horizon.b);
  cairo_rectangle(cr, 0, 0, 200, horizon);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  for (int c = 0, n = static_cast<int>(r.below(5)); c < n; ++c) {  // clouds
    cairo_save(cr);
    // Cloud centres stay at least 20 units above the horizon.
    cairo_translate(cr, r.uniform(0, 200), r.uniform(8, horizon - 20));
    // The unit circle is stretched into an ellipse. The restore before the fill keeps the ellipse
    // in the path while the fill runs in the plan frame.
    cairo_scale(cr, r.uniform(14, 30), r.uniform(3, 6));
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
    cairo_fill(cr);
  }
  // The coast starts between −40 and 80 and runs 80 to 200 units, with peaks 2 to 9 units high
  // every 6 to 18 units. The last step may overshoot end.
  if (r.chance(0.45)) {  // a coast on the horizon
    source(cr, {sky.horizon.r * 0.6, sky.horizon.g * 0.65, sky.horizon.b * 0.7});
    double x = r.uniform(-40, 80);
    const double end = x + r.uniform(80, 200);
    cairo_move_to(cr, x, horizon);
    while (x < end) {
      x += r.uniform(6, 18);
      cairo_line_to(cr, x, horizon - r.uniform(2, 9));
    }
    cairo_line_to(cr, x, horizon);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  g = cairo_pattern_create_linear(0, horizon, 0, 130);
  cairo_pattern_add_color_stop_rgb(g, 0, sky.seaFar.r, sky.seaFar.g, sky.seaFar.b);
  cairo_pattern_add_color_stop_rgb(g, 1, sky.seaNear.r, sky.seaNear.g, sky.seaNear.b);
  cairo_rectangle(cr, 0, horizon, 200, 130 - horizon);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_set_line_width(cr, 0.6);
  for (int w = 0; w < 70; ++w) {  // wave crests, longer toward the viewer
    // u^0.7 ≥ u on [0, 1], which pushes crests toward the bottom of the picture. The lowest is at
    // y = 130.
    const double y = horizon + 2 + std::pow(r.uniform(0, 1), 0.7) * (128 - horizon);
    // Example: a crest 40 units below the horizon is 7 to 17 units long.
    const double l = 2 + (y - horizon) * 0.25 * r.uniform(0.5, 1.5);
    const double x = r.uniform(-10, 200);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + l, y);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18 + 0.2 * r.uniform(0, 1));
    cairo_stroke(cr);
  }

  // Every category at or after CatFishing except CatNaval counts as small: 95 to 125 units long
  // instead of 150 to 172.
  const bool small = category >= CatFishing && category != CatNaval;
  const double len = small ? r.uniform(95, 125) : r.uniform(150, 172);
  const double waterline = horizon + 30 + r.uniform(0, 8);
  const bool facingRight = r.chance(0.5);
  // The hull is centred, then moved by up to 8 units either way. Example: len 160 puts the stern
  // end between 12 and 28.
  const double x0 = (200 - len) / 2 + r.uniform(-8, 8);
  cairo_save(cr);
  // Facing left, the frame is moved to the far end and mirrored, so the hull covers x0 to x0 + len
  // either way.
  if (facingRight) {
    cairo_translate(cr, x0, waterline);
  } else {
    cairo_translate(cr, x0 + len, waterline);
    cairo_scale(cr, -1, 1);
  }
  // Only drawShip and the reflection are stretched. Example: a 12k freeboard shows as 17.4k.
  cairo_scale(cr, 1, 1.45);  // as a long lens shows a ship: taller than its plan
  const Rgb hull = drawShip(cr, category, len, r);
  // 3 units below the waterline in the ship's frame, so 4.35 plan units after the stretch,
  // mirrored with the hull.
  cairo_rectangle(cr, 0, 0, len, 3);  // its reflection
  cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
  cairo_fill(cr);
  // Undoes the translate, mirror, stretch and the line width set in drawShip.
  cairo_restore(cr);

  // The name on the bow.
  const double nameSize = len / 40;
  // The width is measured so the name ends at 80% of len when facing right; facing left it starts
  // at 20%, so either way it sits near the bow.
  const double nameWidth = textWidth(cr, nameSize, true, v.name);
  const double bowX = facingRight ? x0 + len * 0.8 - nameWidth : x0 + len * 0.2;
  // A weighted brightness above 0.6 gets dark text. White (0.95, 0.95, 0.93) gives 0.948, so dark
  // text; hull (0.12, 0.2, 0.42) gives 0.2, so light text.
  const bool lightHull = 0.3 * hull.r + 0.59 * hull.g + 0.11 * hull.b > 0.6;
  // The baseline sits 7k above the waterline, outside the stretched frame.
  text(cr, bowX, waterline - len / 160 * 7, nameSize, true, v.name, lightHull ? Rgb{0.1, 0.12, 0.2} : Rgb{0.92, 0.92, 0.9});

  // The caption.
  cairo_rectangle(cr, 0, 116, 200, 14);
  // A 55% black band across the bottom 14 units.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_fill(cr);
  text(cr, 4, 126, 8, true, v.name, {1, 1, 1});
  // The IMO number is shown when it is nonzero, and the MMSI otherwise.
  const std::string id = v.imo ? "IMO " + std::to_string(v.imo) : "MMSI " + std::to_string(v.mmsi);
  // Right-aligned 4 units from the edge.
  text(cr, 196 - textWidth(cr, 7, false, id), 126, 7, false, id, {0.9, 0.9, 0.9});

  cairo_destroy(cr);
  // Cairo requires a flush before its pixel data is read directly.
  cairo_surface_flush(surface);
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
  // The stride is passed in bytes because rows may be padded beyond width × 4.
  std::string jpeg = encodeJpeg(pixels, width, height, static_cast<std::size_t>(cairo_image_surface_get_stride(surface)),
                                width > ThumbWidth ? 88 : 82);
  // Destroyed only after encoding, since pixels points into the surface.
  cairo_surface_destroy(surface);
  return jpeg;
}

// Uses its own seed tag, so this decision takes no draws from paintVessel's generator. SART
// vessels never have a photo; vessels with an IMO number have one at odds of 0.88, others at 0.45.
bool hasPhoto(const InfoContext& ctx, const SimVessel& v) {
  if (v.sart) return false;
  Rng r = ctx.rng(v.mmsi, 0xF0701);
  return r.chance(v.imo ? 0.88 : 0.45);
}

InfoReply picture(std::string bytes) {
  InfoReply reply;
  reply.body = std::move(bytes);
  // JPEG data is already compressed.
  reply.gzip = false;
  reply.contentType = "image/jpeg";
  return reply;
}

InfoReply noPicture(InfoReply reply) {
  reply.gzip = false;
  return reply;
}

}  // namespace

void RegisterVesselPhoto(DataServer& server, std::shared_ptr<const info::InfoContext> ctx) {
  server.registerInfoKind(9, [ctx](DataServer& s, const InfoRequest& r) {
    const auto thumb = BoolMember(r.query, "THUMB");
    // A query is rejected when THUMB is present but BoolMember yields no value for it.
    const bool haveThumb = cJSON_IsObject(r.query) && cJSON_GetObjectItemCaseSensitive(r.query, "THUMB");
    if (!cJSON_IsObject(r.query) || (haveThumb && !thumb) ||
        (!NumberMember(r.query, "IMO") && !NumberMember(r.query, "MMSI")))
      return noPicture(InfoReply::Error("IMO or MMSI expected"));
    // Drawn outside the fleet's lock from a copy: painting takes a while.
    const auto vessel = QueriedVessel(s, r.query);
    // An unknown vessel gets the same body as a vessel without a photo, not an error.
    if (!vessel || !hasPhoto(*ctx, *vessel)) {
      InfoReply none;
      none.body = NoPhoto;
      none.gzip = false;
      return none;
    }
    // Without THUMB the full-size picture is sent.
    const bool small = thumb.value_or(false);
    return picture(paintVessel(*ctx, *vessel, small ? ThumbWidth : PhotoWidth, small ? ThumbHeight : PhotoHeight));
  });
}

}  // namespace tdw
