#include "platform/shell/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "platform/Environment.h"

namespace vistrel::platform::shell {
namespace {

std::unique_ptr<DesktopService>& installed() {
  static std::unique_ptr<DesktopService> service;
  return service;
}

SystemDesktop& systemDesktop() {
  static SystemDesktop desktop;
  return desktop;
}

}  // namespace

bool SystemDesktop::open(const QString& pathOrUrl) {
  // "mailto:" addresses have no "//" but are addresses all the same, not file names.
  const bool address = pathOrUrl.contains(QStringLiteral("://")) ||
                       pathOrUrl.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
  const QUrl url = address ? QUrl(pathOrUrl) : QUrl::fromLocalFile(pathOrUrl);
  return QDesktopServices::openUrl(url);
}

bool SystemDesktop::showInFolder(const QString& filePath) {
  const QFileInfo file(filePath);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
  }
  return open(file.isDir() ? file.absoluteFilePath() : file.absolutePath());
}

bool SystemDesktop::startProgram(const QString& program, const QStringList& arguments) {
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
}

bool RecordingDesktop::open(const QString& pathOrUrl) {
  requests_.push_back({DesktopRequestKind::Open, pathOrUrl, {}});
  return true;
}

bool RecordingDesktop::showInFolder(const QString& filePath) {
  requests_.push_back({DesktopRequestKind::ShowInFolder, filePath, {}});
  return true;
}

bool RecordingDesktop::startProgram(const QString& program, const QStringList& arguments) {
  requests_.push_back({DesktopRequestKind::StartProgram, program, arguments});
  return true;
}

RecordingDesktop& standInDesktop() {
  static RecordingDesktop desktop;
  return desktop;
}

DesktopService& desktopService() {
  if (installed()) return *installed();
  if (!redirectedRoot().isEmpty()) return standInDesktop();
  return systemDesktop();
}

DesktopService* setDesktopService(std::unique_ptr<DesktopService> service) {
  installed() = std::move(service);
  return installed().get();
}

bool openWithDefaultApplication(const QString& pathOrUrl) { return desktopService().open(pathOrUrl); }

bool showInFolder(const QString& filePath) { return desktopService().showInFolder(filePath); }

bool startProgram(const QString& program, const QStringList& arguments) {
  return desktopService().startProgram(program, arguments);
}

}  // namespace vistrel::platform::shell
