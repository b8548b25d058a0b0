#include "tools/toolwindow.h"

#include "platform/guarded.h"
#include "platform/querywait.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

TToolWindow::TToolWindow(QWidget* owner) : QDialog(owner) {}

void TToolWindow::runActivateForTest() { runPendingActivate(false); }

void TToolWindow::runPendingActivate(bool fromEventLoop) {
  if (!activatePending_ || !isVisible()) return;
  activatePending_ = false;  // cleared first: the load may open message boxes that activate us again
  if (fromEventLoop)
    tdw::guarded([this] { FormActivate(); });
  else
    FormActivate();
}

void TToolWindow::DismissRequested(Dismiss) { reject(); }

void TToolWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // restored from minimised: the same showing
  activatePending_ = true;
  QPointer<TToolWindow> self(this);
  tdw::PostUiCall(this, [self] {
    if (self) self->runPendingActivate(true);
  });
}

void TToolWindow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (event->spontaneous()) return;  // minimised: the showing goes on
  activatePending_ = false;  // a showing that ends before its load never loads
  tdw::guarded([this] { FormClose(); });
}

void TToolWindow::closeEvent(QCloseEvent* event) {
  // A close while a dismiss handler runs (it may call close() itself) is the plain close.
  if (inDismiss_ || !isVisible()) {
    QDialog::closeEvent(event);
    return;
  }
  QPointer<TToolWindow> self(this);
  inDismiss_ = true;
  tdw::guarded([this] { DismissRequested(Dismiss::TitleBar); });
  if (!self) return;
  inDismiss_ = false;
  if (isVisible())
    event->ignore();
  else
    event->accept();
}

void TToolWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    QPointer<TToolWindow> self(this);
    inDismiss_ = true;
    DismissRequested(Dismiss::Escape);
    if (self) inDismiss_ = false;
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TToolWindow::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::WindowActivate && activatePending_) {
    // An activation while a query waits loads after it, never inside it.
    QPointer<TToolWindow> self(this);
    if (!tdw::DeferWhileHeld(this, [self] {
          if (self) self->runPendingActivate(true);
        }))
      runPendingActivate(true);
  }
  return handled;
}

QHBoxLayout* MakeOkCancelRow(QWidget* window, QPushButton*& ok, QPushButton*& cancel,
                             std::initializer_list<QWidget*> leading) {
  ok = new QPushButton(QStringLiteral("OK"), window);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  cancel = new QPushButton(QStringLiteral("Cancel"), window);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  auto* row = new QHBoxLayout;
  for (QWidget* w : leading) row->addWidget(w);
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}
