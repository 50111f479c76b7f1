#include "app/SystemReport.h"

namespace vistrel::app {

std::vector<SystemReportLine> BuildSystemReport(const SystemFacts& facts) {
  std::vector<SystemReportLine> lines;
  auto add = [&](const QString& text, const QColor& colour = Qt::black) { lines.push_back({text, colour}); };
  auto heading = [&](const QString& text) { lines.push_back({text, kReportBlue, false, true}); };

  const QString system = facts.systemName.isEmpty() ? QStringLiteral("Inconnu") : facts.systemName;
  lines.push_back({system + QLatin1Char(' ') + facts.systemVersion + QStringLiteral(" - build ") +
                       facts.kernelRelease + ". ",
                   Qt::black, true});
  lines.push_back(
      {QStringLiteral("DirectX version ") + facts.mediaFrameworkVersion + QLatin1Char('.'), Qt::black, true});

  add(QString());
  heading(QStringLiteral("Filtres:"));
  if (facts.windowsMedia)
    add(QStringLiteral("Windows Media Found."));
  else
    add(QStringLiteral("Windows Media not Found."), kReportRed);
  if (!facts.divxEncoders.isEmpty()) {
    add(QStringLiteral("DivX encoders Found:"));
    for (const QString& name : facts.divxEncoders) add(QStringLiteral("   ") + name, kReportTeal);
  } else {
    add(QStringLiteral("DivX encoder not Found."), kReportRed);
  }
  if (facts.mp3Found) {
    add(QStringLiteral("Mp3 encoder Found:"));
    add(QStringLiteral("    ") + facts.mp3Library, kReportTeal);
    add(QStringLiteral("    ") +
            (facts.mp3Version.isEmpty() ? QStringLiteral("version inconnue") : facts.mp3Version),
        kReportTeal);
  } else {
    add(QStringLiteral("Mp3 encoder not Found."), kReportRed);
  }
  if (!facts.installedFilters.empty()) {
    add(QStringLiteral("Filtres installés:"));
    for (const auto& f : facts.installedFilters)
      add(QStringLiteral("   ") + f.name + QStringLiteral(" in ") + f.library,
          f.libraryPresent ? kReportTeal : kReportRed);
  }

  add(QString());
  heading(QStringLiteral("Sources:"));
  for (const auto& s : facts.sources) {
    if (s.offered)
      add(s.name + QStringLiteral(" +"));
    else
      add(s.name + QStringLiteral(" -"), kReportRed);
  }

  add(QString());
  if (!facts.plugins.empty()) {
    heading(QStringLiteral("Plug-ins:"));
    for (const auto& p : facts.plugins)
      add(p.name + QStringLiteral(" in ") + p.file, p.active ? QColor(Qt::black) : kReportRed);
  }
  return lines;
}

}  // namespace vistrel::app
