// GCC 12 misreads make_shared of a filter (enable_shared_from_this through a virtual base) as an
// access past the control block; the warning points into <memory>.
#pragma GCC diagnostic ignored "-Warray-bounds"
// The camcorder windows on their own: the transport panel's commands as the virtual deck receives
// them, its keys, the key-receiver role between the two windows, and decks that refuse or vanish.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include "platform/devices/virtual/VirtualDvCamera.h"
#include "platform/ui/MessageBoxes.h"
#include "sources/CamForm.h"
#include "sources/CamWindows.h"
#include "sources/NavCaptureGlyphs.h"

using namespace vistrel::platform::media;
using vistrel::platform::devices::dvCameraSettings;
using vistrel::platform::devices::VirtualDvCamera;
using namespace vistrel::sources;

namespace {

// A deck that is not in a graph: its tape does not move, so its mode stays as the last command
// left it.
std::shared_ptr<VirtualDvCamera> makeDeck(const QStringList& options = {QStringLiteral("frames=200")}) {
  auto deck = std::make_shared<VirtualDvCamera>(QStringLiteral("Deck"), dvCameraSettings(options));
  EXPECT_TRUE(deck->valid());
  return deck;
}

int32_t modeOf(IAMExtTransport& transport) {
  int32_t mode = 0;
  transport.get_Mode(mode);
  return mode;
}

void attach(TcamForm& window, const std::shared_ptr<VirtualDvCamera>& deck) {
  window.Attach(QStringLiteral("DV Source"), deck, deck, false);
}

// A transport that refuses every request, as a deck does with a mode it does not know or once it
// is switched off.
class RefusingTransport : public IAMExtTransport {
 public:
  HRESULT put_Mode(int32_t) override {
    ++calls;
    return E_INVALIDARG;
  }
  HRESULT get_Mode(int32_t&) override {
    ++calls;
    return E_FAIL;
  }
  HRESULT get_MediaState(int32_t&) override { return E_FAIL; }
  int calls = 0;
};

TEST(NavCaptureFrame, EachCommandSendsItsModeAndTheFastPairWindsOnlyAStoppedTape) {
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
      {ED_MODE_STOP, "cam_AvanceRapide", ED_MODE_FF},                  // 4300: wind
      {ED_MODE_PLAY, "cam_AvanceRapide", ED_MODE_PLAY_FASTEST_FWD},    // 5029
      {ED_MODE_FREEZE, "cam_AvanceRapide", ED_MODE_PLAY_FASTEST_FWD},  // paused: 5029 too
      {ED_MODE_STOP, "cam_ReculeRapide", ED_MODE_REW},                 // 4301: rewind
      {ED_MODE_PLAY, "cam_ReculeRapide", ED_MODE_PLAY_FASTEST_REV},    // 5031
      {ED_MODE_FREEZE, "cam_ReculeRapide", ED_MODE_PLAY_FASTEST_REV},
      {ED_MODE_FREEZE, "cam_PlayPause", ED_MODE_PLAY},  // a paused tape plays
      {ED_MODE_STOP, "cam_PlayPause", ED_MODE_PLAY},    // so does a stopped one
      {ED_MODE_PLAY, "cam_PlayPause", ED_MODE_FREEZE},  // a playing one pauses
  };
  TcamForm window;
  auto deck = makeDeck();
  attach(window, deck);
  for (const Case& c : cases) {
    ASSERT_EQ(deck->put_Mode(c.before), S_OK);
    auto* action = window.nav_captureframe1->TntActionList1->find<vistrel::actions::TCustomSuperAction>(
        QString::fromLatin1(c.action));
    ASSERT_NE(action, nullptr) << c.action;
    EXPECT_TRUE(action->Execute()) << c.action;
    EXPECT_EQ(modeOf(*deck), c.sent) << c.action << " from " << c.before;
  }
}

