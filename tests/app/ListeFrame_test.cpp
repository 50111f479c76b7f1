// The session list panel: the files of a run with their details, the four sort orders, the
// commands of its menu and of the window (Kronel, the video folder, the status bar), the pie
// gauges of free space and processor load.
#include "app/ListeFrame.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include "app/DossiersFrame.h"
#include "app/PanelWindow.h"
#include "app/SourcesFrame.h"
#include "app/StatusPanels.h"
#include "platform/shell/DiskSpace.h"
#include "platform/shell/SystemInfo.h"
#include "settings/Parameters.h"

using namespace vistrel::app;
using vistrel::platform::shell::DesktopRequest;
using vistrel::platform::shell::DesktopRequestKind;
using vistrel::testing::waitFor;

namespace {

TDataFichier item(const QString& path, int64_t size, int secondsAfter, int32_t dropped = -1,
                  int32_t captured = -1) {
  TDataFichier d;
  d.Path = path;
  d.Size = size;
  d.Created = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).addSecs(secondsAfter);
  d.LastWrite = d.Created.addSecs(60);
  d.DroppedFrames = dropped;
  d.CapturedFrames = captured;
  d.VideoSource = QStringLiteral("Camera A");
  d.AudioSource = QStringLiteral("Micro");
  d.AudioInput = QStringLiteral("Capture");
  d.CaptureFormat = QStringLiteral("dv type 2 (recomp)");
  return d;
}

QStringList shownNames(const TListeFrame& frame) {
  QStringList names;
  for (int i = 0; i < frame.Count(); ++i) names << QFileInfo(frame.Item(i).Path).fileName();
  return names;
}

TEST(TPieGauge, ShowsThePositionOrWhatRemainsAndAlertsPastItsThreshold) {
  TPieGauge space;
  space.setShows(TPieGauge::Shows::Remaining, QStringLiteral("%d Mo"));
  space.setAlert(TPieGauge::Alert::Below, 500);
  space.setMaximum(1000);
  space.setProgress(400);
  EXPECT_EQ(space.caption(), QStringLiteral("600 Mo"));
  EXPECT_FALSE(space.alerting());
  space.setProgress(501);
  EXPECT_EQ(space.caption(), QStringLiteral("499 Mo"));
  EXPECT_TRUE(space.alerting());
  space.setProgress(5000);  // clamped to the maximum
  EXPECT_EQ(space.shownValue(), 0);
  space.setMaximum(-3);  // a disk that cannot be queried
  EXPECT_EQ(space.caption(), QStringLiteral("0 Mo"));

  TPieGauge load;
  load.setShows(TPieGauge::Shows::Position, QStringLiteral("%d%%"));
  load.setAlert(TPieGauge::Alert::Above, 80);
  load.setProgress(80);
  EXPECT_EQ(load.caption(), QStringLiteral("80%"));
  EXPECT_FALSE(load.alerting());
  load.setProgress(81);
  EXPECT_TRUE(load.alerting());
  QImage picture(load.size(), QImage::Format_ARGB32);
  load.render(&picture);  // paints without a screen
}

TEST(TListeFrame, InfosTellsWhatWasKnownOfTheCapture) {
  const QString recording = InfosText(item(QStringLiteral("/v/Video_0.avi"), 123456, 0, 2, 250));
  EXPECT_EQ(
      recording,
      QStringLiteral("Date de Capture: 05/03/2024 14:07:09\r\nFin de Capture: 05/03/2024 14:08:09\r\n"
                     "Taille du fichier: 123456\r\n\r\nFrames capturées: 250\r\nFrames perdues: 2\r\n\r\n"
                     "Source Vidéo: Camera A\r\nSource Audio: Micro\r\nEntrée Audio: Capture\r\n"
                     "Format de Capture: dv type 2 (recomp)\r\n\r\n"));
  const QString picture = InfosText(item(QStringLiteral("/i/Image_00000.bmp"), 10, 0, -1, 1));
  EXPECT_TRUE(picture.contains(QStringLiteral("\r\n\r\nFrames capturées: 1\r\n\r\n")));
  EXPECT_FALSE(picture.contains(QStringLiteral("Frames perdues")));
  const QString unknown = InfosText(item(QStringLiteral("/v/Video_1.wav"), 10, 0));
  EXPECT_TRUE(
      unknown.contains(QStringLiteral("\r\n\r\nPas d'information sur les frames perdues/capturées\r\n\r\n")));
  TDataFichier vanished;  // a file that did not exist when the item was made
  vanished.Path = QStringLiteral("/nowhere.avi");
  EXPECT_TRUE(InfosText(vanished).startsWith(QStringLiteral("Date de Capture: \r\nFin de Capture: \r\n")));
}

