#include "core/webupdater.h"

#include "core/globals.h"
#include "support/fake_update_server.h"

#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>

namespace fs = std::filesystem;
using tdw::UpdateEngine;
using tdw::webUpdater;
using tdw::test::FakeUpdateServer;
using tdw::test::md5Of;
using tdw::test::pathOf;
using tdw::test::readBytes;
using tdw::test::writeBytes;

namespace {

// The viewer's list lives at <base>/index.php, its files at <base>/files/<name>.
class ViewerUpdater : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    dest = pathOf(dir);
    destText = dir.path();
  }

  QString base() const { return server.qurl("/upd"); }
  void serveList(const std::string& body) { server.setSignedList("/upd/index.php", body, UpdateEngine::ListKind::Pairs); }
  void serveFile(const std::string& name, const std::string& bytes) { server.setBody("/upd/files/" + name, bytes); }

  bool update(webUpdater& u) { return u.Update(base(), destText, QStringLiteral("index.php")); }

  std::vector<std::string> fileRequests() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      if (r.rfind("/upd/files/", 0) == 0) out.push_back(r);
    return out;
  }

  FakeUpdateServer server;
  QTemporaryDir dir;
  fs::path dest;
  QString destText;
  webUpdater updater{server.keys().publicKeyHex};
};

TEST_F(ViewerUpdater, UpToDateListChangesNothing) {
  writeBytes(dest / "tidewise", "launcher v1");
  writeBytes(dest / "readme.txt", "hello");
  serveList("tidewise\n" + md5Of("launcher v1") + "\r\n  readme.txt  \n" + md5Of("hello") + "\n");

  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), 0) << updater.LastError().toStdString();
  EXPECT_TRUE(update(updater)) << updater.LastError().toStdString();
  EXPECT_TRUE(updater.LastError().isEmpty());
  EXPECT_FALSE(fs::exists(dest / "temp"));
  EXPECT_FALSE(fs::exists(dest / "test.f"));
  EXPECT_TRUE(fileRequests().empty());
}

TEST_F(ViewerUpdater, ChangedAndMissingFilesAreReplacedWithEvents) {
  writeBytes(dest / "tidewise", "launcher v1");
  fs::permissions(dest / "tidewise", fs::perms(0755), fs::perm_options::replace);
  writeBytes(dest / "keep.txt", "same");
  const std::string v2 = "launcher v2, a little longer";
  const std::string helper = std::string("\x7f" "ELF helper program");
  // Digests in upper case are compared in lower case.
  std::string upper = md5Of(v2);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  serveList("tidewise\n" + upper + "\nkeep.txt\n" + md5Of("same") + "\nhelper\n" + md5Of(helper) + "\n");
  serveFile("tidewise", v2);
  serveFile("helper", helper);

  std::vector<std::string> events;
  updater.OnUpdateStart = [&](int n) { events.push_back("start " + std::to_string(n)); };
  updater.OnFileStart = [&](int i, const QString& name, std::int64_t size) {
    events.push_back("file " + std::to_string(i) + " " + name.toStdString() + " " + std::to_string(size));
  };
  std::int64_t lastProgress = -1;
  updater.OnProgress = [&](std::int64_t bytes) { lastProgress = bytes; };

  ASSERT_TRUE(update(updater)) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), v2);
  EXPECT_EQ(readBytes(dest / "helper"), helper);
  EXPECT_EQ(readBytes(dest / "keep.txt"), "same");
  // No events for the list; one start, then each file with its index and size.
  const std::vector<std::string> expected = {"start 2", "file 1 tidewise " + std::to_string(v2.size()),
                                             "file 2 helper " + std::to_string(helper.size())};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(lastProgress, static_cast<std::int64_t>(helper.size()));
  // A replaced program stays runnable; a new program becomes runnable.
  EXPECT_EQ(fs::status(dest / "tidewise").permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_EQ(fs::status(dest / "helper").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(fileRequests(), (std::vector<std::string>{"/upd/files/tidewise", "/upd/files/helper"}));
  ASSERT_EQ(updater.Files().size(), 2u);
  EXPECT_EQ(updater.Files()[0].MD5.toStdString(), md5Of(v2));
  EXPECT_FALSE(fs::exists(dest / "temp" / UpdateEngine::InstallJournalName(UpdateEngine::ListKind::Pairs)));
}

TEST_F(ViewerUpdater, AnInstallCutOffIsFinishedAtTheNextCheckAndLeftoversGo) {
  // Killed after "a" was renamed into place and before "b" was: the journal names both.
  const fs::path temp = dest / "temp";
  fs::create_directory(temp);
  writeBytes(dest / "a", "new a");
  writeBytes(dest / "b", "old b");
  writeBytes(temp / "b", "new b");
  writeBytes(temp / UpdateEngine::InstallJournalName(UpdateEngine::ListKind::Pairs), "a\nb\n../escape\n");
  writeBytes(temp / "escape", "not to be moved out");
  // What earlier cut-off writes and downloads left: old ones go, ones in progress stay.
  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  writeBytes(dest / "tdw.ini.tmp0123456789abcdef", "stale");
  fs::last_write_time(dest / "tdw.ini.tmp0123456789abcdef", anHourAgo);
  writeBytes(dest / "tdw.ini.tmpfedcba9876543210", "being written");
  writeBytes(dest / "notes.tmp", "not one of ours");
  fs::last_write_time(dest / "notes.tmp", anHourAgo);
  writeBytes(temp / "old-download", "stale");
  fs::last_write_time(temp / "old-download", anHourAgo);
  writeBytes(temp / "fresh-download", "in progress");
  serveList("a\n" + md5Of("new a") + "\nb\n" + md5Of("new b") + "\n");

  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), 0) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "a"), "new a");
  EXPECT_EQ(readBytes(dest / "b"), "new b");
  EXPECT_FALSE(fs::exists(temp / UpdateEngine::InstallJournalName(UpdateEngine::ListKind::Pairs)));
  EXPECT_FALSE(fs::exists(dest.parent_path() / "escape"));
  EXPECT_FALSE(fs::exists(dest / "tdw.ini.tmp0123456789abcdef"));
  EXPECT_TRUE(fs::exists(dest / "tdw.ini.tmpfedcba9876543210"));
  EXPECT_TRUE(fs::exists(dest / "notes.tmp"));
  EXPECT_FALSE(fs::exists(temp / "old-download"));
  EXPECT_TRUE(fs::exists(temp / "fresh-download"));
  EXPECT_TRUE(fileRequests().empty());
}

