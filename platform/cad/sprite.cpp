#include "platform/cad/sprite.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TDW_SPRITE_X86 1
#endif

namespace tdw::cad {

namespace {

// x * a / 255 on each of the four bytes, rounded like pixman does.
inline std::uint32_t mulBytes(std::uint32_t x, std::uint32_t a) {
  std::uint32_t rb = (x & 0x00FF00FFu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = ((x >> 8) & 0x00FF00FFu) * a + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

inline std::uint32_t over(std::uint32_t src, std::uint32_t dst) { return src + mulBytes(dst, 255u - (src >> 24)); }

void blendSpanScalar(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t alpha) {
  if (alpha == 255) {
    for (int i = 0; i < n; ++i) {
      const std::uint32_t s = src[i];
      const std::uint32_t a = s >> 24;
      if (a == 255)
        dst[i] = s;
      else if (a != 0)
        dst[i] = over(s, dst[i]);
    }
  } else {
    for (int i = 0; i < n; ++i)
      if (src[i] >> 24) dst[i] = over(mulBytes(src[i], alpha), dst[i]);
  }
}

bool parallel = true;  // big queues use the helper threads

#ifdef TDW_SPRITE_X86
// (x * a + 128) * 257 >> 16 on 16-bit lanes: x * a / 255 rounded, exact for bytes.
__attribute__((target("avx2"), always_inline)) inline __m256i mul255(__m256i x16, __m256i a16) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x16, a16), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// Eight pixels at a time: d = s + d * (255 - alpha(s)) / 255 (s first scaled by the constant
// alpha), over whole groups of 8: the padded source copy is transparent past each span, which
// leaves those destination pixels as they were. The caller makes sure every group lies inside
// the destination.
struct Avx2Consts {
  __m256i zero, c256, alphaLo, alphaHi, constAlpha;
};

__attribute__((target("avx2"), always_inline)) inline Avx2Consts avx2Consts(std::uint32_t alpha) {
  // each pixel's alpha byte in its four 16-bit channel lanes (unpacklo: pixels 0, 1 of each
  // 128-bit half; unpackhi: pixels 2, 3)
  return Avx2Consts{
      _mm256_setzero_si256(), _mm256_set1_epi16(256),
      _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7,
                       -1, 7, -1, 7, -1),
      _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1, 11, -1, 11, -1, 11, -1,
                       15, -1, 15, -1, 15, -1, 15, -1),
      _mm256_set1_epi16(static_cast<short>(alpha))};
}

__attribute__((target("avx2"), always_inline)) inline void blendGroupsAvx2(std::uint32_t* dst,
                                                                           const std::uint32_t* src, int n,
                                                                           bool scaled, const Avx2Consts& k) {
  for (int i = 0; i < n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (scaled) {
      const __m256i lo = mul255(_mm256_unpacklo_epi8(s, k.zero), k.constAlpha);
      const __m256i hi = mul255(_mm256_unpackhi_epi8(s, k.zero), k.constAlpha);
      s = _mm256_packus_epi16(lo, hi);
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    // d * (256 - a) / 256: exact where a is 0 or 255, within one level of d * (255 - a) / 255
    // elsewhere; the destination byte sits in the high half of each 16-bit lane
    const __m256i ia_lo = _mm256_sub_epi16(k.c256, _mm256_shuffle_epi8(s, k.alphaLo));
    const __m256i ia_hi = _mm256_sub_epi16(k.c256, _mm256_shuffle_epi8(s, k.alphaHi));
    const __m256i dlo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(k.zero, d), ia_lo);
    const __m256i dhi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(k.zero, d), ia_hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_add_epi8(_mm256_packus_epi16(dlo, dhi), s));
  }
}

