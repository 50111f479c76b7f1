#include "sources/NavCaptureFrame.h"

#include <QHBoxLayout>

#include "actions/ShortCuts.h"
#include "sources/NavCaptureGlyphs.h"

namespace vistrel::sources {

using namespace platform::media;
using actions::TSuperAction;

namespace {

const QString kCategory = QStringLiteral("Orbano");

struct PlainAction {
  const char* name;
  const char* caption;
  const char* key;
  const char* hint;
  int image;
};

// clang-format off
const PlainAction kPlain[] = {
    {"cam_Play", "caméra Play", "Ctrl+Inser", "Faire jouer le camescope", kGlyphPlay},
    {"cam_Pause", "caméra Pause", "Ctrl+Suppr", "Mettre le camescope en Pause", kGlyphPause},
    {"cam_Stop", "caméra Stop", "Ctrl+Fin", "Arrêter le camescope (Stop)", kGlyphStop},
    {"cam_AvanceLent", "caméra Avance Lent", "Ctrl+Right", "Avancer le camescope lentement", kGlyphSlowForward},
    {"cam_ReculeLent", "caméra Recule Lent", "Ctrl+Left", "Reculer le camescope lentement", kGlyphSlowReverse},
    {"cam_AvanceRapide", "caméra Avance Rapide", "Ctrl+Up", "Avance rapide du camescope", kGlyphFastForward},
    {"cam_ReculeRapide", "caméra Recule Rapide", "Ctrl+Down", "Recul rapide du camescope", kGlyphFastReverse},
};
// clang-format on

// A button that runs its action and shows the action's picture (and a caption when given). The
// button is not the action's own widget, so that its caption stays the short one.
QToolButton* button(QWidget* parent, const char* name, actions::TCustomSuperAction* action,
                    const QString& caption = {}) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(action->icon());
  b->setIconSize(QSize(kNavGlyphSize, kNavGlyphSize));
  b->setToolTip(action->Hint());
  b->setFocusPolicy(Qt::NoFocus);
  if (caption.isEmpty()) {
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setFixedSize(44, 36);
  } else {
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFixedSize(84, 36);
  }
  QObject::connect(b, &QToolButton::clicked, action, [action] { action->Execute(); });
  return b;
}

}  // namespace

