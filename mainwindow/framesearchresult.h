// Frame under the global search box that lists the vessels and ports found.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
//
// It floats over the main window as a child (shown by Place, removed by Close). The application's
// message filter closes it on Esc and on a click elsewhere, but only while Closable is set: a window
// opened from the frame clears it for as long as it is shown. MouseInside tells the filter that a
// wheel turn should scroll the list. UI thread only.
#pragma once

#include <QFrame>

#include <vector>

#include "mainwindow/globalsearch.h"

class QAction;
class QKeyEvent;
class QLabel;
class QListView;
class QMenu;
class QRadioButton;
class SearchResultModel;

class TframeSearchResult : public QFrame {
  Q_OBJECT
 public:
  explicit TframeSearchResult(QWidget* owner = nullptr);
  ~TframeSearchResult() override;

  static constexpr int kItemHeight = 40;
  static constexpr int kWidth = 401;
  static constexpr int kHeightWithResults = 467;
  static constexpr int kHeightNoResults = 80;
  static constexpr int kLabelHeight = 40;  // "No results"; a longer text gets the height it needs

  // Sorts Results and refills the list (nothing selected).
  void RefreshList();
  // Replaces the results (the list shows them after RefreshList).
  void SetResults(std::vector<SSearchResult> results);
  const std::vector<SSearchResult>& Results() const { return results_; }

  // What the label says when the server's part of the search failed (QueryFailureText); empty when the
  // server answered or was not asked. Takes effect at the next Place.
  void SetServerFailure(const QString& text) { serverFailure_ = text; }
  // The frame on `host` with its top-left corner at `topLeft` (host coordinates), when it has no host
  // yet; then the height for the results: with results the list, without them "No results", or the
  // server's failure above whatever was found without it.
  void Place(QWidget* host, QPoint topLeft);
  // Takes the frame off its host.
  void Close();
  bool Shown() const;

  // The selected result, or null.
  const SSearchResult* SelectedResult() const;
  int SelectedRow() const;
  void SelectRow(int row);

  // Handlers.
  void lstSearchResultDblClick();
  // True when the key was taken (Enter, and Up on the first row).
  bool lstSearchResultKeyDown(QKeyEvent* key);
  // The right button: selects the row under `pos` (list coordinates) and readies the pop-up's entries.
  // False when there is no row there (no menu then).
  bool lstSearchResultMouseDown(Qt::MouseButton button, QPoint pos);
  void lstSearchResultMouseEnter();
  void lstSearchResultMouseLeave();
  void radioChange();
  void popupRB_Click(QAction* item);

  QWidget* pnlCheckBoxes = nullptr;
  QRadioButton* radioAll = nullptr;
  QRadioButton* radioInRange = nullptr;
  QLabel* lblNotFound = nullptr;
  QListView* lstSearchResult = nullptr;
  QMenu* popupRB = nullptr;
  QAction* popupRB_portInfo = nullptr;
  QAction* popupRB_shipInfo = nullptr;
  QAction* popupRB_AddToMyShips = nullptr;
  QAction* popupRB_AddNotification = nullptr;

  // The mouse is over the list.
  bool MouseInside = false;
  // The message filter may close the frame (cleared while a window opened from it is shown).
  bool Closable = true;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs `command` with Closable cleared, set again however it ends.
  template <class F>
  void whileNotClosable(F&& command);
  void portDblClick(const SSearchResult& r);

  std::vector<SSearchResult> results_;
  SearchResultModel* model_ = nullptr;
  QString serverFailure_;
  QString notFoundCaption_;  // the label's caption while it shows the server's failure
  bool showingFailure_ = false;
};

extern TframeSearchResult* frameSearchResult;
