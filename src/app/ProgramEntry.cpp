#include "app/ProgramEntry.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <memory>

#include "actions/RaccourcisForm.h"
#include "app/ApplicationTexts.h"
#include "app/CaptureForm.h"
#include "app/InformationSwitches.h"
#include "app/MainWindowQuits.h"
#include "app/MediaFrameworkVersion.h"
#include "app/Plaque.h"
#include "app/SignalCloser.h"
#include "engine/Tdm.h"
#include "filters/ProgramFilters.h"
#include "platform/media/FilterMapper.h"
#include "platform/ui/MessageBoxes.h"

namespace vistrel::app {

namespace {

QStringList argumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

}  // namespace

int runVistrel(int argc, char** argv) {
  if (const auto text = informationRequested(argumentsOf(argc, argv))) {
    std::fputs(text->toUtf8().constData(), stdout);
    return 0;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(kProductName);
  QApplication::setApplicationDisplayName(kProductName);
  QApplication::setApplicationVersion(AppVersion());
  // Desktops match the window to its menu entry, and show the entry's icon, by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("fr.orbano.Vistrel"));
  QIcon icon = QIcon::fromTheme(QStringLiteral("fr.orbano.Vistrel"));
  if (icon.isNull()) {
    for (const char* size : {"16x16", "48x48", "256x256"})
      icon.addFile(QStringLiteral(":/vistrel/%1/apps/fr.orbano.Vistrel.png").arg(QLatin1String(size)));
  }
  QApplication::setWindowIcon(icon);

  const MediaFrameworkVersion version = readMediaFrameworkVersion();
  if (version.major < 9) {
    using namespace platform::ui;
    if (showMessage(MessageKind::Warning, mediaFrameworkWarning(version), Buttons::YesNo) != Answer::Yes)
      return 0;
  }

  // The program's own filters join the platform's in the filter mapper.
  filters::RegisterProgramFilters(*platform::media::FilterMapper::instance());

  auto form = std::make_unique<TCaptureForm>();
  auto dm = std::make_unique<engine::Tdm>();
  form->setDm(dm.get());
  auto plaque = std::make_unique<Tplaque>(form.get());
  form->setPlaque(plaque.get());
  auto raccourcis = std::make_unique<actions::TRaccourcisForm>();
  form->setRaccourcis(raccourcis.get());
  SignalCloser closer(form.get());
  new MainWindowQuits(form.get());
  form->show();
  const int code = QApplication::exec();
  raccourcis.reset();
  plaque.reset();
  form.reset();
  dm.reset();
  return code;
}

}  // namespace vistrel::app
