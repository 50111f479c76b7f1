#include "app/ListeFrame.h"

#include <QActionGroup>
#include <QCollator>
#include <QFileInfo>
#include <QGroupBox>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <algorithm>

#include "platform/shell/DiskSpace.h"
#include "platform/shell/SystemInfo.h"

namespace vistrel::app {
namespace {

const char* const kSortOrderNames[kSortOrderCount] = {"Ordre alphabétique", "Taille", "Date", "extension"};

// The file list in a sort order; ties keep the order the files came in.
class SortedFiles : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  void setOrder(TSortOrder order) {
    order_ = order;
    invalidate();
    sort(0);
  }

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
    const auto* files = static_cast<const TSessionFiles*>(sourceModel());
    const TDataFichier& a = files->Item(left.row());
    const TDataFichier& b = files->Item(right.row());
    const QFileInfo fa(a.Path), fb(b.Path);
    switch (order_) {
      case soTaille:
        if (a.Size != b.Size) return a.Size < b.Size;
        break;
      case soDate:
        if (a.Created != b.Created) return a.Created < b.Created;
        return false;
      case soExtension:
        if (const int c = names_.compare(fa.suffix(), fb.suffix()); c != 0) return c < 0;
        break;
      case soAlphabetique: break;
    }
    return names_.compare(fa.fileName(), fb.fileName()) < 0;
  }

 private:
  static QCollator makeCollator() {
    QCollator c{QLocale(QLocale::French, QLocale::France)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);  // Video_2 before Video_10
    return c;
  }
  TSortOrder order_ = soDate;
  QCollator names_ = makeCollator();
};

QString dateText(const QDateTime& when) {
  if (!when.isValid()) return {};
  const QLocale french(QLocale::French, QLocale::France);
  return french.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         french.toString(when.time(), QStringLiteral("HH:mm:ss"));
}

QLabel* caption(const QString& text, QWidget* parent, const QRect& bounds) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(bounds);
  return label;
}

}  // namespace

QString SortOrderName(TSortOrder order) {
  return QString::fromUtf8(kSortOrderNames[std::clamp(static_cast<int>(order), 0, kSortOrderCount - 1)]);
}

QString InfosText(const TDataFichier& item) {
  QStringList lines{QStringLiteral("Date de Capture: ") + dateText(item.Created),
                    QStringLiteral("Fin de Capture: ") + dateText(item.LastWrite),
                    QStringLiteral("Taille du fichier: ") + QString::number(item.Size), QString()};
  if (item.DroppedFrames < 0 && item.CapturedFrames < 0) {
    lines << QStringLiteral("Pas d'information sur les frames perdues/capturées");
  } else {
    if (item.CapturedFrames >= 0)
      lines << QStringLiteral("Frames capturées: ") + QString::number(item.CapturedFrames);
    if (item.DroppedFrames >= 0)
      lines << QStringLiteral("Frames perdues: ") + QString::number(item.DroppedFrames);
  }
  lines << QString() << QStringLiteral("Source Vidéo: ") + item.VideoSource
        << QStringLiteral("Source Audio: ") + item.AudioSource
        << QStringLiteral("Entrée Audio: ") + item.AudioInput
        << QStringLiteral("Format de Capture: ") + item.CaptureFormat << QString();
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

TListeFrame::TListeFrame(QWidget* parent)
    : QFrame(parent), sampler_(std::make_unique<platform::shell::ProcessorUsageSampler>()) {
  setObjectName(QStringLiteral("TListeFrame"));
  setFrameShape(QFrame::StyledPanel);
  resize(275, 400);

  gbEspaceLibre = new QGroupBox(QStringLiteral("Espace libre"), this);
  gbEspaceLibre->setObjectName(QStringLiteral("gbEspaceLibre"));
  gbEspaceLibre->setGeometry(4, 2, 267, 112);
  caption(QStringLiteral("Vidéos:"), gbEspaceLibre, QRect(12, 18, 110, 16));
  caption(QStringLiteral("Images:"), gbEspaceLibre, QRect(144, 18, 110, 16));
  auto makeGauge = [](QWidget* parent, const char* name, const QRect& bounds) {
    auto* gauge = new TPieGauge(parent);
    gauge->setObjectName(QString::fromLatin1(name));
    gauge->setGeometry(bounds);
    return gauge;
  };
  tgVideo = makeGauge(gbEspaceLibre, "tgVideo", QRect(12, 36, 110, 70));
  tgVideo->setShows(TPieGauge::Shows::Remaining, QStringLiteral("%d Mo"));
  tgVideo->setAlert(TPieGauge::Alert::Below, 500);
  tgVideo->setMaximum(0);
  tgVideo->setToolTip(QStringLiteral("Espace libre sur le disque où sont enregistrées les vidéos."));
  tgImage = makeGauge(gbEspaceLibre, "tgImage", QRect(144, 36, 110, 70));
  tgImage->setShows(TPieGauge::Shows::Remaining, QStringLiteral("%d Mo"));
  tgImage->setAlert(TPieGauge::Alert::Below, 100);
  tgImage->setMaximum(0);
  tgImage->setToolTip(QStringLiteral("Espace libre sur le disque où sont enregistrées les images."));

  caption(QStringLiteral("Utilisation du CPU le plus chargé:"), this, QRect(10, 136, 180, 16));
  tgCPU = makeGauge(this, "tgCPU", QRect(196, 118, 70, 70));
  tgCPU->setShows(TPieGauge::Shows::Position, QStringLiteral("%d%%"));
  tgCPU->setAlert(TPieGauge::Alert::Above, 80);
  tgCPU->setMaximum(100);
  tgCPU->setToolTip(
      QStringLiteral("Utilisation du CPU le plus chargé. \r\nIl est conseillé de rester en-dessous de 80%"));

  lblSession =
      caption(QStringLiteral("Vidéos enregistrées lors de la session:"), this, QRect(8, 194, 259, 16));
  fl = new QListView(this);
  fl->setObjectName(QStringLiteral("fl"));
  fl->setGeometry(8, 212, 259, 160);
  fl->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fl->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fl->setDragDropMode(QAbstractItemView::NoDragDrop);
  fl->setAcceptDrops(false);
  fl->setContextMenuPolicy(Qt::CustomContextMenu);
  sorted_ = new SortedFiles(this);
  sorted_->setDynamicSortFilter(true);
  fl->setModel(sorted_);
  labselect = caption(QString(), this, QRect(8, 376, 259, 16));
  labselect->setObjectName(QStringLiteral("labselect"));

  pmListe = new QMenu(this);
  pmListe->setObjectName(QStringLiteral("pmListe"));
  miInfos = pmListe->addAction(QStringLiteral("Infos"));
  miDossierParent = pmListe->addAction(QStringLiteral("Dossier parent"));
  miOuvrir = pmListe->addAction(QStringLiteral("Ouvrir dans l'application associée"));
  miKronel = pmListe->addAction(QStringLiteral("Ouvrir dans Kronel"));
  miTrier = pmListe->addMenu(QStringLiteral("Trier"));
  sortActions_ = new QActionGroup(this);
  for (int i = 0; i < kSortOrderCount; ++i) {
    QAction* a = miTrier->addAction(SortOrderName(static_cast<TSortOrder>(i)));
    a->setCheckable(true);
    a->setActionGroup(sortActions_);
    connect(a, &QAction::triggered, this, [this, i] { setSortOrder(static_cast<TSortOrder>(i)); });
  }
  connect(fl, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmListe->popup(fl->viewport()->mapToGlobal(at)); });
  connect(fl, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit itemOpened(Item(index.row()));
  });
  setSortOrder(sortOrder_);

  CPU = new QTimer(this);
  CPU->setObjectName(QStringLiteral("CPU"));
  CPU->setInterval(500);
  connect(CPU, &QTimer::timeout, this, &TListeFrame::RefreshCPU);
  CPU->start();
  FreeSpace = new QTimer(this);
  FreeSpace->setObjectName(QStringLiteral("FreeSpace"));
  FreeSpace->setInterval(2000);
  connect(FreeSpace, &QTimer::timeout, this, &TListeFrame::RefreshFreeSpace);
  FreeSpace->start();
  CountChange();
}