TEST_F(ViewerUpdater, ListIsRefusedUnlessSignedWithTheUpdateKey) {
  writeBytes(dest / "tidewise", "launcher v1");
  const std::string list = "tidewise\n" + md5Of("evil") + "\n";
  serveFile("tidewise", "evil");
  const auto otherKey = tdw::generateEd25519KeyPair().value();
  const std::string invalid = "Signature of the update list is not valid!";
  tdw::UpdateListManifest manifest;
  manifest.serial = 1;
  manifest.sizes["tidewise"] = 4;
  const std::string goodSignature = server.signatureFile(UpdateEngine::ListKind::Pairs, manifest, list);
  const std::string signatureLine = goodSignature.substr(goodSignature.rfind('\n', goodSignature.size() - 2) + 1);

  struct Case {
    const char* what;
    std::optional<std::string> signature;  // nullopt: none served
    std::string expectedStart;
  } cases[] = {
      {"signed by another key",
       server.signatureFile(UpdateEngine::ListKind::Pairs, manifest, list, otherKey.privateKeyHex), invalid},
      {"signature of another list", server.signatureFile(UpdateEngine::ListKind::Pairs, manifest, "tidewise\n"),
       invalid},
      {"signed as the launcher's list", server.signatureFile(UpdateEngine::ListKind::WithHeader, manifest, list),
       invalid},
      {"serial changed", "serial 2\nsize 4 tidewise\n" + signatureLine, invalid},
      {"size changed", "serial 1\nsize 5 tidewise\n" + signatureLine, invalid},
      {"size line dropped", "serial 1\n" + signatureLine, invalid},
      {"no serial", "size 4 tidewise\n" + signatureLine, "Signature of the update list names no serial!"},
      {"garbage", std::string("not a signature"), "Signature of the update list is malformed!"},
      {"bare signature of the list alone",
       tdw::signEd25519("TIDEWISE UPDATE LIST\nupdates-tdw-launcher\n" + list, server.keys().privateKeyHex).value(),
       "Signature of the update list names no serial!"},
      {"no signature", std::nullopt, "Signature of the update list can not be downloaded! "},
  };
  for (const auto& c : cases) {
    server.setBody("/upd/index.php", list);
    if (c.signature)
      server.setBody("/upd/index.php.sig", *c.signature);
    else
      server.remove("/upd/index.php.sig");
    server.clearRequests();
    EXPECT_FALSE(update(updater)) << c.what;
    EXPECT_EQ(updater.LastError().toStdString().rfind(c.expectedStart, 0), 0u)
        << c.what << ": " << updater.LastError().toStdString();
    EXPECT_TRUE(updater.Files().empty()) << c.what;
    EXPECT_TRUE(fileRequests().empty()) << c.what;
    EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v1") << c.what;
  }
}

