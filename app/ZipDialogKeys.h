// How the zip component's dialog box answers the keyboard and its frame,
// whatever draws it: Enter presses the button that has the focus, or the
// request's default button when none has it (the password edit has it);
// Escape gives the request's Escape answer; closing the frame gives
// ZdrCancel. A click on a button gives that button's result.
#pragma once

#include "zip/ZipDialog.h"

namespace vorn {

enum class TZipDialogKey { Enter, Escape, CloseFrame };

// focusedButton: the result of the button that has the focus; 0 when no
// button has it.
int ZipDialogAnswer(const TZipDialogRequest& request, TZipDialogKey key, int focusedButton = 0);

}  // namespace vorn