TListeFrame::~TListeFrame() = default;

void TListeFrame::setFiles(TSessionFiles* files) {
  files_ = files;
  sorted_->setSourceModel(files);
  sorted_->sort(0);
  if (files) {
    connect(files, &QAbstractItemModel::rowsInserted, this, &TListeFrame::CountChange);
    connect(files, &QAbstractItemModel::rowsRemoved, this, &TListeFrame::CountChange);
    connect(files, &QAbstractItemModel::modelReset, this, &TListeFrame::CountChange);
  }
  CountChange();
}

void TListeFrame::setSortOrder(TSortOrder order) {
  sortOrder_ = order;
  static_cast<SortedFiles*>(sorted_)->setOrder(order);
  sortActions_->actions().at(order)->setChecked(true);
  CountChange();
}

int TListeFrame::Count() const { return files_ ? sorted_->rowCount() : 0; }

const TDataFichier& TListeFrame::Item(int row) const {
  return files_->Item(sorted_->mapToSource(sorted_->index(row, 0)).row());
}

const TDataFichier* TListeFrame::SelectedItem() const {
  if (!files_) return nullptr;
  QItemSelectionModel* selection = fl->selectionModel();
  const QModelIndex current = fl->currentIndex();
  if (current.isValid() && selection->isSelected(current)) return &Item(current.row());
  QModelIndexList rows = selection->selectedIndexes();
  if (rows.isEmpty()) return nullptr;
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  return &Item(rows.first().row());
}

void TListeFrame::selectRow(int row) {
  const QModelIndex index = sorted_->index(row, 0);
  fl->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void TListeFrame::CountChange() {
  const int count = Count();
  labselect->setText(QString::number(count) + QStringLiteral(" fichiers triés ") + SortOrderName(sortOrder_));
  fl->setEnabled(count > 0);
}

void TListeFrame::RefreshCPU() {
  const std::vector<int> cores = sampler_ ? sampler_->sample() : std::vector<int>{};
  tgCPU->setProgress(cores.empty() ? 0 : *std::max_element(cores.begin(), cores.end()));
}

void TListeFrame::setDrives(const QString& videoDrive, const QString& imageDrive) {
  videoDrive_ = videoDrive;
  imageDrive_ = imageDrive;
  RefreshFreeSpace();
}

void TListeFrame::showSpace(TPieGauge* gauge, const platform::shell::DiskSpace& space) {
  gauge->setMaximum(space.totalMiB);
  gauge->setProgress(space.totalMiB - space.freeMiB);
}

void TListeFrame::RefreshFreeSpace() {
  // Without a drive (a name whose disk cannot be found) the figures are 0.
  showSpace(tgVideo,
            videoDrive_.isEmpty() ? platform::shell::DiskSpace{} : platform::shell::diskSpace(videoDrive_));
  showSpace(tgImage,
            imageDrive_.isEmpty() ? platform::shell::DiskSpace{} : platform::shell::diskSpace(imageDrive_));
}

void TListeFrame::setProcessorSampler(std::unique_ptr<platform::shell::ProcessorUsageSampler> sampler) {
  sampler_ = std::move(sampler);
}

void TListeFrame::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  CountChange();
}

}  // namespace vistrel::app