// A row of source-over, eight pixels at a time: groups that are all transparent are skipped, all
// opaque ones copied, the others blended with exact rounding (x * a / 255 as pixman does it).
__attribute__((target("avx2"))) void overRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i alphaLo = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                                           6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i a = _mm256_and_si256(s, alphaMask);
    if (_mm256_testz_si256(s, s)) continue;  // all transparent
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, alphaMask)) == -1) {  // all opaque
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
    const __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    // 255 - source alpha in every 16-bit lane of its pixel
    const __m256i ialo = _mm256_sub_epi16(c255, _mm256_shuffle_epi8(slo, alphaLo));
    const __m256i iahi = _mm256_sub_epi16(c255, _mm256_shuffle_epi8(shi, alphaLo));
    const __m256i out =
        _mm256_packus_epi16(_mm256_add_epi16(slo, mul255(dlo, ialo)), _mm256_add_epi16(shi, mul255(dhi, iahi)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
  }
  blendSpanScalar(dst + i, src + i, n - i, 255);
}

const bool haveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
bool useSimd = haveAvx2;

// Rows r0..r1 (already limited to the target's rows) of a sprite at (x, y).
__attribute__((target("avx2"))) void blendRowsAvx2(const Sprite::Row* rows, const std::uint32_t* src, int srcStride,
                                                    int r0, int r1, std::uint8_t* pixels, int stride, int width,
                                                    int x, int y, std::uint32_t alpha) {
  const Avx2Consts k = avx2Consts(alpha);
  const bool scaled = alpha != 255;
  std::uint8_t* line = pixels + static_cast<std::ptrdiff_t>(y + r0) * stride;
  const std::uint32_t* srcLine = src + static_cast<std::ptrdiff_t>(r0) * srcStride;
  for (int r = r0; r <= r1; ++r, line += stride, srcLine += srcStride) {
    const Sprite::Row row = rows[r];
    if (row.len == 0) continue;
    const int x0 = x + row.x0;
    if (x0 >= 0 && x0 + ((row.len + 7) & ~7) <= width) {
      blendGroupsAvx2(reinterpret_cast<std::uint32_t*>(line) + x0, srcLine + row.x0, row.len, scaled, k);
      continue;
    }
    int from = x0, n = row.len;  // at an edge of the target: clipped, pixel by pixel
    const std::uint32_t* s = srcLine + row.x0;
    if (from < 0) {
      s -= from;
      n += from;
      from = 0;
    }
    if (from + n > width) n = width - from;
    if (n > 0) blendSpanScalar(reinterpret_cast<std::uint32_t*>(line) + from, s, n, alpha);
  }
}
#endif

void blendRowsScalar(const Sprite::Row* rows, const std::uint32_t* src, int srcStride, int r0, int r1,
                     std::uint8_t* pixels, int stride, int width, int x, int y, std::uint32_t alpha) {
  for (int r = r0; r <= r1; ++r) {
    const Sprite::Row row = rows[r];
    if (row.len == 0) continue;
    int from = x + row.x0, n = row.len;
    const std::uint32_t* s = src + static_cast<std::ptrdiff_t>(r) * srcStride + row.x0;
    if (from < 0) {
      s -= from;
      n += from;
      from = 0;
    }
    if (from + n > width) n = width - from;
    if (n > 0)
      blendSpanScalar(reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y + r) * stride) + from, s,
                      n, alpha);
  }
}

}  // namespace

namespace detail {
void setSpriteThreadsForTesting(bool on) { parallel = on; }
bool setSpriteSimdForTesting(bool on) {
#ifdef TDW_SPRITE_X86
  useSimd = on && haveAvx2;
  return useSimd;
#else
  (void)on;
  return false;
#endif
}
}  // namespace detail

Sprite::Sprite(Sprite&& other) noexcept { *this = std::move(other); }

namespace {
SpriteQueue* activeQueue = nullptr;  // innermost active queue; UI thread only, like all drawing
void flushActive() {
  if (activeQueue) flushQueuedSprites();
}
}  // namespace

void flushQueuedSprites() {
  for (SpriteQueue* q = activeQueue; q; q = q->outer_) q->flush();
}

