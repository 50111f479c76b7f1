// Scheduled recording through the main window, on a clock the tests drive: the panel's default
// schedule, arming with its questions, the start and end alarms at their full dates, the
// programme toggle in each state, the live edits, and the faults met by an armed schedule.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "actions/SuperAction.h"
#include "app/CaptureForm.h"
#include "app/DossiersFrame.h"
#include "app/ProgrammerFrame.h"
#include "app/RecordingState.h"
#include "app/Schedule.h"
#include "app/SessionFiles.h"
#include "app/SourcesFrame.h"
#include "engine/Tdm.h"
#include "platform/devices/VirtualDevices.h"
#include "platform/media/IMediaControl.h"
#include "platform/ui/MessageBoxes.h"
#include "settings/CaptureFormats.h"
#include "settings/Parameters.h"
#include "sources/Sources.h"
#include "support/DrivenClock.h"
#include "support/FileSizeLimit.h"
#include "support/MediaProbe.h"
#include "support/TempRoot.h"
#include "support/WaitFor.h"

using namespace vistrel::app;
using vistrel::platform::devices::VirtualDevices;
using vistrel::platform::ui::Answer;
using vistrel::platform::ui::MessageKind;
using vistrel::platform::ui::ScriptedMessageBoxes;
using vistrel::testing::DrivenClock;
using vistrel::testing::waitFor;

namespace {

const QDate kToday(2024, 3, 14);
const QDate kTomorrow = kToday.addDays(1);

QDateTime today(int h, int m, int s = 0) { return QDateTime(kToday, QTime(h, m, s)); }
QDateTime tomorrow(int h, int m, int s = 0) { return QDateTime(kTomorrow, QTime(h, m, s)); }

void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class ProgrammerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    answers = static_cast<ScriptedMessageBoxes*>(
        vistrel::platform::ui::setMessageBoxService(std::make_unique<ScriptedMessageBoxes>()));
    root.write(QStringLiteral("devices.txt"), "camera Camera A\nmicrophone Micro\n");
    qputenv("VISTREL_DEVICES", root.file(QStringLiteral("devices.txt")).toLocal8Bit());
    VirtualDevices::instance().rescan();
    form = std::make_unique<TCaptureForm>();
    form->setScheduleClock(&clock);
    form->show();
    ASSERT_TRUE(waitFor([&] { return form->deferredStartDone(); }));
    chooseFormat("avi natif");
  }
  void TearDown() override {
    form.reset();
    qputenv("VISTREL_DEVICES", "none");
    VirtualDevices::instance().rescan();
    vistrel::platform::ui::setMessageBoxService(nullptr);
  }
  void chooseFormat(const char* name) {
    QComboBox* box = form->sourcesFrame()->cbFormatCapture;
    const int index = box->findText(QString::fromUtf8(name));
    ASSERT_GE(index, 0) << name;
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  TProgrammerFrame& panel() { return *form->programmerFrame(); }
  const TAlarm& alarm() { return panel().RxClock2->Alarm(); }
  void schedule(const QDateTime& start, const QDateTime& end) {
    panel().SetDebut(start);
    panel().SetFin(end);
  }
  // The panel's "Prog" button, as the user presses it.
  void prog() { panel().ProgBtn->click(); }
  QString status(int index) { return form->statusBar()->panel(index).text; }
  bool graphRunning() {
    vistrel::platform::media::OAFilterState state = vistrel::platform::media::State_Stopped;
    form->dm().Graph()->GetState(0, state);
    return state == vistrel::platform::media::State_Running;
  }
  // Nothing armed, the preview back.
  void expectNothingArmed() {
    EXPECT_EQ(form->etat(), etatPreview);
    EXPECT_FALSE(alarm().Enabled);
    EXPECT_FALSE(alarm().OnAlarm);
    EXPECT_EQ(panel().ProgBtn->text(), "Prog");
    EXPECT_TRUE(graphRunning());
  }
  int listed() { return form->sessionFiles().Count(); }

  vistrel::testing::TempRoot root;
  ScriptedMessageBoxes* answers = nullptr;
  DrivenClock clock{today(9, 0)};
  std::unique_ptr<TCaptureForm> form;
};