Tnav_captureframe::Tnav_captureframe(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("nav_captureframe1"));
  ImageList1 = NavCaptureImages();
  TntActionList1 = new actions::TActionList(this);
  TntActionList1->setObjectName(QStringLiteral("TntActionList1"));
  TntActionList1->setImages(&ImageList1);

  TSuperAction** targets[] = {&cam_Play,       &cam_Pause,        &cam_Stop,        &cam_AvanceLent,
                              &cam_ReculeLent, &cam_AvanceRapide, &cam_ReculeRapide};
  void (Tnav_captureframe::*commands[])() = {&Tnav_captureframe::Play,        &Tnav_captureframe::Pause,
                                             &Tnav_captureframe::Stop,        &Tnav_captureframe::SlowForward,
                                             &Tnav_captureframe::SlowReverse, &Tnav_captureframe::FastForward,
                                             &Tnav_captureframe::FastReverse};
  for (size_t i = 0; i < std::size(kPlain); ++i) {
    const PlainAction& row = kPlain[i];
    auto* a = new TSuperAction(TntActionList1, QString::fromLatin1(row.name));
    a->setCategory(kCategory);
    a->setCaption(QString::fromUtf8(row.caption));
    a->setShortCut(actions::TextToShortCut(QString::fromLatin1(row.key)));
    a->setHint(QString::fromUtf8(row.hint));
    a->setimageindex(row.image);
    a->setOnexecute([this, command = commands[i]](QObject*) { (this->*command)(); });
    *targets[i] = a;
  }

  cam_PlayPause = new actions::TtoggleAction(TntActionList1, QStringLiteral("cam_PlayPause"));
  cam_PlayPause->setCategory(kCategory);
  cam_PlayPause->setShortCut(actions::TextToShortCut(QStringLiteral("Inser")));
  cam_PlayPause->TrueCaption = QStringLiteral("Pause");
  cam_PlayPause->FalseCaption = QStringLiteral("Play");
  cam_PlayPause->TrueImageIndex = kGlyphPause;
  cam_PlayPause->FalseImageIndex = kGlyphPlay;
  cam_PlayPause->TrueHint = QStringLiteral("Mettre le camescope en Pause");
  cam_PlayPause->FalseHint = QStringLiteral("Mettre le camescope en Play");
  cam_PlayPause->Onprepare = [this](QObject* s) { cam_PlayPauseprepare(s); };
  cam_PlayPause->OnTrueExecute = [this](QObject* s) { cam_PlayPauseTrueExecute(s); };
  cam_PlayPause->OnfalseExecute = [this](QObject* s) { cam_PlayPausefalseExecute(s); };
  cam_PlayPause->SetChecked(false);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::NoFrame);
  outer->addWidget(Panel1);

  ToolbarButton971 = button(Panel1, "ToolbarButton971", cam_ReculeRapide);
  ToolbarButton972 = button(Panel1, "ToolbarButton972", cam_ReculeLent);
  ToolbarButton975 = button(Panel1, "ToolbarButton975", cam_Play, QStringLiteral("Play"));
  ToolbarButton976 = button(Panel1, "ToolbarButton976", cam_Pause, QStringLiteral("Pause"));
  ToolbarButton977 = button(Panel1, "ToolbarButton977", cam_Stop, QStringLiteral("Stop"));
  ToolbarButton973 = button(Panel1, "ToolbarButton973", cam_AvanceLent);
  ToolbarButton974 = button(Panel1, "ToolbarButton974", cam_AvanceRapide);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(6);
  row->addStretch();
  for (QToolButton* b : {ToolbarButton971, ToolbarButton972, ToolbarButton975, ToolbarButton976,
                         ToolbarButton977, ToolbarButton973, ToolbarButton974})
    row->addWidget(b);
  row->addStretch();
}

void Tnav_captureframe::sendMode(int32_t mode) {
  if (!TransportPresent || !Transport) return;
  Transport->put_Mode(mode);
}

std::optional<int32_t> Tnav_captureframe::mode() {
  if (!TransportPresent || !Transport) return std::nullopt;
  int32_t value = 0;
  if (FAILED(Transport->get_Mode(value))) return std::nullopt;
  return value;
}

void Tnav_captureframe::Play() { sendMode(ED_MODE_PLAY); }
void Tnav_captureframe::Pause() { sendMode(ED_MODE_FREEZE); }
void Tnav_captureframe::Stop() { sendMode(ED_MODE_STOP); }
void Tnav_captureframe::SlowForward() { sendMode(ED_MODE_PLAY_SLOWEST_FWD); }
void Tnav_captureframe::SlowReverse() { sendMode(ED_MODE_PLAY_SLOWEST_REV); }

void Tnav_captureframe::FastForward() {
  // A mode that cannot be read counts as not stopped.
  sendMode(mode() == ED_MODE_STOP ? ED_MODE_FF : ED_MODE_PLAY_FASTEST_FWD);
}

void Tnav_captureframe::FastReverse() {
  sendMode(mode() == ED_MODE_STOP ? ED_MODE_REW : ED_MODE_PLAY_FASTEST_REV);
}

void Tnav_captureframe::cam_PlayPauseprepare(QObject*) {
  if (!TransportPresent) return;
  cam_PlayPause->SetChecked(mode() == ED_MODE_PLAY);
}

void Tnav_captureframe::cam_PlayPauseTrueExecute(QObject*) {
  Pause();
  cam_PlayPause->SetChecked(false);
}

void Tnav_captureframe::cam_PlayPausefalseExecute(QObject*) {
  Play();
  cam_PlayPause->SetChecked(true);
}

}  // namespace vistrel::sources
