/*
 * Shows a zip component request as a modal dialog built from the request: an information icon for
 * the information kind, wrapping text, a masked edit for the password kind, and a row of buttons
 * that each end the dialog with their own result. Execute builds the window, centres it on the
 * primary screen, queues one beep for the information kind and runs it modally. For the password
 * kind it then copies the typed text back. Return, Enter, Escape and closing by the frame each get
 * their result from ZipDialogAnswer, so the key rules live outside this file.
 */
#include "app/qt/ZipDialogBox.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "app/ZipDialogKeys.h"

namespace vorn {

namespace {

// The keys and the frame answer as app/ZipDialogKeys.h says.
class ZipDialogWindow : public QDialog {
 public:
  ZipDialogWindow(const TZipDialogRequest& request) : request_(request) {
    setWindowTitle(QString::fromStdString(request.Title));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    if (request.Kind == TZipDialogKind::Information) {
      auto* icon = new QLabel;
      icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
      row->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* text = new QLabel(QString::fromStdString(request.Text));
    text->setWordWrap(true);
    // The text wraps at half the screen's width at most.
    if (const QScreen* screen = QApplication::primaryScreen()) {
      // For example, an available width of 1920 lets the text grow to 960 pixels before it wraps.
      text->setMaximumWidth(screen->availableGeometry().width() / 2);
    }
    row->addWidget(text, 1);
    column->addLayout(row);
    if (request.Kind == TZipDialogKind::Password) {
      edit_ = new QLineEdit;
      edit_->setEchoMode(QLineEdit::Password);
      // The edit refuses input beyond the length that the request allows.
      edit_->setMaxLength(request.MaxPasswordLength);
      column->addWidget(edit_);
    }
    auto* buttons = new QHBoxLayout;
    QPushButton* defaultButton = nullptr;
    buttons->addStretch();
    for (const TZipDialogButton& button : request.Buttons) {
      auto* push = new QPushButton(QString::fromStdString(button.Caption));
      // With auto-default off, a focused button does not take Return itself, so the key reaches
      // keyPressEvent below.
      push->setAutoDefault(false);
      const int result = button.Result;
      results_[push] = result;
      // If several buttons carry DefaultResult, the last one gets the focus; if none does, no
      // button is focused.
      if (result == request.DefaultResult) defaultButton = push;
      // done(result) makes exec() in Execute return this button's result.
      connect(push, &QPushButton::clicked, this, [this, result] { done(result); });
      buttons->addWidget(push);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    // The focus starts on the edit, else on the default button.
    if (edit_) {
      edit_->setFocus();
    } else if (defaultButton) {
      defaultButton->setFocus();
    }
  }

  std::string Password() const { return edit_ ? edit_->text().toStdString() : std::string(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      // The focused button's result is passed, or 0 when focus is on the edit or elsewhere.
      const auto focused = results_.find(focusWidget());
      done(ZipDialogAnswer(request_, TZipDialogKey::Enter, focused == results_.end() ? 0 : focused->second));
    } else if (event->key() == Qt::Key_Escape) {
      done(ZipDialogAnswer(request_, TZipDialogKey::Escape));
    } else {
      QDialog::keyPressEvent(event);
    }
  }
  // Every reject path, including the frame's close button, gets the CloseFrame answer.
  void reject() override { done(ZipDialogAnswer(request_, TZipDialogKey::CloseFrame)); }

 private:
  TZipDialogRequest request_;
  std::map<const QWidget*, int> results_;  // each button's result
  QLineEdit* edit_ = nullptr;
};

}  // namespace

int ZipDialogBox::Execute(const TZipDialogRequest& request, std::string& password) {
  ZipDialogWindow dialog(request);
  dialog.adjustSize();
  if (QScreen* screen = QApplication::primaryScreen()) {
    // The rect centre is local to the dialog. With a screen centre of (960,540) and a 400×200
    // dialog, the centre is (199,99), so the dialog moves to (761,441).
    dialog.move(screen->availableGeometry().center() - dialog.rect().center());
  }
  // The error dialog sounds as an information box does when it opens; the
  // password dialog is silent.
  if (request.Kind == TZipDialogKind::Information) {
    // Queued with the dialog as context, the beep fires once exec's loop runs, as the dialog
    // opens. A recorder passed at construction replaces the desktop bell.
    QTimer::singleShot(0, &dialog, [this] { (sounds_ ? *sounds_ : desktopSounds_).InformationBeep(); });
  }
  const int result = dialog.exec();
  // Other kinds leave the caller's password string untouched.
  if (request.Kind == TZipDialogKind::Password) password = dialog.Password();
  return result;
}

void DesktopSounds::InformationBeep() { QApplication::beep(); }

std::string ZipDialogBox::ApplicationTitle() const { return QApplication::applicationName().toStdString(); }

}  // namespace vorn
