// What the scripted run (app/ScriptedRun.h) needs of Qt: the modal box or
// dialog that Qt shows now and the ways to answer it, a click on a button,
// the main window's picture, and timers of the application's event loop.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include "app/ScriptedRun.h"

class QTimer;

namespace vorn {

class QtSetup_ZAV;
class TFrmPassWord;

class QtScriptedDesktop : public QObject, public IScriptedDesktop {
  Q_OBJECT

 public:
  QtScriptedDesktop(QtSetup_ZAV& window, TFrmPassWord& dialog);

  TScriptedModal ActiveModal() override;
  void TypeAndConfirm(const std::string& password) override;
  void Cancel() override;
  void PressOk() override;
  void PressEnter() override;
  void CloseByFrame() override;
  bool MainWindowShown() const override;
  void Click(TStepButton button) override;
  bool SavePicture(const std::string& file) override;
  void Every(int intervalMs, std::function<void()> tick) override;
  void Soon(std::function<void()> action) override;

 private:
  QtSetup_ZAV& window_;
  TFrmPassWord& dialog_;
  QPointer<QDialog> modal_;  // the modal window found last
  uintptr_t modalId_ = 0;    // its number: a window gone and another made at its address differ
};

}  // namespace vorn