TEST(TListeFrame, SortsByEachOrderAndCountsWhatItShows) {
  TSessionFiles files;
  TListeFrame frame;
  frame.setFiles(&files);
  EXPECT_EQ(frame.labselect->text(), QStringLiteral("0 fichiers triés Date"));
  EXPECT_FALSE(frame.fl->isEnabled());
  files.Add(item(QStringLiteral("/v/b.wav"), 30, 3));
  files.Add(item(QStringLiteral("/v/Video_10.avi"), 10, 1));
  files.Add(item(QStringLiteral("/v/Video_2.mp3"), 20, 2));
  files.Add(item(QStringLiteral("/v/a.AVI"), 20, 2));  // same size and date as Video_2.mp3
  EXPECT_TRUE(frame.fl->isEnabled());
  const struct {
    TSortOrder order;
    QStringList names;
    QString label;
  } cases[] = {
      {soAlphabetique,
       {"a.AVI", "b.wav", "Video_2.mp3", "Video_10.avi"},
       "4 fichiers triés Ordre alphabétique"},
      {soTaille, {"Video_10.avi", "a.AVI", "Video_2.mp3", "b.wav"}, "4 fichiers triés Taille"},
      {soDate, {"Video_10.avi", "Video_2.mp3", "a.AVI", "b.wav"}, "4 fichiers triés Date"},
      {soExtension, {"a.AVI", "Video_10.avi", "Video_2.mp3", "b.wav"}, "4 fichiers triés extension"},
  };
  for (const auto& c : cases) {
    frame.setSortOrder(c.order);
    EXPECT_EQ(shownNames(frame), c.names) << shownNames(frame).join(' ').toStdString();
    EXPECT_EQ(frame.labselect->text(), c.label);
    EXPECT_TRUE(frame.miTrier->actions().at(c.order)->isChecked());
  }
  // A new file goes to its place in the order shown.
  files.Add(item(QStringLiteral("/v/0.jpg"), 5, 9));
  EXPECT_EQ(shownNames(frame).indexOf(QStringLiteral("0.jpg")), 2);
  EXPECT_EQ(frame.labselect->text(), QStringLiteral("5 fichiers triés extension"));
  // The menu's sort orders do the same.
  frame.miTrier->actions().at(soTaille)->trigger();
  EXPECT_EQ(frame.sortOrder(), soTaille);
  EXPECT_EQ(shownNames(frame).last(), QStringLiteral("b.wav"));
}

TEST(TListeFrame, GaugesShowTheBusiestCoreAndNothingForADiskThatCannotBeQueried) {
  vistrel::testing::TempRoot root;
  TListeFrame frame;
  frame.CPU->stop();
  root.write(QStringLiteral("stat"), "cpu  0\ncpu0 10 0 0 90 0 0 0 0\ncpu1 10 0 0 90 0 0 0 0\n");
  frame.setProcessorSampler(
      std::make_unique<vistrel::platform::shell::ProcessorUsageSampler>(root.file(QStringLiteral("stat"))));
  frame.RefreshCPU();
  EXPECT_EQ(frame.tgCPU->progress(), 10);
  root.write(QStringLiteral("stat"), "cpu  0\ncpu0 20 0 0 180 0 0 0 0\ncpu1 95 0 0 105 0 0 0 0\n");
  frame.RefreshCPU();
  EXPECT_EQ(frame.tgCPU->caption(), QStringLiteral("85%"));
  EXPECT_TRUE(frame.tgCPU->alerting());
  root.write(QStringLiteral("stat"), "garbage\n");
  frame.RefreshCPU();
  EXPECT_EQ(frame.tgCPU->progress(), 0);

  frame.setDrives(root.path(), root.path());
  EXPECT_GT(frame.tgVideo->maximum(), 0);
  frame.setDrives(QString(), QString());
  EXPECT_EQ(frame.tgVideo->caption(), QStringLiteral("0 Mo"));
  EXPECT_EQ(frame.tgImage->caption(), QStringLiteral("0 Mo"));
}

