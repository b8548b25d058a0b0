// The selection command: the show filter's Selection button opens the selection window. While the
// window is open the poll countdown pauses; afterwards the button shows how many vessels are
// selected and, when the chart shows the selected vessels only, the show filter is applied again so
// that the chart follows the new selection.
#include "mainwindow/frmmain.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>

#include "core/translator.h"
#include "mainwindow/mainstate.h"
#include "platform/checkedformat.h"
#include "platform/modal.h"
#include "tools/frmselection.h"

void TfrmMain::InstallSelectionCommand() {
  connect(btnSelection, &QPushButton::clicked, this, [this] { actSelectionExecute(); });
}

void TfrmMain::actSelectionExecute() {
  const tdw::PausedPolls paused;
  if (frmSelection) tdw::ShowModal(*frmSelection);
  QCoreApplication::processEvents();
  ShowSelectionCount();
  if (chkSelection->isChecked()) actShowSelectedOnlyExecute();
}

void TfrmMain::ShowSelectionCount() {
  // The format comes from the language file, so it is filled in by the checked formatter.
  btnSelection->setText(tdw::FormatChecked(translateText(QStringLiteral("fBtnSelection")),
                                           {QString::number(frmSelection ? frmSelection->SelectedCount : 0)}));
}
