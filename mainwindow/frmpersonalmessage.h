// Personal message that the data server sends with a snapshot.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmPersonalMessage : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPersonalMessage(QWidget* owner = nullptr);
  ~TfrmPersonalMessage() override;
};

extern TfrmPersonalMessage* frmPersonalMessage;
