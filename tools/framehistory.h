// One former name of a vessel on the History page of the ship particulars window: year, name, owner,
// port, country and gross tonnage, each a row with a caption on its left. The rows of the texts that
// wrap grow to fit them (AdjustLayout), the rows without a text are hidden. Its captions are not
// translated.
#pragma once

#include <QFrame>

#include <cstdint>

class QLabel;
class QWidget;

class TframeHistory : public QFrame {
  Q_OBJECT
 public:
  TframeHistory(QWidget* owner, const QString& name);

  static constexpr int kDesignHeight = 118;
  static constexpr int kRowHeight = 18;
  static constexpr int kCaptionWidth = 45;

  void SetData(const QString& name, const QString& country, const QString& port, const QString& owner,
               std::int32_t year, std::int32_t gt);
  // Fits the Name, Country, Port and Owner rows to their word-wrapped texts at the labels' width and
  // hides those without a text; the frame's height follows the rows.
  void AdjustLayout();

  QWidget* pnlContent = nullptr;
  QWidget* pnlYear = nullptr;
  QWidget* pnlName = nullptr;
  QWidget* pnlOwner = nullptr;
  QWidget* pnlPort = nullptr;
  QWidget* pnlCountry = nullptr;
  QWidget* pnlGT = nullptr;
  QLabel* lblYear = nullptr;
  QLabel* lblName = nullptr;
  QLabel* lblOwner = nullptr;
  QLabel* lblPort = nullptr;
  QLabel* lblCountry = nullptr;
  QLabel* lblGT = nullptr;

 private:
  QWidget* row(const char* panelName, const char* caption, const char* labelName, QLabel*& label, bool bold);
  int valueWidth(const QLabel* label) const;
};
