// Frame under the global search box that lists the vessels and ports found.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QFrame>

class TframeSearchResult : public QFrame {
  Q_OBJECT
 public:
  explicit TframeSearchResult(QWidget* owner = nullptr);
  ~TframeSearchResult() override;
};

extern TframeSearchResult* frameSearchResult;
