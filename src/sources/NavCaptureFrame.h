#pragma once
// The transport panel of a camcorder window: seven buttons and their actions that drive the tape
// of the attached DV deck or camcorder (play, pause, stop, slow and fast play both ways, wind
// and rewind), and the time-code reader of that device.
//
// Every command does nothing while no transport is attached, and what the device answers is not
// looked at: a deck that refuses a mode, or one that went away, simply keeps its tape as it was.
// User-interface thread only.

#include <QFrame>
#include <QToolButton>
#include <memory>
#include <optional>

#include "actions/ActionList.h"
#include "actions/SuperAction.h"
#include "platform/media/IAMExtTransport.h"
#include "platform/media/IAMTimecodeReader.h"

namespace vistrel::sources {

class Tnav_captureframe : public QFrame {
  Q_OBJECT
 public:
  explicit Tnav_captureframe(QWidget* parent = nullptr);

  // Components.
  QFrame* Panel1;
  // Left to right: 971, 972, 975, 976, 977, 973, 974.
  QToolButton* ToolbarButton971;  // cam_ReculeRapide
  QToolButton* ToolbarButton972;  // cam_ReculeLent
  QToolButton* ToolbarButton975;  // cam_Play, "Play"
  QToolButton* ToolbarButton976;  // cam_Pause, "Pause"
  QToolButton* ToolbarButton977;  // cam_Stop, "Stop"
  QToolButton* ToolbarButton973;  // cam_AvanceLent
  QToolButton* ToolbarButton974;  // cam_AvanceRapide
  actions::TImageList ImageList1;
  actions::TActionList* TntActionList1;
  actions::TSuperAction* cam_Play;
  actions::TSuperAction* cam_Pause;
  actions::TSuperAction* cam_Stop;
  actions::TSuperAction* cam_AvanceLent;
  actions::TSuperAction* cam_ReculeLent;
  actions::TSuperAction* cam_AvanceRapide;
  actions::TSuperAction* cam_ReculeRapide;
  actions::TtoggleAction* cam_PlayPause;  // a key only, no button

  // The attached device.
  std::shared_ptr<platform::media::IAMExtTransport> Transport;
  bool TransportPresent = false;
  bool TimecodePresent = false;
  std::shared_ptr<platform::media::IAMTimecodeReader> TimecodeReader;

  // The transport commands.
  void Play();
  void Pause();
  void Stop();
  void SlowForward();
  void SlowReverse();
  // Winds when the tape is stopped, plays fastest forward otherwise.
  void FastForward();
  // Rewinds when the tape is stopped, plays fastest backwards otherwise.
  void FastReverse();

  // cam_PlayPause: the preparation checks the toggle exactly when the tape plays, so that the
  // next execution pauses a playing tape and plays any other; the true handler pauses and
  // unchecks, the false handler plays and checks.
  void cam_PlayPauseprepare(QObject* sender);
  void cam_PlayPauseTrueExecute(QObject* sender);
  void cam_PlayPausefalseExecute(QObject* sender);

 private:
  void sendMode(int32_t mode);
  // The tape's mode, or none when no transport answers.
  std::optional<int32_t> mode();
};

}  // namespace vistrel::sources