Sprite& Sprite::operator=(Sprite&& other) noexcept {
  if (this != &other) {
    flushActive();
    reset();
    std::swap(surface_, other.surface_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(firstRow_, other.firstRow_);
    std::swap(lastRow_, other.lastRow_);
    std::swap(paddedStride_, other.paddedStride_);
    rows_.swap(other.rows_);
    padded_.swap(other.padded_);
  }
  return *this;
}

Sprite::~Sprite() { reset(); }

bool Sprite::create(int width, int height) {
  reset();  // applies a queue that holds this sprite
  if (width < 1 || height < 1 || width > 1024 || height > 1024) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  surface_ = s;
  width_ = width;
  height_ = height;
  updated();
  return true;
}

void Sprite::reset() {
  flushActive();
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  width_ = height_ = 0;
  firstRow_ = 0;
  lastRow_ = -1;
  paddedStride_ = 0;
  rows_.clear();
  padded_.clear();
}

void Sprite::updated() {
  flushActive();
  rows_.assign(static_cast<std::size_t>(height_), Row{});
  firstRow_ = 0;
  lastRow_ = -1;
  padded_.clear();
  if (!surface_) return;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  paddedStride_ = (width_ + 7) / 8 * 8 + 8;
  padded_.assign(static_cast<std::size_t>(paddedStride_) * height_, 0);
  bool any = false;
  for (int y = 0; y < height_; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    std::copy(row, row + width_, padded_.begin() + static_cast<std::ptrdiff_t>(y) * paddedStride_);
    int x0 = 0, x1 = width_;
    while (x0 < width_ && (row[x0] >> 24) == 0) ++x0;
    while (x1 > x0 && (row[x1 - 1] >> 24) == 0) --x1;
    rows_[static_cast<std::size_t>(y)] = Row{x0, x1 - x0};
    if (x1 > x0) {
      if (!any) firstRow_ = y;
      lastRow_ = y;
      any = true;
    }
  }
}

std::uint32_t Sprite::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x];
}

void Sprite::blendRows(std::uint8_t* pixels, int stride, int width, int rowLo, int rowHi, int x, int y,
                       std::uint8_t alpha) const {
  if (x >= width || x + width_ <= 0) return;
  const int r0 = std::max(firstRow_, rowLo - y);
  const int r1 = std::min(lastRow_, rowHi - 1 - y);
  if (r0 > r1) return;
#ifdef TDW_SPRITE_X86
  if (useSimd) {
    blendRowsAvx2(rows_.data(), padded_.data(), paddedStride_, r0, r1, pixels, stride, width, x, y, alpha);
    return;
  }
#endif
  blendRowsScalar(rows_.data(), padded_.data(), paddedStride_, r0, r1, pixels, stride, width, x, y, alpha);
}

void blendSprite(std::uint8_t* pixels, int stride, int width, int height, const Sprite& sprite, int x, int y,
                 std::uint8_t alpha) {
  if (!pixels || sprite.empty() || alpha == 0) return;
  sprite.blendRows(pixels, stride, width, 0, height, x, y, alpha);
}

void blendSprite(const CadDC& dc, const Sprite& sprite, int x, int y, std::uint8_t alpha) {
  if (dc.sprites && dc.sprites->active() && dc.sprites->pixelsAre(dc.pixels)) {
    dc.sprites->push(sprite, x, y, alpha);
    return;
  }
  if (dc.surface) cairo_surface_flush(dc.surface);
  blendSprite(dc.pixels, dc.stride, dc.width, dc.height, sprite, x, y, alpha);
  if (dc.surface) cairo_surface_mark_dirty(dc.surface);
}

void flushSprites(const CadDC& dc) {
  if (dc.sprites) dc.sprites->flush();
}

void compositeOver(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width,
                   int height) {
  if (!dst || !src || width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstStride);
    const auto* s = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * srcStride);
#ifdef TDW_SPRITE_X86
    if (useSimd) {
      overRowAvx2(d, s, width);
      continue;
    }
#endif
    blendSpanScalar(d, s, width, 255);  // exact, as pixman rounds
  }
}

// ---- the queue ----------------------------------------------------------------------------------

