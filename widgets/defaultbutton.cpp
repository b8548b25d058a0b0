/*
 * Sets which push button takes Enter. Both calls first clear default and autoDefault on every push
 * button found under the window; MakeDefaultButton then makes its one button the default.
 */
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
  takeEnterFromAllBut(button->window(), button);
  button->setDefault(true);
}

void NoDefaultButton(QWidget* window) { takeEnterFromAllBut(window, nullptr); }

}  // namespace tdw
