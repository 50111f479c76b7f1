#pragma once
// A drop zone of the help panel's "Filtres" tab: files dropped from a file manager
// ("text/uri-list") are filter libraries to install (the green zone) or to remove (the dark red
// one). Each file is asked about in turn, then registered or unregistered in a registration
// process the zone waits for, and the outcome told: "Opération réussie" or "Echec de
// l'opération". User-interface thread.

#include <QLabel>
#include <QStringList>

#include "platform/media/FilterLibraryRegistration.h"

namespace vistrel::app {

class TFilterDropZone : public QLabel {
  Q_OBJECT
 public:
  TFilterDropZone(bool install, QWidget* parent = nullptr);

  bool installs() const { return install_; }
  // The routine of a drop, for the files in the order given; names longer than 65 530
  // characters are skipped. Drops that come while it runs are refused.
  void DropFiles(const QStringList& paths);
  // How long a registration may take before it counts as failed.
  void setTimeout(int ms) { timeoutMs_ = ms; }
  bool busy() const { return busy_; }

 signals:
  // At least one registration succeeded: what is installed changed.
  void registrationsChanged();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool install_;
  bool busy_ = false;
  int timeoutMs_ = platform::media::kRegistrationTimeoutMs;
};

}  // namespace vistrel::app
