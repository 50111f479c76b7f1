#pragma once
// The session list panel: the files of this run (TSessionFiles) in one of four sort orders, the
// count under them, the free space of the video and image disks and the load of the busiest
// processor, each on a pie gauge refreshed by a timer of its own. The panel shows and sorts; the
// main window runs the commands of its menu. User-interface thread.

#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/PieGauge.h"
#include "app/SessionFiles.h"

class QActionGroup;
class QGroupBox;
class QSortFilterProxyModel;

namespace vistrel::platform::shell {
struct DiskSpace;
class ProcessorUsageSampler;
}  // namespace vistrel::platform::shell

namespace vistrel::app {

enum TSortOrder { soAlphabetique, soTaille, soDate, soExtension };
constexpr int kSortOrderCount = 4;
// "Ordre alphabétique", "Taille", "Date", "extension".
QString SortOrderName(TSortOrder order);

// The "Infos" message of an item, lines ended by CR LF.
QString InfosText(const TDataFichier& item);

class TListeFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TListeFrame(QWidget* parent = nullptr);
  ~TListeFrame() override;

  // The files shown; the list follows their additions.
  void setFiles(TSessionFiles* files);
  TSortOrder sortOrder() const { return sortOrder_; }
  void setSortOrder(TSortOrder order);

  // The items in the order the list shows them.
  int Count() const;
  const TDataFichier& Item(int row) const;
  // The item the menu commands act on: the current item when it is selected, else the first
  // selected one; null when nothing is selected.
  const TDataFichier* SelectedItem() const;
  void selectRow(int row);

  // labselect := count + " fichiers triés " + the sort order's name; the list is enabled only
  // with at least one item.
  void CountChange();

  // A new sample of the processor usage: tgCPU shows the busiest core.
  void RefreshCPU();
  // The drives of the video and image names; their gauges are refreshed at once.
  void setDrives(const QString& videoDrive, const QString& imageDrive);
  // tgVideo and tgImage: maximum the drive's total megabytes, position the used ones, so that
  // they show the free megabytes; a drive that cannot be queried shows 0.
  void RefreshFreeSpace();
  // Where the processor figures come from (tests give a file of their own).
  void setProcessorSampler(std::unique_ptr<platform::shell::ProcessorUsageSampler> sampler);

  QGroupBox* gbEspaceLibre;
  TPieGauge* tgVideo;
  TPieGauge* tgImage;
  TPieGauge* tgCPU;
  QLabel* lblSession;
  QListView* fl;
  QLabel* labselect;
  QMenu* pmListe;
  QAction* miInfos;
  QAction* miDossierParent;
  QAction* miOuvrir;
  QAction* miKronel;
  QMenu* miTrier;
  QTimer* CPU;
  QTimer* FreeSpace;

 signals:
  // A double click on an item.
  void itemOpened(const TDataFichier& item);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  static void showSpace(TPieGauge* gauge, const platform::shell::DiskSpace& space);

  TSessionFiles* files_ = nullptr;
  QSortFilterProxyModel* sorted_;
  QActionGroup* sortActions_;
  TSortOrder sortOrder_ = soDate;
  QString videoDrive_, imageDrive_;
  std::unique_ptr<platform::shell::ProcessorUsageSampler> sampler_;
};

}  // namespace vistrel::app
