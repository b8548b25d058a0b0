// Test entry: one QApplication for the whole test program (offscreen), numeric locale back to "C".
#include "platform/guarded.h"

#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the program outside CTest's environment: never ask for a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  // An exception that reaches the guarded dispatch fails the test instead of waiting on a message box
  // nobody can close. Tests that expect one install their own reporter.
  tdw::setExceptionReporter(
      [](const QString& message) { ADD_FAILURE() << "exception reached the event loop: " << message.toStdString(); });
  return RUN_ALL_TESTS();
}
