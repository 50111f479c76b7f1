#include "app/RecordingJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vistrel::app {
namespace {

constexpr char kMagic[] = "vistrel-journal 1";
const QString kJournalSuffix = QStringLiteral(".journal");
const QString kLockSuffix = QStringLiteral(".lock");

QByteArray escaped(const QString& text) {
  // Tabs and line ends would break the line apart; nothing else needs escaping.
  return text.toUtf8().replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
}

QString unescaped(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out.append(field[i]);
      continue;
    }
    const char next = field[++i];
    out.append(next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next);
  }
  return QString::fromUtf8(out);
}

int lockFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

QByteArray WriteJournal(const std::vector<TJournalEntry>& entries) {
  QByteArray out = QByteArray(kMagic) + '\n';
  for (const TJournalEntry& e : entries)
    out += "file\t" + QByteArray::number(e.Format) + '\t' + QByteArray::number(e.Framerate, 'g', 10) + '\t' +
           escaped(e.Path) + '\t' + escaped(e.ScenePath) + '\n';
  return out;
}

std::vector<TJournalEntry> ReadJournal(const QByteArray& bytes) {
  std::vector<TJournalEntry> entries;
  const QList<QByteArray> lines = bytes.split('\n');
  if (lines.isEmpty() || lines.front() != kMagic) return entries;
  for (const QByteArray& line : lines) {
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 5 || fields[0] != "file") continue;
    bool formatOk = false, rateOk = false;
    TJournalEntry e;
    const uint format = fields[1].toUInt(&formatOk);
    e.Framerate = fields[2].toDouble(&rateOk);
    e.Path = unescaped(fields[3]);
    e.ScenePath = unescaped(fields[4]);
    if (!formatOk || format > 255 || !rateOk || !(e.Framerate >= 0 && e.Framerate <= 1000)) continue;
    e.Format = static_cast<uint8_t>(format);
    if (e.Path.isEmpty() || !QDir::isAbsolutePath(e.Path)) continue;
    if (!e.ScenePath.isEmpty() && !QDir::isAbsolutePath(e.ScenePath)) e.ScenePath.clear();
    entries.push_back(std::move(e));
  }
  return entries;
}

TRecordingJournal::TRecordingJournal(QString folder) : folder_(std::move(folder)) {}

TRecordingJournal::~TRecordingJournal() { End(); }

bool TRecordingJournal::Begin(const TJournalEntry& entry) {
  if (lockFd_ < 0) {
    if (!QDir().mkpath(folder_)) return false;
    // A name of its own for each recording: a process id alone may come back after a reboot.
    name_ = QStringLiteral("%1/recording-%2-%3")
                .arg(folder_)
                .arg(::getpid())
                .arg(QDateTime::currentMSecsSinceEpoch());
    // The lock first: another start that sees the journal must find it taken.
    lockFd_ = lockFile(name_ + kLockSuffix);
    if (lockFd_ < 0) return false;
  }
  QSaveFile file(name_ + kJournalSuffix);
  if (!file.open(QIODevice::WriteOnly) || file.write(WriteJournal({entry})) < 0 || !file.commit()) {
    End();
    return false;
  }
  return true;
}

void TRecordingJournal::End() {
  if (lockFd_ < 0) return;
  QFile::remove(name_ + kJournalSuffix);
  QFile::remove(name_ + kLockSuffix);
  ::close(lockFd_);
  lockFd_ = -1;
}

std::vector<TJournalEntry> TRecordingJournal::TakeOrphans(const QString& folder) {
  std::vector<TJournalEntry> entries;
  const QDir dir(folder);
  for (const QFileInfo& info :
       dir.entryInfoList({QStringLiteral("recording-*") + kJournalSuffix}, QDir::Files | QDir::NoSymLinks)) {
    const QString base = info.absoluteFilePath().chopped(kJournalSuffix.size());
    const int fd = lockFile(base + kLockSuffix);
    if (fd < 0) continue;  // its process is still recording
    QFile file(info.absoluteFilePath());
    // A journal is a few lines: anything much longer is not one.
    if (file.open(QIODevice::ReadOnly)) {
      for (TJournalEntry& e : ReadJournal(file.read(1 << 16))) entries.push_back(std::move(e));
      file.close();
    }
    QFile::remove(info.absoluteFilePath());
    QFile::remove(base + kLockSuffix);
    ::close(fd);
  }
  return entries;
}

}  // namespace vistrel::app
