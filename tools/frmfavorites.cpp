#include "tools/frmfavorites.h"

TfrmFavorites* frmFavorites = nullptr;

TfrmFavorites::TfrmFavorites(QWidget* owner) : QDialog(owner) {
  frmFavorites = this;
  setObjectName(QStringLiteral("frmFavorites"));
  setWindowTitle(QStringLiteral("Favorite Views"));
}

TfrmFavorites::~TfrmFavorites() {
  if (frmFavorites == this) frmFavorites = nullptr;
}
