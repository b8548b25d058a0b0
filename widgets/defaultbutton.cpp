#include "widgets/defaultbutton.h"

#include <QPushButton>
#include <QWidget>

namespace tdw {

namespace {

void takeEnterFromAllBut(QWidget* window, const QPushButton* keep) {
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (b == keep) continue;
    b->setDefault(false);
    b->setAutoDefault(false);
  }
}

}  // namespace

void MakeDefaultButton(QPushButton* button) {
  // The others keep taking Enter while they have the focus, as a focused button does on every desktop;
  // the default takes it back as soon as the focus leaves them.
  for (QPushButton* b : button->window()->findChildren<QPushButton*>()) {
    if (b == button) continue;
    b->setDefault(false);
    b->setAutoDefault(true);
  }
  button->setDefault(true);
}

void NoDefaultButton(QWidget* window) { takeEnterFromAllBut(window, nullptr); }

}  // namespace tdw
