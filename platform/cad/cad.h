// Tidewise drawing kit: one drawing of named layers holding entities (polylines, polygons, lines,
// circles and image places), a palette, line types, one window with a view rectangle, the zoom and
// pan commands, and seven callbacks through which the program draws on top of the entities and
// hears the mouse. Frames are rendered with cairo into an ARGB32 image surface; a Qt widget shows
// that surface, or, without a parent widget, the window lives off-screen (tests, screenshots).
//
// Rules that hold for every function here:
// - Everything runs on the UI thread. Nothing in the kit locks.
// - Handles are 64-bit values, 0 meaning "none". Each carries a serial number, so a handle whose
//   object was erased, purged or replaced by a file load is "stale": every call with it is a
//   harmless no-op that returns 0 / false / an empty value, and it never names a newer object.
// - Coordinates are model (chart) units, y growing upwards. Window pixels have (0, 0) at the top
//   left corner and y growing downwards.
// - Colours are palette indexes (0 to 255). A palette entry is a Windows colour 0x00BBGGRR whose top
//   byte is the kit's flag byte: bit 0 asks for antialiased drawing, bits 1 to 7 are a transparency
//   t (0 to 127), the colour being drawn with alpha (128 - t) / 128. Palette entry 131 is the
//   background of every frame (drawn opaque).
// - A callback answers through CadSetReturnInt / CadSetReturnStr while it runs; not answering means
//   0 / "".
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class QWidget;
class QImage;
namespace tdw::cad {
class SpriteQueue;
struct VecDocument;
}

using CadHandle = std::uint64_t;

// What callbacks draw on: a cairo context on the window's surface and the raw pixels of that
// surface (premultiplied ARGB32, native byte order) for direct blits (tdw::cad::blendSprite).
struct CadDC {
  cairo_t* cr = nullptr;
  cairo_surface_t* surface = nullptr;
  std::uint8_t* pixels = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  tdw::cad::SpriteQueue* sprites = nullptr;  // set by the kit during image places
};

namespace tdw::cad {
// A DC over the whole of an ARGB32 image surface, drawn on through cr: the pixels, stride and size are
// the surface's; no sprite queue.
CadDC imageDC(cairo_t* cr, cairo_surface_t* surface);
}  // namespace tdw::cad

// Mouse buttons and key flags as the mouse callbacks report them.
enum : int {
  CAD_BUTTON_LEFT = 1,
  CAD_BUTTON_RIGHT = 2,
  CAD_BUTTON_MIDDLE = 4,
  CAD_KEY_SHIFT = 1,
  CAD_KEY_CTRL = 2,
  CAD_KEY_ALT = 4,
};

// Entity types (CadEntityGetType).
enum : int {
  CAD_ENT_POLYLINE = 1,
  CAD_ENT_POLYGON = 2,
  CAD_ENT_LINE = 3,
  CAD_ENT_CIRCLE = 4,
  CAD_ENT_IMAGEPLACE = 5,
};

// Commands of CadExecute.
enum : int {
  CAD_CMD_ZOOM_EXTENTS = 102,  // whole chart (the drawing's extents)
  CAD_CMD_ZOOM_IN = 103,       // about the window centre, by the zoom coefficient
  CAD_CMD_ZOOM_OUT = 104,
  CAD_CMD_ZOOM_WINDOW = 106,   // the user drags a rectangle with the left button
  CAD_CMD_PAN_GRAB = 111,      // the view follows the mouse while the left button is held
  CAD_CMD_PAN_LEFT = 113,      // by the pan coefficient times the view's width or height
  CAD_CMD_PAN_RIGHT = 114,
  CAD_CMD_PAN_UP = 115,
  CAD_CMD_PAN_DOWN = 116,
  CAD_CMD_END = 911,           // ends the running command
};

// Callbacks. stage 0 runs before the entities are drawn, stage 1 after them. A stage-0 answer of 1
// refuses the view: the kit returns to the last view that was accepted and draws that instead.
using CadPaintFn = std::function<void(CadHandle drawing, CadDC& dc, int stage, int width, int height,
                                      double left, double bottom, double right, double top, double scale)>;
// One call a visible image place; x and y are its window pixel.
using CadDrawImageFn =
    std::function<void(CadHandle drawing, CadDC& dc, CadHandle entity, int id, int x, int y)>;
