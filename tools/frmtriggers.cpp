#include "tools/frmtriggers.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

TfrmTriggers* frmTriggers = nullptr;

TfrmTriggers::TfrmTriggers(QWidget* owner) : QDialog(owner) {
  frmTriggers = this;
  setObjectName(QStringLiteral("frmTriggers"));
  setWindowTitle(QStringLiteral("Event Notifications"));
  edtIMO = new QLineEdit(this);
  edtIMO->setObjectName(QStringLiteral("edtIMO"));
  edtIMO->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtIMO));
}

TfrmTriggers::~TfrmTriggers() {
  if (frmTriggers == this) frmTriggers = nullptr;
}
