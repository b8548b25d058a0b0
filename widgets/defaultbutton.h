// Which push button Enter runs in a dialog.
//
// Qt lets a focused push button take Enter, and a dialog without a default button makes the first push
// button of its focus chain the default when it shows: Enter in a list then ran whatever button came
// first (in Ship Info the port list's Export). These fix the dialog's answer to Enter once, when the
// dialog is built (after its last button). UI thread only.
#pragma once

class QPushButton;
class QWidget;

namespace tdw {

// Enter in button's window runs button, the default, unless another push button has the focus: that one
// takes Enter (and Space) itself, as a focused button does everywhere.
void MakeDefaultButton(QPushButton* button);
// A window whose buttons Enter must not run: none of them is or becomes the default.
void NoDefaultButton(QWidget* window);

}  // namespace tdw
