#pragma once
// What the program asks of the user's desktop: opening files, folders and web pages with the
// default application, showing a file selected in the file manager, starting another program.
//
// Every request goes through one service. The desktop's own (SystemDesktop) is used normally;
// under a redirected root (VISTREL_ROOT: tests, portable runs) the session's desktop is not the
// run's to drive, and a stand-in that only records the requests takes its place. Tests install a
// RecordingDesktop of their own to watch what was asked. Call from the user-interface thread.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vistrel::platform::shell {

enum class DesktopRequestKind { Open, ShowInFolder, StartProgram };

struct DesktopRequest {
  DesktopRequestKind kind;
  QString target;         // the file, folder or address; the program for StartProgram
  QStringList arguments;  // StartProgram only, one argument each (no quoting needed)
  friend bool operator==(const DesktopRequest&, const DesktopRequest&) = default;
};

class DesktopService {
 public:
  virtual ~DesktopService() = default;
  // A file or folder path, or an address ("https://...", "mailto:...").
  virtual bool open(const QString& pathOrUrl) = 0;
  virtual bool showInFolder(const QString& filePath) = 0;
  // Starts the program detached from Vistrel (it outlives it).
  virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

class SystemDesktop : public DesktopService {
 public:
  // The desktop's default application (xdg-open and the like, through Qt).
  bool open(const QString& pathOrUrl) override;
  // Asks the file manager (org.freedesktop.FileManager1 on the session bus) to show the file
  // selected; falls back to opening its folder.
  bool showInFolder(const QString& filePath) override;
  bool startProgram(const QString& program, const QStringList& arguments) override;
};

// Records every request and reaches nothing; answers true.
class RecordingDesktop : public DesktopService {
 public:
  bool open(const QString& pathOrUrl) override;
  bool showInFolder(const QString& filePath) override;
  bool startProgram(const QString& program, const QStringList& arguments) override;
  const std::vector<DesktopRequest>& requests() const { return requests_; }
  void clear() { requests_.clear(); }

 private:
  std::vector<DesktopRequest> requests_;
};

// The installed service, else the stand-in under a redirected root, else the system's.
DesktopService& desktopService();
// Installs a service and returns it (valid until replaced); nullptr restores the default.
DesktopService* setDesktopService(std::unique_ptr<DesktopService> service);
// The stand-in used under a redirected root when no service is installed.
RecordingDesktop& standInDesktop();

// Shorthands through desktopService().
bool openWithDefaultApplication(const QString& pathOrUrl);
bool showInFolder(const QString& filePath);
bool startProgram(const QString& program, const QStringList& arguments);

}  // namespace vistrel::platform::shell
