#include "app/FilterDropZone.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "platform/Trace.h"
#include "platform/ui/MessageBoxes.h"

namespace vistrel::app {
namespace {

constexpr qsizetype kMaxFileName = 65530;

QStringList droppedFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

}  // namespace

TFilterDropZone::TFilterDropZone(bool install, QWidget* parent) : QLabel(parent), install_(install) {
  setObjectName(install ? QStringLiteral("dzInstaller") : QStringLiteral("dzDesinstaller"));
  setText(install ? QStringLiteral("installer") : QStringLiteral("Désinstaller"));
  setAlignment(Qt::AlignCenter);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, install ? QColor(0, 128, 0) : QColor(128, 0, 0));
  colours.setColor(QPalette::WindowText, Qt::white);
  setPalette(colours);
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSize(12);
  setFont(bold);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setToolTip(
      install
          ? QStringLiteral("Faire glisser un fichier (en général d'extension ax) pour\r\ninstaller les "
                           "filtres qu'il contient.")
          : QStringLiteral("Faire glisser un fichier (en général d'extension ax) pour\r\ndésinstaller les "
                           "filtres qu'il contient."));
  setAcceptDrops(true);
}

void TFilterDropZone::DropFiles(const QStringList& paths) {
  using namespace platform::ui;
  if (busy_) return;
  busy_ = true;
  bool changed = false;
  for (const QString& path : paths) {
    if (path.size() > kMaxFileName) continue;
    const QString question = install_ ? QStringLiteral("Voulez-vous vraiment installer le fichier %1?")
                                      : QStringLiteral("Voulez-vous vraiment désinstaller le fichier %1?");
    if (showMessage(MessageKind::Confirmation, question.arg(path), Buttons::YesNo) != Answer::Yes) continue;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto result =
        platform::media::runLibraryRegistration(path,
                                                install_ ? platform::media::LibraryRegistration::Register
                                                         : platform::media::LibraryRegistration::Unregister,
                                                timeoutMs_);
    QApplication::restoreOverrideCursor();
    platform::traceLine(path + QStringLiteral(": ") + result.detail);
    if (result.succeeded) {
      changed = true;
      showMessage(MessageKind::Information, QStringLiteral("Opération réussie"));
    } else {
      showMessage(MessageKind::Error, QStringLiteral("Echec de l'opération"));
    }
  }
  busy_ = false;
  if (changed) emit registrationsChanged();
}

void TFilterDropZone::dragEnterEvent(QDragEnterEvent* event) {
  if (!busy_ && !droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TFilterDropZone::dragMoveEvent(QDragMoveEvent* event) {
  if (!busy_ && !droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TFilterDropZone::dropEvent(QDropEvent* event) {
  const QStringList files = droppedFiles(event->mimeData());
  if (busy_ || files.isEmpty()) return;
  event->acceptProposedAction();
  // The drag source waits for the drop's answer: the questions come once it has it.
  busy_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, files] {
        busy_ = false;
        DropFiles(files);
      },
      Qt::QueuedConnection);
}

}  // namespace vistrel::app