TEST(NavCaptureFrame, PlayPauseAlternatesOnRepeatedPressesAndFollowsATapeChangedElsewhere) {
  TcamForm window;
  auto deck = makeDeck();
  attach(window, deck);
  auto* toggle = window.nav_captureframe1->cam_PlayPause;
  deck->put_Mode(ED_MODE_STOP);
  toggle->Execute();
  EXPECT_EQ(modeOf(*deck), ED_MODE_PLAY);
  EXPECT_EQ(toggle->Caption(), QStringLiteral("Pause"));  // the next press pauses
  toggle->Execute();
  EXPECT_EQ(modeOf(*deck), ED_MODE_FREEZE);
  EXPECT_EQ(toggle->Caption(), QStringLiteral("Play"));
  // The tape was played from the deck itself: the key pauses it rather than play it again.
  deck->put_Mode(ED_MODE_PLAY);
  toggle->Execute();
  EXPECT_EQ(modeOf(*deck), ED_MODE_FREEZE);
}

TEST(NavCaptureFrame, SevenButtonsInTheirOrderDriveTheTape) {
  TcamForm window;
  auto deck = makeDeck();
  attach(window, deck);
  Tnav_captureframe& p = *window.nav_captureframe1;
  const std::pair<QToolButton*, int32_t> order[] = {{p.ToolbarButton971, ED_MODE_PLAY_FASTEST_REV},
                                                    {p.ToolbarButton972, ED_MODE_PLAY_SLOWEST_REV},
                                                    {p.ToolbarButton975, ED_MODE_PLAY},
                                                    {p.ToolbarButton976, ED_MODE_FREEZE},
                                                    {p.ToolbarButton977, ED_MODE_STOP},
                                                    {p.ToolbarButton973, ED_MODE_PLAY_SLOWEST_FWD},
                                                    {p.ToolbarButton974, ED_MODE_PLAY_FASTEST_FWD}};
  window.show();
  int previousX = -1;
  for (auto [button, mode] : order) {
    EXPECT_GT(button->x(), previousX) << button->objectName().toStdString();
    previousX = button->x();
    deck->put_Mode(ED_MODE_PLAY);
    button->click();
    EXPECT_EQ(modeOf(*deck), mode) << button->objectName().toStdString();
  }
  EXPECT_EQ(p.ToolbarButton975->text(), QStringLiteral("Play"));
  EXPECT_EQ(p.ToolbarButton976->text(), QStringLiteral("Pause"));
  EXPECT_EQ(p.ToolbarButton977->text(), QStringLiteral("Stop"));
  EXPECT_EQ(p.ToolbarButton971->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_EQ(window.size(), QSize(550, 85));
  EXPECT_EQ(window.TimecodePanel->text(), QStringLiteral("0:00:00:00"));
  EXPECT_EQ(p.ImageList1.size(), kNavGlyphCount);
}

TEST(NavCaptureFrame, TheWindowsOwnKeysReachItsPanelWhateverHasTheFocus) {
  TcamForm window;
  auto deck = makeDeck();
  attach(window, deck);
  window.show();
  QWindow* handle = window.windowHandle();
  ASSERT_NE(handle, nullptr);
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(handle, &event);
  };
  // In the panel's own list Ctrl+Up winds forward (the main window binds it the other way).
  deck->put_Mode(ED_MODE_STOP);
  press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(modeOf(*deck), ED_MODE_FF);
  press(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(modeOf(*deck), ED_MODE_PLAY_FASTEST_REV);
  press(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(modeOf(*deck), ED_MODE_STOP);
  press(Qt::Key_Insert, Qt::NoModifier);
  EXPECT_EQ(modeOf(*deck), ED_MODE_PLAY);
  press(Qt::Key_Insert, Qt::NoModifier);
  EXPECT_EQ(modeOf(*deck), ED_MODE_FREEZE);
  press(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(modeOf(*deck), ED_MODE_FREEZE);
  press(Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(modeOf(*deck), ED_MODE_PLAY);
}

TEST(NavCaptureFrame, WithoutATransportOrWithARefusingOneNothingIsSaidAndNothingChanges) {
  auto& boxes =
      *static_cast<vistrel::platform::ui::ScriptedMessageBoxes*>(vistrel::platform::ui::setMessageBoxService(
          std::make_unique<vistrel::platform::ui::ScriptedMessageBoxes>()));
  TcamForm window;
  Tnav_captureframe& p = *window.nav_captureframe1;
  auto runAll = [&] {
    for (vistrel::actions::TCustomAction* a : p.TntActionList1->actions())
      static_cast<vistrel::actions::TCustomSuperAction*>(a)->Execute();
  };
  runAll();  // free: every command does nothing
  EXPECT_FALSE(p.TransportPresent);

  auto refusing = std::make_shared<RefusingTransport>();
  window.Attach(QStringLiteral("Refus"), refusing, nullptr, false);
  EXPECT_TRUE(p.TransportPresent);
  EXPECT_FALSE(p.TimecodePresent);
  runAll();
  EXPECT_GT(refusing->calls, 0);
  // Detached, the deck hears nothing more.
  window.Detach();
  const int calls = refusing->calls;
  runAll();
  EXPECT_EQ(refusing->calls, calls);
  EXPECT_FALSE(window.Attached());
  EXPECT_TRUE(boxes.asked().empty());
  vistrel::platform::ui::setMessageBoxService(nullptr);
}

TEST(CamForm, StopEnQuittantStopsTheTapeOnDetachAndOnDestruction) {
  for (bool checked : {true, false}) {
    auto deck = makeDeck();
    {
      TcamForm window;
      window.cbStopQuittant->setChecked(checked);
      attach(window, deck);
      deck->put_Mode(ED_MODE_PLAY);
      window.Detach();
      EXPECT_EQ(modeOf(*deck), checked ? ED_MODE_STOP : ED_MODE_PLAY);
      EXPECT_TRUE(window.isHidden());
      attach(window, deck);
      deck->put_Mode(ED_MODE_PLAY);
    }
    EXPECT_EQ(modeOf(*deck), checked ? ED_MODE_STOP : ED_MODE_PLAY) << checked;
  }
}

TEST(CamWindows, TheKeyReceiverRoleMovesBetweenTheTwoWindows) {
  QWidget owner;
  TCamWindows cams(&owner);
  TcamForm* one = cams.Window(1);
  TcamForm* two = cams.Window(2);
  auto marked = [](TcamForm* w) { return !w->image1->isHidden(); };
  ASSERT_EQ(cams.ActiveCamWindow(), one);
  EXPECT_TRUE(marked(one));
  EXPECT_FALSE(marked(two));

  // The toggle leaves the keys where they are while the other window is hidden.
  cams.ToggleKeyReceiver();
  EXPECT_EQ(cams.ActiveCamWindow(), one);
  two->show();
  cams.ToggleKeyReceiver();
  EXPECT_EQ(cams.ActiveCamWindow(), two);
  EXPECT_FALSE(marked(one));
  EXPECT_TRUE(marked(two));

  // Passing the role from the receiver gives it to the other one, shown or not.
  two->hide();
  cams.PassKeyRole(one);  // not the receiver: nothing
  EXPECT_EQ(cams.ActiveCamWindow(), two);
  cams.PassKeyRole(two);
  EXPECT_EQ(cams.ActiveCamWindow(), one);
  EXPECT_TRUE(marked(one));
  EXPECT_FALSE(marked(two));
}

TEST(CamWindows, ClosingByTheFrameKeepsTheWindowAwayButClosingByTheProgramDoesNot) {
  QWidget owner;
  TCamWindows cams(&owner);
  TcamForm* one = cams.Window(1);
  one->show();
  cams.CloseAll();
  EXPECT_TRUE(one->isHidden());
  EXPECT_TRUE(one->ShowWhenConnected);
  one->show();
  QCloseEvent byTheUser;
  byTheUser.setAccepted(true);
  QGuiApplication::sendEvent(one->windowHandle(), &byTheUser);
  EXPECT_TRUE(one->isHidden());
  EXPECT_FALSE(one->ShowWhenConnected);
}

TEST(CamWindows, OnlyADeckIsAVcr) {
  EXPECT_TRUE(DeviceIsVcr(makeDeck()));
  EXPECT_FALSE(DeviceIsVcr(makeDeck({QStringLiteral("camera")})));
  EXPECT_FALSE(DeviceIsVcr(nullptr));
}

}  // namespace
