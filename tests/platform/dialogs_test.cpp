#include "platform/dialogs.h"
#include "support/fakedialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `act` on the first modal dialog of type W that opens (polling the event loop), so that a real
// Qt dialog's exec() returns without a person.
template <class W>
void onModal(std::function<void(W*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
    if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(w);
    } else if (++*tries > 1000) {  // ten seconds: give up and close whatever is open
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no dialog opened";
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    }
  });
  timer->start();
}

TEST(QtNameFilters, FromPipeSeparatedFilters) {
  struct Case {
    const char* in;
    QStringList out;
  } cases[] = {
      {"Excel files (*.xls)|*.xls", {"Excel files (*.xls)"}},
      {"Excel|*.xls|Google Earth (*.kml)|*.kml", {"Excel (*.xls)", "Google Earth (*.kml)"}},
      {"All files|*.*", {"All files (*.*)"}},
      {"Images|*.png;*.jpg", {"Images (*.png *.jpg)"}},
      {"Text (*.txt)|*.txt;*.csv", {"Text (*.txt) (*.txt *.csv)"}},
      {"|*.tdwb", {"*.tdwb"}},
      {"Orphan", {}},
      {"Good|*.a|Dangling", {"Good (*.a)"}},
      {"Empty masks||Next|*.n", {"Next (*.n)"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tdw::qtNameFilters(QString::fromLatin1(c.in)), c.out) << c.in;
}

TEST(QtNameFilters, SuffixFollowsTheFilter) {
  EXPECT_EQ(tdw::suffixOfFilter("Excel (*.xls)", "kml"), "xls");
  EXPECT_EQ(tdw::suffixOfFilter("Images (*.png *.jpg)", "x"), "png");
  EXPECT_EQ(tdw::suffixOfFilter("All files (*.*)", "xls"), "xls");
  EXPECT_EQ(tdw::suffixOfFilter("Any (*)", "xls"), "xls");
  EXPECT_EQ(tdw::suffixOfFilter("Odd (data*.bin)", "bin"), "bin");
}

TEST(DialogService, FakeAnswersAndIsRemovedAgain) {
  tdw::DialogService* real = &tdw::dialogs();
  {
    tdw::test::FakeDialogs fake;
    EXPECT_EQ(&tdw::dialogs(), &fake);
    fake.yesNoAnswers = {true, false};
    fake.inputAnswers = {QString("Harbour"), std::nullopt};
    fake.saveAnswers = {tdw::FileDialogResult{"/tmp/a.kml", 2}};
    EXPECT_TRUE(tdw::dialogs().askYesNo(nullptr, "Delete?"));
    EXPECT_FALSE(tdw::dialogs().askYesNo(nullptr, "Delete?"));
    EXPECT_FALSE(tdw::dialogs().askYesNo(nullptr, "Unscripted is No"));
    EXPECT_EQ(tdw::dialogs().inputQuery(nullptr, "c", "Name", "old"), QString("Harbour"));
    EXPECT_FALSE(tdw::dialogs().inputQuery(nullptr, "c", "Name", "old"));
    tdw::FileDialogRequest req;
    req.filter = "Excel|*.xls|KML|*.kml";
    const auto saved = tdw::dialogs().saveFile(req);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->filterIndex, 2);
    tdw::dialogs().message(nullptr, tdw::MessageKind::Warning, "<b>server</b>");
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, "<b>server</b>");
    EXPECT_EQ(fake.questions.size(), 3u);
    ASSERT_EQ(fake.saveRequests.size(), 1u);
    EXPECT_EQ(fake.saveRequests[0].filter, req.filter);
  }
  EXPECT_EQ(&tdw::dialogs(), real);
}

TEST(DialogService, OpensOnlyWebAddresses) {
  tdw::test::FakeDialogs fake;
  EXPECT_TRUE(tdw::dialogs().openWebAddress(" https://example.org/ship?imo=1 "));
  EXPECT_TRUE(tdw::dialogs().openWebAddress("http://example.org"));
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "/usr/bin/xterm",
                          "ftp://example.org", "http://", ""})
    EXPECT_FALSE(tdw::dialogs().openWebAddress(bad)) << bad;
  EXPECT_EQ(fake.openedAddresses, (std::vector<QString>{"https://example.org/ship?imo=1", "http://example.org"}));
}

// The Qt service itself: plain text, and only an explicit Yes confirms.
TEST(QtDialogService, MessagesArePlainTextAndOnlyYesConfirms) {
  ASSERT_EQ(tdw::setDialogService(nullptr), &tdw::dialogs());
  Qt::TextFormat format = Qt::RichText;
  onModal<QMessageBox>([&format](QMessageBox* box) {
    format = box->textFormat();
    box->accept();
  });
  tdw::dialogs().message(nullptr, tdw::MessageKind::Error, "<a href='x'>click</a>");
  EXPECT_EQ(format, Qt::PlainText);

  onModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
  EXPECT_TRUE(tdw::dialogs().askYesNo(nullptr, "Delete the group?"));
  onModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
  EXPECT_FALSE(tdw::dialogs().askYesNo(nullptr, "Delete the group?"));
  onModal<QMessageBox>([](QMessageBox* box) { box->reject(); });  // Esc or the title bar
  EXPECT_FALSE(tdw::dialogs().askYesNo(nullptr, "Delete the group?"));
  onModal<QMessageBox>([](QMessageBox* box) { box->close(); });
  EXPECT_FALSE(tdw::dialogs().askYesNo(nullptr, "Delete the group?"));
}

