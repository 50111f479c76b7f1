// Files the AVI writer never closed (the program killed while recording) read back with their
// length, and the repair completes them as a close would have; other bytes are left alone.
#include "platform/media/avi/AviRepair.h"

#include <gtest/gtest.h>

#include <QFile>
#include <random>

#include "platform/media/avi/AviTestFile.h"
#include "support/MediaProbe.h"
#include "support/TempRoot.h"

using namespace vistrel::platform::media;
using namespace vistrel::platform::media::avi;
using namespace vistrel::testing;

namespace {

// The file as a kill would leave it: what the writer has written so far, never closed.
QString copyAsLeft(const QString& path, const QString& copy, qint64 cutAt = -1) {
  QFile::remove(copy);
  if (!QFile::copy(path, copy)) return {};
  if (cutAt >= 0) QFile::resize(copy, cutAt);
  return copy;
}

AviRepairReport repairFile(const QString& path) {
  auto bytes = openFileBytes(path, true);
  return bytes ? repairAvi(*bytes) : AviRepairReport{};
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AviCrashSafety, AFileNeverClosedReadsBackToItsLastRefreshAndTheRepairCompletesIt) {
  TempRoot root;
  const QString path = root.file(QStringLiteral("live.avi"));
  TwoStreams file;
  file.writer.setRefreshInterval(std::chrono::milliseconds(0));  // refreshed by the test only
  ASSERT_TRUE(file.writer.open(path));
  ASSERT_TRUE(file.writeSeconds(3));
  ASSERT_TRUE(file.writer.refresh());
  ASSERT_TRUE(file.writeSeconds(1));  // written after the last refresh

  const QString left = copyAsLeft(path, root.file(QStringLiteral("left.avi")));
  ProbedFile probed = probeMedia(left);
  ASSERT_TRUE(probed.opened);
  // Players read it with a length: the refreshed three seconds at least.
  EXPECT_GE(probed.durationSeconds, 3.0 - 0.05);
  EXPECT_LE(probed.durationSeconds, 4.0 + 0.05);
  ASSERT_EQ(probed.streams.size(), 2u);
  EXPECT_GE(probed.streams[0].packets, 75);

  const AviRepairReport report = repairFile(left);
  EXPECT_EQ(report.outcome, AviRepairReport::Outcome::Repaired) << report.why.toStdString();
  EXPECT_EQ(report.videoFrames, 100u);
  EXPECT_NEAR(report.seconds, 4.0, 1e-9);
  probed = probeMedia(left);
  ASSERT_TRUE(probed.opened);
  EXPECT_EQ(probed.streams[0].packets, 100);
  EXPECT_EQ(probed.streams[1].bytes, 100 * 1920 * 4);
  EXPECT_NEAR(probed.durationSeconds, 4.0, 0.05);

  // What the repair wrote is what the close writes: the same bytes.
  ASSERT_TRUE(file.writer.close());
  EXPECT_EQ(readAll(left), readAll(path));
  // A whole file is left as it is.
  EXPECT_EQ(repairFile(path).outcome, AviRepairReport::Outcome::AlreadyWhole);
  EXPECT_EQ(readAll(left), readAll(path));
}

TEST(AviCrashSafety, AChunkCutShortByTheEndIsLeftOutAndTheRestKept) {
  TempRoot root;
  const QString path = root.file(QStringLiteral("live.avi"));
  TwoStreams file;
  ASSERT_TRUE(file.writer.open(path));
  ASSERT_TRUE(file.writeSeconds(2));
  const qint64 size = QFileInfo(path).size();
  // Cut inside the last chunk (sound), and inside the one before (a picture).
  for (const qint64 cut : {size - 100, size - 1920 * 4 - 8 - 100}) {
    SCOPED_TRACE(cut);
    const QString left = copyAsLeft(path, root.file(QStringLiteral("cut.avi")), cut);
    const AviRepairReport report = repairFile(left);
    ASSERT_EQ(report.outcome, AviRepairReport::Outcome::Repaired) << report.why.toStdString();
    const ProbedFile probed = probeMedia(left);
    ASSERT_TRUE(probed.opened);
    EXPECT_EQ(probed.streams[0].packets, cut == size - 100 ? 50 : 49);
    EXPECT_EQ(probed.streams[1].bytes, 49 * 1920 * 4);
    bool whole = false;
    auto bytes = openFileBytes(left, false);
    ASSERT_TRUE(bytes && findAviContents(*bytes, nullptr, &whole));
    EXPECT_TRUE(whole);
  }
}

TEST(AviCrashSafety, AnOpenDmlFileKeepsItsFinishedRiffsAndGetsTheLastOneIndexed) {
  TempRoot root;
  const QString path = root.file(QStringLiteral("long.avi"));
  TwoStreams file;
  file.writer.setRefreshInterval(std::chrono::milliseconds(0));
  ASSERT_TRUE(file.writer.open(path, 1 << 20));  // 1 MiB RIFFs: the layout of 1 GiB ones
  ASSERT_TRUE(file.writeSeconds(7));
  ASSERT_TRUE(file.writer.refresh());
  ASSERT_TRUE(file.writeSeconds(1));
  ASSERT_GE(file.writer.riffCount(), 3);

  const QString left = copyAsLeft(path, root.file(QStringLiteral("left.avi")));
  ProbedFile probed = probeMedia(left);
  ASSERT_TRUE(probed.opened);
  EXPECT_GE(probed.durationSeconds, 7.0 - 0.05);
  EXPECT_GE(probed.streams[0].packets, 175);

  const AviRepairReport report = repairFile(left);
  ASSERT_EQ(report.outcome, AviRepairReport::Outcome::Repaired) << report.why.toStdString();
  EXPECT_EQ(report.videoFrames, 200u);
  probed = probeMedia(left);
  ASSERT_TRUE(probed.opened);
  EXPECT_EQ(probed.streams[0].packets, 200);
  EXPECT_EQ(probed.streams[1].bytes, 200 * 1920 * 4);
  EXPECT_NEAR(probed.durationSeconds, 8.0, 0.05);
  ASSERT_TRUE(file.writer.close());
  EXPECT_EQ(readAll(left), readAll(path));
}

TEST(AviCrashSafety, TheWriterRefreshesItsHeadersAsItWrites) {
  TempRoot root;
  TwoStreams file;
  file.writer.setRefreshInterval(std::chrono::milliseconds(1));
  ASSERT_TRUE(file.writer.open(root.file(QStringLiteral("a.avi"))));
  const int before = file.writer.refreshCount();
  for (int i = 0; i < 3; ++i) {
    // Longer than the interval between two chunks: each chunk after it refreshes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (std::chrono::steady_clock::now() < until) {
    }
    const QByteArray frame(TwoStreams::kFrameBytes, '\0');
    ASSERT_TRUE(file.writer.writeChunk(file.video, frame.constData(), TwoStreams::kFrameBytes));
  }
  EXPECT_EQ(file.writer.refreshCount(), before + 3);
  file.writer.setRefreshInterval(std::chrono::milliseconds(0));
  ASSERT_TRUE(file.writeSeconds(1));
  EXPECT_EQ(file.writer.refreshCount(), before + 3);
}

