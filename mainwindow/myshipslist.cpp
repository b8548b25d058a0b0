#include "mainwindow/myshipslist.h"

#include "core/vessels.h"
#include "mainwindow/vesseldetails.h"
#include "platform/color.h"
#include "platform/fonts.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QTreeWidgetItem>

void FillMyShipsList(QListWidget* list, const QTreeWidgetItem* group) {
  if (!list) return;
  list->hide();
  list->clear();
  if (group) {
    for (int i = 0; i < group->childCount(); ++i) {
      const QTreeWidgetItem* node = group->child(i);
      TMyShipRecord* record = MyShipRecordOf(node);
      auto* item = new QListWidgetItem(node->text(0), list);
      if (!record) continue;
      const CVessel* v = vessels ? vessels->Find(record->MMSI) : nullptr;
      record->inStore = v ? 1 : 0;
      if (v && record->IMO == 0) record->IMO = v->IMO;
      item->setData(kMyShipsListMmsiRole, record->MMSI);
      item->setData(kMyShipsListImoRole, record->IMO);
      item->setData(kMyShipsListInStoreRole, record->inStore);
    }
  }
  list->show();
  list->viewport()->update();
}

namespace {

std::optional<TMyShipRecord> RecordOfRow(const QModelIndex& index) {
  const QVariant mmsi = index.data(kMyShipsListMmsiRole);
  if (!mmsi.isValid()) return std::nullopt;
  TMyShipRecord r;
  r.MMSI = mmsi.toUInt();
  r.IMO = index.data(kMyShipsListImoRole).toUInt();
  r.inStore = static_cast<std::uint8_t>(index.data(kMyShipsListInStoreRole).toUInt());
  return r;
}

}  // namespace

std::optional<TMyShipRecord> MyShipsListRecord(const QListWidget* list, int row) {
  if (!list || row < 0 || row >= list->count()) return std::nullopt;
  return RecordOfRow(list->model()->index(row, 0));
}

void TMyShipsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const TMyShipRecord record = RecordOfRow(index).value_or(TMyShipRecord{});
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const TMyShipRow row = MyShipRowLook(index.data(Qt::DisplayRole).toString(), record, selected);
  const QRect r = option.rect;
  painter->save();
  painter->fillRect(r, tdw::winColorToQColor(row.background));

  const QFont first = tdw::makeFont(QStringLiteral("Tahoma"), 8, row.bold);
  QFont second = tdw::makeFont(QStringLiteral("Tahoma"), 7, row.bold, true);
  painter->setFont(first);
  painter->setPen(Qt::black);
  const QFontMetrics fm(first);
  painter->drawText(QPoint(r.left() + 2, r.top() + fm.ascent()), row.first);
  painter->setFont(second);
  painter->setPen(tdw::winColorToQColor(kMyShipSecondLineColor));
  const QFontMetrics sm(second);
  painter->drawText(QPoint(r.left() + 2, r.top() + fm.height() + sm.ascent()), row.second);
  painter->setPen(tdw::winColorToQColor(kMyShipRuleColor));
  const int ruleY = r.top() + r.height() - 2;
  painter->drawLine(r.left(), ruleY, r.right(), ruleY);
  painter->restore();
}

QSize TMyShipsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  s.setHeight(kRowHeight);
  return s;
}
