// The camcorder windows from the main window, with virtual DV decks: which source gets which
// window, the camera commands and keys sent to the window that receives them, the pilot buttons,
// the tape position shown live, the deck stopped at exit, and decks that vanish or reach the end
// of their tape.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWindow>

#include "actions/AbstractActions.h"
#include "actions/AppliMan.h"
#include "actions/CustomScript.h"
#include "actions/SuperAction.h"
#include "app/CaptureForm.h"
#include "app/SessionFiles.h"
#include "app/SourcesFrame.h"
#include "engine/Tdm.h"
#include "filters/DvCodes.h"
#include "platform/devices/VirtualDevices.h"
#include "platform/media/IAMExtTransport.h"
#include "platform/media/IAMTimecodeReader.h"
#include "platform/ui/MessageBoxes.h"
#include "settings/Parameters.h"
#include "settings/SavePreferences.h"
#include "sources/CamWindows.h"
#include "sources/Sources.h"
#include "support/MediaProbe.h"
#include "support/TempRoot.h"
#include "support/WaitFor.h"

using vistrel::testing::waitFor;
using namespace vistrel::app;
using namespace vistrel::platform::media;
using vistrel::platform::devices::VirtualDevices;
using vistrel::platform::ui::ScriptedMessageBoxes;
using vistrel::sources::TavFlux;
using vistrel::sources::TcamForm;

namespace {

const QString kDeckVideo = QStringLiteral("DV Source - Video");
const QString kDeckAudio = QStringLiteral("DV Source - Audio");
const QString kDeck2Audio = QStringLiteral("DV Source #2 - Audio");

int32_t modeOf(const std::shared_ptr<IAMExtTransport>& transport) {
  int32_t mode = 0;
  if (transport) transport->get_Mode(mode);
  return mode;
}

class CamcorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes = static_cast<ScriptedMessageBoxes*>(
        vistrel::platform::ui::setMessageBoxService(std::make_unique<ScriptedMessageBoxes>()));
  }
  void TearDown() override {
    form.reset();
    qputenv("VISTREL_DEVICES", "none");
    VirtualDevices::instance().rescan();
    vistrel::platform::ui::setMessageBoxService(nullptr);
  }
  void devices(const QByteArray& lines) {
    root.write(QStringLiteral("devices.txt"), lines);
    qputenv("VISTREL_DEVICES", root.file(QStringLiteral("devices.txt")).toLocal8Bit());
    VirtualDevices::instance().rescan();
  }
  void start(const QByteArray& lines) {
    devices(lines);
    form = std::make_unique<TCaptureForm>();
    form->show();
    ASSERT_TRUE(waitFor([&] { return form->deferredStartDone(); }));
    cams = form->camWindows();
    ASSERT_NE(cams, nullptr);
    one = cams->Window(1);
    two = cams->Window(2);
  }
  void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    QStringList all;
    for (int i = 0; i < box->count(); ++i) all << box->itemText(i);
    ASSERT_GE(index, 0) << text.toStdString() << " among " << all.join(QStringLiteral(" | ")).toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // The tape transport of a source's device.
  static std::shared_ptr<IAMExtTransport> deckOf(const TavFlux* source) {
    if (!source || !source->Device || !source->Device->SourceFilter) return nullptr;
    return interfaceOf<IAMExtTransport>(source->Device->SourceFilter->filter());
  }
  bool run(const char* action) { return form->runAction(QString::fromLatin1(action)); }
  // A locked preview of a native DV format listens to the deck's own sound whatever is chosen:
  // free, the sound source is the one chosen.
  void unlockPreview() {
    if (form->params().Boolean(QStringLiteral("Preview Locked")).Value) run("taLock");
    ASSERT_FALSE(form->params().Boolean(QStringLiteral("Preview Locked")).Value);
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(form->windowHandle(), &event);
  }
  static bool marked(const TcamForm* w) { return !w->image1->isHidden(); }
  QToolButton* videoPilot() const { return form->sourcesFrame()->sbVideoPilotVCR; }
  QToolButton* audioPilot() const { return form->sourcesFrame()->sbAudioPilotVCR; }

  vistrel::testing::TempRoot root;
  ScriptedMessageBoxes* boxes = nullptr;
  std::unique_ptr<TCaptureForm> form;
  vistrel::sources::TCamWindows* cams = nullptr;
  TcamForm* one = nullptr;
  TcamForm* two = nullptr;
};

