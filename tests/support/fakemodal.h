// A stand-in for modal showing (platform/modal.h). Constructing one installs it, destroying it puts back what
// was there before. Each ShowModal shows the window, runs its load (a tool window's FormActivate), then runs the
// next script, taken from the front; a window the script leaves open is cancelled. Windows opened by a script
// take the scripts after it, so script them in the order they open.
//
//   tdw::test::FakeModal modal;
//   modal.scripts.push_back([&](QDialog&) { frmRefPointEdit->txtName->setText("Home"); frmRefPointEdit->btnOKClick(); });
//   frmRefPoints->btnNewClick();   // opens the editor through ShowModal
//
// Header only: the tool window base comes from the suite's own libraries.
#pragma once

#include "platform/modal.h"
#include "tools/toolwindow.h"

#include <QDialog>

#include <deque>
#include <functional>
#include <vector>

namespace tdw::test {

class FakeModal {
 public:
  using Script = std::function<void(QDialog& window)>;

  FakeModal() : previous_(tdw::SetModalHook([this](QDialog& w) { return run(w); })) {}
  ~FakeModal() { tdw::SetModalHook(previous_); }
  FakeModal(const FakeModal&) = delete;
  FakeModal& operator=(const FakeModal&) = delete;

  std::deque<Script> scripts;
  std::vector<QDialog*> shown;  // every window shown, in order

 private:
  int run(QDialog& window) {
    shown.push_back(&window);
    window.setResult(QDialog::Rejected);
    window.show();
    if (auto* tool = dynamic_cast<TToolWindow*>(&window)) tool->runActivateForTest();
    if (!scripts.empty()) {
      Script script = std::move(scripts.front());
      scripts.pop_front();
      script(window);
    }
    if (window.isVisible()) window.reject();
    return window.result();
  }

  tdw::ModalHook previous_;
};

}  // namespace tdw::test
