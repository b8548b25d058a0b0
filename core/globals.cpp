#include "core/globals.h"

#include "platform/programfolder.h"
#include "tdw_build_settings.h"

// The records are defined here together, in one unit, so that their construction order is fixed.
TPARAMS params;
TSETTINGS settings;
tdw::SharedRecord<TPROXY> proxy;

namespace {
// The program folder's paths follow params.exeFolder from the first statement of main on.
[[maybe_unused]] const bool programFolderHandedOver = (tdw::setProgramFolderText(&params.exeFolder), true);
}  // namespace

namespace tdw {

std::mutex& sharedTextMutex() {
  // std::mutex has a constexpr constructor: it is ready before any dynamic initialisation runs.
  static constinit std::mutex mutex;
  return mutex;
}

QString SharedText::get() const {
  std::lock_guard lock(sharedTextMutex());
  return value_;
}

void SharedText::set(QString s) {
  {
    std::lock_guard lock(sharedTextMutex());
    value_.swap(s);
  }
  // s holds the old text here and is released without the lock.
}

QString SharedText::exchange(QString s) {
  std::lock_guard lock(sharedTextMutex());
  value_.swap(s);
  return s;
}

QString DefaultUserName() { return QString::fromUtf8(build::DefaultUser); }
QString DefaultPrimaryServer() { return QString::fromUtf8(build::PrimaryServer); }
QString DefaultBackupServer() { return QString::fromUtf8(build::BackupServer); }

}  // namespace tdw

std::optional<std::int32_t> SatDelayHours(std::int32_t index) {
  switch (index) {
    case 0: return 3;
    case 1: return 6;
    case 2: return 12;
    case 3: return 24;
    default: return std::nullopt;
  }
}
