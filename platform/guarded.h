// Exceptions never cross Qt's event loop (throwing through it is undefined behaviour). Every UI
// handler and every hub delivery runs inside guarded(); what escapes is shown in a message box, and
// the loop goes on.
#pragma once

#include <QApplication>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

namespace tdw {

using ExceptionReporter = std::function<void(const QString& message)>;

// Replaces what shows an escaped exception (the default is a critical message box titled with the
// application's display name); an empty function restores the default. Returns the previous
// reporter. Tests install a recording reporter.
ExceptionReporter setExceptionReporter(ExceptionReporter reporter);

// Shows a message through the reporter: at once on the UI thread, queued to it from other threads.
void reportException(const QString& message) noexcept;

// Call only inside a catch block: reports the exception being handled (its what(), or
// "Unknown exception" for a thrown value that is no std::exception).
void reportCurrentException() noexcept;

// Call only inside a catch block: the class name of the exception being handled, demangled
// ("std::runtime_error"), for the few places that report a failure by its kind rather than its text.
QString currentExceptionClassName();

template <class F>
void guarded(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {
    reportCurrentException();
  }
}

// Where a failure is let go on purpose (a convenience command, a best-effort save, a picture that may be
// missing, one chart overlay or place that fails to draw), swallowed() runs f and catches whatever it
// throws: the failure is counted and logged with qWarning under `where` (a short plain text naming the
// place), and the caller goes on. True when f returned normally, false when it threw. Any thread.
void countSwallowedFailure(const char* where) noexcept;  // only inside a catch block

template <class F>
bool swallowed(const char* where, F&& f) noexcept {
  try {
    std::forward<F>(f)();
    return true;
  } catch (...) {
    countSwallowedFailure(where);
    return false;
  }
}

// Failures swallowed since the start (or the last reset), and the place of the latest one: a normal run
// swallows nothing, and tests assert that.
std::uint64_t swallowedFailures() noexcept;
QString lastSwallowedFailure();
void resetSwallowedFailures() noexcept;

// The last net: an application object whose event delivery is guarded as well. The program entry
// creates this instead of a plain QApplication.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tdw