// Bytes that are not an unfinished file of the writer: each is refused and left untouched, and
// none makes the reading go out of bounds (the address sanitizer watches).
TEST(AviCrashSafety, OtherAndDamagedBytesAreLeftAlone) {
  TempRoot root;
  const QString path = root.file(QStringLiteral("whole.avi"));
  {
    TwoStreams file;
    ASSERT_TRUE(file.writer.open(path));
    ASSERT_TRUE(file.writeSeconds(1));
    ASSERT_TRUE(file.writer.close());
  }
  const QByteArray good = readAll(path);
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  QByteArray hugeSizes = good;
  for (qsizetype at = 4; at + 4 <= hugeSizes.size(); at += 4096) hugeSizes.replace(at, 4, "\xFF\xFF\xFF\x7F");
  QByteArray otherIndx = good;
  otherIndx.replace(otherIndx.indexOf("indx") + 4, 4, le(24 + 16 * 4, 4));
  const Case cases[] = {
      {"empty", {}},
      {"RIFF alone", "RIFF"},
      {"a wave file", "RIFF\x24\0\0\0WAVEfmt " + QByteArray(32, '\0')},
      {"another layout's index", otherIndx},
      {"headers only", good.left(good.indexOf("movi") - 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBytes bytes(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    const AviRepairReport report = repairAvi(bytes);
    EXPECT_EQ(report.outcome, AviRepairReport::Outcome::NotOurs);
    EXPECT_EQ(bytes.bytes(), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
  }
  // Sizes gone wild, and every length of the file cut short: never a crash, and whatever the
  // repair makes of them reads as a whole file afterwards.
  std::mt19937 random(28);
  std::vector<QByteArray> damaged = {hugeSizes};
  for (int i = 0; i < 200; ++i) damaged.push_back(good.left(qsizetype(random() % good.size())));
  for (int i = 0; i < 200; ++i) {
    QByteArray b = good;
    for (int k = 0; k < 8; ++k) b[qsizetype(random() % b.size())] = char(random());
    damaged.push_back(b);
  }
  for (const QByteArray& d : damaged) {
    MemoryBytes bytes(std::vector<uint8_t>(d.begin(), d.end()));
    const AviRepairReport report = repairAvi(bytes);
    if (report.outcome != AviRepairReport::Outcome::Repaired) continue;
    bool whole = false;
    EXPECT_TRUE(findAviContents(bytes, nullptr, &whole));
    EXPECT_TRUE(whole);
  }
}

}  // namespace