TEST_F(ViewerUpdater, WrongDigestReplacesNothing) {
  writeBytes(dest / "a.bin", "old a");
  writeBytes(dest / "b.bin", "old b");
  serveList("a.bin\n" + md5Of("new a") + "\nb.bin\n" + md5Of("new b") + "\n");
  serveFile("a.bin", "new a");
  serveFile("b.bin", "tampered b");

  EXPECT_FALSE(update(updater));
  EXPECT_EQ(updater.LastError(), QStringLiteral("File 'b.bin' is corrupted! Wrong CRC after download!"));
  // The good download waits in the temporary folder; no installed file was touched.
  EXPECT_EQ(readBytes(dest / "a.bin"), "old a");
  EXPECT_EQ(readBytes(dest / "b.bin"), "old b");
  EXPECT_EQ(readBytes(dest / "temp" / "a.bin"), "new a");
}

TEST_F(ViewerUpdater, MissingFileWithEmptyDigestFailsTheCheck) {
  serveList("new.txt\n");  // a name without its digest line
  serveFile("new.txt", "content");
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), 1);
  EXPECT_FALSE(update(updater));
  EXPECT_EQ(updater.LastError(), QStringLiteral("File 'new.txt' is corrupted! Wrong CRC after download!"));
  EXPECT_FALSE(fs::exists(dest / "new.txt"));
}

TEST_F(ViewerUpdater, FileNamesMustStayInTheFolder) {
  const char* names[] = {"../tdw_escape_probe", "/etc/passwd", "sub/x", "..", ".", "a/../../tdw_escape_probe"};
  for (const char* name : names) {
    serveList(std::string("ok.txt\n") + md5Of("ok") + "\n" + name + "\n" + md5Of("bad") + "\n");
    serveFile("ok.txt", "ok");
    server.clearRequests();
    EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), -1) << name;
    EXPECT_EQ(updater.LastError(), QStringLiteral("File name '%1' in the update list is not allowed!").arg(name)) << name;
    EXPECT_FALSE(update(updater)) << name;
    EXPECT_TRUE(fileRequests().empty()) << name;
    EXPECT_FALSE(fs::exists(dest / "ok.txt")) << name;
  }
  EXPECT_FALSE(fs::exists(dest.parent_path() / "tdw_escape_probe"));
}

TEST_F(ViewerUpdater, InterruptedDownloadKeepsTheInstalledFile) {
  writeBytes(dest / "tidewise", "launcher v1");
  const std::string v2(200000, 'z');
  serveList("tidewise\n" + md5Of(v2) + "\n");
  server.set("/upd/files/tidewise", FakeUpdateServer::Reply{200, v2, 1000, {}});

  EXPECT_FALSE(update(updater));
  EXPECT_FALSE(updater.LastError().isEmpty());
  EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v1");
  // The next run, with the full file served, completes.
  serveFile("tidewise", v2);
  EXPECT_TRUE(update(updater)) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), v2);
}

TEST_F(ViewerUpdater, EndlessListsAndSignaturesStopAtTheListCap) {
  writeBytes(dest / "tidewise", "launcher v1");
  server.set("/upd/index.php", FakeUpdateServer::Reply{200, "tidewise\n", std::string::npos, {}, true});
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), -1);
  EXPECT_NE(updater.LastError().indexOf("longer than"), -1) << updater.LastError().toStdString();
  EXPECT_FALSE(server.requested("/upd/index.php.sig"));

  serveList("tidewise\n" + md5Of("x") + "\n");
  server.set("/upd/index.php.sig", FakeUpdateServer::Reply{200, "serial 1\n", std::string::npos, {}, true});
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), -1);
  EXPECT_NE(updater.LastError().indexOf("longer than"), -1) << updater.LastError().toStdString();

  // A list announced longer than the cap is refused before its body.
  server.setBody("/upd/index.php", std::string(tdw::MaxUpdateListBytes + 1, '\n'));
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), -1);
  EXPECT_NE(updater.LastError().indexOf("longer than"), -1) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v1");
}

TEST_F(ViewerUpdater, DownloadsStopAtTheSizeTheSignedListNames) {
  writeBytes(dest / "tidewise", "launcher v1");
  const std::string v2 = "launcher v2";
  const std::string list = "tidewise\n" + md5Of(v2) + "\n";
  tdw::UpdateListManifest manifest;
  manifest.serial = 1;
  manifest.sizes["tidewise"] = v2.size();
  server.setBody("/upd/index.php", list);
  server.setBody("/upd/index.php.sig", server.signatureFile(UpdateEngine::ListKind::Pairs, manifest, list));

  for (const bool endless : {true, false}) {
    server.set("/upd/files/tidewise", FakeUpdateServer::Reply{200, v2 + "and more", std::string::npos, {}, endless});
    EXPECT_FALSE(update(updater)) << endless;
    EXPECT_EQ(updater.LastError(), "File 'tidewise' is larger than the update list says!") << endless;
    EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v1");
    EXPECT_FALSE(fs::exists(dest / "temp" / "tidewise"));
  }
  // A list without the size of a file to fetch is refused; the size of a current file is not needed.
  manifest.sizes.clear();
  server.setBody("/upd/index.php.sig", server.signatureFile(UpdateEngine::ListKind::Pairs, manifest, list));
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), -1);
  EXPECT_EQ(updater.LastError(), "Size of file 'tidewise' is missing in the update list!");
  writeBytes(dest / "tidewise", v2);
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), 0) << updater.LastError().toStdString();

  // The exact size passes.
  writeBytes(dest / "tidewise", "launcher v1");
  manifest.sizes["tidewise"] = v2.size();
  server.setBody("/upd/index.php.sig", server.signatureFile(UpdateEngine::ListKind::Pairs, manifest, list));
  serveFile("tidewise", v2);
  EXPECT_TRUE(update(updater)) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), v2);
}

