// Personal message that the data server sends with a snapshot ("MSG01" ... "MSG03", a title line and
// a body). Everything from the server is shown as plain text, never as markup.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tdw {

// What a server message puts into the window.
struct PersonalMessageParts {
  bool shown = false;  // false for fewer than 6 characters: the window keeps its former texts
  int picture = 0;     // 1 to 3 for "MSG01" to "MSG03" (compared in upper case), 0 for any other code
  QString title;       // characters 6 to the one before the first line feed; empty without a line feed
  QString body;        // the characters after that line feed; the whole message without one
};

PersonalMessageParts ParsePersonalMessage(const QString& message);

}  // namespace tdw

class TfrmPersonalMessage : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPersonalMessage(QWidget* owner = nullptr);
  ~TfrmPersonalMessage() override;

  // The message the window shows; the opener sets it before showing the window.
  QString Message;

  // Keeps its own copy of the text and shows the window modally; returns what exec() returns. The
  // notification handler passes the server message it has just taken (and cleared), so a snapshot
  // arriving meanwhile changes nothing here.
  int ShowMessage(const QString& message);

  // On show: hides the three pictures, then fills the window from Message.
  void FormShow();
  void btnCloseClick();

  QLabel* lblMessageTitle = nullptr;
  QLabel* img1 = nullptr;
  QLabel* img2 = nullptr;
  QLabel* img3 = nullptr;
  QPlainTextEdit* txtMessageBody = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

extern TfrmPersonalMessage* frmPersonalMessage;
