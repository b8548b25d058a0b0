// The viewer's main window. It is the sixth window the entry point creates, and the whole start-up of
// the data (StartupInit) runs inside its constructor, so the global pointer frmMain is set as the very
// first statement there: code that runs during construction reaches the window through frmMain.
#pragma once

#include <QMainWindow>

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMain(QWidget* owner = nullptr);
  ~TfrmMain() override;

  // The second start-up phase: the caption becomes the application title and the data core starts
  // (StartupInit). A failure is recorded with tdw::SetStartupFailure and ends the start.
  void OnStartup();
};

extern TfrmMain* frmMain;
