// The viewer's global records: run-time parameters (params), display settings (settings) and the
// proxy settings (proxy). They live for the whole process and every module reads and writes them.
//
// Thread rules: the UI thread, the snapshot thread and the live-position thread share some of these
// values. Numbers and flags that a worker reads or writes are atomics (tdw::SharedValue); texts that
// one thread may replace while another reads them (tdw::SharedText) and the proxy record
// (tdw::SharedRecord) sit behind one small mutex and are copied out whole. Everything else is
// written once at start-up before any worker runs, or is touched by the UI thread only.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tdw {

// The one mutex behind every shared text and the proxy record. Held only while a value is copied
// in or out, never while anything else runs.
std::mutex& sharedTextMutex();

// A number or flag shared between threads. Unlike std::atomic it can be copied (the copy reads the
// value once), so records that hold it stay copyable.
template <class T>
class SharedValue {
 public:
  constexpr SharedValue() noexcept : value_(T{}) {}
  constexpr SharedValue(T v) noexcept : value_(v) {}  // NOLINT: implicit on purpose
  SharedValue(const SharedValue& other) noexcept : value_(other.load()) {}
  SharedValue& operator=(const SharedValue& other) noexcept {
    store(other.load());
    return *this;
  }
  SharedValue& operator=(T v) noexcept {
    store(v);
    return *this;
  }
  operator T() const noexcept { return load(); }  // NOLINT: implicit on purpose

  T load() const noexcept { return value_.load(); }
  void store(T v) noexcept { value_.store(v); }
  T exchange(T v) noexcept { return value_.exchange(v); }
  bool compare_exchange(T& expected, T desired) noexcept {
    return value_.compare_exchange_strong(expected, desired);
  }
  T fetch_add(T d) noexcept
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
  {
    return value_.fetch_add(d);
  }
  T fetch_sub(T d) noexcept
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
  {
    return value_.fetch_sub(d);
  }

 private:
  std::atomic<T> value_;
};

// A text shared between threads: every read is a copy taken under sharedTextMutex(), every write
// replaces the whole text under it. The old text is released after the lock is dropped.
class SharedText {
 public:
  SharedText() = default;
  SharedText(const QString& s) : value_(s) {}  // NOLINT: implicit on purpose
  SharedText(const SharedText& other) : value_(other.get()) {}
  SharedText& operator=(const SharedText& other) {
    set(other.get());
    return *this;
  }
  SharedText& operator=(const QString& s) {
    set(s);
    return *this;
  }
  operator QString() const { return get(); }  // NOLINT: implicit on purpose

  QString get() const;
  void set(QString s);
  // Replaces the text and hands back the one it held, in one step.
  QString exchange(QString s);
  bool isEmpty() const { return get().isEmpty(); }

 private:
  QString value_;
};

// A whole record shared between threads, copied in and out under sharedTextMutex() so that a
// reader always sees one consistent set of fields.
template <class T>
class SharedRecord {
 public:
  SharedRecord() = default;
  explicit SharedRecord(T v) : value_(std::move(v)) {}
  SharedRecord(const SharedRecord& other) : value_(other.get()) {}
  SharedRecord& operator=(const SharedRecord& other) {
    set(other.get());
    return *this;
  }

  T get() const {
    std::lock_guard lock(sharedTextMutex());
    return value_;
  }
  void set(T v) {
    {
      std::lock_guard lock(sharedTextMutex());
      std::swap(value_, v);
    }
    // v now holds the old record and is released outside the lock.
  }
  // Changes fields in place under the lock. f must not touch any other shared text or record
  // (the mutex is not recursive).
  template <class F>
  void update(F&& f) {
    std::lock_guard lock(sharedTextMutex());
    std::forward<F>(f)(value_);
  }

 private:
  T value_{};
};

// Defaults of the account and the data servers, from the build settings.
QString DefaultUserName();
QString DefaultPrimaryServer();
QString DefaultBackupServer();

}  // namespace tdw

// Run-time parameters of the program.
struct TPARAMS {
  QString exeFolder;              // program folder with a trailing "/"; set once at start
  QString userKey;                // client key sent as "userkey"; set once before any worker runs
  std::uint8_t feedKeyByte = 0;   // unscrambles snapshots; set once before any worker runs
  QString winVer;                 // operating-system text sent as "winver"; set once at start
  QString SessionId;              // client number in decimal, sent as "randkey"; set once at start
  tdw::SharedValue<bool> worldChartLoaded;
  tdw::SharedText chartType;                    // name of the loaded chart
  tdw::SharedValue<std::uint32_t> lastUpdate;   // server time of the last snapshot; 0 = ask for all
  tdw::SharedValue<std::uint32_t> staticUpdate; // server time of the static data; 0 = ask for all
  tdw::SharedValue<std::int32_t> feedRate;      // seconds between polls as the server asks
  std::int32_t lastLoginTime = 0;               // the three values of lastlogin.ini (UI thread)
  std::int32_t lastLoginSession = 0;
  std::int32_t lastLoginCheck = 0;
  bool changeLogChanged = false;                // UI thread
  tdw::SharedText userName;                     // account user name, sent as "username"
  tdw::SharedText aisServer1;                   // primary data server
  tdw::SharedText aisServer2;                   // backup data server
  tdw::SharedText serverHost;                   // the server in use; swapped after a failed poll
  tdw::SharedText SnapshotScript;               // server path of the snapshot request
  tdw::SharedValue<std::int32_t> refreshInterval;  // the user's poll interval in seconds
  tdw::SharedValue<std::int32_t> retryWait;        // seconds to wait after a failed poll
};

// Display settings of tdw.ini. The UI thread owns them; the two the snapshot request carries
// (satDelayIndex, satDelay) are atomics.
struct TSETTINGS {
  std::int32_t speedVector = 0;  // speed vector length in minutes of travel
  bool speedKmh = false;
  bool autoCaptions = false;
  bool autoFlags = false;
  std::int32_t coordinates = 0;  // 0 "dd mm.mmm", 1 "dd mm ss.s", 2 "dd.ddddd"
  bool antialiasing = false;
  std::int32_t shipVis = 0;      // 0 default, 1 IALA, 2 simple
  bool invertedWheel = false;
  std::int32_t zoomSpeed = 0;    // 10 (slow) to 20 (fast)
  bool utcTime = false;
  std::int32_t coastFillColor = 0;  // colours 0x00BBGGRR
  std::int32_t coastLineColor = 0;
  std::int32_t seaColor = 0;
  tdw::SharedValue<std::int32_t> satDelayIndex;  // 0..3
  tdw::SharedValue<std::int32_t> satDelay;       // hours: 3, 6, 12 or 24
  std::int32_t dimScreen = 0;    // 0 (none) to 204
  QString skinName;
  QString language;
  std::int32_t monitor = 0;
};

// Age limit in hours for a satellite-delay choice: 0 gives 3, 1 gives 6, 2 gives 12, 3 gives 24;
// any other choice has none.
std::optional<std::int32_t> SatDelayHours(std::int32_t index);

// Proxy settings. The HTTP clients on the worker threads read them, so the global is a
// SharedRecord: take a copy with proxy.get(), change it with proxy.set() or proxy.update().
struct TPROXY {
  bool useProxy = false;
  QString proxyHost;
  std::int32_t proxyPort = 0;
  QString proxyUserName;
  QString proxyPassword;         // in the clear in memory only
  bool proxyBasicAuth = false;   // send Basic credentials without waiting to be asked
};

extern TPARAMS params;
extern TSETTINGS settings;
extern tdw::SharedRecord<TPROXY> proxy;
