#include "chart/frameatondetails.h"

#include "core/datatables.h"
#include "core/globals.h"
#include "core/vessels.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/textformat.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstring>

TframeAtonDetails* frameAtonDetails = nullptr;

const std::array<const char*, 32> AtonTypeNames = {
    "Default (not specified)",
    "Reference point",
    "RACON",
    "Fixed structure offshore",
    "Spare, Reserved for future use.",
    "Light, without sectors",
    "Light, with sectors",
    "Leading Light Front",
    "Leading Light Rear",
    "Beacon, Cardinal N",
    "Beacon, Cardinal E",
    "Beacon, Cardinal S",
    "Beacon, Cardinal W",
    "Beacon, Port hand",
    "Beacon, Starboard hand",
    "Beacon, Preferred Channel port hand",
    "Beacon, Preferred Channel starboard hand",
    "Beacon, Isolated danger",
    "Beacon, Safe water",
    "Beacon, Special mark",
    "Cardinal Mark N",
    "Cardinal Mark E",
    "Cardinal Mark S",
    "Cardinal Mark W",
    "Port hand Mark",
    "Starboard hand Mark",
    "Preferred Channel Port hand",
    "Preferred Channel Starboard hand",
    "Isolated danger",
    "Safe Water",
    "Special Mark",
    "Light Vessel / LANBY / Rigs",
};

const std::array<const char*, 9> EpfdNames = {
    "Undefined (default)", "GPS",      "GLONASS",  "Combined GPS/GLONASS", "Loran-C",
    "Chayka",              "Integrated navigation system", "Surveyed", "Galileo",
};

QString AtonTypeName(int type) {
  if (type < 0 || type >= static_cast<int>(AtonTypeNames.size())) return QString();
  return QString::fromLatin1(AtonTypeNames[static_cast<std::size_t>(type)]);
}

QString EpfdName(int epfd) {
  if (epfd < 0 || epfd >= static_cast<int>(EpfdNames.size())) epfd = 0;
  return QString::fromLatin1(EpfdNames[static_cast<std::size_t>(epfd)]);
}

namespace {

// A value label: server texts are shown as they are, never read as markup.
QLabel* valueLabel(QWidget* parent, const char* name, bool bold = false) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setFont(tdw::makeFont(QStringLiteral("Tahoma"), 8, bold));
  return label;
}

QLabel* captionLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(tdw::makeFont(QStringLiteral("Tahoma"), 8));
  return label;
}

}  // namespace

TframeAtonDetails::TframeAtonDetails(QWidget* owner) : QFrame(owner) {
  frameAtonDetails = this;
  setObjectName(QStringLiteral("frameAtonDetails"));
  setFixedSize(276, 130);
  setAutoFillBackground(true);

  grpAton = new QGroupBox(QStringLiteral("ATON Data"), this);
  grpAton->setObjectName(QStringLiteral("grpAton"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->addWidget(grpAton);

  auto* grid = new QGridLayout(grpAton);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setVerticalSpacing(1);
  lblAtonName = valueLabel(grpAton, "lblAtonName", true);
  imgAtonFlag = new QLabel(grpAton);
  imgAtonFlag->setObjectName(QStringLiteral("imgAtonFlag"));
  imgAtonFlag->setFixedSize(27, 15);
  lblAtonFlag = valueLabel(grpAton, "lblAtonFlag");
  lblAtonType = valueLabel(grpAton, "lblAtonType");
  lblAtonEPFD = valueLabel(grpAton, "lblAtonEPFD");
  lblAtonTime = valueLabel(grpAton, "lblAtonTime");
  lblAtonMMSI = valueLabel(grpAton, "lblAtonMMSI");

  QLabel* epfdCaption = captionLabel(grpAton, QStringLiteral("EPFD"));
  epfdCaption->setToolTip(QStringLiteral("Electronic Position Fixing Device"));
  auto* flagRow = new QHBoxLayout();
  flagRow->setSpacing(4);
  flagRow->addWidget(imgAtonFlag);
  flagRow->addWidget(lblAtonFlag, 1);

  grid->addWidget(captionLabel(grpAton, QStringLiteral("Text")), 0, 0);
  grid->addWidget(lblAtonName, 0, 1);
  grid->addWidget(captionLabel(grpAton, QStringLiteral("Flag")), 1, 0);
  grid->addLayout(flagRow, 1, 1);
  grid->addWidget(captionLabel(grpAton, QStringLiteral("Type")), 2, 0);
  grid->addWidget(lblAtonType, 2, 1);
  grid->addWidget(epfdCaption, 3, 0);
  grid->addWidget(lblAtonEPFD, 3, 1);
  grid->addWidget(captionLabel(grpAton, QStringLiteral("Time")), 4, 0);
  grid->addWidget(lblAtonTime, 4, 1);
  grid->addWidget(captionLabel(grpAton, QStringLiteral("MMSI")), 5, 0);
  grid->addWidget(lblAtonMMSI, 5, 1);
  grid->setColumnStretch(1, 1);

  setVisible(false);
}

TframeAtonDetails::~TframeAtonDetails() {
  if (frameAtonDetails == this) frameAtonDetails = nullptr;
}

void TframeAtonDetails::ShowAton(const aton_s& record) {
  // The name field is 8-bit text; it need not carry its terminating zero.
  const std::size_t length = strnlen(record.name, sizeof record.name);
  lblAtonName->setText(tdw::cp1252ToQString(std::string_view(record.name, length)));
  lblAtonMMSI->setText(QString::number(record.MMSI));
  QString time = tdw::FormatDateTime(QStringLiteral("dd-mmm-yyyy hh:nn"), UnixToDateTime(record.time, settings.utcTime));
  if (settings.utcTime) time += QStringLiteral(" UTC");
  lblAtonTime->setText(time);
  lblAtonType->setText(AtonTypeName(record.atonType));
  lblAtonEPFD->setText(EpfdName(record.epfd));

  const std::uint16_t mid = GetMIDFromMMSI(record.MMSI);
  const TCountryInfo* country = mid < CountryTable.size() ? CountryTable[mid] : nullptr;
  if (country && !country->flag.isNull())
    imgAtonFlag->setPixmap(QPixmap::fromImage(country->flag));
  else
    imgAtonFlag->clear();
  lblAtonFlag->setText(country ? country->name : QString());
}
