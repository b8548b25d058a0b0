#include "platform/modal.h"

#include <QDialog>

#include <utility>

namespace tdw {
namespace {

ModalHook& hook() {
  static ModalHook installed;
  return installed;
}

}  // namespace

int ShowModal(QDialog& window) {
  const ModalHook current = hook();  // a copy: the hook may replace itself while it runs
  if (current) return current(window);
  return window.exec();
}

ModalHook SetModalHook(ModalHook next) { return std::exchange(hook(), std::move(next)); }

}  // namespace tdw