TEST_F(CamcorderTest, OneDeckSharesOneWindowForItsVideoAndItsSound) {
  start("dvcam Magnétoscope\n");
  ASSERT_EQ(form->currentVideo()->SourceName, kDeckVideo);
  ASSERT_EQ(form->currentAudio()->SourceName, kDeckAudio);
  EXPECT_EQ(form->currentVideo()->CamWindow, one);
  EXPECT_EQ(form->currentAudio()->CamWindow, one);
  EXPECT_TRUE(form->currentVideo()->IsVcr);
  EXPECT_EQ(one->windowTitle(), QStringLiteral("DV Source"));
  EXPECT_TRUE(one->isVisible());
  EXPECT_TRUE(one->nav_captureframe1->TransportPresent);
  EXPECT_TRUE(one->nav_captureframe1->TimecodePresent);
  EXPECT_FALSE(two->Attached());
  EXPECT_FALSE(two->isVisible());
  EXPECT_FALSE(videoPilot()->isHidden());
  EXPECT_FALSE(audioPilot()->isHidden());
  // Shown for the first time where the rectangles say: both start just below the main window,
  // the second one under the first.
  const auto r = form->am().raCam1->Value();
  EXPECT_EQ(one->geometry().topLeft(), QPoint(r.Left, r.Top));
  EXPECT_EQ(two->x(), one->x());
  EXPECT_GE(two->y(), one->y() + one->height());

  // Without its sound the deck keeps its window.
  unlockPreview();
  choose(form->sourcesFrame()->cboxAudio, QStringLiteral("aucun flux audio"));
  EXPECT_EQ(form->currentAudio(), nullptr);
  EXPECT_EQ(form->currentVideo()->CamWindow, one);
  EXPECT_TRUE(one->Attached());
  EXPECT_TRUE(one->isVisible());
  EXPECT_TRUE(audioPilot()->isHidden());

  // A source taken off while its device stays in the graph (its settings being changed) finds
  // its window again when it comes back.
  ASSERT_TRUE(form->dm().Disconnect(*form->currentVideo(), false));
  ASSERT_TRUE(form->activervideo(kDeckVideo));
  EXPECT_EQ(form->currentVideo()->CamWindow, one);
  EXPECT_FALSE(two->Attached());

  // A refresh detaches and attaches the only deck: the keys still reach it.
  form->ActualiserVideoBtnClick();
  ASSERT_EQ(form->currentVideo()->CamWindow, one);
  EXPECT_EQ(cams->ActiveCamWindow(), one);
  form->dm().Stop();  // the tape holds still: the mode stays as the command left it
  run("cam_Stop");
  EXPECT_EQ(modeOf(deckOf(form->currentVideo())), ED_MODE_STOP);

  choose(form->sourcesFrame()->cboxvideo, QStringLiteral("aucun flux vidéo"));
  EXPECT_FALSE(one->Attached());
  EXPECT_FALSE(one->isVisible());
  EXPECT_TRUE(videoPilot()->isHidden());
}

