#include "app/HelpFrame.h"

#include <QTextCharFormat>
#include <QTextCursor>

#include "actions/AppTexts.h"
#include "platform/shell/Desktop.h"

namespace vistrel::app {

QString HelpText() {
  const QString product = actions::kProductName;
  return QStringLiteral(
             "<p><b>%1</b> enregistre la vidéo et le son de vos webcams, cartes de capture, caméscopes DV et "
             "cartes son.</p>"
             "<p><b>Pour commencer</b><br>Choisissez la source vidéo, la source audio et le format de "
             "capture "
             "dans le panneau Sources (F2), puis cliquez sur <i>Capturer</i> ou tapez sur la barre d'espace. "
             "Un second clic arrête l'enregistrement. <i>Grab!</i> (Ctrl+G) saisit une image.</p>"
             "<p><b>Raccourcis clavier</b><br>Chaque commande a son raccourci, son interrupteur de ligne de "
             "commande et son mot-clé de script : la liste complète s'ouvre avec "
             "<a href=\"F11\">F11</a>.</p>"
             "<p><b>Panneaux</b><br>F6 passe au panneau suivant. Alt+D choisit les dossiers des vidéos et "
             "des "
             "images, Alt+G l'intervallomètre, Alt+I les incrustations, F10 les options, Alt+L la liste des "
             "fichiers de la session.</p>"
             "<p><b>Sources exclues</b><br>Une source dont vous ne voulez pas dans les listes se décoche "
             "dans "
             "l'onglet <a href=\"Sources\">Sources</a>.</p>"
             "<p><b>Filtres</b><br>Une bibliothèque de filtres s'installe ou se désinstalle en la faisant "
             "glisser sur l'onglet <a href=\"Filtres\">Filtres</a>.</p>"
             "<p><b>Système</b><br>L'onglet Système dit ce que %1 a trouvé sur cet ordinateur : encodeurs, "
             "sources et plug-ins.</p>"
             "<p><b>Liens utiles</b><br>Pilotes des cartes de capture et des webcams sous Linux : "
             "<a href=\"https://www.linuxtv.org/wiki/\">www.linuxtv.org/wiki</a><br>"
             "Les formats et les codecs : <a href=\"https://ffmpeg.org/\">ffmpeg.org</a></p>")
      .arg(product);
}

THelpFrame::THelpFrame(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("THelpFrame"));
  setFrameShape(QFrame::StyledPanel);
  resize(275, 400);

  pcAide = new QTabWidget(this);
  pcAide->setObjectName(QStringLiteral("pcAide"));
  pcAide->setGeometry(2, 2, 271, 396);

  reAide = new QTextBrowser;
  reAide->setObjectName(QStringLiteral("reAide"));
  reAide->setOpenLinks(false);
  reAide->setHtml(HelpText());
  connect(reAide, &QTextBrowser::anchorClicked, this, &THelpFrame::linkClicked);
  pcAide->addTab(reAide, QStringLiteral("Aide"));

  reSysteme = new QTextEdit;
  reSysteme->setObjectName(QStringLiteral("reSysteme"));
  reSysteme->setReadOnly(true);
  QFont arial(QStringLiteral("Arial"));
  arial.setPointSize(8);
  reSysteme->setFont(arial);
  pcAide->addTab(reSysteme, QStringLiteral("Système"));

  auto* sources = new QWidget;
  meSources = new QPlainTextEdit(sources);
  meSources->setObjectName(QStringLiteral("meSources"));
  meSources->setReadOnly(true);
  meSources->setFrameShape(QFrame::NoFrame);
  meSources->viewport()->setAutoFillBackground(false);
  meSources->setPlainText(
      QStringLiteral("\nDécochez les sources vidéo ou audio \nque vous voulez exclure des "
                     "\npropositions de Vistrel"));
  meSources->setGeometry(4, 0, 255, 70);
  lbSourcesExclues = new QListWidget(sources);
  lbSourcesExclues->setObjectName(QStringLiteral("lbSourcesExclues"));
  lbSourcesExclues->setGeometry(4, 72, 255, 290);
  pcAide->addTab(sources, QStringLiteral("Sources"));

  auto* filtres = new QWidget;
  auto zoneLabel = [filtres](const QString& text, int top) {
    auto* label = new QLabel(text, filtres);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(4, top, 255, 32);
  };
  dzInstaller = new TFilterDropZone(true, filtres);
  dzInstaller->setGeometry(54, 16, 155, 100);
  zoneLabel(QStringLiteral("Glissez un fichier sur le panneau\r\npour installer les filtres qu'il contient"),
            120);
  dzDesinstaller = new TFilterDropZone(false, filtres);
  dzDesinstaller->setGeometry(54, 190, 155, 100);
  zoneLabel(
      QStringLiteral("Glissez un fichier sur le panneau\r\npour désinstaller les filtres qu'il contient"),
      294);
  pcAide->addTab(filtres, QStringLiteral("Filtres"));
}

void THelpFrame::linkClicked(const QUrl& link) {
  const QString name = link.toString();
  if (name == QLatin1String("F11"))
    emit shortcutsWanted();
  else if (name == QLatin1String("Sources"))
    selectTab(tabSources);
  else if (name == QLatin1String("Filtres"))
    selectTab(tabFiltres);
  else if (!link.scheme().isEmpty())
    platform::shell::openWithDefaultApplication(name);
}

void THelpFrame::setSystemReport(const std::vector<SystemReportLine>& lines) {
  reSysteme->clear();
  QTextCursor cursor(reSysteme->document());
  bool first = true;
  for (const SystemReportLine& line : lines) {
    QTextCharFormat format;
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setBold(line.bold);
    font.setItalic(line.italic);
    format.setFont(font);
    format.setForeground(line.colour);
    if (!first) cursor.insertBlock();
    first = false;
    cursor.insertText(line.text, format);
  }
  reportWritten_ = true;
}

}  // namespace vistrel::app
