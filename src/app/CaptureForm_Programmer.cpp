// Scheduled recording from the main window: arming the start and the end on the scheduling
// panel's clock, disarming, the live edits of an armed schedule and the panel's buttons. The
// transitions the alarms set off are the recording control's.
#include <QDir>
#include <QFileInfo>

#include "actions/SuperAction.h"
#include "app/CaptureForm.h"
#include "app/ProgrammerFrame.h"
#include "app/RecordingState.h"
#include "app/Schedule.h"
#include "app/ScheduleClock.h"
#include "app/SourcesFrame.h"
#include "platform/ui/MessageBoxes.h"
#include "settings/Parameters.h"

namespace vistrel::app {

using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::MessageKind;
using platform::ui::showMessage;

void TCaptureForm::connectProgrammerFrame() {
  TProgrammerFrame* f = programmerFrame_;
  systemClock_ = new TScheduleClock(this);
  f->RxClock2->setClock(systemClock_);
  systemClock_->start();

  for (QSpinBox* spin : {f->RxSpinEdit1, f->RxSpinEdit2, f->RxSpinEdit3})
    connect(spin, &QSpinBox::valueChanged, this, [this] {
      if (etat_ != etatProgAttente) return;
      RXDebutClic();
      showStartStatus();
    });
  for (QSpinBox* spin : {f->RxSpinEdit4, f->RxSpinEdit5, f->RxSpinEdit6})
    connect(spin, &QSpinBox::valueChanged, this, [this] {
      if (etat_ != etatProgCapture) return;
      RXFinClic();
      showEndStatus();
    });
  connect(f->NowBtn, &QPushButton::clicked, this, [this] { NowBtnClick(); });

  // "Prog" is the programme toggle's button: it shows the toggle's caption and hint, and its
  // glyph is set by the capture states.
  connect(f->ProgBtn, &QPushButton::clicked, this,
          [this] { runAction(QStringLiteral("acProgrammerBascule")); });
  f->ProgBtn->setIcon(images_.value(20));
  if (auto* a = action(QStringLiteral("acProgrammerBascule"))) {
    auto follow = [button = f->ProgBtn, a] {
      button->setText(a->text());
      button->setToolTip(a->toolTip());
      button->setEnabled(a->isEnabled());
    };
    connect(a, &QAction::changed, f->ProgBtn, follow);
    follow();
  }
}

void TCaptureForm::setScheduleClock(TScheduleClock* clock) {
  if (clock && clock != systemClock_)
    systemClock_->stop();
  else
    systemClock_->start();
  programmerFrame_->RxClock2->setClock(clock ? clock : systemClock_);
}

QDateTime TCaptureForm::scheduleNow() const { return programmerFrame_->RxClock2->now(); }

void TCaptureForm::ProgrammationParDefaut() {
  if (etat_ == etatProgAttente || etat_ == etatProgCapture) return;
  const TSchedule schedule = DefaultSchedule(scheduleNow());
  programmerFrame_->SetDebut(schedule.start);
  programmerFrame_->SetFin(schedule.end);
}

bool TCaptureForm::ProgrammerDebut() {
  const bool confirm = params_->Boolean(QStringLiteral("Confirmer Video")).Value != 0;
  if (confirm && QFileInfo::exists(videoFileName_) &&
      showMessage(MessageKind::Warning, OverwriteQuestion(videoFileName_, false), Buttons::YesNo) !=
          Answer::Yes)
    return false;
  const QString folder = QFileInfo(videoFileName_).absolutePath();
  if (confirm && !QFileInfo::exists(folder) &&
      showMessage(MessageKind::Error, CreateFolderQuestion(folder), Buttons::YesNo) != Answer::Yes)
    return false;
  // Made now also without the question: the scheduled start itself creates no folder.
  QDir().mkpath(folder);

  const TSchedule schedule{programmerFrame_->Debut(), programmerFrame_->Fin()};
  const QDateTime now = scheduleNow();
  const ScheduleCheck check = CheckSchedule(now, schedule);
  if (check == ScheduleCheck::EndPassed) {
    showMessage(MessageKind::Error, EndPassedText());
    return false;
  }
  if (check == ScheduleCheck::EndBeforeStart) {
    showMessage(MessageKind::Error, EndBeforeStartText());
    return false;
  }
  if (LastsMoreThanADay(now, schedule) &&
      showMessage(MessageKind::Warning, LongScheduleQuestion(schedule), Buttons::YesNo) != Answer::Yes)
    return false;
  if (check == ScheduleCheck::StartPassed) {
    // Yes records at once as the start alarm would; either way the caller enters no state.
    if (showMessage(MessageKind::Error, StartPassedQuestion(), Buttons::YesNo) == Answer::Yes) {
      etat_ = etatProgAttente;
      lancerEnregistrement();
    }
    return false;
  }
  TAlarm& alarm = programmerFrame_->RxClock2->Alarm();
  alarm.SetMoment(schedule.start);
  alarm.OnAlarm = [this] { lancerEnregistrement(); };
  alarm.Enabled = true;
  return true;
}

bool TCaptureForm::ProgrammerFin() {
  // "Today" is the day the start was due: after a suspend that went past the end's date, the
  // end still fires once at waking rather than leave the recording running without one.
  const QDateTime due = programmerFrame_->RxClock2->FiringMoment();
  const QDate today = due.isValid() ? due.date() : scheduleNow().date();
  if (today > programmerFrame_->DateEdit2->date()) return false;
  TAlarm& alarm = programmerFrame_->RxClock2->Alarm();
  alarm.SetMoment(programmerFrame_->Fin());
  alarm.OnAlarm = [this] { stopperEnregistrement(); };
  alarm.Enabled = true;
  return true;
}

void TCaptureForm::AnnulerProgrammation() {
  TAlarm& alarm = programmerFrame_->RxClock2->Alarm();
  alarm.Enabled = false;
  alarm.OnAlarm = nullptr;
}

// The date of an armed alarm stays the one it was armed with: the date fields have no live effect.
void TCaptureForm::RXDebutClic() {
  if (etat_ != etatProgAttente) return;
  TAlarm& alarm = programmerFrame_->RxClock2->Alarm();
  alarm.Hour = programmerFrame_->RxSpinEdit1->value();
  alarm.Minute = programmerFrame_->RxSpinEdit2->value();
  alarm.Second = programmerFrame_->RxSpinEdit3->value();
}

void TCaptureForm::RXFinClic() {
  if (etat_ != etatProgCapture) return;
  TAlarm& alarm = programmerFrame_->RxClock2->Alarm();
  alarm.Hour = programmerFrame_->RxSpinEdit4->value();
  alarm.Minute = programmerFrame_->RxSpinEdit5->value();
  alarm.Second = programmerFrame_->RxSpinEdit6->value();
}

void TCaptureForm::NowBtnClick() {
  programmerFrame_->SetFin(programmerFrame_->Debut());
  RXFinClic();
}

// Recording the sources that remain, in whatever format they offer, is not what was armed.
void TCaptureForm::checkArmedSources(const QString& video, const QString& audio) {
  if (etat_ != etatProgAttente) return;
  QStringList lost;
  if (video != kAucunFluxVideo && currentVideoText() != video) lost << video;
  if (audio != kAucunFluxAudio && currentAudioText() != audio) lost << audio;
  if (lost.isEmpty()) return;
  setinterfacepreview();
  showMessage(MessageKind::Error, ScheduleSourceLostText(lost));
}

void TCaptureForm::showStartStatus() {
  const TAlarm& alarm = programmerFrame_->RxClock2->Alarm();
  statusBar_->setPanel(3, StartStatusText(alarm.Hour, alarm.Minute, alarm.Second));
  statusBar_->update();
}

void TCaptureForm::showEndStatus() {
  const TAlarm& alarm = programmerFrame_->RxClock2->Alarm();
  statusBar_->setPanel(1, EndStatusText(alarm.Hour, alarm.Minute, alarm.Second));
  statusSuffix_.clear();
  statusBar_->setSuffix(statusSuffix_);
  statusBar_->update();
}

}  // namespace vistrel::app