TEST(QtDialogService, SaveDialogTakesTheChosenFiltersSuffixAndIndex) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  tdw::FileDialogRequest req;
  req.fileName = dir.filePath("report");
  req.filter = "Excel files|*.xls|Google Earth|*.kml|All files|*.*";
  req.filterIndex = 1;
  req.defaultSuffix = "xls";
  QString startFilter;
  onModal<QFileDialog>([&startFilter](QFileDialog* box) {
    startFilter = box->selectedNameFilter();
    const QString kml = box->nameFilters().at(1);
    box->selectNameFilter(kml);
    emit box->filterSelected(kml);  // as the filter box does when the user picks it
    if (auto* edit = box->findChild<QLineEdit*>("fileNameEdit")) edit->setText("track");
    static_cast<QDialog*>(box)->accept();  // QFileDialog's own accept, as the Save button runs it
  });
  const auto result = tdw::dialogs().saveFile(req);
  EXPECT_EQ(startFilter, "Excel files (*.xls)");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->filterIndex, 2);
  EXPECT_EQ(result->fileName, dir.filePath("track.kml"));

  onModal<QFileDialog>([](QFileDialog* box) { box->reject(); });
  EXPECT_FALSE(tdw::dialogs().saveFile(req));
}

// A user without a documents folder: a dialog given no folder opens in the home folder, not in the
// working folder, which is where a dialog given a missing folder would open.
TEST(QtDialogService, FileDialogsStartAtHomeWithoutADocumentsFolder) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
  ASSERT_FALSE(QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).isDir());
  tdw::FileDialogRequest bare;
  bare.fileName = "tdw_backup.twb";
  EXPECT_EQ(tdw::FileDialogStartFolder(bare), QDir::homePath());
  QString opened;
  onModal<QFileDialog>([&opened](QFileDialog* box) {
    opened = box->directory().absolutePath();
    box->reject();
  });
  EXPECT_FALSE(tdw::dialogs().saveFile(bare));
  EXPECT_EQ(opened, QDir(home.path()).absolutePath());
  qputenv("HOME", savedHome);
  if (savedConfig.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", savedConfig);
}

// Message boxes let the user copy what they say (an address, a file name, a reason).
TEST(QtDialogService, MessageTextCanBeSelected) {
  // Whatever the desktop's style allows by default: the Windows style makes message texts read-only.
  const QString styleBefore = QApplication::style()->name();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  Qt::TextInteractionFlags flags;
  onModal<QMessageBox>([&flags](QMessageBox* box) {
    flags = box->textInteractionFlags();
    box->accept();
  });
  tdw::dialogs().message(nullptr, tdw::MessageKind::Information, "https://example.org/");
  QApplication::setStyle(QStyleFactory::create(styleBefore));
  EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
}

// A dialog that is given no folder opens in the user's documents folder, never the working folder; after
// a choice the next one opens where the user went; a proposed path and a folder the program names win.
TEST(QtDialogService, FileDialogsStartInDocumentsThenWhereTheUserWent) {
  QTemporaryDir dir, named;
  ASSERT_TRUE(dir.isValid() && named.isValid());
  tdw::FileDialogRequest bare;
  bare.fileName = "report.xls";
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_EQ(tdw::FileDialogStartFolder(bare), QFileInfo(documents).isDir() ? documents : QDir::homePath());
  EXPECT_NE(tdw::FileDialogStartFolder(bare), QDir::currentPath());

  onModal<QFileDialog>([&dir](QFileDialog* box) {
    box->setDirectory(dir.path());  // the user goes to another folder and saves there
    if (auto* edit = box->findChild<QLineEdit*>("fileNameEdit")) edit->setText("report.xls");
    static_cast<QDialog*>(box)->accept();
  });
  const auto first = tdw::dialogs().saveFile(bare);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->fileName, dir.filePath("report.xls"));

  QString opened;
  onModal<QFileDialog>([&opened](QFileDialog* box) {
    opened = box->directory().absolutePath();
    box->reject();
  });
  EXPECT_FALSE(tdw::dialogs().openFile(bare));
  EXPECT_EQ(opened, QDir(dir.path()).absolutePath());

  tdw::FileDialogRequest inFolder = bare;
  inFolder.folder = named.path();
  EXPECT_EQ(tdw::FileDialogStartFolder(inFolder), named.path());
  tdw::FileDialogRequest withPath = inFolder;
  withPath.fileName = QDir(dir.path()).filePath("x/track.kml");
  EXPECT_EQ(tdw::FileDialogStartFolder(withPath), QDir(dir.path()).absoluteFilePath("x"));
}

}  // namespace
