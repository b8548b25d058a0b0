// The personal message window: how a server message splits into picture, title and body, and that the
// window shows it as plain text from its own copy.
#include "mainwindow/frmpersonalmessage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  QString message;
  bool shown;
  int picture;
  QString title;
  QString body;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PersonalMessageCases : public ::testing::TestWithParam<Case> {};

TEST_P(PersonalMessageCases, Splits) {
  const Case& c = GetParam();
  const tdw::PersonalMessageParts parts = tdw::ParsePersonalMessage(c.message);
  EXPECT_EQ(parts.shown, c.shown);
  EXPECT_EQ(parts.picture, c.picture);
  EXPECT_EQ(parts.title, c.title);
  EXPECT_EQ(parts.body, c.body);
}

const Case kCases[] = {
    {"LowerCaseCode", "msg02Title\nBody", true, 2, "Title", "Body"},
    {"FirstPicture", "MSG01Service notice\nThe server moves tonight.\nSecond line.", true, 1, "Service notice",
     "The server moves tonight.\nSecond line."},
    {"ThirdPicture", "Msg03T\nB", true, 3, "T", "B"},
    {"NoLineBreak", "MSG01 whole text", true, 1, "", "MSG01 whole text"},
    {"ExactlyFiveCharacters", "MSG01", false, 0, "", ""},
    {"Empty", "", false, 0, "", ""},
    {"UnknownCode", "MSG04Title\nBody", true, 0, "Title", "Body"},
    {"LineFeedInTheCode", "MSG0\nabc", true, 0, "", "abc"},
    {"LineFeedRightAfterTheCode", "MSG02\nabc", true, 2, "", "abc"},
    {"EmptyBody", "MSG02Title\n", true, 2, "Title", ""},
    {"CarriageReturnKeptInTheText", "MSG02Title\r\nBody", true, 2, "Title\r", "Body"},
    {"MarkupIsText", "MSG01<b>Bold?</b>\n<img src=x>", true, 1, "<b>Bold?</b>", "<img src=x>"},
};

INSTANTIATE_TEST_SUITE_P(Table, PersonalMessageCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

bool pictureShown(const TfrmPersonalMessage& window, int n) {
  const QLabel* pictures[] = {window.img1, window.img2, window.img3};
  return !pictures[n - 1]->isHidden();
}

TEST(PersonalMessageWindow, ShowsItsCopyAsPlainText) {
  TfrmPersonalMessage window;
  EXPECT_EQ(frmPersonalMessage, &window);
  EXPECT_EQ(window.windowTitle(), QString("Tidewise Message"));
  QString message = "msg02<b>Title</b>\r\nLine one\r\nLine two";
  QString seenTitle, seenBody;
  bool seenPicture = false;
  QTimer::singleShot(0, &window, [&] {
    message = "MSG01changed meanwhile\nx";  // the caller's text changing does not reach the window
    window.FormShow();
    seenTitle = window.lblMessageTitle->text();
    seenBody = window.txtMessageBody->toPlainText();
    seenPicture = pictureShown(window, 2) && !pictureShown(window, 1) && !pictureShown(window, 3);
    window.btnCloseClick();
  });
  window.ShowMessage(message);
  EXPECT_EQ(seenTitle, QString("<b>Title</b>"));
  EXPECT_EQ(window.lblMessageTitle->textFormat(), Qt::PlainText);
  EXPECT_EQ(seenBody, QString("Line one\nLine two"));
  EXPECT_TRUE(seenPicture);
}

TEST(PersonalMessageWindow, ShortMessageKeepsTheTextsAndHidesThePictures) {
  TfrmPersonalMessage window;
  window.Message = "MSG03Earlier\nEarlier body";
  window.FormShow();
  EXPECT_TRUE(pictureShown(window, 3));
  window.Message = "MSG01";
  window.FormShow();
  EXPECT_EQ(window.lblMessageTitle->text(), QString("Earlier"));
  EXPECT_EQ(window.txtMessageBody->toPlainText(), QString("Earlier body"));
  EXPECT_FALSE(pictureShown(window, 1) || pictureShown(window, 2) || pictureShown(window, 3));
}

}  // namespace
