// The help panel (links, the system report, the excluded sources, the filter drop zones) and the
// about panel.
#include "app/HelpFrame.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTextBlock>

#include "actions/AppTexts.h"
#include "actions/SuperAction.h"
#include "app/AproposFrame.h"
#include "app/MediaFrameworkVersion.h"
#include "app/PanelWindow.h"
#include "app/SourcesFrame.h"
#include "platform/media/FilterMapper.h"
#include "platform/media/LibraryFilters.h"
#include "platform/media/MediaSample.h"
#include "platform/media/TransInPlaceFilter.h"
#include "platform/shell/SystemInfo.h"
#include "settings/Parameters.h"

using namespace vistrel::app;
using vistrel::platform::shell::DesktopRequest;
using vistrel::platform::shell::DesktopRequestKind;
using vistrel::platform::ui::Answer;
using vistrel::testing::waitFor;

namespace {

const vistrel::platform::media::GUID kInverter =
    vistrel::platform::media::makeGuid("{5A17E0B1-3C2D-4E5F-8A9B-0C1D2E3F4A5B}");

QString testLibrary(const char* name) {
  return QStringLiteral(VISTREL_TEST_FILTER_LIBRARIES_DIR "/") + QString::fromLatin1(name) +
         QStringLiteral(".so");
}

TEST(SystemReport, KeepsItsLinesColoursAndOrder) {
  SystemFacts facts;
  facts.systemName = QStringLiteral("Debian GNU/Linux");
  facts.systemVersion = QStringLiteral("12 (bookworm)");
  facts.kernelRelease = QStringLiteral("6.1.0-18-amd64");
  facts.mediaFrameworkVersion = QStringLiteral("9.0c");
  facts.windowsMedia = true;
  facts.divxEncoders = {QStringLiteral("Xvid MPEG-4 Codec")};
  facts.mp3Found = true;
  facts.mp3Library = QStringLiteral("/usr/lib/libmp3lame.so.0");
  facts.mp3Version = QStringLiteral("3.100");
  facts.installedFilters = {{QStringLiteral("Inverseur"), QStringLiteral("/f/inv.so"), false}};
  facts.sources = {{QStringLiteral("Camera A"), true}, {QStringLiteral("Micro"), false}};
  facts.plugins = {{QStringLiteral("Module"), QStringLiteral("/p/m.pvt"), false}};
  const QColor black(Qt::black);
  const std::vector<SystemReportLine> expected{
      {"Debian GNU/Linux 12 (bookworm) - build 6.1.0-18-amd64. ", black, true, false},
      {"DirectX version 9.0c.", black, true, false},
      {"", black},
      {"Filtres:", kReportBlue, false, true},
      {"Windows Media Found.", black},
      {"DivX encoders Found:", black},
      {"   Xvid MPEG-4 Codec", kReportTeal},
      {"Mp3 encoder Found:", black},
      {"    /usr/lib/libmp3lame.so.0", kReportTeal},
      {"    3.100", kReportTeal},
      {"Filtres installés:", black},
      {"   Inverseur in /f/inv.so", kReportRed},
      {"", black},
      {"Sources:", kReportBlue, false, true},
      {"Camera A +", black},
      {"Micro -", kReportRed},
      {"", black},
      {"Plug-ins:", kReportBlue, false, true},
      {"Module in /p/m.pvt", kReportRed},
  };
  EXPECT_EQ(BuildSystemReport(facts), expected);

  const std::vector<SystemReportLine> bare{
      {"Inconnu  - build . ", black, true, false},
      {"DirectX version .", black, true, false},
      {"", black},
      {"Filtres:", kReportBlue, false, true},
      {"Windows Media not Found.", kReportRed},
      {"DivX encoder not Found.", kReportRed},
      {"Mp3 encoder not Found.", kReportRed},
      {"", black},
      {"Sources:", kReportBlue, false, true},
      {"", black},
  };
  EXPECT_EQ(BuildSystemReport(SystemFacts{}), bare);
}

class HelpWindowTest : public vistrel::testing::PanelWindowTest {
 protected:
  THelpFrame& help() { return *form->helpFrame(); }
  QStringList reportLines() {
    QStringList lines;
    for (QTextBlock b = help().reSysteme->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
  }
  QColor lineColour(const QString& text) {
    for (QTextBlock b = help().reSysteme->document()->begin(); b.isValid(); b = b.next())
      if (b.text() == text) return b.begin().fragment().charFormat().foreground().color();
    return {};
  }
  // A real drop of files from a file manager.
  void drop(TFilterDropZone* zone, const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    ASSERT_TRUE(data.formats().contains(QStringLiteral("text/uri-list")));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(zone, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    QCoreApplication::sendEvent(zone, &event);
    ASSERT_TRUE(event.isAccepted());
    // The questions come after the drop's answer, from the event loop.
    ASSERT_TRUE(zone->busy());
    ASSERT_TRUE(waitFor([&] { return !zone->busy(); }));
  }
};

TEST_F(HelpWindowTest, TheNamedLinksAndTheWebAddressesOfTheHelpText) {
  EXPECT_TRUE(help().reAide->toHtml().contains(QStringLiteral("Vistrel")));
  help().linkClicked(QUrl(QStringLiteral("Filtres")));
  EXPECT_EQ(help().currentTab(), THelpFrame::tabFiltres);
  help().linkClicked(QUrl(QStringLiteral("Sources")));
  EXPECT_EQ(help().currentTab(), THelpFrame::tabSources);
  help().linkClicked(QUrl(QStringLiteral("https://ffmpeg.org/")));
  EXPECT_EQ(
      desktop->requests(),
      (std::vector<DesktopRequest>{{DesktopRequestKind::Open, QStringLiteral("https://ffmpeg.org/"), {}}}));
  // Every link of the text is one of these.
  for (const QString& href : {QStringLiteral("F11"), QStringLiteral("Sources"), QStringLiteral("Filtres")})
    EXPECT_TRUE(help().reAide->toHtml().contains(QStringLiteral("href=\"") + href + QLatin1Char('"')));

  help().linkClicked(QUrl(QStringLiteral("F11")));
  EXPECT_TRUE(raccourcis->isVisible());
  help().linkClicked(QUrl(QStringLiteral("F11")));  // already shown: it stays, in front
  EXPECT_TRUE(raccourcis->isVisible());

  // F1 opens the panel on its first tab.
  ASSERT_TRUE(form->runAction(QStringLiteral("acHelp")));
  EXPECT_EQ(form->shownPanel(), 7);
  EXPECT_EQ(help().currentTab(), THelpFrame::tabAide);
}

TEST_F(HelpWindowTest, TheReportSaysWhatThisMachineHasAndFollowsTheExcludedSources) {
  ASSERT_TRUE(help().hasSystemReport());
  const QStringList lines = reportLines();
  const auto os = vistrel::platform::shell::operatingSystemVersion();
  ASSERT_GE(lines.size(), 8);
  EXPECT_EQ(lines[0], os.name + " " + os.version + " - build " + os.kernelRelease + ". ");
  EXPECT_EQ(lines[1], "DirectX version " + readMediaFrameworkVersion().display + ".");
  EXPECT_EQ(lines[3], QStringLiteral("Filtres:"));
  EXPECT_EQ(lines[4], QStringLiteral("Windows Media Found."));
  const int mp3 = lines.indexOf(QStringLiteral("Mp3 encoder Found:"));
  ASSERT_GT(mp3, 0);
  EXPECT_TRUE(QFileInfo(lines[mp3 + 1].trimmed()).isFile()) << lines[mp3 + 1].toStdString();
  EXPECT_TRUE(lines[mp3 + 2].trimmed().startsWith(QStringLiteral("3."))) << lines[mp3 + 2].toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("Camera A +")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Micro +")));
  EXPECT_EQ(help().reSysteme->document()->begin().begin().fragment().charFormat().font().bold(), true);

  // Unchecking the camera keeps it out of the source list at once; the report says so in red.
  QListWidget* list = help().lbSourcesExclues;
  const auto found = list->findItems(QStringLiteral("Camera A"), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  found.first()->setCheckState(Qt::Unchecked);
  EXPECT_EQ(form->sourcesFrame()->cboxvideo->findText(QStringLiteral("Camera A")), -1);
  EXPECT_TRUE(reportLines().contains(QStringLiteral("Camera A -")));
  EXPECT_EQ(lineColour(QStringLiteral("Camera A -")), kReportRed);
  EXPECT_EQ(lineColour(QStringLiteral("Micro +")), QColor(Qt::black));
}

TEST_F(HelpWindowTest, DroppedFilesAreAskedAboutOneAfterTheOther) {
  root.write(QStringLiteral("a.ax"), "a");
  root.write(QStringLiteral("b.ax"), "b");
  root.write(QStringLiteral("c.ax"), "c");
  const QStringList files{root.file(QStringLiteral("a.ax")), root.file(QStringLiteral("b.ax")),
                          root.file(QStringLiteral("c.ax"))};
  answers->addAnswers({Answer::No, Answer::No, Answer::No});
  drop(help().dzInstaller, files);
  QStringList expected;
  for (const QString& f : files)
    expected << QStringLiteral("Voulez-vous vraiment installer le fichier ") + f + "?";
  EXPECT_EQ(asked(), expected) << asked().join(QStringLiteral(" | ")).toStdString();

  // A file that is not a library, a library without the export, a directory: each fails.
  answers->clearAsked();
  const QByteArray searchPath = qgetenv("LD_LIBRARY_PATH");
  QDir(root.path()).mkdir(QStringLiteral("folder.ax"));
  answers->addAnswers({Answer::Yes, Answer::Ok, Answer::Yes, Answer::Ok, Answer::Yes, Answer::Ok});
  drop(help().dzDesinstaller,
       {root.file(QStringLiteral("a.ax")), testLibrary("noexport"), root.file(QStringLiteral("folder.ax"))});
  const QString failed = QStringLiteral("Echec de l'opération");
  EXPECT_EQ(asked(), (QStringList{QStringLiteral("Voulez-vous vraiment désinstaller le fichier ") +
                                      root.file(QStringLiteral("a.ax")) + "?",
                                  failed,
                                  QStringLiteral("Voulez-vous vraiment désinstaller le fichier ") +
                                      testLibrary("noexport") + "?",
                                  failed,
                                  QStringLiteral("Voulez-vous vraiment désinstaller le fichier ") +
                                      root.file(QStringLiteral("folder.ax")) + "?",
                                  failed}))
      << asked().join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(answers->asked()[1].kind, vistrel::platform::ui::MessageKind::Error);
  EXPECT_EQ(qgetenv("LD_LIBRARY_PATH"), searchPath);
}

TEST_F(HelpWindowTest, ALibraryDroppedIsInstalledUsedAndRemovedAndACrashingOneFails) {
  const QString library = QFileInfo(testLibrary("inverter")).canonicalFilePath();
  const QString line = QStringLiteral("   Vistrel Test Inverter in ") + library;
  answers->addAnswers({Answer::Yes});
  drop(help().dzInstaller, {testLibrary("inverter")});
  ASSERT_EQ(asked().size(), 2);
  EXPECT_EQ(asked()[1], QStringLiteral("Opération réussie"));
  EXPECT_TRUE(reportLines().contains(line)) << reportLines().join('\n').toStdString();

  using namespace vistrel::platform::media;
  std::shared_ptr<IBaseFilter> filter;
  ASSERT_EQ(FilterMapper::instance()->CreateInstance(kInverter, filter), S_OK);
  auto* inverter = dynamic_cast<TransInPlaceFilter*>(filter.get());
  ASSERT_NE(inverter, nullptr);
  EXPECT_EQ(inverter->CheckInputType(MediaType::rgb24(2, 2, UNITS / 25)), S_OK);
  EXPECT_NE(inverter->CheckInputType(MediaType::pcm(48000, 2, 16)), S_OK);
  auto sample = MediaSample::create(3);
  sample->data()[0] = 0x0F;
  sample->SetActualDataLength(1);
  EXPECT_EQ(inverter->Transform(*sample), S_OK);
  EXPECT_EQ(sample->data()[0], 0xF0);
  filter.reset();

  answers->clearAsked();
  answers->addAnswers({Answer::Yes});
  drop(help().dzDesinstaller, {testLibrary("inverter")});
  EXPECT_EQ(asked().value(1), QStringLiteral("Opération réussie"));
  EXPECT_FALSE(reportLines().contains(line));
  EXPECT_TRUE(libraryFilters().empty());

  // A registration that crashes ends in a failure; the window goes on.
  answers->clearAsked();
  answers->addAnswers({Answer::Yes});
  drop(help().dzInstaller, {testLibrary("crash")});
  EXPECT_EQ(asked().value(1), QStringLiteral("Echec de l'opération"));
  EXPECT_TRUE(libraryFilters().empty());
  EXPECT_TRUE(form->runAction(QStringLiteral("acSourcesFrame")));
}

TEST_F(HelpWindowTest, TheAboutPanelLeadsToKronelAndToTheHelp) {
  ASSERT_TRUE(form->runAction(QStringLiteral("acApropos")));
  EXPECT_EQ(form->shownPanel(), 8);
  TAproposFrame* about = form->aproposFrame();
  EXPECT_EQ(about->lblTitre->text(), vistrel::actions::AppTitle());
  form->params().String(QStringLiteral("Kronel")).Value = QString();
  about->sbKronel->click();
  ASSERT_EQ(answers->asked().size(), 1u);
  EXPECT_TRUE(answers->asked()[0].text.startsWith(QStringLiteral("Kronel de Orbano n'a pas été trouvé")));

  help().selectTab(THelpFrame::tabSysteme);
  emit about->lblAide->clicked();
  EXPECT_EQ(form->shownPanel(), 7);
  EXPECT_EQ(help().currentTab(), THelpFrame::tabAide);

  ASSERT_TRUE(form->runAction(QStringLiteral("acApropos")));
  ASSERT_TRUE(form->runAction(QStringLiteral("acNextPanneau")));
  EXPECT_EQ(form->shownPanel(), 0);
}

}  // namespace