TEST_F(ViewerUpdater, OlderListsThanOneAcceptedAreRefused) {
  const std::string v1 = "launcher v1", v2 = "launcher v2";
  auto serveVersion = [&](const std::string& bytes, std::uint64_t serial) {
    server.setSignedList("/upd/index.php", "tidewise\n" + md5Of(bytes) + "\n", UpdateEngine::ListKind::Pairs, serial);
    serveFile("tidewise", bytes);
  };
  serveVersion(v2, 200);
  ASSERT_TRUE(update(updater)) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), v2);
  EXPECT_EQ(readBytes(dest / UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs)), "200\n");

  // The old list and its file, served again, even to a new updater: refused, nothing fetched or replaced.
  serveVersion(v1, 199);
  server.clearRequests();
  webUpdater later{server.keys().publicKeyHex};
  EXPECT_FALSE(update(later));
  EXPECT_EQ(later.LastError(), "Update list 199 is older than list 200 accepted before!");
  EXPECT_TRUE(fileRequests().empty());
  EXPECT_EQ(readBytes(dest / "tidewise"), v2);
  // A server without a list signs an empty one with serial 0: it offers nothing, and says so.
  server.setSignedList("/upd/index.php", "", UpdateEngine::ListKind::Pairs, 0);
  EXPECT_FALSE(update(later));
  EXPECT_EQ(later.LastError(), "The server offers no updates.");
  EXPECT_EQ(readBytes(dest / "tidewise"), v2);

  // The same serial again is accepted (the list is read more than once), and a newer one moves the record on.
  serveVersion(v2, 200);
  EXPECT_EQ(later.GetFileList(base(), destText, "index.php"), 0) << later.LastError().toStdString();
  serveVersion("launcher v3", 201);
  EXPECT_TRUE(update(later)) << later.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v3");
  EXPECT_EQ(readBytes(dest / UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs)), "201\n");
  // Each kind of list keeps its own record.
  EXPECT_NE(UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs),
            UpdateEngine::SerialFileName(UpdateEngine::ListKind::WithHeader));
}

// The serial is the floor of later lists only once its list is installed: a list that fails on the way (here
// one signed with a serial far ahead, as a server clock gone wrong gives) or is refused keeps no record.
TEST_F(ViewerUpdater, ASerialIsKeptOnlyOnceItsListIsInstalled) {
  const fs::path record = dest / UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs);
  const std::string v2 = "launcher v2";
  writeBytes(dest / "tidewise", "launcher v1");
  struct Case {
    const char* what;
    std::string list;
    std::string served;
  } failing[] = {
      {"a download that does not verify", "tidewise\n" + md5Of(v2) + "\n", "tampered"},
      {"a name the lists may not hold", "tidewise\n" + md5Of(v2) + "\n../x\n" + md5Of("x") + "\n", v2},
      {"a file the list names no size of", "", v2},
  };
  for (const auto& c : failing) {
    if (c.list.empty()) {
      tdw::UpdateListManifest manifest;
      manifest.serial = 4000000000u;
      const std::string list = "tidewise\n" + md5Of(v2) + "\n";
      server.setBody("/upd/index.php", list);
      server.setBody("/upd/index.php.sig", server.signatureFile(UpdateEngine::ListKind::Pairs, manifest, list));
    } else {
      server.setSignedList("/upd/index.php", c.list, UpdateEngine::ListKind::Pairs, 4000000000u);
    }
    serveFile("tidewise", c.served);
    EXPECT_FALSE(update(updater)) << c.what;
    EXPECT_FALSE(fs::exists(record)) << c.what;
    EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v1") << c.what;
  }
  // The real list that follows, with today's serial, is taken.
  server.setSignedList("/upd/index.php", "tidewise\n" + md5Of(v2) + "\n", UpdateEngine::ListKind::Pairs, 1700000000u);
  serveFile("tidewise", v2);
  ASSERT_TRUE(update(updater)) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), v2);
  EXPECT_EQ(readBytes(record), "1700000000\n");
  // A check alone whose files are all in place has its list installed, and keeps a newer serial.
  server.setSignedList("/upd/index.php", "tidewise\n" + md5Of(v2) + "\n", UpdateEngine::ListKind::Pairs, 1700000001u);
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), 0);
  EXPECT_EQ(readBytes(record), "1700000001\n");
  // A check that finds files to fetch installs nothing, and keeps nothing.
  server.setSignedList("/upd/index.php", "tidewise\n" + md5Of("launcher v3") + "\n", UpdateEngine::ListKind::Pairs,
                       1700000002u);
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), 1);
  EXPECT_EQ(readBytes(record), "1700000001\n");
}