TEST_F(ProgrammerTest, ShowingThePanelFillsTheDefaultScheduleUnlessOneIsArmed) {
  clock.set(today(23, 40, 42));
  form->runAction(QStringLiteral("acProgrammerFrame"));
  EXPECT_EQ(form->shownPanel(), 2);
  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(panel().Debut(), today(23, 41));
  EXPECT_EQ(panel().Fin(), tomorrow(0, 11));
  EXPECT_EQ(panel().RxClock2->text(), "23:40:42");

  schedule(tomorrow(8, 0), tomorrow(8, 30));
  prog();
  ASSERT_EQ(form->etat(), etatProgAttente);
  clock.set(today(23, 45));
  form->runAction(QStringLiteral("acSourcesFrame"));
  form->runAction(QStringLiteral("acProgrammerFrame"));
  EXPECT_EQ(panel().Debut(), tomorrow(8, 0));
  EXPECT_EQ(panel().Fin(), tomorrow(8, 30));
}

TEST_F(ProgrammerTest, AScheduleAcrossMidnightStartsAndStopsAtItsFullDatesAndTimes) {
  clock.set(today(23, 0));
  schedule(today(23, 50), tomorrow(0, 20));
  prog();
  ASSERT_EQ(form->etat(), etatProgAttente);
  EXPECT_TRUE(answers->asked().empty());
  EXPECT_EQ(alarm().Moment(), today(23, 50));
  EXPECT_EQ(status(3), QString::fromUtf8("début à 23:50:00"));
  EXPECT_TRUE(status(1).startsWith(QStringLiteral("programmation")));
  EXPECT_EQ(panel().ProgBtn->text(), "Stop Prog");
  EXPECT_EQ(panel().ProgBtn->toolTip(), "Interrompre la programmation");
  EXPECT_TRUE(panel().gbDebut->isVisibleTo(&panel()));

  clock.set(today(23, 49, 59));
  EXPECT_EQ(form->etat(), etatProgAttente);
  clock.set(today(23, 50));
  ASSERT_EQ(form->etat(), etatProgCapture);
  const QString file = form->recordingFileName();
  EXPECT_EQ(alarm().Moment(), tomorrow(0, 20));
  EXPECT_EQ(status(1), QString::fromUtf8("capture jusqu'à 00:20:00"));
  EXPECT_FALSE(panel().gbDebut->isVisibleTo(&panel()));
  EXPECT_FALSE(panel().NowBtn->isVisibleTo(&panel()));
  EXPECT_TRUE(panel().gbFin->isVisibleTo(&panel()));
  pump(800);
  // Today's 00:20 lies before the start: only tomorrow's ends the recording.
  clock.set(tomorrow(0, 19, 59));
  EXPECT_EQ(form->etat(), etatProgCapture);
  form->DroppedActionTimer();
  EXPECT_EQ(status(2), QString::fromUtf8("durée 0:29 :59"));
  clock.set(tomorrow(0, 20));
  EXPECT_EQ(form->etat(), etatPreview);
  EXPECT_FALSE(alarm().Enabled);
  ASSERT_EQ(listed(), 1);
  EXPECT_EQ(form->sessionFiles().Item(0).Path, file);
  EXPECT_GT(vistrel::testing::probeMedia(file).durationSeconds, 0.4);
  EXPECT_TRUE(answers->asked().empty());
}