class ListeWindowTest : public vistrel::testing::PanelWindowTest {
 protected:
  TListeFrame& liste() { return *form->listeFrame(); }
  void chooseFormat(const char* name) {
    QComboBox* box = form->sourcesFrame()->cbFormatCapture;
    const int index = box->findText(QString::fromUtf8(name));
    ASSERT_GE(index, 0) << name;
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // A file of the session list, by name, written for the test.
  void addFile(const QString& name, int32_t dropped = -1, int32_t captured = -1) {
    root.write(QStringLiteral("videos/") + name, "data");
    TDataFichier d = TDataFichier::ForFile(root.file(QStringLiteral("videos/") + name));
    d.DroppedFrames = dropped;
    d.CapturedFrames = captured;
    form->sessionFiles().Add(std::move(d));
  }
  void setKronel(const QString& path) { form->params().String(QStringLiteral("Kronel")).Value = path; }
};

TEST_F(ListeWindowTest, ThreeRecordingsAndTwoPicturesAreFiveItemsWithTheirDetails) {
  for (int i = 0; i < 2; ++i) {
    const int before = form->sessionFiles().Count();
    ASSERT_TRUE(form->runAction(QStringLiteral("saGrab")));
    ASSERT_TRUE(waitFor([&] { return form->sessionFiles().Count() > before; }));
  }
  chooseFormat("Wav");
  form->setinterfacepreview();
  for (int i = 0; i < 3; ++i) {
    const QString file = form->videoFileName();
    ASSERT_TRUE(form->runAction(QStringLiteral("saCapturerBascule")));
    ASSERT_EQ(form->etat(), etatCapture);
    ASSERT_TRUE(waitFor([&] { return QFileInfo(file).size() > 4096; }));
    form->runAction(QStringLiteral("saCapturerBascule"));
    ASSERT_EQ(form->etat(), etatPreview);
  }
  ASSERT_TRUE(form->runAction(QStringLiteral("saListeFrame")));
  EXPECT_EQ(form->shownPanel(), 6);
  ASSERT_EQ(liste().Count(), 5);
  EXPECT_EQ(liste().labselect->text(), QStringLiteral("5 fichiers triés Date"));
  QStringList suffixes;
  for (int i = 0; i < liste().Count(); ++i) suffixes << QFileInfo(liste().Item(i).Path).suffix();
  // In date order: the pictures, then the recordings.
  EXPECT_EQ(suffixes, (QStringList{"bmp", "bmp", "wav", "wav", "wav"}));
  const int picture = 1;
  liste().selectRow(picture);
  form->ListeInfos();
  ASSERT_EQ(answers->asked().size(), 1u);
  const QString infos = answers->asked().back().text;
  EXPECT_TRUE(infos.contains(QStringLiteral("Frames capturées: 1\r\n"))) << infos.toStdString();
  EXPECT_FALSE(infos.contains(QStringLiteral("Frames perdues")));
  EXPECT_TRUE(infos.contains(QStringLiteral("Source Vidéo: Camera A\r\n")));
  EXPECT_TRUE(infos.contains(QStringLiteral("Taille du fichier: ") +
                             QString::number(QFileInfo(liste().Item(picture).Path).size())));
  // A sound recording has no frame counters.
  liste().selectRow(2);
  form->ListeInfos();
  ASSERT_EQ(answers->asked().size(), 2u);
  EXPECT_TRUE(answers->asked().back().text.contains(
      QStringLiteral("\r\n\r\nPas d'information sur les frames perdues/capturées\r\n\r\n")));
  EXPECT_TRUE(answers->asked().back().text.contains(QStringLiteral("Format de Capture: Wav\r\n")));
}

TEST_F(ListeWindowTest, MenuCommandsActOnTheSelectedFileAndReportOneThatVanished) {
  addFile(QStringLiteral("Video_0.avi"));
  addFile(QStringLiteral("Video_1.avi"));
  const QString first = root.file(QStringLiteral("videos/Video_0.avi"));
  const QString second = root.file(QStringLiteral("videos/Video_1.avi"));
  root.write(QStringLiteral("kronel"), "#!/bin/sh\n");
  setKronel(root.file(QStringLiteral("kronel")));

  // Nothing selected: nothing happens.
  form->ListeInfos();
  form->ListeDossierParent();
  form->ListeOuvrir();
  form->ListeKronel();
  EXPECT_TRUE(answers->asked().empty());
  EXPECT_TRUE(desktop->requests().empty());

  liste().selectRow(1);
  form->ListeDossierParent();
  form->ListeOuvrir();
  form->ListeKronel();
  emit liste().fl->doubleClicked(liste().fl->model()->index(0, 0));
  const std::vector<DesktopRequest> expected{
      {DesktopRequestKind::ShowInFolder, second, {}},
      {DesktopRequestKind::Open, second, {}},
      {DesktopRequestKind::StartProgram, root.file(QStringLiteral("kronel")), {second}},
      {DesktopRequestKind::Open, first, {}}};
  EXPECT_EQ(desktop->requests(), expected);

  // Deleted: its folder is still shown; opening it or handing it to Kronel is reported instead.
  desktop->clear();
  ASSERT_TRUE(QFile::remove(second));
  form->ListeDossierParent();
  form->ListeOuvrir();
  form->ListeKronel();
  form->ListeInfos();  // the details known at capture time
  EXPECT_EQ(
      desktop->requests(),
      (std::vector<DesktopRequest>{{DesktopRequestKind::Open, root.file(QStringLiteral("videos")), {}}}));
  ASSERT_EQ(answers->asked().size(), 3u);
  EXPECT_TRUE(answers->asked()[0].text.contains(QStringLiteral("introuvable")));
  EXPECT_TRUE(answers->asked()[2].text.startsWith(QStringLiteral("Date de Capture: ")));

  // The menu offers Kronel only when it is there.
  setKronel(root.file(QStringLiteral("no-kronel")));
  emit liste().pmListe->aboutToShow();
  EXPECT_TRUE(liste().miInfos->isEnabled());
  EXPECT_FALSE(liste().miKronel->isEnabled());
}

TEST_F(ListeWindowTest, KronelGetsTheFilesStillThereInListOrder) {
  setKronel(QString());
  form->runAction(QStringLiteral("acKronel"));
  ASSERT_EQ(answers->asked().size(), 1u);
  EXPECT_EQ(answers->asked()[0].text,
            QStringLiteral(
                "Kronel de Orbano n'a pas été trouvé sur cet ordinateur\r\nS'il est présent, indiquez son "
                "nom dans le panneau des dossiers (ALT+D)."));
  EXPECT_TRUE(desktop->requests().empty());

  root.write(QStringLiteral("Kronel.exe"), "#!/bin/sh\n");
  setKronel(root.file(QStringLiteral("Kronel.exe")));
  addFile(QStringLiteral("Video_0.avi"));
  addFile(QStringLiteral("Video \"1\".avi"));
  addFile(QStringLiteral("Video_2.avi"));
  ASSERT_TRUE(QFile::remove(root.file(QStringLiteral("videos/Video_0.avi"))));
  form->runAction(QStringLiteral("acKronel"));
  ASSERT_EQ(desktop->requests().size(), 1u);
  EXPECT_EQ(desktop->requests()[0].arguments,
            (QStringList{root.file(QStringLiteral("videos/Video \"1\".avi")),
                         root.file(QStringLiteral("videos/Video_2.avi"))}));

  // Every file gone: nothing is started.
  desktop->clear();
  QDir(root.file(QStringLiteral("videos"))).removeRecursively();
  form->runAction(QStringLiteral("acKronel"));
  EXPECT_TRUE(desktop->requests().empty());
  EXPECT_EQ(answers->asked().size(), 1u);
}

TEST_F(ListeWindowTest, TheVideoFolderOrTheLastFileIsShown) {
  const QString folder = form->params().String(QStringLiteral("Video Directory")).Value;
  form->runAction(QStringLiteral("acOuvrirDossierVideos"));
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(form->statusBar(), &click);
  addFile(QStringLiteral("Video_0.avi"));
  addFile(QStringLiteral("Video_1.avi"));
  form->runAction(QStringLiteral("acOuvrirDossierVideos"));
  const std::vector<DesktopRequest> expected{
      {DesktopRequestKind::Open, folder, {}},
      {DesktopRequestKind::Open, folder, {}},
      {DesktopRequestKind::ShowInFolder, root.file(QStringLiteral("videos/Video_1.avi")), {}}};
  EXPECT_EQ(desktop->requests(), expected);
}

// A small file system of known size where the machine allows mounting one, unmounted at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const QString& folder) : folder_(folder) {
    QDir().mkpath(folder);
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64m") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  QString folder_;
  bool mounted_ = false;
};

