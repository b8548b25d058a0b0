// Small makers of named components: every component carries its object name, by which the language
// files and the tests address it. For the main window's layout and the command files that add entries.
#pragma once

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QString>
#include <QToolButton>

namespace tdw {

// A drop-down button after its menu closed: up, and hovered only when the pointer is over it.
inline void releaseMenuButton(QToolButton* button) {
  button->setDown(false);
  button->setAttribute(Qt::WA_UnderMouse, button->rect().contains(button->mapFromGlobal(QCursor::pos())));
  button->update();
}

inline QLabel* makeLabel(QWidget* parent, const char* name, const QString& text = {}) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

inline QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setAutoRaise(true);
  return b;
}

inline QAction* makeAction(QObject* parent, const char* name, const QString& text, bool checkable = false,
                    bool checked = false) {
  auto* a = new QAction(text, parent);
  a->setObjectName(QString::fromLatin1(name));
  a->setCheckable(checkable);
  a->setChecked(checked);
  return a;
}


}  // namespace tdw