// A hint before a run of draw-image calls: the ids of the places they are for, in the order the
// calls come, so that the program can start loading what it will draw. It draws nothing, and a
// place may still be left out (erased by a call before it).
using CadPrefetchImagesFn = std::function<void(CadHandle drawing, const int* ids, int count)>;
// Down and up: button is the one that changed; move: button is the set of buttons held.
using CadMouseFn = std::function<void(CadHandle drawing, int button, int keyFlags, int winX, int winY,
                                      double x, double y, double z)>;
// delta: +120 one notch away from the user (zoom in), -120 towards. An answer of 1 refuses the step.
using CadWheelFn = std::function<void(CadHandle drawing, int keyFlags, int winX, int winY, int delta)>;
// Asked for each font a chart file names; answer the font to use with CadSetReturnStr.
using CadFontReplaceFn = std::function<void(CadHandle drawing, const std::string& fontName)>;
// After each frame of the drawing's window: how long the frame took, its paint callbacks included.
using CadFrameDoneFn = std::function<void(CadHandle drawing, double milliseconds)>;

// ---- kit-wide settings ----------------------------------------------------------------------------
void CadEnableHIFI(int on);
void CadSetShowCross(int on);
void CadSetShowSysCursor(int on);
void CadMenuClear(int menu);
void CadSetCharQuality(int quality);
void CadSetMinCharSize(int size);
void CadSetMinCharFSize(int size);
void CadSetParam(int id, int value);
int CadGetParam(int id);
// zoom: the factor of one zoom step (values below 1.1 count as 1.1); panX, panY: the share of the
// view's width and height that one pan command moves.
void CadSetViewCoefs(double zoom, double panX, double panY);
void CadGetViewCoefs(double* zoom, double* panX, double* panY);
// Palette (kit-wide, 256 entries). Out-of-range indexes are ignored / read as 0.
bool CadSetColor(int index, std::uint32_t color);
std::uint32_t CadGetColor(int index);
// Back to the default palette and settings (tests, a fresh start).
void CadResetSettings();

// Callback answers.
void CadSetReturnInt(int value);
void CadSetReturnStr(std::string_view value);

// ---- drawings -------------------------------------------------------------------------------------
CadHandle CadCreate();  // 0 when 256 drawings already exist
bool CadDelete(CadHandle drawing);  // also deletes its window; refused while the drawing renders
void CadPutPaintMark(CadHandle drawing, int mark);

void CadOnEventPaint(CadHandle drawing, CadPaintFn fn);
void CadOnEventDrawImage(CadHandle drawing, CadDrawImageFn fn);
// The program's promise that its draw-image callback puts pixels on the frame only through
// tdw::cad::blendSprite, and calls tdw::cad::flushSprites before it draws on the frame in any other
// way (dc.cr, dc.pixels): the kit may then blend the symbols of a large pass on its helper threads
// while the later callbacks still run. Off by default. The picture is the same either way.
void CadSetDrawImageQueued(CadHandle drawing, bool on);
void CadOnEventPrefetchImages(CadHandle drawing, CadPrefetchImagesFn fn);
void CadOnEventMouseDown(CadHandle drawing, CadMouseFn fn);
void CadOnEventMouseUp(CadHandle drawing, CadMouseFn fn);
void CadOnEventMouseMove(CadHandle drawing, CadMouseFn fn);
void CadOnEventMouseWheel(CadHandle drawing, CadWheelFn fn);
void CadOnEventFontReplace(CadHandle drawing, CadFontReplaceFn fn);
void CadOnEventFrameDone(CadHandle drawing, CadFrameDoneFn fn);

// ---- window ---------------------------------------------------------------------------------------
// parent null: an off-screen window. One window a drawing; style is accepted and ignored.
CadHandle CadWndCreate(CadHandle drawing, QWidget* parent, int style, int x, int y, int width, int height);
bool CadWndDelete(CadHandle window);
// Keeps the view's centre and scale.
bool CadWndResize(CadHandle window, int x, int y, int width, int height);
void CadWndSetFocus(CadHandle window);
bool CadWndHasFocus(CadHandle window);
bool CadGetWindowSize(CadHandle window, int* width, int* height);
bool vuGetWindowSize(CadHandle window, int* width, int* height);
QWidget* CadWndGetWidget(CadHandle window);  // null off-screen
CadHandle CadWndGetDrawing(CadHandle window);
CadHandle CadGetWindow(CadHandle drawing);
// Renders a frame now (tests, screenshots); false when there is nothing to render into.
bool CadWndRender(CadHandle window);
// Renders when an update was requested and not yet drawn; true when it rendered.
bool CadWndRenderPending(CadHandle window);
// A copy of the last frame (ARGB32 premultiplied); null image when there is none.
QImage CadWndGetImage(CadHandle window);
std::uint64_t CadWndFrameCount(CadHandle window);

