// The main window in Qt.
#include "app/qt/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTextCursor>
#include <stdexcept>

#include "app/Layout.h"
#include "app/qt/Boxes.h"
#include "app/qt/Logo.h"

namespace vorn {

// layout_ is built in the initialiser, so every control exists before the body looks them up by
// name.
QtSetup_ZAV::QtSetup_ZAV(QWidget* parent) : QWidget(parent), layout_(BuildWindow(this, MainWindowLayout())) {
  setWindowIcon(DrawWindowIcon());

  BtnAvanti = layout_.As<QPushButton>("BtnAvanti");
  Button3 = layout_.As<QPushButton>("Button3");
  BtnDBE = layout_.As<QPushButton>("BtnDBE");
  BtnZAV = layout_.As<QPushButton>("BtnZAV");
  BtnAlias = layout_.As<QPushButton>("BtnAlias");
  MemoSpace = layout_.As<QPlainTextEdit>("MemoSpace");
  barrazza_ = layout_.As<ProgressBar>("Barrazza");
  barrazzaTotale_ = layout_.As<ProgressBar>("BarrazzaTotale");
  StatusBar1 = layout_.As<QStatusBar>("StatusBar1");
  Image1 = layout_.As<QLabel>("Image1");
  AllineaVersione = layout_.As<QPushButton>("AllineaVersione");
  // The two panels made for the status bar entry; at throws if the layout made fewer.
  statusPanels_ = {layout_.StatusPanels().at(0), layout_.StatusPanels().at(1)};

  for (QPushButton* button : {BtnAvanti, Button3, BtnDBE, BtnZAV, BtnAlias, AllineaVersione}) {
    // With auto-default off, Return never goes to a default button; the event filter below turns
    // Return on the focused button into a click instead.
    button->setAutoDefault(false);
    button->installEventFilter(this);
  }
  BtnAvanti->setFocus();

  // Every button in the table is connected, the exit button included; name views the layout's
  // string, which must outlive the connection.
  for (const ControlLayout& control : MainWindowLayout().Controls) {
    if (control.Kind != ControlKind::Button) continue;
    const std::string_view name = control.Name;
    connect(layout_.As<QPushButton>(name), &QPushButton::clicked, this, [this, name] { ButtonClicked(name); });
  }
}

// Restores the override cursor if this window set one, so the hourglass does not outlive it.
QtSetup_ZAV::~QtSetup_ZAV() { SetHourglass(false); }

QPushButton* QtSetup_ZAV::ButtonOf(TStepButton button) const { return layout_.As<QPushButton>(ButtonName(button)); }

// The window's own events ------------------------------------------------------

void QtSetup_ZAV::showEvent(QShowEvent* event) {
  // A spontaneous show is the window coming back after a minimise.
  if (!event->spontaneous()) {
    // Centred only on the first non-spontaneous show; Shown itself ignores every show after its
    // first.
    if (!centred_) {
      centred_ = true;
      CentreOnScreen();
    }
    Shown();
  }
  QWidget::showEvent(event);
}

void QtSetup_ZAV::CentreOnScreen() {
  // With no primary screen the window stays where it is; the frame rather than the client area is
  // centred, so the title bar is counted.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void QtSetup_ZAV::QueueQuit() {
  // Queued, so that the message loop ends when it next runs; exit, not quit,
  // so that no window is asked again whether it may close.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                            Qt::QueuedConnection);
}

void QtSetup_ZAV::closeEvent(QCloseEvent* event) {
  // CloseRequested always asks the program to end; while a step runs the close is refused, and the
  // quit follows once the step returns.
  if (CloseRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void QtSetup_ZAV::resizeEvent(QResizeEvent* event) {
  // The controls are re-placed for the new client size on every resize.
  layout_.Apply(event->size());
  QWidget::resizeEvent(event);
}

// Return and Enter press the focused button, as Space does (a button outside
// a dialog ignores them otherwise).
bool QtSetup_ZAV::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QPushButton*>(watched);
    // The keypad flag is masked off so keypad Enter counts too; any other modifier lets the key
    // through unhandled.
    if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // An auto-repeated key is swallowed without a click, so holding Return presses the button
      // only once.
      if (!key->isAutoRepeat()) button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// What the steps write to ---------------------------------------------------

std::string QtSetup_ZAV::ButtonCaption(TStepButton button) const { return ButtonOf(button)->text().toStdString(); }

void QtSetup_ZAV::SetButtonCaption(TStepButton button, const std::string& caption) {
  ButtonOf(button)->setText(QString::fromStdString(caption));
}

std::string QtSetup_ZAV::LogText() const { return MemoSpace->toPlainText().toStdString(); }

void QtSetup_ZAV::AppendLogLine(const std::string& line) {
  MemoSpace->appendPlainText(QString::fromStdString(line));
  MemoSpace->moveCursor(QTextCursor::End);
  MemoSpace->ensureCursorVisible();
}

// Only indexes 0 and 1 exist; any other index throws instead of writing nowhere.
void QtSetup_ZAV::SetStatusPanel(int index, const std::string& text) {
  if (index < 0 || index >= static_cast<int>(statusPanels_.size()))
    throw std::out_of_range("Status panel index out of range");
  statusPanels_[index]->setText(QString::fromStdString(text));
}

std::string QtSetup_ZAV::StatusPanel(int index) const {
  if (index < 0 || index >= static_cast<int>(statusPanels_.size()))
    throw std::out_of_range("Status panel index out of range");
  return statusPanels_[index]->text().toStdString();
}

// Qualified with vorn:: so the free functions of Boxes.h are called, not the members of the same
// names.
void QtSetup_ZAV::ShowMessageBoxOnScreen(MessageBoxKind kind, const std::string& text) { vorn::ShowMessageBox(kind, text); }

void QtSetup_ZAV::ShowExceptionBox(const std::string& text) { vorn::ShowExceptionBox(text); }

bool QtSetup_ZAV::AskRetryOnScreen(const std::string& text) { return vorn::AskRetryBox(text); }

// Pending clicks are delivered inside the running step; StepButtonClicked ignores them because
// Running is still true.
void QtSetup_ZAV::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtSetup_ZAV::SetHourglass(bool on) {
  // hourglass_ keeps set and restore paired, so override cursors never stack; without an
  // application object nothing is done.
  if (on == hourglass_ || !qApp) return;
  hourglass_ = on;
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace vorn
