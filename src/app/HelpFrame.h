#pragma once
// The help panel: four tabs. "Aide", the help text, whose links open web pages or lead to the
// shortcuts window ("F11") and the other tabs ("Sources", "Filtres"); "Système", the system
// report; "Sources", the capture devices to keep out of the source lists; "Filtres", the two
// zones on which filter libraries are dropped to install or remove them. The panel holds the
// controls; the main window writes the report and reacts to the exclusion list.
// User-interface thread.

#include <QFrame>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QString>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <vector>

#include "app/FilterDropZone.h"
#include "app/SystemReport.h"

namespace vistrel::app {

class THelpFrame : public QFrame {
  Q_OBJECT
 public:
  enum Tab { tabAide, tabSysteme, tabSources, tabFiltres };

  explicit THelpFrame(QWidget* parent = nullptr);

  void selectTab(Tab tab) { pcAide->setCurrentIndex(tab); }
  Tab currentTab() const { return static_cast<Tab>(pcAide->currentIndex()); }
  // The help text's link handler: web addresses go to the browser, "F11" asks for the shortcuts
  // window, "Sources" and "Filtres" select their tabs.
  void linkClicked(const QUrl& link);
  // Writes the report into "Système" from scratch.
  void setSystemReport(const std::vector<SystemReportLine>& lines);
  bool hasSystemReport() const { return reportWritten_; }

  QTabWidget* pcAide;
  QTextBrowser* reAide;
  QTextEdit* reSysteme;
  QPlainTextEdit* meSources;
  QListWidget* lbSourcesExclues;
  TFilterDropZone* dzInstaller;
  TFilterDropZone* dzDesinstaller;

 signals:
  void shortcutsWanted();

 private:
  bool reportWritten_ = false;
};

// The help text, rich text naming the product; its named links are "F11", "Sources" and
// "Filtres".
QString HelpText();

}  // namespace vistrel::app