// The recording runs from the start alarm to the end alarm: on a clock running at real pace
// across midnight, the file lasts what the clock counted from the recording's start to the end
// alarm. It ends within a frame of the alarm; it begins once the recording chain is built and
// running, which on a loaded machine takes up to a few tenths of a second after the start.
TEST_F(ProgrammerTest, TheFileLastsWhatTheClockCountedFromTheStartToTheEnd) {
  constexpr double kFrame = 0.04, kChainStartUp = 0.5;
  clock.set(today(23, 59, 57));
  schedule(today(23, 59, 58), tomorrow(0, 0, 2));
  prog();
  ASSERT_EQ(form->etat(), etatProgAttente);
  // The moment of the tick that ends the recording, taken before the alarm's handler runs.
  QDateTime endTick;
  form->setScheduleClock(nullptr);
  QObject::connect(&clock, &vistrel::app::TScheduleClock::tick, form.get(), [&] {
    if (!endTick.isValid() && clock.now() >= tomorrow(0, 0, 2)) endTick = clock.now();
  });
  form->setScheduleClock(&clock);
  clock.run();
  ASSERT_TRUE(waitFor([&] { return form->etat() == etatProgCapture; }, 10000));
  const QDateTime started = form->recordingStart();
  const QString file = form->recordingFileName();
  EXPECT_GE(started, today(23, 59, 58));
  ASSERT_TRUE(waitFor([&] { return form->etat() == etatPreview; }, 15000));
  clock.stop();
  ASSERT_TRUE(endTick.isValid());
  const double counted = started.msecsTo(endTick) / 1000.0;
  const auto probed = vistrel::testing::probeMedia(file);
  ASSERT_TRUE(probed.opened);
  double seconds = -1;
  for (const auto& stream : probed.streams)
    if (stream.type == AVMEDIA_TYPE_VIDEO) seconds = stream.durationSeconds;
  const std::string when = "started " + started.toString("HH:mm:ss.zzz").toStdString() + ", ended " +
                           endTick.toString("HH:mm:ss.zzz").toStdString();
  EXPECT_LE(seconds, counted + kFrame) << when;
  EXPECT_GE(seconds, counted - kFrame - kChainStartUp) << when;
}

TEST_F(ProgrammerTest, AStartTomorrowDoesNotFireTodayAndARecordingOverDaysStopsOnItsOwnDay) {
  schedule(tomorrow(10, 0), QDateTime(kToday.addDays(3), QTime(10, 0, 5)));
  answers->addAnswers({Answer::Yes});  // more than a day of recording
  prog();
  ASSERT_EQ(form->etat(), etatProgAttente);
  ASSERT_EQ(answers->asked().size(), 1u);
  EXPECT_TRUE(answers->asked()[0].text.startsWith(QString::fromUtf8("La capture programmée du 15/03/2024")));
  for (const QDateTime& t : {today(10, 0), today(10, 0, 30), today(23, 59, 59), tomorrow(9, 59, 59)}) {
    clock.set(t);
    EXPECT_EQ(form->etat(), etatProgAttente) << t.toString().toStdString();
  }
  clock.set(tomorrow(10, 0));
  ASSERT_EQ(form->etat(), etatProgCapture);
  pump(500);
  for (const QDateTime& t : {tomorrow(10, 0, 5), QDateTime(kToday.addDays(2), QTime(10, 0, 5))}) {
    clock.set(t);
    EXPECT_EQ(form->etat(), etatProgCapture) << t.toString().toStdString();
  }
  clock.set(QDateTime(kToday.addDays(3), QTime(10, 0, 5)));
  EXPECT_EQ(form->etat(), etatPreview);
  EXPECT_EQ(listed(), 1);
}

TEST_F(ProgrammerTest, AStartOneSecondPastAsksWhetherToRecordAtOnce) {
  for (const Answer answer : {Answer::No, Answer::Yes}) {
    SCOPED_TRACE(answer == Answer::Yes ? "yes" : "no");
    clock.set(today(10, 0, 1));
    schedule(today(10, 0), today(10, 30));
    answers->clearAsked();
    answers->addAnswers({answer});
    prog();
    ASSERT_EQ(answers->asked().size(), 1u);
    EXPECT_EQ(answers->asked()[0].kind, MessageKind::Error);
    EXPECT_EQ(answers->asked()[0].text, StartPassedQuestion());
    if (answer == Answer::No) {
      expectNothingArmed();
      EXPECT_EQ(listed(), 0);
      continue;
    }
    ASSERT_EQ(form->etat(), etatProgCapture);
    EXPECT_TRUE(alarm().Enabled);
    EXPECT_EQ(alarm().Moment(), today(10, 30));
    EXPECT_EQ(status(1), QString::fromUtf8("capture jusqu'à 10:30:00"));
    pump(500);
    clock.set(today(10, 30));
    EXPECT_EQ(form->etat(), etatPreview);
    EXPECT_EQ(listed(), 1);
  }
}

