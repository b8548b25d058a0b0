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

// Enter anywhere in button's window runs button: it is the default, and no other push button of the
// window takes Enter when it has the focus (Space still presses a focused button).
void MakeDefaultButton(QPushButton* button);
// A window whose buttons Enter must not run: none of them is or becomes the default.
void NoDefaultButton(QWidget* window);

}  // namespace tdw
