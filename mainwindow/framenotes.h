// Frame on the chart where the user keeps a note about a vessel.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QFrame>

class TframeNotes : public QFrame {
  Q_OBJECT
 public:
  explicit TframeNotes(QWidget* owner = nullptr);
  ~TframeNotes() override;
};

extern TframeNotes* frameNotes;
