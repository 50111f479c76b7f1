// A recording ended by SIGKILL (as a crash or a power cut would end it): the file plays with
// about its length as it was left, and the next start completes it, says so, and leaves no
// journal behind. One case per capture format that writes a file.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/AviFrameRate.h"
#include "e2e/ProgramRun.h"
#include "platform/media/RandomAccessBytes.h"
#include "platform/media/avi/AviRepair.h"
#include "support/MediaProbe.h"
#include "support/TempRoot.h"

using namespace vistrel::testing;

namespace {

constexpr double kFrame = 1.0 / 25;

QProcessEnvironment envWith(std::initializer_list<std::pair<QString, QString>> values) {
  QProcessEnvironment env;
  for (const auto& [k, v] : values) env.insert(k, v);
  return env;
}

struct CrashCase {
  const char* format;
  const char* devices;
  const char* extension;
  QStringList more = {};  // commands after the start
};

// Waits, reading the program's output meanwhile, until `done` holds or the program ends.
template <class F>
bool waitUntil(F done, RunningVistrel& program, int limitMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs || !program.running()) return false;
    program.waitForOutput(QStringLiteral("never printed"), 50);
  }
  return true;
}

class CrashRepair : public ::testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override {
    root.write(QStringLiteral("program/Vistrel.ini"), "\xFF\xFE");  // portable settings: no exit dialog
    root.write(QStringLiteral("devices.txt"), GetParam().devices);
  }
  QProcessEnvironment env(const char* answers) const {
    return envWith({{"VISTREL_DEVICES", root.file(QStringLiteral("devices.txt"))},
                    {"VISTREL_ANSWERS", QString::fromLatin1(answers)}});
  }
  QString recordedFile() const {
    const QDir videos(root.file(QStringLiteral("home/Videos")));
    const QStringList files = videos.entryList(QDir::Files);
    return files.size() == 1 ? videos.filePath(files.first()) : QString();
  }
  QStringList journals() const {
    return QDir(root.file(QStringLiteral("home/.config/vistrel")))
        .entryList({QStringLiteral("recording-*.journal")});
  }

  TempRoot root;
};

TEST_P(CrashRepair, AKilledRecordingPlaysAndTheNextStartCompletesIt) {
  const CrashCase& c = GetParam();
  double recorded = 0;
  {
    QStringList arguments = {QStringLiteral("/format_capture=") + QString::fromUtf8(c.format),
                             QStringLiteral("/c")};
    arguments += c.more;
    RunningVistrel program(root.path(), arguments, env("oui,oui"));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput(QStringLiteral("Exit AppEventsIdle")))
        << program.output().toStdString();
    // The file appears when the graph starts: about five seconds of recording from then on.
    QElapsedTimer since;
    ASSERT_TRUE(waitUntil([&] { return !recordedFile().isEmpty(); }, program))
        << program.output().toStdString();
    since.start();
    ASSERT_FALSE(journals().isEmpty());
    while (since.elapsed() < 5000 && program.running())
      program.waitForOutput(QStringLiteral("never printed"), 100);
    ASSERT_TRUE(program.running()) << program.output().toStdString();
    recorded = since.elapsed() / 1000.0;
    program.signal(SIGKILL);
    ASSERT_TRUE(program.waitForEnd());
  }
  const QString file = recordedFile();
  ASSERT_TRUE(file.endsWith(QString::fromLatin1(c.extension))) << file.toStdString();
  // As the kill left it: players read it, with about its length (what the last refresh of the
  // headers saw, and the first frames' start).
  ProbedFile left = probeMedia(file);
  ASSERT_TRUE(left.opened);
  std::printf("[ crash    ] %s: %.2f s recorded, %.2f s read as left\n", c.format, recorded,
              left.durationSeconds);
  EXPECT_NEAR(left.durationSeconds, recorded, 1.5);
  ASSERT_EQ(journals().size(), 1);

  // The next start completes it and says so, once.
  {
    RunningVistrel program(root.path(), {}, env("ok"));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput(QStringLiteral("Exit AppEventsIdle")))
        << program.output().toStdString();
    const QString& out = program.output();
    EXPECT_EQ(out.count(QStringLiteral("message-box: ")), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(
        QString::fromUtf8("message-box: information | Vistrel s'est arrêté pendant un enregistrement.")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(file)) << out.toStdString();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForEnd());
  }
  EXPECT_TRUE(journals().isEmpty());
  const ProbedFile repaired = probeMedia(file);
  ASSERT_TRUE(repaired.opened);
  double lastPacket = 0;
  for (const ProbedPacket& p : probePackets(file)) lastPacket = std::max(lastPacket, p.seconds);
  std::printf("[ crash    ] %s: %.3f s after the repair, last packet at %.3f s\n", c.format,
              repaired.durationSeconds, lastPacket);
  // Its length is what it holds, within a frame.
  EXPECT_GE(repaired.durationSeconds, left.durationSeconds - kFrame);
  EXPECT_NEAR(repaired.durationSeconds, lastPacket + kFrame, kFrame + 0.01);
  if (file.endsWith(QStringLiteral(".avi"))) {
    auto bytes = vistrel::platform::media::openFileBytes(file, false);
    bool whole = false;
    ASSERT_TRUE(bytes && vistrel::platform::media::avi::findAviContents(*bytes, nullptr, &whole));
    EXPECT_TRUE(whole) << "indexes and final headers";
  }
}

