// The viewer's entry. It decides once how this process runs:
//  - "-u" among the arguments: start the launcher of the program folder and end (no window, no display);
//  - another instance of the same user runs: ask it to show its main window, or say that it is busy;
//  - otherwise this is the one instance: translator, the windows in their fixed order, message loop.
#include "core/globals.h"
#include "core/startup.h"
#include "core/translator.h"
#include "mainwindow/formlist.h"
#include "mainwindow/frmmain.h"
#include "platform/guarded.h"
#include "platform/singleinstance.h"
#include "tdw_build_settings.h"

#include <QApplication>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <exception>

namespace {

// Messages go to the standard error stream as well, where they are seen even without a desktop.
void showMessage(QMessageBox::Icon icon, const QString& text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
  QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok);
  box.exec();
}

// The running instance answers a later start: it shows its main window only once it has started
// completely (all windows made, caption set) and is not closing (the caption changes then).
bool showMainWindow() {
  if (!tdw::FormsCreated() || !frmMain || frmMain->windowTitle() != ApplicationTitle()) return false;
  frmMain->showMaximized();
  frmMain->raise();
  frmMain->activateWindow();
  return true;
}

int runOneInstance(tdw::SingleInstance& instance) {
  params.exeFolder = QString::fromStdString(tdw::ExecutableFolder());
  new CTranslator();  // lives until the process ends
  translator->SetFormLookup(tdw::FormOfSection);
  instance.setActivateHandler(showMainWindow);

  if (!tdw::CreateForms()) {
    showMessage(QMessageBox::Critical, tdw::StartupFailureReason());
    tdw::DestroyForms();
    return 1;
  }
  frmMain->show();
  const int rc = QApplication::exec();
  tdw::DestroyForms();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // Decided before any application object exists, so the hand-over needs no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (tdw::HasUpdateOption(arguments)) {
    tdw::StartLauncher(tdw::ExecutableFolder());
    return 0;
  }

  // Exceptions never travel through the event loop: what escapes a handler is shown and the loop goes on.
  tdw::GuardedApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // machine number formats stay locale-free
  QGuiApplication::setDesktopFileName(QStringLiteral("tidewise"));
  // The window class of both programs, which the desktop entry's StartupWMClass names.
  QGuiApplication::setApplicationName(QString::fromLatin1(tdw::build::WindowClass));
  QGuiApplication::setApplicationDisplayName(ApplicationTitle());

  tdw::SingleInstance instance;
  if (!instance.acquire()) {
    if (instance.requestActivation() != tdw::SingleInstance::Activation::Shown) {
      showMessage(QMessageBox::NoIcon, QString::fromLatin1(tdw::AnotherInstanceText));
    }
    return 0;
  }

  try {
    return runOneInstance(instance);
  } catch (const std::exception& e) {
    showMessage(QMessageBox::Critical, QString::fromUtf8(e.what()));
  } catch (...) {
    showMessage(QMessageBox::Critical, QString());
  }
  return 1;
}
