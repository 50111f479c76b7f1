// The main window's side of the camcorder windows: both created at the first show and closed at
// the close, their settings, the engine attaching and detaching them, the camera commands sent to
// the window that receives the keys, the pilot buttons of the sources panel and the tape position
// shown every 300 ms.
#include "actions/AbstractActions.h"
#include "actions/AppliMan.h"
#include "actions/SuperAction.h"
#include "app/CaptureForm.h"
#include "app/SourcesFrame.h"
#include "engine/Tdm.h"
#include "platform/Trace.h"
#include "settings/Parameters.h"
#include "sources/CamWindows.h"
#include "sources/NavCaptureGlyphs.h"
#include "sources/Sources.h"

namespace vistrel::app {

using sources::TcamForm;
using sources::Tnav_captureframe;

namespace {

// The settings of each window: its "Stop en quittant" box and whether it shows when connected.
struct CamKeys {
  const char* stop;
  const char* show;
  const char* trace;
};
const CamKeys kCamKeys[2] = {
    {"Stopper camera DV 1 en quittant", "Show Video Pilot DV", "cam1 passed"},
    {"Stopper camera DV 2 en quittant", "Show Audio Pilot DV", "cam2 passed"},
};

}  // namespace

std::map<QString, actions::THandler> TCaptureForm::camcorderHandlers() {
  // Every camera command goes to the panel of the window that receives the keys.
  auto panel = [this]() -> Tnav_captureframe* {
    TcamForm* window = camWindows_ ? camWindows_->ActiveCamWindow() : nullptr;
    return window ? window->nav_captureframe1 : nullptr;
  };
  std::map<QString, actions::THandler> h;
  for (auto [name, command] : {std::pair{"cam_Playexecute", &Tnav_captureframe::Play},
                               std::pair{"cam_Pauseexecute", &Tnav_captureframe::Pause},
                               std::pair{"cam_Stopexecute", &Tnav_captureframe::Stop},
                               std::pair{"cam_AvanceLentexecute", &Tnav_captureframe::SlowForward},
                               std::pair{"cam_ReculeLentexecute", &Tnav_captureframe::SlowReverse},
                               std::pair{"cam_AvanceRapideexecute", &Tnav_captureframe::FastForward},
                               std::pair{"cam_ReculeRapideexecute", &Tnav_captureframe::FastReverse}})
    h[QString::fromLatin1(name)] = [panel, command](QObject*) {
      if (Tnav_captureframe* p = panel()) (p->*command)();
    };
  h["cam_PlayPauseTrueExecute"] = [panel](QObject*) {
    if (Tnav_captureframe* p = panel()) p->cam_PlayPauseTrueExecute(p->cam_PlayPause);
  };
  h["cam_PlayPausefalseExecute"] = [panel](QObject*) {
    if (Tnav_captureframe* p = panel()) p->cam_PlayPausefalseExecute(p->cam_PlayPause);
  };
  h["cam_Toggleexecute"] = [this](QObject*) {
    if (camWindows_) camWindows_->ToggleKeyReceiver();
  };
  h["acShowVideoPilotDVExecute"] = [this](QObject*) { toggleCamWindow(currentVideo()); };
  h["acShowAudioPilotDVExecute"] = [this](QObject*) { toggleCamWindow(currentAudio()); };
  return h;
}

void TCaptureForm::createCamWindows() {
  camWindows_ = std::make_unique<sources::TCamWindows>(this);
  setCamWindows(camWindows_->Window(1), camWindows_->Window(2));

  // The main window's Play/Pause key follows the tape as the window's own key does: it pauses a
  // playing tape and plays any other, rather than keep the state of its last press.
  if (auto* toggle = al_->find<actions::TtoggleAction>(QStringLiteral("cam_PlayPause")))
    toggle->Onprepare = [this, toggle](QObject*) {
      TcamForm* window = camWindows_ ? camWindows_->ActiveCamWindow() : nullptr;
      if (!window || !window->nav_captureframe1->TransportPresent) return;
      Tnav_captureframe& p = *window->nav_captureframe1;
      p.cam_PlayPauseprepare(p.cam_PlayPause);
      toggle->SetChecked(p.cam_PlayPause->Checked());
    };

  for (auto [button, name] : {std::pair{sourcesFrame_->sbVideoPilotVCR, "acShowVideoPilotDV"},
                              std::pair{sourcesFrame_->sbAudioPilotVCR, "acShowAudioPilotDV"}}) {
    button->setIcon(sources::DvPilotIcon());
    button->hide();
    connect(button, &QToolButton::clicked, this, [this, n = QString::fromLatin1(name)] { runAction(n); });
  }

  ShowTapePosition = [](sources::TavFlux& source, const QString& timeCode, const QString& date) {
    if (source.CamWindow) source.CamWindow->ShowTapePosition(timeCode, date);
  };
}

void TCaptureForm::connectCamWindows() {
  engine::Tdm& engine = dm();
  engine.AttachCamWindow = [this](sources::TavFlux& source) {
    if (!camWindows_) return;
    // Shown for the first time: where the user last left them.
    placeCamWindow(1);
    placeCamWindow(2);
    sources::TavFlux* other = dynamic_cast<sources::TVideoSource*>(&source)
                                  ? static_cast<sources::TavFlux*>(currentAudio())
                                  : static_cast<sources::TavFlux*>(currentVideo());
    camWindows_->AttachCamWindow(source, other == &source ? nullptr : other);
  };
  engine.DetachCamWindow = [this](sources::TavFlux& source) {
    if (camWindows_) camWindows_->DetachCamWindow(source);
  };
}

void TCaptureForm::placeCamWindow(int number) {
  bool& placed = camWindowPlaced_[number - 1];
  if (placed) return;
  placed = true;
  actions::TRectAction* rect = number == 1 ? am_->raCam1 : am_->raCam2;
  if (!rect) return;
  rect->Apply();
  // Both rectangles start just below the main window: the second goes below the first.
  if (number == 2 && am_->raCam1 && rect->Value() == am_->raCam1->Value())
    if (TcamForm* first = camWindows_->Window(1); first && camWindows_->Window(2))
      camWindows_->Window(2)->move(first->x(), first->y() + first->frameGeometry().height());
}

void TCaptureForm::loadCamWindows() {
  if (!camWindows_) return;
  for (int i = 0; i < 2; ++i) {
    TcamForm* window = camWindows_->Window(i + 1);
    window->cbStopQuittant->setChecked(params_->Boolean(QString::fromLatin1(kCamKeys[i].stop)).Value != 0);
    window->ShowWhenConnected = params_->Boolean(QString::fromLatin1(kCamKeys[i].show)).Value != 0;
    platform::traceLine(QString::fromLatin1(kCamKeys[i].trace));
  }
}

void TCaptureForm::saveCamWindows() {
  if (!camWindows_) return;
  for (int i = 0; i < 2; ++i) {
    const TcamForm* window = camWindows_->Window(i + 1);
    params_->Boolean(QString::fromLatin1(kCamKeys[i].stop)).Value =
        window->cbStopQuittant->isChecked() ? 1 : 0;
    params_->Boolean(QString::fromLatin1(kCamKeys[i].show)).Value = window->ShowWhenConnected ? 1 : 0;
  }
}

void TCaptureForm::closeCamWindows() {
  if (camWindows_) camWindows_->CloseAll();
}

void TCaptureForm::destroyCamWindows() {
  if (dm_) {
    dm_->AttachCamWindow = nullptr;
    dm_->DetachCamWindow = nullptr;
  }
  ShowTapePosition = nullptr;
  setCamWindows(nullptr, nullptr);
  camWindows_.reset();
}

void TCaptureForm::toggleCamWindow(sources::TavFlux* source) {
  if (source && source->Connected && source->HasTransport && source->IsVcr && source->CamWindow)
    source->CamWindow->ShowWhenConnected = !source->CamWindow->isVisible();
  AfficherPilotes();
}

void TCaptureForm::AfficherPilotes() {
  if (!sourcesFrame_) return;
  const std::pair<sources::TavFlux*, QToolButton*> pilots[] = {
      {currentVideo(), sourcesFrame_->sbVideoPilotVCR}, {currentAudio(), sourcesFrame_->sbAudioPilotVCR}};
  for (auto [source, button] : pilots) {
    const bool vcr =
        source && source->Connected && source->HasTransport && source->IsVcr && source->CamWindow;
    button->setVisible(vcr);
    if (!source || !source->HasTransport || !source->CamWindow) continue;
    TcamForm* window = source->CamWindow;
    window->setVisible(vcr && window->ShowWhenConnected);
  }
}

}  // namespace vistrel::app