// A list from a server whose clock runs ahead raises the record no further than a day ahead of this
// machine's clock, so the genuine lists that follow it are still taken.
TEST_F(ViewerUpdater, ARiseStopsADayAheadOfTheClock) {
  const fs::path record = dest / UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs);
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  const std::uint64_t day = 24 * 60 * 60;
  auto serve = [&](const std::string& bytes, std::uint64_t serial) {
    server.setSignedList("/upd/index.php", "tidewise\n" + md5Of(bytes) + "\n", UpdateEngine::ListKind::Pairs, serial);
    serveFile("tidewise", bytes);
  };
  auto kept = [&] { return std::stoull(readBytes(record)); };
  serve("launcher v2", now - day);
  ASSERT_TRUE(update(updater)) << updater.LastError().toStdString();
  EXPECT_EQ(kept(), now - day);
  serve("launcher v3", now + 365 * day);
  ASSERT_TRUE(update(updater)) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v3");
  EXPECT_GE(kept(), now + day);
  EXPECT_LE(kept(), now + day + 60);
  // A list with the serial of the record is taken, and leaves it as it is.
  const std::uint64_t floor = kept();
  serve("launcher v4", floor);
  ASSERT_TRUE(update(updater)) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v4");
  EXPECT_EQ(kept(), floor);
  serve("launcher v1", now);
  EXPECT_FALSE(update(updater));
  EXPECT_EQ(updater.LastError().toStdString(),
            "Update list " + std::to_string(now) + " is older than list " + std::to_string(floor) + " accepted before!");
  EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v4");
  EXPECT_EQ(kept(), floor);
}

// A record ahead of this machine's clock (the clock turned back after an install, or the record set ahead
// by hand) still refuses every list older than it, and stays as it is: the refusal says in plain words that
// the clock is behind the installed updates, with both dates, and names the record to clear. A list not
// older is installed.
TEST_F(ViewerUpdater, ARecordAheadOfTheClockRefusesOlderListsAndIsNeverLowered) {
  const fs::path record = dest / UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs);
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  const std::uint64_t day = 24 * 60 * 60, ahead = now + 3652 * day;
  auto serve = [&](const std::string& bytes, std::uint64_t serial) {
    server.setSignedList("/upd/index.php", "tidewise\n" + md5Of(bytes) + "\n", UpdateEngine::ListKind::Pairs, serial);
    serveFile("tidewise", bytes);
  };
  auto dateOf = [](std::uint64_t t) {
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t)), QStringLiteral("d MMMM yyyy"));
  };
  const std::string recorded = std::to_string(ahead) + "\n";
  writeBytes(record, recorded);
  writeBytes(dest / "tidewise", "launcher v1");
  const struct {
    const char* what;
    std::uint64_t serial;
  } older[] = {
      {"today's list", now},
      {"a list 30 days older than the record", ahead - 30 * day},
      {"a list a second older than the record", ahead - 1},
      {"a list of long ago", 1},
  };
  for (const auto& c : older) {
    serve("launcher v2", c.serial);
    server.clearRequests();
    EXPECT_FALSE(update(updater)) << c.what;
    const QString text = updater.LastError();
    EXPECT_TRUE(text.startsWith("This computer's clock is behind the updates already installed")) << text.toStdString();
    EXPECT_TRUE(text.contains(dateOf(ahead))) << text.toStdString();
    EXPECT_TRUE(text.contains(dateOf(now)) || text.contains(dateOf(now + 60))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(record.string()))) << text.toStdString();
    EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), -1) << c.what;
    EXPECT_TRUE(fileRequests().empty()) << c.what;
    EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v1") << c.what;
    EXPECT_EQ(readBytes(record), recorded) << c.what;
  }
  // Not older: installed, and the record stays (a rise stops a day ahead of the clock, which it is past).
  for (const std::uint64_t serial : {ahead, ahead + 30 * day}) {
    serve("launcher v" + std::to_string(serial), serial);
    ASSERT_TRUE(update(updater)) << updater.LastError().toStdString();
    EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v" + std::to_string(serial));
    EXPECT_EQ(readBytes(record), recorded);
  }
}

