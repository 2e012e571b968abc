// The access dialog.
#include "app/qt/PasswordDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "app/Layout.h"
#include "app/qt/Fonts.h"
#include "app/qt/LayoutWidgets.h"

namespace vorn {

namespace {

// Masks typed characters with "*" whatever the style's own mask character.
class AsteriskStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Only the mask character is replaced; every other hint falls through to the wrapped style.
    if (hint == SH_LineEdit_PasswordCharacter) return u'*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

TFrmPassWord::TFrmPassWord(QWidget* parent) : QDialog(parent) {
  const WindowLayout& layout = PasswordDialogLayout();
  LaidOutWindow controls = BuildWindow(this, layout);
  Label1 = controls.As<QLabel>("Label1");
  Password = controls.As<QLineEdit>("Password");
  OKBtn = controls.As<QPushButton>("OKBtn");
  CancelBtn = controls.As<QPushButton>("CancelBtn");

  // The style is parented to the edit so it is deleted with it, since setStyle does not take
  // ownership.
  auto* asterisks = new AsteriskStyle;
  asterisks->setParent(Password);
  Password->setStyle(asterisks);

  connect(OKBtn, &QPushButton::clicked, this, &TFrmPassWord::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TFrmPassWord::CancelBtnClick);
}

// The core handler sees the typed text before accept ends the exec() loop of ShowModal.
void TFrmPassWord::OKBtnClick() {
  PasswordOKBtnClick(Password->text().toStdString());
  accept();
}

void TFrmPassWord::CancelBtnClick() {
  PasswordCancelBtnClick();
  reject();
}

// The field is cleared before the core's show handler runs, so each showing starts empty.
void TFrmPassWord::FormShow() {
  Password->clear();
  Password->setFocus();
  PasswordFormShow();
}

void TFrmPassWord::showEvent(QShowEvent* event) {
  // Spontaneous shows come from the window system, for example a restore after minimising. Only
  // the dialog's own show centres it and empties the field, so a restore keeps what was typed.
  if (!event->spontaneous()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    FormShow();
  }
  QDialog::showEvent(event);
}

void TFrmPassWord::keyPressEvent(QKeyEvent* event) {
  // Escape presses the cancel button rather than just dismissing the dialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // click() emits clicked, so CancelBtnClick runs the core handler and then reject. Escape with
    // a modifier goes to QDialog, which rejects without the core handler.
    CancelBtn->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vorn