TEST_F(ListeWindowTest, FreeSpaceGaugesFollowTheFoldersDisks) {
  const QString folder = root.file(QStringLiteral("disk"));
  SmallDisk disk(folder);
  form->dossiersFrame()->VideoDirEdit->setText(folder);
  form->dossiersFrame()->ImageDirEdit->setText(folder);
  EXPECT_EQ(form->videoDrive(), vistrel::platform::shell::mountPoint(folder));
  TPieGauge* video = liste().tgVideo;
  if (disk.mounted()) {
    EXPECT_EQ(form->videoDrive(), folder);
    EXPECT_EQ(video->maximum(), 64);
    EXPECT_EQ(video->caption(), QStringLiteral("64 Mo"));
    EXPECT_TRUE(video->alerting());  // below 500
    root.write(QStringLiteral("disk/big"), QByteArray(10 * 1048576, 'x'));
    form->runAction(QStringLiteral("saListeFrame"));
    EXPECT_EQ(video->caption(), QStringLiteral("54 Mo"));
    EXPECT_EQ(liste().tgImage->caption(), QStringLiteral("54 Mo"));
  } else {
    // The figures of the folder's own file system, which others may be filling meanwhile.
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(QFile::encodeName(folder).constData(), &fs), 0);
    const int64_t total = static_cast<int64_t>((fs.f_blocks * fs.f_frsize) >> 20);
    const int64_t free = static_cast<int64_t>((fs.f_bavail * fs.f_frsize) >> 20);
    form->runAction(QStringLiteral("saListeFrame"));
    EXPECT_EQ(video->maximum(), total);
    EXPECT_NEAR(static_cast<double>(video->shownValue()), static_cast<double>(free), 256.0);
  }
}

}  // namespace