TEST_F(ProgrammerTest, WhatCannotBeArmedIsSaidAndNothingIsArmed) {
  struct Case {
    const char* what;
    QDateTime start, end;
    QString text;
    MessageKind kind;
    Answer answer;
  };
  const QDateTime yearsAway(QDate(2042, 3, 14), QTime(10, 30));
  for (const Case& c : {
           Case{"end passed", today(8, 0), today(8, 59, 59), EndPassedText(), MessageKind::Error, Answer::Ok},
           Case{"start after end", tomorrow(11, 0), tomorrow(10, 0), EndBeforeStartText(), MessageKind::Error,
                Answer::Ok},
           Case{"end years away", today(10, 0), yearsAway, LongScheduleQuestion({today(10, 0), yearsAway}),
                MessageKind::Warning, Answer::No},
       }) {
    SCOPED_TRACE(c.what);
    schedule(c.start, c.end);
    answers->clearAsked();
    answers->addAnswers({c.answer});
    prog();
    ASSERT_EQ(answers->asked().size(), 1u);
    EXPECT_EQ(answers->asked()[0].text, c.text);
    EXPECT_EQ(answers->asked()[0].kind, c.kind);
    expectNothingArmed();
    clock.set(c.start);
    clock.set(c.end);
    EXPECT_EQ(form->etat(), etatPreview);
    clock.set(today(9, 0));
  }
  EXPECT_EQ(listed(), 0);
}

TEST_F(ProgrammerTest, RefusingTheOverwriteOrTheFolderQuestionArmsNothing) {
  const QString folder = root.file(QStringLiteral("programmes/soir"));
  form->dossiersFrame()->VideoDirEdit->setText(folder);
  const QString name = form->videoFileName();
  ASSERT_TRUE(name.startsWith(folder));
  schedule(today(10, 0), today(10, 30));

  prog();  // no answer: the safest, No
  ASSERT_EQ(answers->asked().size(), 1u);
  EXPECT_EQ(answers->asked()[0].text, CreateFolderQuestion(folder));
  EXPECT_EQ(answers->asked()[0].kind, MessageKind::Error);
  EXPECT_FALSE(QFileInfo::exists(folder));
  expectNothingArmed();

  root.write(QStringLiteral("programmes/soir/") + QFileInfo(name).fileName(), "old");
  answers->clearAsked();
  prog();
  ASSERT_EQ(answers->asked().size(), 1u);
  EXPECT_EQ(answers->asked()[0].text, OverwriteQuestion(name, false));
  EXPECT_EQ(answers->asked()[0].kind, MessageKind::Warning);
  expectNothingArmed();

  // Yes arms; the old file goes to the trash when the recording starts.
  answers->addAnswers({Answer::Yes});
  prog();
  EXPECT_EQ(form->etat(), etatProgAttente);
}

