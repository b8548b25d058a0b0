// Small pre-rendered pictures (symbols) kept as premultiplied ARGB32 cairo image surfaces, and the
// fast copy of one onto a frame: source-over with the picture's per-pixel alpha times one constant
// alpha, the same result as cairo_paint_with_alpha(alpha / 255). The copy skips the transparent
// pixels and copies opaque runs whole, so that a frame with 200000 symbols stays fast.
#pragma once

#include "platform/cad/cad.h"

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tdw::cad {

class SpriteQueue;

class Sprite {
 public:
  Sprite() = default;
  Sprite(int width, int height) { create(width, height); }
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;
  Sprite(Sprite&& other) noexcept;
  Sprite& operator=(Sprite&& other) noexcept;
  ~Sprite();

  // A transparent picture of that size (1 to 1024 pixels a side); false for other sizes.
  bool create(int width, int height);
  void reset();  // empty again
  bool empty() const { return surface_ == nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Draw into this with cairo (or write its pixels), then call updated().
  cairo_surface_t* surface() const { return surface_; }
  void updated();
  // Premultiplied 0xAARRGGBB; 0 outside.
  std::uint32_t pixel(int x, int y) const;

  struct Row {
    std::int32_t x0 = 0, len = 0;  // the row's pixels that are not transparent
  };

 private:
  friend void blendSprite(std::uint8_t*, int, int, int, const Sprite&, int, int, std::uint8_t);
  friend class SpriteQueue;
  void blendRows(std::uint8_t* pixels, int stride, int width, int rowLo, int rowHi, int x, int y,
                 std::uint8_t alpha) const;
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  int firstRow_ = 0, lastRow_ = -1;  // rows with any pixel
  std::vector<Row> rows_;
  // A copy of the pixels, each row padded with transparent pixels so that the blend may read
  // whole groups of 8 from any span start.
  std::vector<std::uint32_t> padded_;
  int paddedStride_ = 0;
};

// Blends the sprite with its top-left corner at (x, y), clipped to the target.
//
// Inside a draw-image callback the kit queues these copies and applies them band by band of the
// frame once the layer's image places are done (or earlier, see flushSprites): far faster for
// many symbols, with the same result among the symbols themselves. A callback that draws with
// dc.cr over its symbols calls flushSprites(dc) first, so that the queued symbols lie under it;
// in a drawing whose callbacks promise to (CadSetDrawImageQueued) the kit blends what is queued on
// its helper threads while later callbacks run, and then every other drawing onto the frame during
// the pass must come after flushSprites. Changing or destroying a queued sprite applies the queue
// first. Without a queue the copy goes straight into dc.pixels (cairo is told around it).
void blendSprite(const CadDC& dc, const Sprite& sprite, int x, int y, std::uint8_t alpha = 255);
void flushSprites(const CadDC& dc);
void blendSprite(std::uint8_t* pixels, int stride, int width, int height, const Sprite& sprite, int x, int y,
                 std::uint8_t alpha = 255);

// Applies every active queue (before a queued sprite changes, or before drawing onto a frame whose
// queue is active by other means).
void flushQueuedSprites();

// Source-over of a whole premultiplied ARGB32 picture onto another of the same size: the same
// pixels as cairo's OVER, but transparent stretches of the source are passed over and opaque ones
// copied, so that a layer cache that is mostly sea costs little more than a look at its pixels.
void compositeOver(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width,
                   int height);

// Copies queued during a frame (the kit owns one a window). Each copy is filed at once under the
// bands of rows it touches, so that a band is blended by walking its own list in queue order.
class SpriteQueue {
 public:
  SpriteQueue() = default;
  SpriteQueue(const SpriteQueue&) = delete;
  SpriteQueue& operator=(const SpriteQueue&) = delete;
  ~SpriteQueue() { end(); }

  // streamed: each large part of the queue goes to the helper threads as soon as it is full and is
  // blended there while more is pushed; nothing else may write the pixels until flush() or end().
  // Frames wider or taller than 32767 pixels are not queued (active() stays false).
  void begin(std::uint8_t* pixels, int stride, int width, int height, bool streamed = false);
  void push(const Sprite& sprite, int x, int y, std::uint8_t alpha);
  void flush();  // applies what is queued (waiting for the helpers); stays active
  void end();    // flush and stop queueing
  bool active() const { return pixels_ != nullptr; }
  bool pixelsAre(const std::uint8_t* pixels) const { return pixels_ == pixels; }

 private:
  struct Item {
    const Sprite* sprite;
    std::int16_t x, y;  // the frame is at most 32767 pixels a side, and a queued copy reaches into it
    std::uint8_t alpha;
  };
  // The copies queued between two hand-overs to the helpers, under each band they touch. Parts and
  // their bands' lists sit on cache lines of their own: the helpers read the parts handed over while
  // the next one fills.
  struct alignas(64) BandItems {
    std::vector<Item> items;
  };
  struct alignas(64) Part {
    std::vector<BandItems> bands;
    std::size_t items = 0;
    void clear();
  };
  // A band of a stream: the parts blended in it so far, and whether a thread is at it. A band takes
  // the parts one after the other, so each pixel sees the copies in queue order.
  struct alignas(64) BandState {
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> claimed{false};
  };
  friend void flushQueuedSprites();
  void blendBand(const Part& part, int band) const;
  void blendHere(Part& part);  // on this thread, with the helpers' help for a large part
  void handOver();             // the filling part to the helpers (streamed)
  bool drainBand(int band);    // blends its handed-over parts unless a thread is at it; whether it did
  void drain(int helper, int helpers);  // the bands of a helper (-1: none of its own), then the others
  void closeStream();          // every part handed over is blended; the helpers are free again

  std::uint8_t* pixels_ = nullptr;
  int stride_ = 0, width_ = 0, height_ = 0, bands_ = 0;
  SpriteQueue* outer_ = nullptr;  // the queue that was active before this one
  bool streamed_ = false;         // asked for, and the helper threads are on
  bool streaming_ = false;        // the helpers hold this queue's stream
  std::vector<Part> parts_;       // in the order they are handed over; only the first when not streamed
  std::size_t filling_ = 0;       // the part pushes go to
  alignas(64) std::atomic<std::uint64_t> handed_{0};  // parts handed over in the open stream
  alignas(64) std::unique_ptr<BandState[]> bandState_;
  int bandStates_ = 0;
  std::function<void(int)> streamJob_;  // what the pool runs for this queue's stream
};

namespace detail {
// The eight-pixel copy is used where the processor has it; tests turn it off to check the plain
// one. Returns whether it is on.
bool setSpriteSimdForTesting(bool on);
// Big queues spread their bands over helper threads, and so does runPieces; tests compare with the
// UI thread alone.
void setSpriteThreadsForTesting(bool on);
// fn(piece) for every piece in [0, pieces), side by side on those helper threads and the calling
// one (all on the calling one while they are off); returns when every piece is done. For work
// that touches nothing but its own piece's memory.
void runPieces(int pieces, const std::function<void(int)>& fn);
}  // namespace detail

}  // namespace tdw::cad
