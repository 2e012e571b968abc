// The access dialog: what it leaves in EnteredPassword for each way of
// closing it, and its layout.
#include "app/qt/PasswordDialog.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "tests/app/qt/QtTestSupport.h"

namespace vorn {
namespace {

class FrmPassWordTest : public test::QtTest {
 protected:

  // Sends a key to the widget with the focus, as the keyboard would.
  static void PressKey(QWidget* dialog, int key) {
    // The key goes to the focused child first, so the line edit and the default button see it as a
    // typed key would; with nothing focused, the dialog itself gets it.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
  }

  // Shows the dialog modally; while it is up, action works on it.
  int ShowWith(const std::function<void(TFrmPassWord&)>& action) {
    // While exec() runs, the answerer calls back with the modal widget it found; the check ties
    // the action to this fixture's dialog.
    test::QtModalAnswerer answerer([&](QWidget* modal) {
      ASSERT_EQ(modal, &dialog);
      action(dialog);
    });
    const int result = dialog.exec();
    // Exactly one modal is answered per show, so the action must end this dialog and bring up no
    // other.
    EXPECT_EQ(answerer.DialogsAnswered(), 1);
    return result;
  }

  // The loop tests reuse this one dialog across several shows, so each show must reset what the
  // previous one left.
  TFrmPassWord dialog;
};

TEST_F(FrmPassWordTest, TypedTextAndEnterGiveThePassword) {
  const int result = ShowWith([](TFrmPassWord& d) {
    d.Password->insert(QStringLiteral("quimbel"));
    PressKey(&d, Qt::Key_Return);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(EnteredPassword, "quimbel");
}

TEST_F(FrmPassWordTest, TextIsKeptExactlyAsTyped) {
  // The samples have a trailing space, capitals, a leading space and a non-ASCII letter; each is
  // compared byte for byte with its UTF-8 text, so there is no trimming or case folding between
  // the field and EnteredPassword.
  for (const char* typed : {"quimbel ", "QUIMBEL", " quimbel", "città"}) {
    ShowWith([typed](TFrmPassWord& d) {
      d.Password->insert(QString::fromUtf8(typed));
      d.OKBtn->click();
    });
    EXPECT_EQ(EnteredPassword, typed);
  }
}

TEST_F(FrmPassWordTest, ShowingEmptiesTheFieldAndThePassword) {
  // Both stale values are set before exec(); the checks in the action show they are cleared as the
  // dialog appears, before anything is typed.
  EnteredPassword = "left over";
  dialog.Password->setText(QStringLiteral("old text"));
  ShowWith([](TFrmPassWord& d) {
    EXPECT_TRUE(d.Password->text().isEmpty());
    EXPECT_TRUE(EnteredPassword.empty());
    EXPECT_EQ(d.focusWidget(), d.Password);
    d.OKBtn->click();
  });
  // OK on the emptied field gives an empty password, not the leftover.
  EXPECT_EQ(EnteredPassword, "");
}

TEST_F(FrmPassWordTest, EscapePressesAnnulla) {
  bool cancelPressed = false;
  // The connection records whether Escape goes through the Annulla button's clicked signal rather
  // than only rejecting the dialog.
  QObject::connect(dialog.CancelBtn, &QPushButton::clicked, [&] { cancelPressed = true; });
  const int result = ShowWith([](TFrmPassWord& d) {
    d.Password->insert(QStringLiteral("quimbel"));
    PressKey(&d, Qt::Key_Escape);
  });
  EXPECT_TRUE(cancelPressed);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(EnteredPassword, "");
}

TEST_F(FrmPassWordTest, AnnullaAfterAnEarlierOkEmptiesThePassword) {
  ShowWith([](TFrmPassWord& d) {
    d.Password->insert(QStringLiteral("quimbel"));
    d.OKBtn->click();
  });
  // OK has stored the typed text; the next lines show that Annulla alone empties it again.
  ASSERT_EQ(EnteredPassword, "quimbel");
  // Cancelling directly, without a new show, still clears it.
  dialog.CancelBtnClick();
  EXPECT_EQ(EnteredPassword, "");
}

TEST_F(FrmPassWordTest, CloseButtonLeavesThePasswordEmpty) {
  bool okPressed = false;
  bool cancelPressed = false;
  QObject::connect(dialog.OKBtn, &QPushButton::clicked, [&] { okPressed = true; });
  QObject::connect(dialog.CancelBtn, &QPushButton::clicked, [&] { cancelPressed = true; });
  ShowWith([](TFrmPassWord& d) {
    d.Password->insert(QStringLiteral("quimbel"));
    // close() is the frame's way out: it clicks neither button, and the typed text still does not
    // reach EnteredPassword.
    d.close();
  });
  EXPECT_FALSE(okPressed);
  EXPECT_FALSE(cancelPressed);
  EXPECT_EQ(EnteredPassword, "");
}

TEST_F(FrmPassWordTest, LayoutCaptionsAndTabOrder) {
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Password Dialog"));
  EXPECT_EQ(dialog.size(), QSize(243, 98));
  // Equal minimum and maximum sizes keep the user from resizing the dialog.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // fixed size

  EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Digitare password:"));
  EXPECT_EQ(dialog.Label1->geometry(), QRect(8, 9, 90, 13));
  EXPECT_EQ(dialog.Password->geometry(), QRect(8, 27, 217, 21));
  EXPECT_EQ(dialog.OKBtn->text(), QStringLiteral("OK"));
  EXPECT_EQ(dialog.OKBtn->geometry(), QRect(70, 59, 75, 25));
  EXPECT_TRUE(dialog.OKBtn->isDefault());
  EXPECT_EQ(dialog.CancelBtn->text(), QStringLiteral("Annulla"));
  EXPECT_EQ(dialog.CancelBtn->geometry(), QRect(150, 59, 75, 25));

  // Tab from the field reaches OK and then Annulla; only these two links of the chain are checked.
  EXPECT_EQ(dialog.Password->nextInFocusChain(), dialog.OKBtn);
  EXPECT_EQ(dialog.OKBtn->nextInFocusChain(), dialog.CancelBtn);
}

TEST_F(FrmPassWordTest, TypedCharactersAreShownAsAsterisks) {
  EXPECT_EQ(dialog.Password->echoMode(), QLineEdit::Password);
  // The echo mode hides the text, and the style hint gives the mask character, checked as '*' for
  // the style in use.
  EXPECT_EQ(dialog.Password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, dialog.Password),
            '*');
}

TEST_F(FrmPassWordTest, ItIsCentredOnTheScreen) {
  ShowWith([](TFrmPassWord& d) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Within one pixel, which allows for rounding when an odd size difference between frame and
    // screen is halved.
    EXPECT_LE(std::abs(d.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(d.frameGeometry().center().y() - screen.center().y()), 1);
    d.CancelBtn->click();
  });
}

}  // namespace
}  // namespace vorn