// An install whose serial cannot be kept has no floor against an older list served again: it is reported.
TEST_F(ViewerUpdater, ASerialThatCannotBeKeptIsReported) {
  const fs::path record = dest / UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs);
  fs::create_directory(record);  // nothing can be renamed over it
  writeBytes(dest / "tidewise", "launcher v1");
  server.setSignedList("/upd/index.php", "tidewise\n" + md5Of("launcher v2") + "\n", UpdateEngine::ListKind::Pairs, 500);
  serveFile("tidewise", "launcher v2");
  EXPECT_FALSE(update(updater));
  EXPECT_TRUE(updater.LastError().startsWith("Update list 500 can not be recorded in '")) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v2");
  // Nothing left to fetch: the check that finds the files in place reports the missing record too, alone
  // (as the launcher checks before it updates) or within an update.
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), -1);
  EXPECT_TRUE(updater.LastError().startsWith("Update list 500 can not be recorded in '")) << updater.LastError().toStdString();
  EXPECT_FALSE(update(updater));
  EXPECT_TRUE(updater.LastError().startsWith("Update list 500 can not be recorded in '"));
}

// An install finished after a cut whose serial cannot be kept is reported, and its journal stays, so the
// check that can write the record keeps it.
TEST_F(ViewerUpdater, AnInstallFinishedAfterACutReportsARecordThatCannotBeKept) {
  const std::string v2 = "launcher v2";
  const fs::path temp = dest / "temp", record = dest / UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs);
  const fs::path journal = temp / UpdateEngine::InstallJournalName(UpdateEngine::ListKind::Pairs);
  writeBytes(dest / "tidewise", "launcher v1");
  fs::create_directory(temp);
  writeBytes(temp / "tidewise", v2);
  writeBytes(journal, "tidewise\n/serial 300\n");
  fs::create_directory(record);  // nothing can be renamed over it
  server.setSignedList("/upd/index.php", "tidewise\n" + md5Of(v2) + "\n", UpdateEngine::ListKind::Pairs, 300);
  serveFile("tidewise", v2);

  UpdateEngine next(UpdateEngine::ListKind::Pairs, server.keys().publicKeyHex);
  EXPECT_EQ(next.FinishInterruptedInstall(dest), -1);
  EXPECT_TRUE(next.LastError().startsWith("Update list 300 can not be recorded in '")) << next.LastError().toStdString();
  EXPECT_EQ(readBytes(dest / "tidewise"), v2);
  EXPECT_TRUE(fs::exists(journal));
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), -1);
  EXPECT_TRUE(updater.LastError().startsWith("Update list 300 can not be recorded in '"))
      << updater.LastError().toStdString();

  fs::remove(record);
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), 0) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(record), "300\n");
  EXPECT_FALSE(fs::exists(journal));
}

// An install cut off between its renames is finished at the next check, and that check keeps its list's serial.
TEST_F(ViewerUpdater, AnInstallFinishedAfterACutKeepsItsSerial) {
  const std::string v2 = "launcher v2";
  writeBytes(dest / "tidewise", "launcher v1");
  server.setSignedList("/upd/index.php", "tidewise\n" + md5Of(v2) + "\n", UpdateEngine::ListKind::Pairs, 300);
  serveFile("tidewise", v2);
  ASSERT_TRUE(update(updater)) << updater.LastError().toStdString();
  // The same run again, as if killed before its renames: the journal and the verified download are left.
  const fs::path temp = dest / "temp";
  writeBytes(dest / "tidewise", "launcher v1");
  fs::remove(dest / UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs));
  writeBytes(temp / "tidewise", v2);
  writeBytes(temp / UpdateEngine::InstallJournalName(UpdateEngine::ListKind::Pairs), "tidewise\n/serial 300\n");
  UpdateEngine next(UpdateEngine::ListKind::Pairs, server.keys().publicKeyHex);
  EXPECT_EQ(next.FinishInterruptedInstall(dest), 1);
  EXPECT_EQ(readBytes(dest / "tidewise"), v2);
  EXPECT_EQ(readBytes(dest / UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs)), "300\n");
}

// What a kill leaves of a run is gone at the next check, however new: the downloads of the list's own files,
// and the temporary files of this kind's records. The other program's work in progress stays.
TEST_F(ViewerUpdater, ACheckRemovesTheDownloadsItWillNotFinish) {
  const fs::path temp = dest / "temp";
  fs::create_directory(temp);
  writeBytes(dest / "tidewise", "launcher v1");
  writeBytes(temp / "tidewise", "half a down");
  writeBytes(temp / "other-list-file", "the launcher's download in progress");
  const std::string ownSerial = UpdateEngine::SerialFileName(UpdateEngine::ListKind::Pairs) + ".tmp0123456789abcdef";
  const std::string theirSerial =
      UpdateEngine::SerialFileName(UpdateEngine::ListKind::WithHeader) + ".tmp0123456789abcdef";
  const std::string ownJournal =
      UpdateEngine::InstallJournalName(UpdateEngine::ListKind::Pairs) + ".tmpfedcba9876543210";
  writeBytes(dest / ownSerial, "12");
  writeBytes(dest / theirSerial, "12");
  writeBytes(temp / ownJournal, "tidew");
  serveList("tidewise\n" + md5Of("launcher v2") + "\n");
  serveFile("tidewise", "launcher v2");

  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), 1) << updater.LastError().toStdString();
  EXPECT_FALSE(fs::exists(temp / "tidewise"));
  EXPECT_FALSE(fs::exists(dest / ownSerial));
  EXPECT_FALSE(fs::exists(temp / ownJournal));
  EXPECT_TRUE(fs::exists(temp / "other-list-file"));
  EXPECT_TRUE(fs::exists(dest / theirSerial));
  EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v1");
}

