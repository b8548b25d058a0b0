// The splash window the main window shows while it starts; it also carries the start-up progress texts.
#pragma once

#include <QDialog>

class TfrmSplash : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSplash(QWidget* owner = nullptr);
  ~TfrmSplash() override;

  // Set when the second start-up phase is done; the splash then closes at the end of its running cycle.
  bool CloseRequested = false;
};