TEST_F(ProgrammerTest, TheProgrammeToggleInEachState) {
  schedule(today(10, 0), today(10, 30));
  // Armed: disarms, and the start time passes by.
  prog();
  ASSERT_EQ(form->etat(), etatProgAttente);
  prog();
  expectNothingArmed();
  clock.set(today(10, 0));
  EXPECT_EQ(form->etat(), etatPreview);

  // Recording by schedule: the recording goes on as a manual one, without an end.
  clock.set(today(9, 0));
  prog();
  clock.set(today(10, 0));
  ASSERT_EQ(form->etat(), etatProgCapture);
  prog();
  ASSERT_EQ(form->etat(), etatCapture);
  EXPECT_FALSE(alarm().Enabled);
  EXPECT_EQ(panel().ProgBtn->text(), "Prog");
  clock.set(today(10, 30));
  EXPECT_EQ(form->etat(), etatCapture);
  EXPECT_TRUE(graphRunning());

  // Recording by hand: the end on the panel is armed on the running recording.
  schedule(today(10, 0), today(10, 45));
  prog();
  ASSERT_EQ(form->etat(), etatProgCapture);
  EXPECT_EQ(alarm().Moment(), today(10, 45));
  EXPECT_EQ(status(1), QString::fromUtf8("capture jusqu'à 10:45:00"));
  pump(300);
  clock.set(today(10, 45));
  EXPECT_EQ(form->etat(), etatPreview);
  EXPECT_EQ(listed(), 1);
}

TEST_F(ProgrammerTest, EditingAnArmedTimeMovesTheAlarmAndTheStatus) {
  clock.set(today(23, 0));
  schedule(today(23, 50), tomorrow(0, 20));
  prog();
  panel().RxSpinEdit2->setValue(55);
  EXPECT_EQ(alarm().Moment(), today(23, 55));
  EXPECT_EQ(status(3), QString::fromUtf8("début à 23:55:00"));
  // The date fields have no live effect; the end fields none before the recording.
  panel().DateEdit1->setDate(kTomorrow);
  panel().RxSpinEdit4->setValue(1);
  EXPECT_EQ(alarm().Moment(), today(23, 55));
  clock.set(today(23, 50));
  EXPECT_EQ(form->etat(), etatProgAttente);
  clock.set(today(23, 55));
  ASSERT_EQ(form->etat(), etatProgCapture);
  EXPECT_EQ(alarm().Moment(), tomorrow(1, 20));

  panel().RxSpinEdit4->setValue(2);
  panel().RxSpinEdit6->setValue(30);
  EXPECT_EQ(alarm().Moment(), tomorrow(2, 20, 30));
  EXPECT_EQ(status(1), QString::fromUtf8("capture jusqu'à 02:20:30"));
  EXPECT_TRUE(form->statusSuffix().isEmpty());
  panel().RxSpinEdit2->setValue(10);  // hidden start fields: nothing
  EXPECT_EQ(alarm().Moment(), tomorrow(2, 20, 30));
  pump(300);
  clock.set(tomorrow(1, 20));
  EXPECT_EQ(form->etat(), etatProgCapture);
  clock.set(tomorrow(2, 20, 30));
  EXPECT_EQ(form->etat(), etatPreview);
}

TEST_F(ProgrammerTest, NowWhileNothingIsArmedChangesOnlyThePanel) {
  schedule(today(10, 5, 7), today(11, 0));
  const QString before[] = {status(0), status(1), status(2), status(3)};
  panel().NowBtn->click();
  EXPECT_EQ(panel().Fin(), today(10, 5, 7));
  EXPECT_EQ(panel().Debut(), today(10, 5, 7));
  expectNothingArmed();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(status(i), before[i]) << i;
  EXPECT_TRUE(answers->asked().empty());
}

TEST_F(ProgrammerTest, AClockThatJumpsFiresEachAlarmOnce) {
  schedule(today(10, 0), today(11, 0));
  prog();
  clock.set(today(9, 59));
  clock.set(today(10, 20));  // woke after the start
  ASSERT_EQ(form->etat(), etatProgCapture);
  clock.set(today(9, 30));  // the clock put back: no second start
  clock.set(today(10, 0));
  EXPECT_EQ(form->etat(), etatProgCapture);
  pump(300);
  clock.set(today(13, 0));  // woke after the end
  EXPECT_EQ(form->etat(), etatPreview);
  clock.set(today(10, 59));
  clock.set(today(11, 0));
  EXPECT_EQ(form->etat(), etatPreview);
  EXPECT_EQ(listed(), 1);

  // Asleep through a whole schedule and past the end's day: both alarms fire once at waking.
  clock.set(today(21, 0));
  schedule(today(22, 0), today(23, 0));
  prog();
  ASSERT_EQ(form->etat(), etatProgAttente);
  clock.set(tomorrow(8, 0));
  ASSERT_EQ(form->etat(), etatProgCapture);
  EXPECT_EQ(alarm().Moment(), today(23, 0));
  pump(300);
  clock.set(tomorrow(8, 0, 1));
  EXPECT_EQ(form->etat(), etatPreview);
  EXPECT_EQ(listed(), 2);
}

