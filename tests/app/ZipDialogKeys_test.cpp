// The zip component's dialog box and the keyboard: what Enter, Escape and
// the frame answer for each button set, with and without a focused button.
#include "app/ZipDialogKeys.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// One row of the table: a button set, the key pressed and the result of the focused button; Name
// becomes the suffix of the test's name.
struct KeyCase {
  const char* Name;
  TZipDialogButtons Buttons;
  TZipDialogKey Key;
  int Focused;  // the focused button's result; 0: none (the password edit)
  int Expected;
};

class ZipDialogKeysTest : public ::testing::TestWithParam<KeyCase> {};

// The request's Enter and Escape results come from the same button-set helpers the dialog uses, so
// each row checks the helpers and ZipDialogAnswer together. For example, with Yes and No and Yes
// focused, Escape must still give No.
TEST_P(ZipDialogKeysTest, AnswersAsTheButtonsAndTheFocusSay) {
  const KeyCase& c = GetParam();
  TZipDialogRequest request;
  request.DefaultResult = ZipDialogDefaultResult(c.Buttons);
  request.EscapeResult = ZipDialogEscapeResult(c.Buttons);
  EXPECT_EQ(ZipDialogAnswer(request, c.Key, c.Focused), c.Expected);
}

// The rows also cover OK alone: Escape answers OK, but the frame's close button answers Cancel, a
// result that set has no button for.
INSTANTIATE_TEST_SUITE_P(
    Keys, ZipDialogKeysTest,
    ::testing::Values(KeyCase{"OkEnter", ZdbOK, TZipDialogKey::Enter, 0, ZdrOK},
                      KeyCase{"OkEscape", ZdbOK, TZipDialogKey::Escape, ZdrOK, ZdrOK},
                      KeyCase{"OkFrame", ZdbOK, TZipDialogKey::CloseFrame, ZdrOK, ZdrCancel},
                      KeyCase{"YesNoEnterOnTheDefault", ZdbYes | ZdbNo, TZipDialogKey::Enter, ZdrYes, ZdrYes},
                      KeyCase{"YesNoEnterOnNo", ZdbYes | ZdbNo, TZipDialogKey::Enter, ZdrNo, ZdrNo},
                      KeyCase{"YesNoEscapeOnYes", ZdbYes | ZdbNo, TZipDialogKey::Escape, ZdrYes, ZdrNo},
                      KeyCase{"RetryCancelEnter", ZdbRetry | ZdbCancel, TZipDialogKey::Enter, 0, ZdrRetry},
                      KeyCase{"PasswordEnterInTheEdit", ZdbOK | ZdbCancel | ZdbAll, TZipDialogKey::Enter, 0, ZdrOK},
                      KeyCase{"PasswordEnterOnCancel", ZdbOK | ZdbCancel | ZdbAll, TZipDialogKey::Enter, ZdrCancel,
                              ZdrCancel},
                      KeyCase{"PasswordEscape", ZdbOK | ZdbCancel | ZdbAll, TZipDialogKey::Escape, 0, ZdrCancel}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace vorn