// Input, as the widget feeds it (tests feed off-screen windows the same way).
void CadWndFeedMouseDown(CadHandle window, int button, int keyFlags, int winX, int winY);
void CadWndFeedMouseUp(CadHandle window, int button, int keyFlags, int winX, int winY);
void CadWndFeedMouseMove(CadHandle window, int buttons, int keyFlags, int winX, int winY);
// delta in eighths of a degree as Qt reports it; every whole 120 is one zoom step.
void CadWndFeedMouseWheel(CadHandle window, int keyFlags, int winX, int winY, int delta);

// ---- chart files (.vec, see VEC_FORMAT.md) --------------------------------------------------------
// Replace the drawing's layers, entities, line types and extents with the file's; the window (when
// given) then shows the whole chart. Non-zero on success; on failure the drawing is unchanged.
int CadFileOpen(CadHandle drawing, CadHandle window, const std::filesystem::path& path);
int CadFileOpenMem(CadHandle drawing, CadHandle window, const void* data, std::size_t size);
int CadFileOpenMem(CadHandle drawing, CadHandle window, std::string_view bytes);
// The same for a chart file already read and checked (tdw::cad::readVec).
int CadFileOpenDocument(CadHandle drawing, CadHandle window, const tdw::cad::VecDocument& document);
// Write the drawing's live content (coordinates quantised to unit); the file is replaced atomically.
bool CadFileSave(CadHandle drawing, const std::filesystem::path& path, double unit = 0.001);
std::string CadFileSaveMem(CadHandle drawing, double unit = 0.001);  // empty on failure
// The drawing's extents: the loaded file's, else the bounds of its entities (0 when empty).
double CadGetExtentLeft(CadHandle drawing);
double CadGetExtentBottom(CadHandle drawing);
double CadGetExtentRight(CadHandle drawing);
double CadGetExtentTop(CadHandle drawing);
int CadGetFontCount(CadHandle drawing);
std::string CadGetFontName(CadHandle drawing, int index);

// ---- layers ---------------------------------------------------------------------------------------
// A name that exists already gives the existing layer.
CadHandle CadAddLayer(CadHandle drawing, std::string_view name, int visible, int locked, int printable);
CadHandle CadGetLayerByName(CadHandle drawing, std::string_view name);  // 0: missing
bool CadSetCurLayer(CadHandle drawing, CadHandle layer);  // new entities go there
CadHandle CadGetCurLayer(CadHandle drawing);
int CadGetLayerCount(CadHandle drawing);
CadHandle CadGetLayer(CadHandle drawing, int index);  // in creation order
bool CadLayerPutVisible(CadHandle layer, bool visible);
bool CadLayerGetVisible(CadHandle layer);
std::string CadLayerGetName(CadHandle layer);
int CadLayerGetEntityCount(CadHandle layer);
// Entities in the order they were added; 0 at the end.
CadHandle CadLayerGetFirstEntity(CadHandle layer);
CadHandle CadLayerGetNextEntity(CadHandle layer, CadHandle entity);
int CadLayerEraseEntities(CadHandle layer);  // erases every entity of the layer; returns how many

// ---- entities -------------------------------------------------------------------------------------
// The vertex list feeds CadAddPolyline and CadAddPolygon.
void CadClearVertices(CadHandle drawing);
void CadAddVertex(CadHandle drawing, double x, double y, double z = 0);
// Entities are added to the current layer (a layer "0" is made when there is none) with the
// current line type, colour index 0 and no border.
CadHandle CadAddPolyline(CadHandle drawing, int closed, int reserved);
CadHandle CadAddPolygon(CadHandle drawing, int fillColor, int filled);  // filled 0: outline only
CadHandle CadAddLine(CadHandle drawing, double x1, double y1, double x2, double y2);
CadHandle CadAddCircle(CadHandle drawing, double x, double y, double radius);
CadHandle CadAddImagePlace(CadHandle drawing, int imageId, double x, double y);
// Makes room for `count` more image places on `layer`, so that adding them moves no table (the first
// placing of a large fleet). False for a stale handle or a negative count.
bool CadReserveImagePlaces(CadHandle layer, int count);

