// A scripted stand-in for the dialog service. Constructing one installs it, destroying it puts back
// what was there before. Script the answers before the code under test asks; every call is logged.
//
//   tdw::test::FakeDialogs dlg;
//   dlg.yesNoAnswers = {true};                           // the next question is answered Yes
//   dlg.saveAnswers = {tdw::FileDialogResult{path, 2}};  // the next save dialog picks a file
//   window.btnDeleteClick();
//   ASSERT_EQ(dlg.messages.size(), 1u);
//
// A question, input box, file dialog or colour picker without a scripted answer is cancelled (No,
// Cancel); set failWhenUnscripted to make that a test failure instead.
#pragma once

#include "platform/dialogs.h"

#include <QColor>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace tdw::test {

class FakeDialogs : public tdw::DialogService {
 public:
  struct Message {
    MessageKind kind;
    QString text;
    QString title;
  };
  struct Input {
    QString caption, prompt, text;
  };

  FakeDialogs() : previous_(tdw::setDialogService(this)) {}
  ~FakeDialogs() override { tdw::setDialogService(previous_); }
  FakeDialogs(const FakeDialogs&) = delete;
  FakeDialogs& operator=(const FakeDialogs&) = delete;

  // Scripted answers, taken from the front.
  std::deque<bool> yesNoAnswers;
  std::deque<std::optional<QString>> inputAnswers;
  std::deque<std::optional<FileDialogResult>> saveAnswers;
  std::deque<std::optional<FileDialogResult>> openAnswers;
  std::deque<std::optional<QColor>> colorAnswers;
  bool openedAddressesSucceed = true;
  bool failWhenUnscripted = false;

  // What was asked.
  std::vector<Message> messages;   // message boxes
  std::vector<Message> questions;  // Yes/No questions
  std::vector<Input> inputs;
  std::vector<FileDialogRequest> saveRequests;
  std::vector<FileDialogRequest> openRequests;
  std::vector<QColor> colorRequests;
  std::vector<QString> openedAddresses;  // only addresses that passed the http/https check

  void message(QWidget*, MessageKind kind, const QString& text, const QString& title) override {
    messages.push_back({kind, text, title});
  }
  bool askYesNo(QWidget*, const QString& text, const QString& title, MessageKind kind) override {
    questions.push_back({kind, text, title});
    return take(yesNoAnswers, false, "Yes/No question", text);
  }
  std::optional<QString> inputQuery(QWidget*, const QString& caption, const QString& prompt,
                                    const QString& text) override {
    inputs.push_back({caption, prompt, text});
    return take(inputAnswers, std::optional<QString>{}, "input query", prompt);
  }
  std::optional<FileDialogResult> saveFile(const FileDialogRequest& request) override {
    saveRequests.push_back(request);
    return take(saveAnswers, std::optional<FileDialogResult>{}, "save dialog", request.fileName);
  }
  std::optional<FileDialogResult> openFile(const FileDialogRequest& request) override {
    openRequests.push_back(request);
    return take(openAnswers, std::optional<FileDialogResult>{}, "open dialog", request.fileName);
  }
  std::optional<QColor> pickColor(QWidget*, const QColor& initial) override {
    colorRequests.push_back(initial);
    return take(colorAnswers, std::optional<QColor>{}, "colour picker", initial.name());
  }

 protected:
  bool openCheckedWebAddress(const QString& address) override {
    openedAddresses.push_back(address);
    return openedAddressesSucceed;
  }

 private:
  template <class T>
  T take(std::deque<T>& answers, T cancelled, const char* what, const QString& about) {
    if (answers.empty()) {
      if (failWhenUnscripted) ADD_FAILURE() << "unscripted " << what << ": " << about.toStdString();
      return cancelled;
    }
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }

  tdw::DialogService* previous_;
};

}  // namespace tdw::test
