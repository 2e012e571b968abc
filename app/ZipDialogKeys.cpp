/*
 * Turns a key on the zip dialog into its result; a focusedButton of 0 means no button has focus,
 * so Enter falls back to the request's default.
 */
#include "app/ZipDialogKeys.h"

namespace vorn {

int ZipDialogAnswer(const TZipDialogRequest& request, TZipDialogKey key, int focusedButton) {
  switch (key) {
    case TZipDialogKey::Enter: return focusedButton != 0 ? focusedButton : request.DefaultResult;
    case TZipDialogKey::Escape: return request.EscapeResult;
    case TZipDialogKey::CloseFrame: break;
  }
  return ZdrCancel;
}

}  // namespace vorn
