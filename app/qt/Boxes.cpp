// Modal message boxes.
#include "app/qt/Boxes.h"

#include <QPushButton>

#include "platform/Shell.h"

namespace vorn {

void ShowModalBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
  // No parent: the box is centred on the screen, not on a window.
  QMessageBox box(icon, caption, text, QMessageBox::Ok);
  // OK is both the default and the Escape button, so Return, Escape and a click on OK all close
  // the box the same way.
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

void ShowMessageBox(MessageBoxKind kind, const std::string& text) {
  // Only the Error kind gets the critical icon; every other kind gets the information icon, and
  // the caption comes from MessageBoxCaption.
  ShowModalBox(kind == MessageBoxKind::Error ? QMessageBox::Critical : QMessageBox::Information,
               QString::fromUtf8(MessageBoxCaption(kind)), QString::fromStdString(text));
}

void ShowExceptionBox(const std::string& message) {
  // The full-stop rule is applied here, to whatever message the caller passes.
  ShowModalBox(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle),
               QString::fromStdString(WithFullStop(message)));
}

bool AskRetryBox(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(ApplicationTitle), QString::fromStdString(text));
  QPushButton* retry = box.addButton(QStringLiteral("Riprova"), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Annulla"), QMessageBox::RejectRole);
  box.setDefaultButton(retry);
  box.setEscapeButton(cancel);
  // clickedButton is the button that closed the box, and Escape closes it through Annulla, so only
  // a press of Riprova returns true.
  box.exec();
  return box.clickedButton() == retry;
}

ShellMessageBoxes::ShellMessageBoxes() {
  // The presenter stays installed for this object's lifetime; the destructor installs null in its
  // place, which the header ties to messages going back to standard error.
  SetShellMessagePresenter([](const std::string& caption, const std::string& text) {
    ShowModalBox(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text));
  });
}

ShellMessageBoxes::~ShellMessageBoxes() { SetShellMessagePresenter(nullptr); }

}  // namespace vorn