namespace {

// Helper threads for the pixel work of big queues, and for runPieces. Bands are independent rows
// of the frame, so they can be blended side by side; the threads touch nothing but those rows and
// the (unchanging) sprites. Everything else about a frame stays on the UI thread.
//
// The pool runs one job at a time: a function of a task number, for the tasks published so far.
// run() publishes them all at once and returns when they are done; a stream publishes them a batch
// at a time while the helpers already work on the first ones.
class BandPool {
 public:
  static BandPool& instance() {
    static BandPool pool;
    return pool;
  }

  // The helper a thread is (0 to helpers() - 1); -1 for every other thread.
  static thread_local int helperIndex;
  int helpers() const { return static_cast<int>(threads_.size()); }

  // fn(band) for every band in [0, bands), on the helper threads and the calling thread. Returns
  // when every band is done. Bands are taken one at a time without a lock (a helper that is
  // descheduled holds up nobody but the band it took), and a helper that wakes late finds nothing
  // left. A call while the pool is already at work (from a job, or from another thread) runs alone.
  void run(int bands, const std::function<void(int)>& fn) {
    if (bands < 2 || bands > kMaxTasks || !open(fn)) {
      for (int b = 0; b < bands; ++b) fn(b);
      return;
    }
    publish(bands);
    close();
  }

  // Takes the pool for a job; false when it is at work already or has no helpers.
  bool open(const std::function<void(int)>& fn) {
    bool idle = false;
    if (!inUse_.compare_exchange_strong(idle, true)) return false;
    start();
    if (threads_.empty()) {
      inUse_.store(false);
      return false;
    }
    job_.store(&fn, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    const std::uint64_t generation = (ticket_.load(std::memory_order_relaxed) >> kGenShift) + 1;
    ticket_.store(generation << kGenShift, std::memory_order_release);
    return true;
  }

  // The open job's tasks [published, published + tasks) may run now; at most kMaxTasks in all.
  void publish(int tasks) {
    ticket_.fetch_add(static_cast<std::uint64_t>(tasks) << kTasksShift, std::memory_order_acq_rel);
    {
      std::lock_guard<std::mutex> lock(m_);
      ++wakes_;
    }
    wake_.notify_all();
  }

  int published() const { return static_cast<int>((ticket_.load(std::memory_order_acquire) >> kTasksShift) & kField); }

  // Runs what is left of the open job here, waits until every task is done and frees the pool.
  void close() {
    work();
    const int tasks = published();
    if (finished_.load(std::memory_order_acquire) != tasks) {
      std::unique_lock<std::mutex> lock(m_);
      done_.wait(lock, [&] { return finished_.load(std::memory_order_acquire) == tasks; });
    }
    inUse_.store(false);
  }

  static constexpr int kMaxTasks = (1 << 20) - 1;

  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

 private:
  // ticket_: generation | tasks published | next task to hand out
  static constexpr int kTasksShift = 20, kGenShift = 40;
  static constexpr std::uint64_t kField = (std::uint64_t{1} << 20) - 1;

  BandPool() = default;
  ~BandPool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void start() {
    if (started_) return;
    started_ = true;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned helpers = cores > 1 ? std::min(cores - 1, 7u) : 0u;
    for (unsigned i = 0; i < helpers; ++i) threads_.emplace_back([this, i] { loop(static_cast<int>(i)); });
  }

  // Takes tasks of the current job until none is left. The job stays in place while a task of it
  // that was taken is not done, so the task's function is read after the task was taken.
  void work() {
    std::uint64_t t = ticket_.load(std::memory_order_acquire);
    for (;;) {
      const std::uint64_t tasks = (t >> kTasksShift) & kField, next = t & kField;
      if (next >= tasks) break;
      if (!ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      const std::function<void(int)>* job = job_.load(std::memory_order_acquire);
      (*job)(static_cast<int>(next));
      const int done = finished_.fetch_add(1, std::memory_order_acq_rel) + 1;
      t = ticket_.load(std::memory_order_acquire);
      if (done == static_cast<int>((t >> kTasksShift) & kField)) {  // all published work is done
        std::lock_guard<std::mutex> lock(m_);
        done_.notify_all();
      }
    }
  }

  void loop(int index) {
    helperIndex = index;
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [&] { return stop_ || wakes_ != seen; });
        if (stop_) return;
        seen = wakes_;
      }
      work();
    }
  }