int CadEntityGetType(CadHandle entity);  // 0 for a stale handle
CadHandle CadEntityGetLayer(CadHandle entity);
bool CadEntityPutColor(CadHandle entity, int colorIndex);  // polygons: the fill
int CadEntityGetColor(CadHandle entity);                   // -1 for a stale handle
bool CadEntityPutBordColor(CadHandle entity, int colorIndex);  // -1: no border
int CadEntityGetBordColor(CadHandle entity);
bool CadEntityPutVisible(CadHandle entity, bool visible);
bool CadEntityGetVisible(CadHandle entity);
bool CadEntityPutUserData(CadHandle entity, std::int64_t value);
std::int64_t CadEntityGetUserData(CadHandle entity);
bool CadEntityMove(CadHandle entity, double dx, double dy, double dz = 0);
bool CadEntityErase(CadHandle entity);
int CadImageGetId(CadHandle entity);
// A byte of the program's own meaning kept with an image place (0 when it is made), for
// CadSetImageSkip. False for a stale handle, another entity type or a value outside 0..255.
bool CadImagePutFlags(CadHandle entity, int flags);
int CadImageGetFlags(CadHandle entity);  // 0 for a stale handle
// From now on the frames give no draw-image call to the image places whose flags share a bit with
// mask, except the place keep (0: none): they are passed over as if hidden, without a look at
// anything of the program's. A paint callback sets it at stage 0 for the frame being drawn; mask 0
// draws every place again.
void CadSetImageSkip(CadHandle drawing, int mask, CadHandle keep = 0);
bool CadImagePutPoint(CadHandle entity, double x, double y, double z = 0);
// Moves a live image place of `layer` showing image `imageId` to (x, y) and shows or hides it: what
// erasing it and adding it again would leave, without the erased slot. False, and nothing changes, when
// the handle names no such place (stale, erased, another layer or another image).
bool CadImagePlaceUpdate(CadHandle entity, CadHandle layer, int imageId, double x, double y, bool visible);
// CadImagePlaceUpdate, CadImagePutOrder and CadImagePutFlags in one call that finds the place once:
// what placing a fleet at every poll sets on each of its places. What already has the value it is given
// is left alone, so a place that changed in nothing costs nothing. False, and nothing changes, when the
// handle names no such place, the point is not finite or the flags lie outside 0..255.
bool CadImagePlaceSet(CadHandle entity, CadHandle layer, int imageId, double x, double y, bool visible,
                      std::uint32_t key, int flags);
// Placing with one call a place: when `entity` is a live image place of `layer` showing `imageId`, sets its
// values as CadImagePlaceSet does and returns it; otherwise makes a new place on `layer` with the values,
// as CadAddImagePlace and then CadImagePlaceSet would make it, and returns the new handle. A place
// `entity` names on another layer or with another image is left as it is. 0, and nothing changes, for a
// stale layer or values that CadImagePlaceSet refuses.
CadHandle CadImagePlacePut(CadHandle entity, CadHandle layer, int imageId, double x, double y, bool visible,
                           std::uint32_t key, int flags);
// The drawing order of a layer's image places: by order key, lowest first; places of equal keys in the
// order they got that key, after the places that had it already. A place is made with key 0, so a
// layer whose places keep that key draws them in the order they were added. False for a stale handle
// or another entity type. The frames put new keys in order before they draw; CadLayerSortPlaces does
// it at once.
bool CadImagePutOrder(CadHandle entity, std::uint32_t key);
std::uint32_t CadImageGetOrder(CadHandle entity);  // 0 for a stale handle
// Puts the layer's image places in key order now (a cost that would otherwise fall to the next frame).
// Refused (false) while the drawing renders; the next frame then does it.
bool CadLayerSortPlaces(CadHandle layer);
bool CadLinePutPoint2(CadHandle entity, double x, double y, double z = 0);
bool CadArcPutRadius(CadHandle entity, double radius);
double CadArcGetRadius(CadHandle entity);
// The entity's point: an image place's, a circle's centre, a line's first point, a polyline's
// first vertex.
bool CadPointGetCoord(CadHandle entity, double* x, double* y, double* z);
// Vertices of polylines and polygons, counted from 0.
int CadPlineGetNumVers(CadHandle entity);
bool CadPlineGetVer(CadHandle entity, int index, double* x, double* y, double* z);
bool CadPlinePutVer(CadHandle entity, int index, double x, double y, double z = 0);
// Inserts a copy of vertex index right after it (vertices index and index + 1 are then equal).
bool CadPlineInsertVer(CadHandle entity, int index);
bool CadPlineDeleteVer(CadHandle entity, int index);

