// libFuzzer target: an update list with its signature file and the start command it names, as both programs
// read them. The input is split at its first NUL byte: the list before it, the signature file after it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launcher/startcommand.h"
#include "platform/signature.h"
#include "platform/updatelist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  const std::string_view body = all.substr(0, nul);
  const std::string_view sigFile = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);

  for (const auto kind : {tdw::UpdateListKind::Pairs, tdw::UpdateListKind::WithHeader}) {
    tdw::UpdateList list;
    QString error;
    tdw::parseUpdateList(kind, body, list, error);
    if (kind == tdw::UpdateListKind::WithHeader) {
      tdw::launcher::SplitStartCommand(list.startCommand);
      tdw::launcher::PlanStart(QStringLiteral("/nonexistent-folder/"), list.startCommand);
    }
  }
  tdw::UpdateListManifest manifest;
  std::string signature;
  QString error;
  if (tdw::parseUpdateSignatureFile(sigFile, manifest, signature, error)) {
    const std::string message = tdw::updateListSignedMessage(tdw::UpdateListKind::Pairs, manifest, body);
    // A fixed public key: verification must refuse, never crash.
    tdw::verifyEd25519(message, signature, "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  }
  return 0;
}