  std::atomic<bool> inUse_{false};
  bool started_ = false;  // read and set only by the open() that holds inUse_
  std::vector<std::thread> threads_;
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<const std::function<void(int)>*> job_{nullptr};
  std::atomic<int> finished_{0};  // tasks of the current job done
  std::mutex m_;                  // for sleeping and waking only
  std::condition_variable wake_, done_;
  std::uint64_t wakes_ = 0;
  bool stop_ = false;
};

thread_local int BandPool::helperIndex = -1;

}  // namespace

void detail::runPieces(int pieces, const std::function<void(int)>& fn) {
  if (parallel) {
    BandPool::instance().run(pieces, fn);
  } else {
    for (int p = 0; p < pieces; ++p) fn(p);
  }
}

namespace {

// Queues smaller than this are blended by the UI thread alone: starting the helpers costs more.
constexpr std::size_t kParallelItems = 8192;
constexpr int kBandShift = 6;
constexpr int kBandRows = 1 << kBandShift;  // a band of a full-HD frame is 480 KiB: it stays in the cache
// A queue that is not streamed is applied at this many copies (bounded memory); a streamed one hands
// a part of this many to the helpers, and holds at most kStreamParts of them.
constexpr std::size_t kMaxItems = std::size_t{1} << 20;
constexpr std::size_t kStreamItems = 16384;
constexpr std::size_t kStreamParts = kMaxItems / kStreamItems;
constexpr int kMaxSide = 32767;
}  // namespace

void SpriteQueue::Part::clear() {
  for (BandItems& b : bands) b.items.clear();
  items = 0;
}

void SpriteQueue::begin(std::uint8_t* pixels, int stride, int width, int height, bool streamed) {
  end();
  if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  pixels_ = pixels;
  stride_ = stride;
  width_ = width;
  height_ = height;
  bands_ = (height + kBandRows - 1) / kBandRows;
  streamed_ = streamed && parallel;
  if (parts_.empty()) parts_.resize(kStreamParts);  // never resized again: the helpers read them
  for (Part& p : parts_) p.clear();
  parts_[0].bands.resize(static_cast<std::size_t>(bands_));  // the others when they are filled
  filling_ = 0;
  outer_ = activeQueue;
  activeQueue = this;
}

void SpriteQueue::push(const Sprite& sprite, int x, int y, std::uint8_t alpha) {
  if (!pixels_ || sprite.empty() || alpha == 0) return;
  const int top = std::max(0, y + sprite.firstRow_);
  const int bottom = std::min(height_ - 1, y + sprite.lastRow_);
  if (x >= width_ || x + sprite.width_ <= 0 || top > bottom) return;
  Part& part = parts_[filling_];
  const Item item{&sprite, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), alpha};
  for (int b = top >> kBandShift; b <= bottom >> kBandShift; ++b) part.bands[static_cast<std::size_t>(b)].items.push_back(item);
  if (++part.items < (streamed_ ? kStreamItems : kMaxItems)) return;
  if (streamed_)
    handOver();
  else
    flush();
}

void SpriteQueue::blendBand(const Part& part, int band) const {
  const int lo = band * kBandRows, hi = std::min(height_, lo + kBandRows);
  for (const Item& it : part.bands[static_cast<std::size_t>(band)].items)
    it.sprite->blendRows(pixels_, stride_, width_, lo, hi, it.x, it.y, it.alpha);
}

void SpriteQueue::blendHere(Part& part) {
  if (part.items == 0) return;
  if (part.items >= kParallelItems && parallel)
    BandPool::instance().run(bands_, [&](int b) { blendBand(part, b); });
  else
    for (int b = 0; b < bands_; ++b) blendBand(part, b);
  part.clear();
}