TEST_F(ProgrammerTest, AFolderGoneBeforeTheStartIsSaidAndThePreviewComesBack) {
  const QString folder = root.file(QStringLiteral("programmes"));
  form->dossiersFrame()->VideoDirEdit->setText(folder);
  schedule(today(10, 0), today(10, 30));
  answers->addAnswers({Answer::Yes});
  prog();
  ASSERT_EQ(form->etat(), etatProgAttente);
  ASSERT_TRUE(QFileInfo(folder).isDir());
  ASSERT_TRUE(QDir(folder).removeRecursively());
  answers->clearAsked();
  clock.set(today(10, 0));
  ASSERT_EQ(answers->asked().size(), 1u);
  EXPECT_TRUE(answers->asked()[0].text.startsWith(QString::fromUtf8("Impossible de créer le fichier ")))
      << answers->asked()[0].text.toStdString();
  expectNothingArmed();
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(listed(), 0);
}

// Recording the remaining sources instead, in whatever format they offer, is not what was armed.
TEST_F(ProgrammerTest, ASourceUnpluggedWhileArmedCancelsTheScheduleWithAMessage) {
  schedule(today(10, 0), today(10, 30));
  prog();
  ASSERT_EQ(form->etat(), etatProgAttente);
  root.write(QStringLiteral("devices.txt"), "microphone Micro\n");
  VirtualDevices::instance().rescan();
  ASSERT_TRUE(waitFor([&] { return form->etat() == etatPreview; }));
  EXPECT_EQ(form->currentVideo(), nullptr);
  ASSERT_EQ(answers->asked().size(), 1u);
  EXPECT_EQ(answers->asked()[0].kind, MessageKind::Error);
  EXPECT_EQ(answers->asked()[0].text, ScheduleSourceLostText({QStringLiteral("Camera A")}));
  EXPECT_FALSE(alarm().Enabled);
  clock.set(today(10, 0));
  EXPECT_EQ(form->etat(), etatPreview);
  EXPECT_EQ(listed(), 0);
}

TEST_F(ProgrammerTest, AFullDiskStopsAScheduledRecordingAndItsEndNeverFires) {
  schedule(today(10, 0), today(10, 30));
  prog();
  const QString name = form->videoFileName();
  {
    const vistrel::testing::FileSizeLimit limit(6 << 20);
    clock.set(today(10, 0));
    ASSERT_EQ(form->etat(), etatProgCapture);
    ASSERT_TRUE(waitFor([&] { return form->etat() == etatPreview; }));
  }
  ASSERT_FALSE(answers->asked().empty());
  EXPECT_TRUE(answers->asked().back().text.startsWith(
      QString::fromUtf8("La capture a été arrêtée : erreur d'écriture du fichier ") + name));
  expectNothingArmed();
  clock.set(today(10, 30));
  EXPECT_EQ(listed(), 1);
  const auto probed = vistrel::testing::probeMedia(name);
  ASSERT_TRUE(probed.opened);
  int64_t frames = 0;
  for (const auto& stream : probed.streams)
    if (stream.type == AVMEDIA_TYPE_VIDEO) frames = stream.packets;
  EXPECT_GT(frames, 3);
}

TEST_F(ProgrammerTest, ClosingTheWindowDisarms) {
  schedule(today(10, 0), today(10, 30));
  prog();
  ASSERT_TRUE(alarm().Enabled);
  form->close();
  EXPECT_FALSE(alarm().Enabled);
  clock.set(today(10, 0));
  EXPECT_EQ(listed(), 0);
}

}  // namespace