TEST_F(CamcorderTest, TwoDecksTakeTheTwoWindowsAndTheKeysFollowTheReceiver) {
  start("dvcam Premier\ndvcam Second\n");
  ASSERT_EQ(form->currentVideo()->SourceName, kDeckVideo);
  unlockPreview();
  choose(form->sourcesFrame()->cboxAudio, kDeck2Audio);
  ASSERT_EQ(form->currentAudio()->SourceName, kDeck2Audio);
  EXPECT_EQ(form->currentVideo()->CamWindow, one);
  EXPECT_EQ(form->currentAudio()->CamWindow, two);
  EXPECT_EQ(two->windowTitle(), QStringLiteral("DV Source #2"));
  EXPECT_TRUE(two->isVisible());
  const auto deck1 = deckOf(form->currentVideo());
  const auto deck2 = deckOf(form->currentAudio());
  ASSERT_NE(deck1, deck2);
  ASSERT_EQ(cams->ActiveCamWindow(), one);
  form->dm().Stop();

  // The audio pilot hides window 2: the toggle leaves the keys with window 1.
  run("acShowAudioPilotDV");
  EXPECT_FALSE(two->isVisible());
  EXPECT_FALSE(two->ShowWhenConnected);
  run("cam_Toggle");
  EXPECT_EQ(cams->ActiveCamWindow(), one);
  run("acShowAudioPilotDV");
  EXPECT_TRUE(two->isVisible());
  run("cam_Toggle");
  ASSERT_EQ(cams->ActiveCamWindow(), two);
  EXPECT_TRUE(marked(two));
  EXPECT_FALSE(marked(one));

  // The camera commands drive the receiver's deck only.
  deck1->put_Mode(ED_MODE_STOP);
  deck2->put_Mode(ED_MODE_STOP);
  run("cam_Play");
  EXPECT_EQ(modeOf(deck2), ED_MODE_PLAY);
  EXPECT_EQ(modeOf(deck1), ED_MODE_STOP);

  // Detaching the receiver hands the keys to the other window, shown or not.
  run("cam_Toggle");
  ASSERT_EQ(cams->ActiveCamWindow(), one);
  run("acShowAudioPilotDV");
  ASSERT_FALSE(two->isVisible());
  choose(form->sourcesFrame()->cboxvideo, QStringLiteral("aucun flux vidéo"));
  EXPECT_FALSE(one->Attached());
  EXPECT_EQ(cams->ActiveCamWindow(), two);
  EXPECT_TRUE(marked(two));
  EXPECT_FALSE(marked(one));
  run("cam_Pause");
  EXPECT_EQ(modeOf(deck2), ED_MODE_FREEZE);
}

