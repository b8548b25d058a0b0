/*
 * Edits refPoints[currentRefPoint] in place. FormActivate splits each coordinate into degrees,
 * minutes and a hemisphere and fills the fields from them. btnOKClick hands the raw texts and the
 * S and W flags to CheckRefPointInput. If the check passes it writes the name and both checked
 * values back; otherwise it shows the translated warning and stays open. When currentRefPoint is
 * out of range, both methods do nothing but close.
 */
#include "tools/frmrefpointedit.h"

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/translator.h"
#include "platform/dialogs.h"
#include "platform/textformat.h"
#include "tools/refpointinput.h"
#include "widgets/defaultbutton.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmRefPointEdit* frmRefPointEdit = nullptr;

namespace {

// Null when the index is out of range, for example -1, or equal to refPoints.size().
TREFPOINT* activePoint() {
  if (currentRefPoint < 0 || currentRefPoint >= static_cast<std::int32_t>(refPoints.size())) return nullptr;
  return &refPoints[static_cast<std::size_t>(currentRefPoint)];
}

QLineEdit* makeEdit(QWidget* parent, const char* name, int width) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setFixedWidth(width);
  return e;
}

QRadioButton* makeRadio(QWidget* parent, const char* name, const char* text) {
  auto* r = new QRadioButton(QString::fromLatin1(text), parent);
  r->setObjectName(QString::fromLatin1(name));
  return r;
}

// One coordinate's box: degrees, minutes and the two hemispheres.
QGroupBox* coordinateBox(QWidget* parent, const char* name, const char* title, QLineEdit* degrees, QLineEdit* minutes,
                         QRadioButton* positive, QRadioButton* negative) {
  auto* box = new QGroupBox(QString::fromLatin1(title), parent);
  box->setObjectName(QString::fromLatin1(name));
  // The button group keeps each pair exclusive on its own, so choosing S does not clear E or W in
  // the other box.
  auto* group = new QButtonGroup(box);
  group->addButton(positive);
  group->addButton(negative);
  auto* h = new QHBoxLayout(box);
  h->addWidget(degrees);
  h->addWidget(new QLabel(QStringLiteral("\u00B0"), box));
  h->addWidget(minutes);
  h->addWidget(new QLabel(QStringLiteral("'"), box));
  h->addSpacing(6);
  h->addWidget(positive);
  h->addWidget(negative);
  h->addStretch(1);
  return box;
}

void showCoordinate(double value, QLineEdit* degrees, QLineEdit* minutes, QRadioButton* positive,
                    QRadioButton* negative) {
  const TDegreesMinutes dm = SplitDegrees(value);
  (dm.positive ? positive : negative)->setChecked(true);
  degrees->setText(QString::number(dm.degrees));
  minutes->setText(tdw::formatGeneral(dm.minutes));
}

}  // namespace

TfrmRefPointEdit::TfrmRefPointEdit(QWidget* owner) : TToolWindow(owner) {
  frmRefPointEdit = this;
  setObjectName(QStringLiteral("frmRefPointEdit"));
  setWindowTitle(QStringLiteral("Edit Reference Point"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  txtName = new QLineEdit(this);
  txtName->setObjectName(QStringLiteral("txtName"));
  txtLatD = makeEdit(this, "txtLatD", 44);
  txtLatM = makeEdit(this, "txtLatM", 70);
  radioN = makeRadio(this, "radioN", "N");
  radioS = makeRadio(this, "radioS", "S");
  txtLonD = makeEdit(this, "txtLonD", 44);
  txtLonM = makeEdit(this, "txtLonM", 70);
  radioE = makeRadio(this, "radioE", "E");
  radioW = makeRadio(this, "radioW", "W");
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  auto* nameLabel = new QLabel(QStringLiteral("Name:"), this);
  nameLabel->setObjectName(QStringLiteral("lblName"));
  layout->addWidget(nameLabel);
  layout->addWidget(txtName);
  layout->addWidget(coordinateBox(this, "groupBoxLat", "Latitude", txtLatD, txtLatM, radioN, radioS));
  layout->addWidget(coordinateBox(this, "groupBoxLon", "Longitude", txtLonD, txtLonM, radioE, radioW));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  layout->addLayout(buttons);
  // One radio of each pair is checked before the first activation too.
  radioN->setChecked(true);
  radioE->setChecked(true);
  // The window is fixed at its contents' size, but never smaller than 222x196.
  setFixedSize(sizeHint().expandedTo(QSize(222, 196)));

  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  tdw::MakeDefaultButton(btnOK);  // Enter runs it, wherever the focus is
}

TfrmRefPointEdit::~TfrmRefPointEdit() {
  if (frmRefPointEdit == this) frmRefPointEdit = nullptr;
}

void TfrmRefPointEdit::FormActivate() {
  const TREFPOINT* point = activePoint();
  // With no active point the fields keep whatever they last showed.
  if (!point) return;
  txtName->setText(point->name);
  showCoordinate(point->point.GetLat(), txtLatD, txtLatM, radioN, radioS);
  showCoordinate(point->point.GetLon(), txtLonD, txtLonM, radioE, radioW);
  // The name is typed first; without this no field has the focus when the window opens.
  txtName->setFocus(Qt::OtherFocusReason);
  // Selecting all of the name makes the first keystroke replace it.
  txtName->selectAll();
}

void TfrmRefPointEdit::btnOKClick() {
  TREFPOINT* point = activePoint();
  if (!point) {
    // With no active point the window closes without storing anything.
    accept();
    return;
  }
  // All fields are checked before anything is stored, so rejected input leaves the point exactly
  // as it was.
  const TRefPointCheck check = CheckRefPointInput({txtName->text(), txtLatD->text(), txtLatM->text(),
                                                   radioS->isChecked(), txtLonD->text(), txtLonM->text(),
                                                   radioW->isChecked()});
  // A non-empty errorKey means the input was rejected; the window stays open for correction.
  if (!check.errorKey.isEmpty()) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, translateText(check.errorKey));
    return;
  }
  point->name = txtName->text();  // as typed, blanks kept
  point->point.SetLat(check.latitude);
  point->point.SetLon(check.longitude);
  accept();
}
