// The session list panel's commands: details of a file, its folder, opening it, handing the
// session's files to Kronel, and the free-space gauges that follow the folders.
#include <QFileInfo>

#include "app/CaptureForm.h"
#include "app/ListeFrame.h"
#include "platform/shell/Desktop.h"
#include "platform/ui/MessageBoxes.h"
#include "settings/Parameters.h"

namespace vistrel::app {
namespace {

using platform::ui::MessageKind;

// A file of the list that is no longer where it was recorded is reported, not opened.
bool stillThere(const TDataFichier& item) {
  if (QFileInfo(item.Path).isFile()) return true;
  platform::ui::showMessage(
      MessageKind::Information,
      QStringLiteral("Le fichier ") + item.Path +
          QStringLiteral(" est introuvable.\r\nIl a peut-être été déplacé, renommé ou supprimé."));
  return false;
}

}  // namespace

std::map<QString, actions::THandler> TCaptureForm::listeHandlers() {
  std::map<QString, actions::THandler> h;
  h["saListeFrameexecute"] = [this](QObject*) {
    listeFrame_->RefreshCPU();
    listeFrame_->RefreshFreeSpace();
    AfficherPanneau(6);
  };
  h["acKronelExecute"] = [this](QObject*) { acKronelExecute(); };
  h["acOuvrirDossierVideosExecute"] = [this](QObject*) { acOuvrirDossierVideosExecute(); };
  return h;
}

void TCaptureForm::connectListeFrame() {
  TListeFrame* f = listeFrame_;
  f->setFiles(sessionFiles_.get());
  connect(f->miInfos, &QAction::triggered, this, [this] { ListeInfos(); });
  connect(f->miDossierParent, &QAction::triggered, this, [this] { ListeDossierParent(); });
  connect(f->miOuvrir, &QAction::triggered, this, [this] { ListeOuvrir(); });
  connect(f->miKronel, &QAction::triggered, this, [this] { ListeKronel(); });
  connect(f->pmListe, &QMenu::aboutToShow, this, [this, f] {
    const bool selected = f->SelectedItem() != nullptr;
    for (QAction* a : {f->miInfos, f->miDossierParent, f->miOuvrir}) a->setEnabled(selected);
    f->miKronel->setEnabled(selected && !kronelProgram().isEmpty());
  });
  connect(f, &TListeFrame::itemOpened, this, [](const TDataFichier& item) {
    if (stillThere(item)) platform::shell::openWithDefaultApplication(item.Path);
  });
  connect(statusBar_, &StatusPanels::clicked, this, [this] {
    platform::shell::openWithDefaultApplication(params_->String(QStringLiteral("Video Directory")).Value);
  });
}

QString TCaptureForm::kronelProgram() const {
  const QString kronel =
      params_->Find(QStringLiteral("Kronel")) ? params_->String(QStringLiteral("Kronel")).Value : QString();
  return !kronel.isEmpty() && QFileInfo(kronel).isFile() ? kronel : QString();
}

void TCaptureForm::RafraichirJauges() { listeFrame_->setDrives(videoDrive_, imageDrive_); }

void TCaptureForm::ListeInfos() {
  if (const TDataFichier* item = listeFrame_->SelectedItem())
    platform::ui::showMessage(MessageKind::Information, InfosText(*item));
}

void TCaptureForm::ListeDossierParent() {
  const TDataFichier* item = listeFrame_->SelectedItem();
  if (!item) return;
  if (QFileInfo(item->Path).isFile()) {
    platform::shell::showInFolder(item->Path);
    return;
  }
  // The file is gone: its folder is still worth showing when it is there.
  const QString folder = QFileInfo(item->Path).absolutePath();
  if (QFileInfo(folder).isDir())
    platform::shell::openWithDefaultApplication(folder);
  else
    stillThere(*item);
}

void TCaptureForm::ListeOuvrir() {
  const TDataFichier* item = listeFrame_->SelectedItem();
  if (item && stillThere(*item)) platform::shell::openWithDefaultApplication(item->Path);
}

void TCaptureForm::ListeKronel() {
  const TDataFichier* item = listeFrame_->SelectedItem();
  const QString kronel = kronelProgram();
  if (!item || kronel.isEmpty()) return;
  if (stillThere(*item)) platform::shell::startProgram(kronel, {item->Path});
}

void TCaptureForm::acKronelExecute() {
  const QString kronel = kronelProgram();
  if (kronel.isEmpty()) {
    platform::ui::showMessage(
        MessageKind::Information,
        QStringLiteral("Kronel de Orbano n'a pas été trouvé sur cet ordinateur\r\nS'il est "
                       "présent, indiquez son nom dans le panneau des dossiers (ALT+D)."));
    return;
  }
  // Each file its own argument: no quoting is needed, and paths with quotes stay whole.
  QStringList files;
  for (int i = 0; i < listeFrame_->Count(); ++i)
    if (QFileInfo(listeFrame_->Item(i).Path).isFile()) files << listeFrame_->Item(i).Path;
  if (!files.isEmpty()) platform::shell::startProgram(kronel, files);
}

void TCaptureForm::acOuvrirDossierVideosExecute() {
  const int count = listeFrame_->Count();
  if (count > 0 && QFileInfo(listeFrame_->Item(count - 1).Path).isFile()) {
    platform::shell::showInFolder(listeFrame_->Item(count - 1).Path);
    return;
  }
  platform::shell::openWithDefaultApplication(params_->String(QStringLiteral("Video Directory")).Value);
}

}  // namespace vistrel::app