TEST_F(CamcorderTest, TheMainWindowsCameraCommandsAndKeysReachTheDeck) {
  start("dvcam Magnétoscope\n");
  const auto deck = deckOf(form->currentVideo());
  ASSERT_TRUE(deck);
  form->dm().Stop();
  struct Case {
    int32_t before;
    const char* action;
    int32_t sent;
  };
  const Case cases[] = {
      {ED_MODE_STOP, "cam_Play", ED_MODE_PLAY},
      {ED_MODE_PLAY, "cam_Pause", ED_MODE_FREEZE},
      {ED_MODE_PLAY, "cam_Stop", ED_MODE_STOP},
      {ED_MODE_PLAY, "cam_AvanceLent", ED_MODE_PLAY_SLOWEST_FWD},
      {ED_MODE_PLAY, "cam_ReculeLent", ED_MODE_PLAY_SLOWEST_REV},
      {ED_MODE_STOP, "cam_AvanceRapide", ED_MODE_FF},
      {ED_MODE_PLAY, "cam_AvanceRapide", ED_MODE_PLAY_FASTEST_FWD},
      {ED_MODE_STOP, "cam_ReculeRapide", ED_MODE_REW},
      {ED_MODE_FREEZE, "cam_ReculeRapide", ED_MODE_PLAY_FASTEST_REV},
  };
  for (const Case& c : cases) {
    deck->put_Mode(c.before);
    EXPECT_TRUE(run(c.action)) << c.action;
    EXPECT_EQ(modeOf(deck), c.sent) << c.action << " from " << c.before;
  }
  // The main window's keys: the fast pair the other way round from the window's own.
  deck->put_Mode(ED_MODE_STOP);
  press(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(modeOf(deck), ED_MODE_FF);
  deck->put_Mode(ED_MODE_STOP);
  press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(modeOf(deck), ED_MODE_REW);
  press(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(modeOf(deck), ED_MODE_STOP);
  // Inser plays a stopped or paused tape and pauses a playing one, press after press.
  press(Qt::Key_Insert, Qt::NoModifier);
  EXPECT_EQ(modeOf(deck), ED_MODE_PLAY);
  press(Qt::Key_Insert, Qt::NoModifier);
  EXPECT_EQ(modeOf(deck), ED_MODE_FREEZE);
  press(Qt::Key_Insert, Qt::NoModifier);
  EXPECT_EQ(modeOf(deck), ED_MODE_PLAY);
  // In a command file "play true" plays and "play false" pauses.
  root.write(QStringLiteral("pause.txt"), "play false\n");
  form->script1().RunCommandFile(root.file(QStringLiteral("pause.txt")));
  EXPECT_EQ(modeOf(deck), ED_MODE_FREEZE);
  root.write(QStringLiteral("play.txt"), "play true\n");
  form->script1().RunCommandFile(root.file(QStringLiteral("play.txt")));
  EXPECT_EQ(modeOf(deck), ED_MODE_PLAY);
}

TEST_F(CamcorderTest, ACamcorderInCameraModeGetsAHiddenWindowWhoseCommandsWork) {
  start("dvcam Caméscope; camera\n");
  TavFlux* video = form->currentVideo();
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->HasTransport);
  EXPECT_FALSE(video->IsVcr);
  EXPECT_EQ(video->CamWindow, one);
  EXPECT_TRUE(one->Attached());
  EXPECT_FALSE(one->isVisible());
  EXPECT_TRUE(videoPilot()->isHidden());
  EXPECT_TRUE(audioPilot()->isHidden());
  run("acShowVideoPilotDV");  // by its switch: still nothing to show
  EXPECT_FALSE(one->isVisible());
  form->setinterfacepreview();
  EXPECT_FALSE(one->isVisible());
  const auto deck = deckOf(video);
  form->dm().Stop();
  run("cam_Stop");
  EXPECT_EQ(modeOf(deck), ED_MODE_STOP);
  run("cam_Play");
  EXPECT_EQ(modeOf(deck), ED_MODE_PLAY);
}

TEST_F(CamcorderTest, TheBoxesStopTheDecksAtExitAndAreKeptWithTheSettings) {
  for (bool stop : {true, false}) {
    // A deck of its own each time, whose tape plays.
    start(stop ? "dvcam Magnéto A\n" : "dvcam Magnéto B\n");
    // Loaded from "Stopper camera DV 1 en quittant", 1 by default.
    EXPECT_TRUE(one->cbStopQuittant->isChecked());
    EXPECT_TRUE(one->ShowWhenConnected);
    one->cbStopQuittant->setChecked(stop);
    two->cbStopQuittant->setChecked(false);
    two->ShowWhenConnected = false;
    const auto mode = vistrel::settings::currentStoreMode();
    vistrel::settings::setCurrentStoreMode(vistrel::settings::spPortable);
    form->SauverPrefs();
    vistrel::settings::setCurrentStoreMode(mode);
    auto& p = form->params();
    EXPECT_EQ(p.Boolean(QStringLiteral("Stopper camera DV 1 en quittant")).Value, stop ? 1 : 0);
    EXPECT_EQ(p.Boolean(QStringLiteral("Stopper camera DV 2 en quittant")).Value, 0);
    EXPECT_EQ(p.Boolean(QStringLiteral("Show Video Pilot DV")).Value, 1);
    EXPECT_EQ(p.Boolean(QStringLiteral("Show Audio Pilot DV")).Value, 0);

    const auto deck = deckOf(form->currentVideo());
    ASSERT_EQ(modeOf(deck), ED_MODE_PLAY);
    boxes->addWords({QStringLiteral("aucun")});
    form->close();
    EXPECT_FALSE(one->isVisible());
    EXPECT_FALSE(one->Attached());
    EXPECT_EQ(modeOf(deck), stop ? ED_MODE_STOP : ED_MODE_PLAY) << stop;
    form.reset();
  }
}

TEST_F(CamcorderTest, TheTimeCodeAndTheDateFollowTheTapeAcrossARecordingBreak) {
  // Recorded on 25 December 2005 at 21:45:30; two hours later from frame 40 on. The tape starts
  // stopped at its first frame, and pausing there shows that frame for as long as it takes.
  start("dvcam Magnétoscope; stopped; break=40+7200\n");
  run("cam_Pause");
  ASSERT_TRUE(waitFor([&] { return !one->Label1->text().isEmpty(); }));
  EXPECT_EQ(one->Label1->text(), QStringLiteral("dimanche 25/12/2005 21:45:30"));
  EXPECT_EQ(one->TimecodePanel->text(), QStringLiteral("0:00:00:00"));
  run("cam_Play");
  ASSERT_TRUE(waitFor([&] { return one->Label1->text().contains(QStringLiteral("23:45:3")); }))
      << one->Label1->text().toStdString();
  // Past the break the tape is at least at frame 40: 1 second and 15 frames in.
  const QString code = one->TimecodePanel->text();
  EXPECT_GE(code, QStringLiteral("0:00:01:15")) << code.toStdString();
  EXPECT_TRUE(code.startsWith(QStringLiteral("0:00:"))) << code.toStdString();
}

TEST_F(CamcorderTest, AnUnpluggedDeckGivesItsWindowBackAndItsCommandsDoNothing) {
  start("dvcam Magnétoscope\nmicrophone Micro\n");
  ASSERT_TRUE(one->Attached());
  devices("microphone Micro\n");
  ASSERT_TRUE(waitFor([&] { return !one->Attached(); }));
  EXPECT_FALSE(one->isVisible());
  EXPECT_EQ(form->currentVideo(), nullptr);
  EXPECT_TRUE(videoPilot()->isHidden());
  for (const char* command : {"cam_Play", "cam_Pause", "cam_Stop", "cam_AvanceRapide", "cam_ReculeRapide",
                              "cam_AvanceLent", "cam_ReculeLent", "cam_PlayPause", "cam_Toggle"})
    run(command);
  EXPECT_TRUE(boxes->asked().empty());
  // Plugged in again and chosen, it finds a window again.
  devices("dvcam Magnétoscope\nmicrophone Micro\n");
  ASSERT_TRUE(waitFor([&] { return form->sourcesFrame()->cboxvideo->findText(kDeckVideo) >= 0; }));
  choose(form->sourcesFrame()->cboxvideo, kDeckVideo);
  ASSERT_TRUE(form->currentVideo());
  EXPECT_EQ(form->currentVideo()->CamWindow, one);
  EXPECT_TRUE(one->isVisible());
}

TEST_F(CamcorderTest, ATapeAtItsEndStopsThereAndTakesTheCommandsQuietly) {
  start("dvcam Magnétoscope; frames=30\n");
  const auto deck = deckOf(form->currentVideo());
  ASSERT_TRUE(waitFor([&] { return modeOf(deck) == ED_MODE_STOP; }));
  // The last of its 30 frames.
  ASSERT_TRUE(waitFor([&] { return one->TimecodePanel->text() == QStringLiteral("0:00:01:04"); }))
      << one->TimecodePanel->text().toStdString();
  run("cam_AvanceRapide");  // stopped at the end: a wind that ends at once
  ASSERT_TRUE(waitFor([&] { return modeOf(deck) == ED_MODE_STOP; }));
  run("cam_Play");
  ASSERT_TRUE(waitFor([&] { return modeOf(deck) == ED_MODE_STOP; }));
  EXPECT_TRUE(one->Attached());
  EXPECT_TRUE(boxes->asked().empty());
  // Rewound, it plays again from the start.
  run("cam_ReculeRapide");
  ASSERT_TRUE(waitFor([&] { return one->TimecodePanel->text() == QStringLiteral("0:00:00:00"); }));
  run("cam_Play");
  ASSERT_TRUE(waitFor([&] { return one->TimecodePanel->text() > QStringLiteral("0:00:00:05"); }));
}

TEST_F(CamcorderTest, AnotherVideoSourceDuringARecordingFinishesItsFileFirst) {
  start("dvcam Magnétoscope\ncamera Caméra\n");
  QComboBox* formats = form->sourcesFrame()->cbFormatCapture;
  choose(formats, QStringLiteral("dv type 1 natif"));
  const QString name = form->videoFileName();
  ASSERT_TRUE(run("saCapturerBascule"));
  ASSERT_EQ(form->etat(), etatCapture);
  ASSERT_TRUE(waitFor([&] { return QFileInfo(name).size() > 2 * 144000; }));
  // Choosing from the list is not possible while recording; a command does it.
  vistrel::actions::ActionArgs = {QStringLiteral("Caméra")};
  form->action(QStringLiteral("saSourceVideo"))->ExecuteHandler()(nullptr);
  EXPECT_EQ(form->etat(), etatPreview);
  ASSERT_EQ(form->currentVideo()->SourceName, QStringLiteral("Caméra"));
  EXPECT_FALSE(form->action(QStringLiteral("saCapturerBascule"))->isChecked());
  ASSERT_EQ(form->sessionFiles().Count(), 1);
  EXPECT_EQ(form->sessionFiles().Item(0).Path, name);
  const auto probed = vistrel::testing::probeMedia(name);
  ASSERT_TRUE(probed.opened);
  bool video = false;
  for (const auto& st : probed.streams) video = video || (st.type == AVMEDIA_TYPE_VIDEO && st.packets >= 2);
  EXPECT_TRUE(video);
}

// End to end: command files rewind the tape, then record "dv type 1 natif" from where the deck
// was rewound to and play it; the file's first frame carries that time code.
TEST_F(CamcorderTest, CommandFilesRewindThePlayingTapeAndRecordItFromTheRewoundTimeCode) {
  start("dvcam Magnétoscope; frames=3000\n");
  ASSERT_TRUE(waitFor([&] { return one->TimecodePanel->text() >= QStringLiteral("0:00:02:00"); }));
  root.write(QStringLiteral("rembobiner.txt"), "stop\nback_fast\n");
  form->script1().RunCommandFile(root.file(QStringLiteral("rembobiner.txt")));
  const auto deck = deckOf(form->currentVideo());
  // The deck stops by itself at the start of the tape, and the window shows where.
  ASSERT_TRUE(waitFor([&] { return modeOf(deck) == ED_MODE_STOP; }));
  const auto reader = interfaceOf<IAMTimecodeReader>(deck);
  ASSERT_TRUE(reader);
  TIMECODE_SAMPLE under;
  under.dwFlags = ED_DEVCAP_TIMECODE_READ;
  ASSERT_EQ(reader->GetTimecode(under), S_OK);
  const uint32_t bcd = under.timecode.dwFrames;
  const QString heads = QStringLiteral("%1:%2:%3:%4")
                            .arg(QString::number(bcd >> 24 & 0xFF, 16).toInt())
                            .arg(bcd >> 16 & 0xFF, 2, 16, QLatin1Char('0'))
                            .arg(bcd >> 8 & 0xFF, 2, 16, QLatin1Char('0'))
                            .arg(bcd & 0xFF, 2, 16, QLatin1Char('0'));
  ASSERT_TRUE(waitFor([&] { return one->TimecodePanel->text() == heads; })) << heads.toStdString();
  const QString rewoundTo = one->TimecodePanel->text();

  const QString name = form->videoFileName();
  root.write(QStringLiteral("enregistrer.txt"), "format_capture \"dv type 1 natif\"\ncapture\ncamera_play\n");
  form->script1().RunCommandFile(root.file(QStringLiteral("enregistrer.txt")));
  ASSERT_EQ(form->etat(), etatCapture);
  EXPECT_TRUE(name.endsWith(QStringLiteral(".avi"))) << name.toStdString();
  EXPECT_EQ(modeOf(deck), ED_MODE_PLAY);
  ASSERT_TRUE(waitFor([&] { return QFileInfo(name).size() > 25 * 144000; }));
  ASSERT_TRUE(run("saCapturerBascule"));
  ASSERT_EQ(form->etat(), etatPreview);

  const auto frames = vistrel::testing::probeVideoFrames(name, 1);
  ASSERT_EQ(frames.size(), 1u);
  const auto code = vistrel::filters::dvcodes::DecodeTimeCode(frames[0], 0);
  ASSERT_TRUE(code.valid());
  const QString first = QStringLiteral("%1:%2:%3:%4")
                            .arg(code.hours)
                            .arg(code.minutes, 2, 10, QLatin1Char('0'))
                            .arg(code.seconds, 2, 10, QLatin1Char('0'))
                            .arg(code.frames, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(first, rewoundTo);
}

}  // namespace
