// The help and about panels: the help text's links, the system report, the filter drop zones and
// the about panel's commands.
#include <QFileInfo>

#include "actions/RaccourcisForm.h"
#include "app/AproposFrame.h"
#include "app/CaptureForm.h"
#include "app/HelpFrame.h"
#include "app/MediaFrameworkVersion.h"
#include "app/OptionsFrame.h"
#include "platform/media/LibraryFilters.h"
#include "platform/media/filters/Mp3Encoder.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Library.h"
#include "platform/shell/SystemInfo.h"
#include "platform/wmf/WmProfileManager.h"
#include "sources/Plugins.h"

namespace vistrel::app {
namespace {

// The MP3 encoder's library as the classes root names it, and the version it reports itself.
void describeMp3Encoder(SystemFacts& facts) {
  using platform::registry::Hive;
  const QString server = QStringLiteral("\\CLSID\\") + platform::media::CLSID_LameMp3Encoder.toString() +
                         QStringLiteral("\\InprocServer32");
  const auto path = platform::registry::queryValue(Hive::ClassesRoot, server, QString());
  facts.mp3Library = path ? platform::registry::decodeString(path->data) : QString();
  platform::shell::Library library;
  if (facts.mp3Library.isEmpty() || !library.load(facts.mp3Library)) return;
  using Version = const char* (*)();
  if (auto version = reinterpret_cast<Version>(library.symbol("get_lame_version")))
    facts.mp3Version = QString::fromLatin1(version());
}

}  // namespace

std::map<QString, actions::THandler> TCaptureForm::helpHandlers() {
  std::map<QString, actions::THandler> h;
  h["acHelpExecute"] = [this](QObject*) {
    helpFrame_->selectTab(THelpFrame::tabAide);
    AfficherPanneau(7);
  };
  return h;
}

void TCaptureForm::connectHelpFrame() {
  connect(helpFrame_, &THelpFrame::shortcutsWanted, this, [this] {
    if (raccourcis_ && raccourcis_->isVisible()) {
      raccourcis_->raise();
      raccourcis_->activateWindow();
      return;
    }
    runAction(QStringLiteral("taraccourcis"));
  });
  for (TFilterDropZone* zone : {helpFrame_->dzInstaller, helpFrame_->dzDesinstaller})
    connect(zone, &TFilterDropZone::registrationsChanged, this, [this] { setsystem(); });
  if (auto* a = action(QStringLiteral("acKronel"))) aproposFrame_->sbKronel->setDefaultAction(a);
  connect(aproposFrame_->lblAide, &TLinkLabel::clicked, this, [this] {
    runAction(QStringLiteral("acApropos"));
    runAction(QStringLiteral("acHelp"));
  });
}

void TCaptureForm::setsystem() {
  SystemFacts facts;
  const platform::shell::OperatingSystemVersion os = platform::shell::operatingSystemVersion();
  facts.systemName = os.name;
  facts.systemVersion = os.version;
  facts.kernelRelease = os.kernelRelease;
  facts.mediaFrameworkVersion = readMediaFrameworkVersion().display;
  std::shared_ptr<platform::wmf::IWMProfileManager> manager;
  facts.windowsMedia =
      platform::media::SUCCEEDED(platform::wmf::WMCreateProfileManager(manager)) && manager != nullptr;
  if (optionsFrame_->DivxFound())
    for (int i = 0; i < optionsFrame_->cboxdivx->count(); ++i)
      facts.divxEncoders << optionsFrame_->cboxdivx->itemText(i);
  facts.mp3Found = optionsFrame_->Mp3Found();
  if (facts.mp3Found) describeMp3Encoder(facts);
  for (const auto& filter : platform::media::libraryFilters())
    facts.installedFilters.push_back({filter.name, filter.library, QFileInfo(filter.library).isFile()});
  for (int i = 0; i < lbSourcesExclues_->count(); ++i) {
    const QListWidgetItem* item = lbSourcesExclues_->item(i);
    facts.sources.push_back({item->text(), item->checkState() != Qt::Unchecked});
  }
  if (plugins_)
    for (int i = 0; i < plugins_->Count(); ++i)
      if (const sources::TpluginData* p = plugins_->Items(i))
        facts.plugins.push_back({p->DriverName, p->FilePath, p->Usable});
  helpFrame_->setSystemReport(BuildSystemReport(facts));
}

}  // namespace vistrel::app
