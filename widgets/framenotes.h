// Frame on the chart (or on the ship particulars window) where the user keeps a note about a vessel:
// a title, a counter of the characters used and the memo of at most 1024 characters.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QFrame>

#include <cstdint>
#include <optional>

class QLabel;
class QPlainTextEdit;

class TframeNotes : public QFrame {
  Q_OBJECT
 public:
  explicit TframeNotes(QWidget* owner = nullptr);
  ~TframeNotes() override;

  static constexpr int kMaxLength = 1024;

  // The memo changed: text beyond the maximum length is cut off and the counter shows
  // "used / maximum" (UTF-16 units, as the memo counts them).
  void sMemo1Change();

  // Fills the memo with a text (cut to the maximum length), puts the caret at its end without a
  // selection, scrolls to it and updates the counter.
  void SetText(const QString& text);
  QString Text() const;
  // Gives the memo the keyboard focus with the caret at the end.
  void FocusMemo();
  bool Shown() const;

  // The MMSI whose entry of vesselNotes the frame edits, or none.
  std::optional<std::uint32_t> NoteEntry;

  QLabel* lblVesselName = nullptr;
  QLabel* lblChars = nullptr;
  QPlainTextEdit* sMemo1 = nullptr;

 private:
  bool changing_ = false;
};

extern TframeNotes* frameNotes;
