#include "platform/guarded.h"

#include "platform/querywait.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace tdw {

namespace {

std::mutex g_reporterMutex;  // the reporter is swapped by tests while workers may report
ExceptionReporter g_reporter;

std::atomic<std::uint64_t> g_swallowed{0};
std::mutex g_lastSwallowedMutex;  // the place of the latest swallowed failure, written by any thread
QString g_lastSwallowed;

void showMessageBox(const QString& message) {
  QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(), message);
}

void reportOnUiThread(const QString& message) noexcept {
  try {
    ExceptionReporter reporter;
    {
      std::lock_guard lock(g_reporterMutex);
      reporter = g_reporter;
    }
    if (reporter) reporter(message);
    else showMessageBox(message);
  } catch (...) {
    // Nothing is left to show a failing reporter's exception with; it must not reach the loop.
  }
}

}  // namespace

ExceptionReporter setExceptionReporter(ExceptionReporter reporter) {
  std::lock_guard lock(g_reporterMutex);
  ExceptionReporter previous = std::move(g_reporter);
  g_reporter = std::move(reporter);
  return previous;
}

void reportException(const QString& message) noexcept {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    reportOnUiThread(message);
    return;
  }
  try {
    PostUiCall(app, [message] { reportOnUiThread(message); });
  } catch (...) {
  }
}

namespace {
// Inside a catch block: the what() of the exception being handled, or `other` for a thrown value that is
// no std::exception.
QString currentExceptionText(const QString& other) {
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return other;
  }
}
}  // namespace

QString currentExceptionClassName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return QStringLiteral("Unknown exception");
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                   std::free);
  return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type->name());
}

void reportCurrentException() noexcept {
  QString message;
  try {
    message = currentExceptionText(QStringLiteral("Unknown exception"));
  } catch (...) {
  }
  reportException(message);
}

void countSwallowedFailure(const char* where) noexcept {
  g_swallowed.fetch_add(1, std::memory_order_relaxed);
  try {
    const QString text =
        QString::fromUtf8(where) + QStringLiteral(": ") + currentExceptionText(QStringLiteral("unknown exception"));
    {
      std::lock_guard lock(g_lastSwallowedMutex);
      g_lastSwallowed = text;
    }
    qWarning("failure ignored: %s", qUtf8Printable(text));
  } catch (...) {
    // Out of memory while describing it: the count above still holds.
  }
}

std::uint64_t swallowedFailures() noexcept { return g_swallowed.load(std::memory_order_relaxed); }

QString lastSwallowedFailure() {
  std::lock_guard lock(g_lastSwallowedMutex);
  return g_lastSwallowed;
}

void resetSwallowedFailures() noexcept {
  g_swallowed.store(0, std::memory_order_relaxed);
  std::lock_guard lock(g_lastSwallowedMutex);
  g_lastSwallowed.clear();
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    reportCurrentException();
    return false;
  }
}

}  // namespace tdw
