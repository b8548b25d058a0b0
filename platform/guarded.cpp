#include "platform/guarded.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <mutex>

namespace tdw {

namespace {

std::mutex g_reporterMutex;  // the reporter is swapped by tests while workers may report
ExceptionReporter g_reporter;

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
    QMetaObject::invokeMethod(app, [message] { reportOnUiThread(message); }, Qt::QueuedConnection);
  } catch (...) {
  }
}

void reportCurrentException() noexcept {
  QString message;
  try {
    throw;
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message = QStringLiteral("Unknown exception");
  }
  reportException(message);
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
