#pragma once
// The system report of the help panel ("Système"): the operating system, the media framework's
// version, the optional encoders and installed filters, the capture devices with whether they are
// offered, and the plug-in modules, one coloured line each.

#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

namespace vistrel::app {

struct SystemReportLine {
  QString text;
  QColor colour = Qt::black;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const SystemReportLine&, const SystemReportLine&) = default;
};

inline const QColor kReportBlue = QColor(0, 0, 255);
inline const QColor kReportRed = QColor(255, 0, 0);
inline const QColor kReportTeal = QColor(0, 128, 128);

struct SystemFacts {
  // The system's name (empty: unknown), its version and the kernel's release.
  QString systemName, systemVersion, kernelRelease;
  QString mediaFrameworkVersion;  // as the start shows it ("9.0c")
  bool windowsMedia = false;
  QStringList divxEncoders;
  bool mp3Found = false;
  QString mp3Library, mp3Version;
  struct InstalledFilter {
    QString name, library;
    bool libraryPresent = true;
  };
  std::vector<InstalledFilter> installedFilters;
  struct Source {
    QString name;
    bool offered = true;  // checked in the exclusion list
  };
  std::vector<Source> sources;
  struct Plugin {
    QString name, file;
    bool active = true;
  };
  std::vector<Plugin> plugins;
};

std::vector<SystemReportLine> BuildSystemReport(const SystemFacts& facts);

}  // namespace vistrel::app