// An image-by-image film killed before its stop rewrote its frame rate gets it from the repair.
TEST(CrashRepairImages, AKilledFilmGetsItsFrameRateAtTheNextStart) {
  TempRoot root;
  root.write(QStringLiteral("program/Vistrel.ini"), "\xFF\xFE");
  root.write(QStringLiteral("devices.txt"), "camera Test Camera\n");
  const auto env = [&](const char* answers) {
    return envWith({{"VISTREL_DEVICES", root.file(QStringLiteral("devices.txt"))},
                    {"VISTREL_ANSWERS", QString::fromLatin1(answers)}});
  };
  const QDir videos(root.file(QStringLiteral("home/Videos")));
  {
    RunningVistrel program(
        root.path(),
        {QStringLiteral("/format_capture=Image/Image"), QStringLiteral("/c"), QStringLiteral("/g")},
        env("oui,oui"));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput(QStringLiteral("Exit AppEventsIdle")))
        << program.output().toStdString();
    // One DV frame (144 000 bytes) in the file, and a refresh of its headers after it.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && program.running() &&
           (videos.entryList(QDir::Files).size() != 1 ||
            QFileInfo(videos.filePath(videos.entryList(QDir::Files).first())).size() < 144'000))
      program.waitForOutput(QStringLiteral("never printed"), 50);
    program.waitForOutput(QStringLiteral("never printed"), 1500);
    ASSERT_TRUE(program.running());
    program.signal(SIGKILL);
    ASSERT_TRUE(program.waitForEnd());
  }
  ASSERT_EQ(videos.entryList(QDir::Files).size(), 1);
  const QString file = videos.filePath(videos.entryList(QDir::Files).first());
  {
    RunningVistrel program(root.path(), {}, env("ok"));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput(QStringLiteral("Exit AppEventsIdle")))
        << program.output().toStdString();
    EXPECT_TRUE(program.output().contains(file)) << program.output().toStdString();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForEnd());
  }
  const ProbedFile probed = probeMedia(file);
  ASSERT_TRUE(probed.opened);
  ASSERT_FALSE(probed.streams.empty());
  EXPECT_EQ(probed.streams.front().packets, 1);
  // Every rate field says 18 frames per second, the default of "Framerate".
  const auto rate = vistrel::app::ReadAviFrameRate(file);
  ASSERT_TRUE(rate.has_value());
  EXPECT_EQ(rate->scale, 55556u);
  EXPECT_EQ(rate->rate, 1000000u);
  EXPECT_EQ(rate->microSecPerFrame, 55556u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, CrashRepair,
    ::testing::Values(CrashCase{"avi natif", "camera Test Camera\nmicrophone Test Micro\n", ".avi"},
                      CrashCase{"dv type 2 (recomp)", "camera Test Camera\nmicrophone Test Micro\n", ".avi"},
                      CrashCase{"divx", "camera Test Camera\nmicrophone Test Micro\n", ".avi"},
                      CrashCase{"Wmv", "camera Test Camera\nmicrophone Test Micro\n", ".wmv"},
                      CrashCase{"Wav", "microphone Test Micro\n", ".wav"},
                      CrashCase{"mp3", "microphone Test Micro\n", ".mp3"},
                      CrashCase{"dv type 1 natif", "dvcam Camescope; camera\n", ".avi"},
                      CrashCase{"dv type 2 natif", "dvcam Camescope; camera\n", ".avi"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) {
      QString name = QString::fromUtf8(info.param.format);
      name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
      return name.toStdString();
    });

}  // namespace
