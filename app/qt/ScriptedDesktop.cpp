// The scripted run's primitives in Qt.
#include "app/qt/ScriptedDesktop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/qt/MainWindow.h"
#include "app/qt/PasswordDialog.h"

namespace vorn {

QtScriptedDesktop::QtScriptedDesktop(QtSetup_ZAV& window, TFrmPassWord& dialog) : window_(window), dialog_(dialog) {}

TScriptedModal QtScriptedDesktop::ActiveModal() {
  // Returns an empty TScriptedModal when no dialog is modal and visible.
  auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (!modal || !modal->isVisible()) return {};
  // A new dialog, or one seen after modal_ was nulled by its deletion, gets the next number. For
  // example, a box polled twice keeps Id 1 and the box after it gets 2.
  if (modal != modal_) {
    modal_ = modal;
    ++modalId_;
  }
  TScriptedModal found;
  found.Id = modalId_;
  found.Caption = modal->windowTitle().toStdString();
  // The access dialog is recognised by identity, a QMessageBox gives its main text, and any other
  // dialog gives every label's text, empty ones included.
  if (modal == &dialog_) {
    found.Kind = TScriptedModalKind::AccessDialog;
  } else if (const auto* box = qobject_cast<QMessageBox*>(modal)) {
    found.Kind = TScriptedModalKind::Box;
    found.Texts.push_back(box->text().toStdString());
  } else {
    for (const QLabel* label : modal->findChildren<QLabel*>()) found.Texts.push_back(label->text().toStdString());
  }
  return found;
}

void QtScriptedDesktop::TypeAndConfirm(const std::string& password) {
  // Clicking OK runs OKBtnClick, which hands the text to the core and accepts.
  dialog_.Password->setText(QString::fromStdString(password));
  dialog_.OKBtn->click();
}

void QtScriptedDesktop::Cancel() { dialog_.CancelBtn->click(); }

void QtScriptedDesktop::PressOk() {
  // Only a QMessageBox with an Ok button is clicked directly; anything else gets a Return key.
  if (auto* box = qobject_cast<QMessageBox*>(modal_.data())) {
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
      return;
    }
  }
  PressEnter();
}

void QtScriptedDesktop::PressEnter() {
  // modal_ is null until ActiveModal has found a dialog, and again after that dialog is deleted.
  if (!modal_) return;
  // The key goes to the focused widget, so a focused button or the dialog's default-button
  // handling answers it.
  QWidget* target = modal_->focusWidget() ? modal_->focusWidget() : modal_.data();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
}

void QtScriptedDesktop::CloseByFrame() {
  // reject is what closing by the frame does.
  if (modal_) modal_->reject();
}

bool QtScriptedDesktop::MainWindowShown() const { return window_.isVisible(); }

void QtScriptedDesktop::Click(TStepButton button) { window_.ButtonOf(button)->click(); }

bool QtScriptedDesktop::SavePicture(const std::string& file) {
  return window_.grab().save(QString::fromStdString(file), "PNG");
}

void QtScriptedDesktop::Every(int intervalMs, std::function<void()> tick) {
  // Each timer is parented to this object and is never stopped, so it ticks until the desktop
  // object is destroyed.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, std::move(tick));
  timer->start(intervalMs);
}

// Runs the action on a later pass of the event loop, after the events already pending.
void QtScriptedDesktop::Soon(std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); }

}  // namespace vorn
