#include "tools/frmtrafficanalysis.h"

TfrmTrafficAnalysis* frmTrafficAnalysis = nullptr;

TfrmTrafficAnalysis::TfrmTrafficAnalysis(QWidget* owner) : QDialog(owner) {
  frmTrafficAnalysis = this;
  setObjectName(QStringLiteral("frmTrafficAnalysis"));
  setWindowTitle(QStringLiteral("Port Details"));
}

TfrmTrafficAnalysis::~TfrmTrafficAnalysis() {
  if (frmTrafficAnalysis == this) frmTrafficAnalysis = nullptr;
}