// Links in the folder are replaced, never followed: at a listed name, in the temporary folder (where one made
// every later update fail), and in the temporary folder's place (where the downloads went wherever it led).
TEST_F(ViewerUpdater, LinksInTheFolderAreReplacedNotFollowed) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const fs::path away = pathOf(outside);
  const std::string v2 = "launcher v2";
  writeBytes(away / "target", v2);
  const fs::path temp = dest / "temp";
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a link at the listed name, to a file with the listed digest",
       [&] { fs::create_symlink(away / "target", dest / "tidewise"); }},
      {"a link at the listed name, to a read-only file", [&] {
         writeBytes(away / "read-only", "launcher v1");
         fs::permissions(away / "read-only", fs::perms(0444), fs::perm_options::replace);
         fs::create_symlink(away / "read-only", dest / "tidewise");
       }},
      {"a link at temp/NAME", [&] {
         writeBytes(dest / "tidewise", "launcher v1");
         fs::create_directory(temp);
         fs::create_symlink(away / "target", temp / "tidewise");
       }},
      {"a dangling link at temp/NAME", [&] {
         writeBytes(dest / "tidewise", "launcher v1");
         fs::create_directory(temp);
         fs::create_symlink(away / "nothing", temp / "tidewise");
       }},
      {"temp a link to a folder elsewhere", [&] {
         writeBytes(dest / "tidewise", "launcher v1");
         fs::create_directory_symlink(away, temp);
       }},
  };
  serveList("tidewise\n" + md5Of(v2) + "\n");
  serveFile("tidewise", v2);
  for (const auto& c : cases) {
    fs::remove_all(temp);
    fs::remove(dest / "tidewise");
    c.plant();
    for (int run = 0; run < 2; ++run) {  // and again: nothing sticks
      EXPECT_TRUE(update(updater)) << c.what << ": " << updater.LastError().toStdString();
      EXPECT_FALSE(fs::is_symlink(dest / "tidewise")) << c.what;
      EXPECT_EQ(readBytes(dest / "tidewise"), v2) << c.what;
      writeBytes(dest / "tidewise", "launcher v1");
    }
    EXPECT_FALSE(fs::is_symlink(temp)) << c.what;
    EXPECT_EQ(readBytes(away / "target"), v2) << c.what;
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(away)) there.push_back(e.path().filename().string());
    std::sort(there.begin(), there.end());
    there.erase(std::remove(there.begin(), there.end(), "read-only"), there.end());
    EXPECT_EQ(there, std::vector<std::string>{"target"}) << c.what;
  }
}

TEST_F(ViewerUpdater, FailureTexts) {
  // Destination missing.
  const QString missing = destText + "/nope";
  EXPECT_FALSE(updater.Update(base(), missing, "index.php"));
  EXPECT_EQ(updater.LastError(), "Destination directory '" + missing + "' does not exist!");
  EXPECT_EQ(updater.GetFileList(base(), missing, "index.php"), -1);
  EXPECT_EQ(updater.LastError(), "Destination directory '" + missing + "' does not exist!");
  EXPECT_TRUE(server.requests().empty());

  // The list is not there: the client's text.
  EXPECT_EQ(updater.GetFileList(base(), destText, "index.php"), -1);
  EXPECT_NE(updater.LastError().indexOf("404"), -1) << updater.LastError().toStdString();

  // "temp" is taken by a file.
  serveList("a.bin\n" + md5Of("a") + "\n");
  serveFile("a.bin", "a");
  writeBytes(dest / "temp", "in the way");
  EXPECT_FALSE(update(updater));
  EXPECT_EQ(updater.LastError(), "Temporary directory '" + destText + "/temp' can not be created!");
  fs::remove(dest / "temp");

  // A redirect is not followed.
  server.set("/upd/files/a.bin", FakeUpdateServer::Reply{302, "", std::string::npos, server.url("/elsewhere")});
  EXPECT_FALSE(update(updater));
  EXPECT_FALSE(fs::exists(dest / "a.bin"));
  EXPECT_FALSE(server.requested("/elsewhere"));

  // An installed file without write permission stops the run before anything is replaced.
  serveList("a.bin\n" + md5Of("a") + "\nb.bin\n" + md5Of("b") + "\n");
  serveFile("a.bin", "a");
  serveFile("b.bin", "b");
  writeBytes(dest / "b.bin", "old b");
  fs::permissions(dest / "b.bin", fs::perms(0444), fs::perm_options::replace);
  EXPECT_FALSE(update(updater));
  EXPECT_EQ(updater.LastError(), QStringLiteral("File 'b.bin' is ReadOnly!"));
  EXPECT_FALSE(fs::exists(dest / "a.bin"));
  EXPECT_EQ(readBytes(dest / "b.bin"), "old b");
}

