/*
 * Builds a framed panel of six caption-and-value rows (year, name, owner, port, country, GT)
 * inside pnlContent, fills the values through SetData and resizes the rows in AdjustLayout. The
 * constructor creates each row through row(), which also stores the new value label in the
 * matching lbl member. SetData should run before AdjustLayout, because the row heights are
 * measured from the labels' current texts. captionWidth and valueWidth share the geometry:
 * whatever the caption column, the 4-pixel spacing, the margins and the frame border do not take
 * is the width the text wraps in.
 */
#include "tools/framehistory.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The captions' column: the design width, or the widest caption when the font needs more.
int captionWidth(const QWidget& frame) {
  // Measured in the frame's own font, with 2 pixels of slack per caption; if "Country" measures 50
  // pixels, the column is max(45, 52) = 52.
  const QFontMetrics metrics(frame.font());
  int widest = 0;
  for (const char* caption : {"Year", "Name", "Owner", "Port", "Country", "GT"})
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(caption)) + 2);
  return std::max(TframeHistory::kCaptionWidth, widest);
}

}  // namespace

// kDesignHeight holds only until AdjustLayout sets a height from the rows; the 4-pixel margins
// here are the ones valueWidth and AdjustLayout count again.
TframeHistory::TframeHistory(QWidget* owner, const QString& name) : QFrame(owner) {
  setObjectName(name);
  setFrameShape(QFrame::StyledPanel);
  setFixedHeight(kDesignHeight);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  pnlContent = new QWidget(this);
  pnlContent->setObjectName(QStringLiteral("pnlContent"));
  outer->addWidget(pnlContent);
  outer->addStretch(1);
  auto* rows = new QVBoxLayout(pnlContent);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // pnlContent must already exist, because row() parents every panel to it; the panels are stacked
  // in this order, with Year and Name in bold.
  pnlYear = row("pnlYear", "Year", "lblYear", lblYear, true);
  pnlName = row("pnlName", "Name", "lblName", lblName, true);
  pnlOwner = row("pnlOwner", "Owner", "lblOwner", lblOwner, false);
  pnlPort = row("pnlPort", "Port", "lblPort", lblPort, false);
  pnlCountry = row("pnlCountry", "Country", "lblCountry", lblCountry, false);
  pnlGT = row("pnlGT", "GT", "lblGT", lblGT, false);
  for (QWidget* panel : {pnlYear, pnlName, pnlOwner, pnlPort, pnlCountry, pnlGT}) rows->addWidget(panel);
}

QWidget* TframeHistory::row(const char* panelName, const char* caption, const char* labelName, QLabel*& label,
                            bool bold) {
  // Each row starts at kRowHeight; AdjustLayout later changes this height only for the Name,
  // Owner, Port and Country rows.
  auto* panel = new QWidget(pnlContent);
  panel->setObjectName(QString::fromLatin1(panelName));
  panel->setFixedHeight(kRowHeight);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* captionLabel = new QLabel(QString::fromLatin1(caption), panel);
  // A disabled caption is drawn in the style's greyed colour, which sets it apart from the
  // selectable value.
  captionLabel->setEnabled(false);
  captionLabel->setFixedWidth(captionWidth(*this));
  captionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label = new QLabel(panel);
  label->setObjectName(QString::fromLatin1(labelName));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Plain text, so a name containing markup characters is shown as typed instead of being
  // interpreted.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  layout->addWidget(captionLabel, 0, Qt::AlignTop);
  // Stretch 1 gives the value label all the width the fixed caption leaves over.
  layout->addWidget(label, 1);
  return panel;
}

void TframeHistory::SetData(const QString& name, const QString& country, const QString& port, const QString& owner,
                            std::int32_t year, std::int32_t gt) {
  lblName->setText(name);
  lblCountry->setText(country);
  lblPort->setText(port);
  lblOwner->setText(owner);
  // Year and GT are always written as numbers, so 0 shows as "0"; these two rows are never hidden.
  lblYear->setText(QString::number(year));
  lblGT->setText(QString::number(gt));
}

// The value label's width once laid out; before that, what the frame leaves beside the captions.
int TframeHistory::valueWidth(const QLabel* label) const {
  // A visible label wider than 20 pixels counts as laid out; otherwise the frame's width is used
  // if it exceeds 60, else the parent's width, else 0.
  if (label->isVisible() && label->width() > 20) return label->width();
  const int outer = width() > 60 ? width() : (parentWidget() ? parentWidget()->width() : 0);
  // Example: width 300, caption column 45, frame border 1 gives 300 - 45 - 4 - 8 - 2 = 241; the
  // result never drops below 40.
  return std::max(40, outer - captionWidth(*this) - 4 - 2 * 4 - 2 * frameWidth());
}

void TframeHistory::AdjustLayout() {
  int height = 0;
  for (auto [panel, label] : {std::pair{pnlYear, lblYear}, {pnlName, lblName}, {pnlOwner, lblOwner},
                              {pnlPort, lblPort}, {pnlCountry, lblCountry}, {pnlGT, lblGT}}) {
    // Year and GT keep their fixed kRowHeight and are only added to the height.
    const bool fitted = panel != pnlYear && panel != pnlGT;
    if (fitted) {
      if (label->text().isEmpty()) {
        panel->setVisible(false);
        continue;
      }
      const QFontMetrics metrics(label->font());
      const QRect needed =
          metrics.boundingRect(QRect(0, 0, valueWidth(label), 100000), Qt::TextWordWrap, label->text());
      panel->setFixedHeight(needed.height() + 5);
      panel->setVisible(true);
    }
    // Hidden rows are skipped by the continue above, so they add nothing to the frame's height.
    height += panel->height();
  }
  // The bottom of the last row and a margin of 10 pixels.
  setFixedHeight(4 + height + 10);
}
