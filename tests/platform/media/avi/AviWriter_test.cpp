#include "platform/media/avi/AviWriter.h"

#include <gtest/gtest.h>

#include <QFile>

#include "platform/media/avi/AviTestFile.h"
#include "support/MediaProbe.h"
#include "support/TempRoot.h"

using namespace vistrel::platform::media::avi;
using namespace vistrel::testing;
using vistrel::testing::probeMedia;

namespace {

TEST(AviWriter, AVideoAndSoundFileReadsBackWhole) {
  vistrel::testing::TempRoot root;
  const QString path = root.file(QStringLiteral("clip.avi"));
  TwoStreams file;
  ASSERT_TRUE(file.writer.open(path));
  ASSERT_TRUE(file.writeSeconds(4));
  ASSERT_TRUE(file.writer.close());
  EXPECT_EQ(file.writer.riffCount(), 1);
  const auto probed = probeMedia(path);
  ASSERT_TRUE(probed.opened);
  EXPECT_EQ(probed.format, QStringLiteral("avi"));
  ASSERT_EQ(probed.streams.size(), 2u);
  EXPECT_EQ(probed.streams[0].codec, AV_CODEC_ID_RAWVIDEO);
  EXPECT_EQ(probed.streams[0].width, 64);
  EXPECT_EQ(probed.streams[0].packets, 100);
  EXPECT_EQ(probed.streams[1].codec, AV_CODEC_ID_PCM_S16LE);
  EXPECT_EQ(probed.streams[1].sampleRate, 48000);
  EXPECT_EQ(probed.streams[1].bytes, 100 * 1920 * 4);
  EXPECT_NEAR(probed.durationSeconds, 4.0, 0.05);
}

TEST(AviWriter, TheFrameRateFieldsSitWhereTheImageByImageRewriteExpectsThem) {
  vistrel::testing::TempRoot root;
  const QString path = root.file(QStringLiteral("rate.avi"));
  TwoStreams file;
  ASSERT_TRUE(file.writer.open(path));
  ASSERT_TRUE(file.writeSeconds(1));
  ASSERT_TRUE(file.writer.close());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const qsizetype strh = bytes.indexOf("strh") + 8;  // the chunk's data
  ASSERT_GT(strh, 8);
  EXPECT_EQ(bytes.mid(strh, 4), QByteArray("vids"));
  EXPECT_EQ(bytes.mid(strh + 20, 4), le(1, 4));   // dwScale
  EXPECT_EQ(bytes.mid(strh + 24, 4), le(25, 4));  // dwRate
  EXPECT_EQ(bytes.mid(strh + 32, 4), le(25, 4));  // dwLength
}

TEST(AviWriter, PastTheRiffLimitTheFileBecomesOpenDml) {
  vistrel::testing::TempRoot root;
  const QString path = root.file(QStringLiteral("long.avi"));
  TwoStreams file;
  ASSERT_TRUE(file.writer.open(path, 1 << 20));  // 1 MiB RIFFs: the same layout as 1 GiB ones
  ASSERT_TRUE(file.writeSeconds(8));
  ASSERT_TRUE(file.writer.close());
  EXPECT_GE(file.writer.riffCount(), 3);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.contains("AVIX"));
  EXPECT_TRUE(bytes.contains("ix00"));
  EXPECT_TRUE(bytes.contains("ix01"));
  const auto probed = probeMedia(path);
  ASSERT_TRUE(probed.opened);
  EXPECT_EQ(probed.streams[0].packets, 200);
  EXPECT_EQ(probed.streams[1].bytes, 200 * 1920 * 4);
  EXPECT_NEAR(probed.durationSeconds, 8.0, 0.05);
}

TEST(AviWriter, AFailedWriteLeavesAReadableFile) {
  // /dev/full refuses every write: the writer fails at once, reports it, and closes cleanly.
  AviWriter writer;
  writer.addStream({StreamKind::Video, 0, 1, 25, 0, bitmapInfo(8, 8, 0, 24, 192), 8, 8});
  EXPECT_FALSE(writer.open(QStringLiteral("/dev/full")));
  EXPECT_FALSE(writer.errorText().isEmpty());
  EXPECT_FALSE(writer.isOpen());

  AviWriter none;
  vistrel::testing::TempRoot root;
  EXPECT_FALSE(none.open(root.file(QStringLiteral("x.avi"))));  // no stream
  EXPECT_FALSE(none.open(root.file(QStringLiteral("missing/folder/x.avi"))));
}

}  // namespace
