#include "platform/shell/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace vistrel::platform::shell {

namespace {

// One os-release value: the text after "=", its quotes removed and its escapes resolved.
QString osReleaseValue(const QString& raw) {
  QString value = raw.trimmed();
  if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
      value.back() == value.front())
    value = value.mid(1, value.size() - 2);
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

OperatingSystemVersion operatingSystemVersion(const QString& osRelease) {
  OperatingSystemVersion os;
  QFile release(osRelease.isEmpty() ? QStringLiteral("/etc/os-release") : osRelease);
  if (osRelease.isEmpty() && !release.exists()) release.setFileName(QStringLiteral("/usr/lib/os-release"));
  if (release.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream in(&release);
    QString prettyName;
    while (!in.atEnd()) {
      const QString line = in.readLine();
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      if (eq <= 0 || line.startsWith(QLatin1Char('#'))) continue;
      const QString key = line.left(eq).trimmed();
      if (key == QLatin1String("NAME")) os.name = osReleaseValue(line.mid(eq + 1));
      if (key == QLatin1String("VERSION")) os.version = osReleaseValue(line.mid(eq + 1));
      if (key == QLatin1String("PRETTY_NAME")) prettyName = osReleaseValue(line.mid(eq + 1));
    }
    if (os.name.isEmpty()) os.name = prettyName;
  }
  struct utsname names {};
  if (::uname(&names) == 0) os.kernelRelease = QString::fromLocal8Bit(names.release);
  return os;
}

int processorCount() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

ProcessorUsageSampler::ProcessorUsageSampler(QString statFile) : statFile_(std::move(statFile)) {}

std::vector<int> ProcessorUsageSampler::sample() {
  std::vector<Counters> now;
  QFile file(statFile_);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    static const QRegularExpression coreLine(QStringLiteral("^cpu\\d+\\s"));
    // Files of /proc report a size of 0, so they are read whole rather than line by line.
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
      if (!coreLine.match(line).hasMatch()) continue;
      const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      Counters c;
      // user nice system idle iowait irq softirq steal: idle and iowait are the idle time.
      for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
        const unsigned long long v = fields[i].toULongLong();
        c.total += v;
        if (i != 4 && i != 5) c.busy += v;
      }
      now.push_back(c);
    }
  }
  std::vector<int> usage;
  usage.reserve(now.size());
  for (size_t i = 0; i < now.size(); ++i) {
    const Counters before = i < previous_.size() ? previous_[i] : Counters{};
    const unsigned long long total = now[i].total - std::min(before.total, now[i].total);
    const unsigned long long busy = now[i].busy - std::min(before.busy, now[i].busy);
    usage.push_back(total == 0 ? 0 : static_cast<int>(std::min<unsigned long long>(100, busy * 100 / total)));
  }
  previous_ = std::move(now);
  return usage;
}

}  // namespace vistrel::platform::shell