// The write probe fails whatever the reason; a folder in the probe's place makes it fail for root too, who may
// write into any folder whatever its permissions say.
TEST_F(ViewerUpdater, ReadOnlyDestinationIsReportedBeforeAnyRequest) {
  fs::create_directory(dest / "test.f");
  EXPECT_FALSE(update(updater));
  EXPECT_EQ(updater.LastError(), "Destination directory '" + destText + "' is ReadOnly!");
  EXPECT_TRUE(server.requests().empty());
  fs::remove(dest / "test.f");

  if (::geteuid() != 0) {
    fs::permissions(dest, fs::perms(0555), fs::perm_options::replace);
    EXPECT_FALSE(update(updater));
    fs::permissions(dest, fs::perms(0755), fs::perm_options::replace);
    EXPECT_EQ(updater.LastError(), "Destination directory '" + destText + "' is ReadOnly!");
    EXPECT_TRUE(server.requests().empty());
  }
}

// The poll thread's check of the launcher's files: retried after a failure, never again after a success.
class LauncherFilesCheck : public ViewerUpdater {
 protected:
  void SetUp() override {
    ViewerUpdater::SetUp();
    tdw::ResetLauncherUpdateForTesting();
    request.baseUrl = base();
    request.programFolder = destText + "/";
    request.publicKeyHex = server.keys().publicKeyHex;
  }
  void TearDown() override { tdw::ResetLauncherUpdateForTesting(); }
  tdw::LauncherUpdateRequest request;
};

TEST_F(LauncherFilesCheck, RetriesUntilOneCheckSucceeds) {
  // No list yet: the check fails and is tried again after the next poll.
  EXPECT_FALSE(tdw::CheckLauncherFiles(request));
  EXPECT_FALSE(tdw::launcherUpdateChecked.load());
  EXPECT_TRUE(server.requested("/upd/index.php"));

  serveList("tidewise\n" + md5Of("launcher v2") + "\n");
  serveFile("tidewise", "launcher v2");
  EXPECT_TRUE(tdw::CheckLauncherFiles(request));
  EXPECT_TRUE(tdw::launcherUpdateChecked.load());
  EXPECT_EQ(readBytes(dest / "tidewise"), "launcher v2");

  server.clearRequests();
  EXPECT_TRUE(tdw::CheckLauncherFiles(request));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LauncherFilesCheck, AbortEndsTheChecking) {
  tdw::AbortLauncherUpdate();
  serveList("tidewise\n" + md5Of("launcher v2") + "\n");
  serveFile("tidewise", "launcher v2");
  EXPECT_FALSE(tdw::CheckLauncherFiles(request));
  EXPECT_TRUE(server.requests().empty());
}

TEST(LauncherFilesCheckGlobals, TakesTheProgramFolderAndProxy) {
  const QString savedFolder = params.exeFolder;
  const TPROXY savedProxy = proxy.get();
  params.exeFolder = "/opt/tidewise/";
  TPROXY p;
  p.useProxy = true;
  p.proxyHost = "proxy.local";
  p.proxyPort = 3128;
  p.proxyUserName = "joe";
  p.proxyPassword = "pw";
  p.proxyBasicAuth = true;
  proxy.set(p);
  const auto request = tdw::LauncherUpdateRequestFromGlobals();
  params.exeFolder = savedFolder;
  proxy.set(savedProxy);
  EXPECT_EQ(request.programFolder, "/opt/tidewise/");
  EXPECT_TRUE(request.useProxy);
  EXPECT_EQ(request.proxyHost, "proxy.local");
  EXPECT_EQ(request.proxyPort, 3128);
  EXPECT_EQ(request.proxyUserName, "joe");
  EXPECT_EQ(request.proxyPassword, "pw");
  EXPECT_TRUE(request.proxyBasicAuth);
  EXPECT_EQ(request.baseUrl, tdw::LauncherUpdateBaseUrl());
}

TEST(LauncherFilesCheckUrl, PointsAtTheUpdateServer) {
  EXPECT_TRUE(tdw::LauncherUpdateBaseUrl().endsWith("/updates-tdw-launcher"));
  EXPECT_TRUE(tdw::LauncherUpdateBaseUrl().startsWith("http://"));
}

}  // namespace
