#include "app/AproposFrame.h"

#include "actions/AppTexts.h"

namespace vistrel::app {

TAproposFrame::TAproposFrame(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("TAproposFrame"));
  setFrameShape(QFrame::StyledPanel);
  resize(275, 400);
  // The panel has no menu of its own, and the window's would have nothing to do here.
  setContextMenuPolicy(Qt::PreventContextMenu);

  lblTitre = new QLabel(actions::AppTitle(), this);
  lblTitre->setObjectName(QStringLiteral("lblTitre"));
  lblTitre->setAlignment(Qt::AlignCenter);
  lblTitre->setGeometry(8, 16, 259, 32);
  QFont title = lblTitre->font();
  title.setBold(true);
  title.setPointSize(16);
  lblTitre->setFont(title);
  lblTitre->setStyleSheet(QStringLiteral("color: navy"));

  lblAuteur = new QLabel(
      QStringLiteral("de %1, mis à jour le %2").arg(actions::kMakerName, actions::AppUpdateDate()), this);
  lblAuteur->setObjectName(QStringLiteral("lblAuteur"));
  lblAuteur->setAlignment(Qt::AlignCenter);
  lblAuteur->setGeometry(8, 50, 259, 18);

  sbKronel = new QToolButton(this);
  sbKronel->setObjectName(QStringLiteral("sbKronel"));
  sbKronel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  sbKronel->setGeometry(62, 92, 150, 40);

  auto* kronelText = new QLabel(
      QStringLiteral("Kronel de Orbano ouvre les vidéos capturées et permet de naviguer de scène en scène."),
      this);
  kronelText->setWordWrap(true);
  kronelText->setAlignment(Qt::AlignCenter);
  kronelText->setGeometry(8, 136, 259, 44);

  lblAide = new TLinkLabel(this);
  lblAide->setObjectName(QStringLiteral("lblAide"));
  lblAide->setText(QStringLiteral("Aide, raccourcis clavier et informations sur le système"));
  lblAide->setAlignment(Qt::AlignCenter);
  lblAide->setWordWrap(true);
  lblAide->setGeometry(8, 196, 259, 36);

  lblCredits = new QLabel(QStringLiteral("%1 s'appuie sur Qt, FFmpeg, LAME, libjpeg-turbo, ALSA et V4L2.\n"
                                         "Merci à leurs auteurs.")
                              .arg(actions::kProductName),
                          this);
  lblCredits->setObjectName(QStringLiteral("lblCredits"));
  lblCredits->setWordWrap(true);
  lblCredits->setAlignment(Qt::AlignCenter);
  lblCredits->setGeometry(8, 300, 259, 60);
}

}  // namespace vistrel::app
