/*
 * Serves seven 16-pixel pictures by index from one table that is filled on first use. AlphaImage16
 * maps an index to its slot in kIndices, loads the whole table on the first call, and returns that
 * slot's pixmap. AlphaIcon16 wraps the result as an icon. ResetAlphaImages16 swaps in an empty
 * table so that the next call loads again.
 */
#include "widgets/alphaimages.h"

#include "core/datatables.h"
#include "core/tgzcontainer.h"
#include "core/inifiles.h"
#include "platform/guarded.h"

#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace tdw {

namespace {

// Each index's position here is its slot: 36 is slot 1, and an index not listed, such as 32, gets
// no slot.
constexpr std::array<int, 7> kIndices = {31, 36, 37, 38, 39, 41, 45};

struct List {
  bool loaded = false;
  std::array<QPixmap, kIndices.size()> pictures;
};

List& list() {
  static List l;  // UI thread only
  return l;
}

std::optional<std::size_t> slotOf(int index) {
  for (std::size_t i = 0; i < kIndices.size(); ++i)
    if (kIndices[i] == index) return i;
  return std::nullopt;
}

void load(List& l) {
  // Set before reading, so a json.dat that fails to open is not tried again on every call; only
  // ResetAlphaImages16 clears it.
  l.loaded = true;
  std::unique_ptr<TTGZContainer> container;
  // No pictures: the buttons show their text alone.
  if (!tdw::swallowed("button pictures: json.dat", [&] {
        container = std::make_unique<TTGZContainer>(ProgramFilePath(QStringLiteral("json.dat")), true);
      }))
    return;
  for (std::size_t i = 0; i < kIndices.size(); ++i) {
    QImage image;
    LoadGraphicFromResource(image, QStringLiteral("ICON16_%1").arg(kIndices[i]), container.get());
    // A picture that stays null leaves its slot a null pixmap, which AlphaImage16 returns as it
    // is.
    if (image.isNull()) continue;
    // Any other size is stretched without keeping the aspect: 32 x 24 becomes 16 x 16.
    if (image.size() != QSize(16, 16)) image = image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    l.pictures[i] = QPixmap::fromImage(image);
  }
}

}  // namespace

QPixmap AlphaImage16(int index) {
  const auto slot = slotOf(index);
  // Unknown indices return before the table is touched, so they never start a load.
  if (!slot) return {};
  List& l = list();
  if (!l.loaded) load(l);
  return l.pictures[*slot];
}

QIcon AlphaIcon16(int index) {
  const QPixmap p = AlphaImage16(index);
  return p.isNull() ? QIcon() : QIcon(p);
}

void ResetAlphaImages16() { list() = List{}; }

}  // namespace tdw