// The helpers of a stream (and the UI thread at its end) take whole bands: a thread that claims a
// band blends every part handed over for it so far, in order, and lets it go. Each helper has bands
// of its own that it looks at first, so that a band's pixels stay in one core's cache from part to
// part; it takes the others' only when its own are done, and then looks at its own again, since more
// may have come meanwhile.
bool SpriteQueue::drainBand(int band) {
  BandState& st = bandState_[static_cast<std::size_t>(band)];
  if (st.done.load(std::memory_order_acquire) >= handed_.load(std::memory_order_acquire) ||
      st.claimed.load(std::memory_order_relaxed) || st.claimed.exchange(true, std::memory_order_acquire))
    return false;
  for (std::uint64_t seq = st.done.load(std::memory_order_relaxed); seq < handed_.load(std::memory_order_acquire);
       ++seq) {
    blendBand(parts_[seq], band);
    st.done.store(seq + 1, std::memory_order_release);
  }
  st.claimed.store(false, std::memory_order_release);
  return true;
}

void SpriteQueue::drain(int helper, int helpers) {
  const int lo = helper >= 0 ? helper * bands_ / helpers : 0;
  const int hi = helper >= 0 ? (helper + 1) * bands_ / helpers : 0;
  for (;;) {
    for (bool found = true; found;) {
      found = false;
      for (int b = lo; b < hi; ++b) found = drainBand(b) || found;
    }
    bool helped = false;
    for (int i = 0; i < bands_; ++i) {
      const int b = (hi + i) % bands_;
      if (b < lo || b >= hi) helped = drainBand(b) || helped;
    }
    if (!helped) return;
  }
}

void SpriteQueue::handOver() {
  BandPool& pool = BandPool::instance();
  if (!streaming_) {
    if (!streamJob_)
      streamJob_ = [this](int) { drain(BandPool::helperIndex, BandPool::instance().helpers()); };
    if (bandStates_ < bands_) {
      bandState_ = std::make_unique<BandState[]>(static_cast<std::size_t>(bands_));
      bandStates_ = bands_;
    }
    for (int b = 0; b < bands_; ++b) bandState_[static_cast<std::size_t>(b)].done.store(0, std::memory_order_relaxed);
    handed_.store(0, std::memory_order_relaxed);
    if (!pool.open(streamJob_)) {  // the pool is busy (a frame inside a frame): blend it here
      blendHere(parts_[filling_]);
      return;
    }
    streaming_ = true;
  }
  const std::uint64_t handed = handed_.load(std::memory_order_relaxed) + 1;
  handed_.store(handed, std::memory_order_release);  // the part's copies are all in place
  pool.publish(pool.helpers());  // each helper looks at its bands
  if (handed == parts_.size() || pool.published() + pool.helpers() > BandPool::kMaxTasks) {
    closeStream();  // every part is in use: once they are blended the stream begins again
    return;
  }
  filling_ = static_cast<std::size_t>(handed);
  parts_[filling_].clear();
  parts_[filling_].bands.resize(static_cast<std::size_t>(bands_));
}

void SpriteQueue::closeStream() {
  if (!streaming_) return;
  BandPool& pool = BandPool::instance();
  drain(-1, pool.helpers());
  pool.close();
  drain(-1, pool.helpers());  // nothing is left by then; a look costs little
  streaming_ = false;
  const std::uint64_t handed = handed_.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < handed; ++i) parts_[i].clear();
  // the part being filled, if it was not handed over, moves to the front for the next stream
  if (filling_ != 0) std::swap(parts_[0], parts_[filling_]);
  filling_ = 0;
  parts_[0].bands.resize(static_cast<std::size_t>(bands_));
}

void SpriteQueue::flush() {
  if (!pixels_) return;
  if (streaming_) {
    if (parts_[filling_].items >= kParallelItems) handOver();  // big enough for the helpers
    closeStream();
  }
  blendHere(parts_[filling_]);
}

void SpriteQueue::end() {
  if (!pixels_) return;
  flush();
  // queues end in the reverse order they began (nested frames)
  if (activeQueue == this) activeQueue = outer_;
  outer_ = nullptr;
  pixels_ = nullptr;
}

}  // namespace tdw::cad