// ---- selection and purge --------------------------------------------------------------------------
void CadSelClear(CadHandle drawing);
// mode 1: add every entity of the current layer to the selection; returns how many were added.
int CadSelectByLayer(CadHandle drawing, int mode);
int CadSelCount(CadHandle drawing);
int CadSelErase(CadHandle drawing);  // erases the selection and empties it; returns how many
// mode 3: frees the erased entities (their slots are reused, their handles stay stale);
// mode 0: empties the drawing (no layers, no entities, no extents).
bool CadPurge(CadHandle drawing, int mode);
int CadGetEntityCount(CadHandle drawing);  // live entities
int CadGetErasedCount(CadHandle drawing);  // erased and not yet purged

// ---- line types and line widths -------------------------------------------------------------------
// definition: "CONTINUOUS" (or empty) or "DASH a,b,..." with dash and gap lengths in pixels.
// A name that exists already gives the existing line type; 0 for a definition that does not parse.
CadHandle CadAddLinetype(CadHandle drawing, std::string_view name, std::string_view definition);
CadHandle CadGetLinetypeByName(CadHandle drawing, std::string_view name);
CadHandle CadGetCurLinetype(CadHandle drawing);  // the drawing starts with "CONTINUOUS"
bool CadSetCurLinetype(CadHandle drawing, CadHandle linetype);
// Lines are drawn lwDefault x lwScale / 4 pixels wide (1 pixel at the start).
bool CadPutLwScale(CadHandle drawing, double scale);
bool CadPutLwDefault(CadHandle drawing, double weight);

// ---- view -----------------------------------------------------------------------------------------
// Fits the rectangle into the window, centred, with square pixels (the wider ratio wins). Before
// the window has a size the rectangle is kept and fitted once it has one.
bool CadViewRect(CadHandle drawing, CadHandle window, double left, double bottom, double right, double top);
double CadGetWinLeft(CadHandle drawing);
double CadGetWinBottom(CadHandle drawing);
double CadGetWinRight(CadHandle drawing);
double CadGetWinTop(CadHandle drawing);
bool CadGetWinRect(CadHandle drawing, double* left, double* bottom, double* right, double* top);
double CadGetViewScale(CadHandle drawing);  // model units a pixel; 0 without a window
// Model point to window pixel (continuous: pixel (i, j) covers [i, i + 1) x [j, j + 1)).
bool CadCoordModelToWin(CadHandle drawing, double x, double y, double* winX, double* winY);
bool CadCoordDispToWin(CadHandle drawing, double x, double y, double* winX, double* winY);
bool CadCoordWinToModel(CadHandle drawing, double winX, double winY, double* x, double* y);
// Asks for a repaint; requests are merged into one frame drawn from the event loop.
void CadUpdate(CadHandle drawing);
void CadRegen(CadHandle drawing);
// 1 when the command was taken, 0 otherwise (unknown command, no window, nothing to show).
int CadExecute(CadHandle drawing, CadHandle window, int command);
int CadGetCommand(CadHandle window);  // the running interactive command (106, 111) or 0
// On: every scale the window takes (view rectangles, zooms, the wheel) is rounded to the nearest
// power of two model units a pixel, so that map tiles drawn 1:1 stay in register with the
// entities. For tile charts (with a zoom coefficient of 2: steps under the square root of 2 would
// round back to the same scale); off by default.
bool CadSetPowerOfTwoScales(CadHandle window, bool on);
// The user's commands (pans, the wheel, zoom in and out, the zoom rectangle) stop before they take the
// rectangle out of the window: it keeps covering a quarter of the window's width and of its height, or
// its whole width or height where that is less. They move the view by whole pixels, keeping its scale.
// Views set by CadViewRect are not limited. An empty rectangle lifts the limit.
bool CadSetViewLimits(CadHandle drawing, double left, double bottom, double right, double top);
