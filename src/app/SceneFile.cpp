#include "app/SceneFile.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstring>

namespace vistrel::app {

namespace {

constexpr std::array<uint8_t, 14> kHeaderStart = {0x63, 0x26, 0x01, 0x00, 0x04, 0x00, 0x00,
                                                  0x00, 0xFF, 0xFF, 0x03, 0x00, 0x0A, 0x00};
constexpr std::array<uint8_t, 6> kClipStart = {0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00};
constexpr std::array<uint8_t, 6> kSceneStart = {0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00};
constexpr std::array<uint8_t, 6> kFirstRecordStart = {0x00, 0x00, 0x00, 0x00, 0x01, 0x80};
constexpr std::array<uint8_t, 9> kRecordStart = {0x03, 0x80, 0xF0, 0x00, 0x00, 0x00, 0x05, 0x80, 0x00};
constexpr std::array<uint8_t, 6> kRecordMiddle = {0x00, 0x00, 0x00, 0x00, 0x07, 0x00};
constexpr std::array<uint8_t, 8> kZeros = {};

}  // namespace

TSceneFile::~TSceneFile() { Close(); }

void TSceneFile::put(const void* data, size_t size) {
  if (file_) std::fwrite(data, 1, size, file_);
}

void TSceneFile::putInt32(int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                            static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  put(bytes, 4);
}

// The length byte holds the length modulo 256, but the whole path follows it.
void TSceneFile::putPath() {
  putByte(static_cast<uint8_t>(pathBytes_.size() & 0xFF));
  put(pathBytes_.constData(), static_cast<size_t>(pathBytes_.size()));
}

bool TSceneFile::Open(const QString& path) {
  Close();
  path_ = path;
  pathBytes_ = path.toUtf8();
  count_ = 0;
  file_ = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!file_) return false;
  // Records arrive a few per minute; unbuffered writes keep the file complete at any moment.
  std::setvbuf(file_, nullptr, _IONBF, 0);

  put(kHeaderStart.data(), kHeaderStart.size());
  put("SourceTape", 10);
  putPath();
  put(kZeros.data(), 8);
  // The real offset of the count: with paths of 256 bytes or more the length byte alone would
  // point into the path.
  countOffset_ = 25 + static_cast<long>(pathBytes_.size()) + 8;
  const uint8_t zeroCount[2] = {0, 0};
  put(zeroCount, 2);
  put(kClipStart.data(), kClipStart.size());
  put("ClipP", 5);
  put(kZeros.data(), 3);
  put(kSceneStart.data(), kSceneStart.size());
  put("Scene", 5);
  put(kZeros.data(), 5);

  if (std::ferror(file_) || std::ftell(file_) != countOffset_ + 32) {
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

void TSceneFile::Scene(int32_t firstFrame, int32_t currentFrame) {
  if (!file_ || count_ >= kMaxScenes) return;
  ++count_;
  if (count_ == 1) {
    putInt32(currentFrame + 1);
    put(kFirstRecordStart.data(), kFirstRecordStart.size());
    putPath();
    put(kZeros.data(), 8);
    putInt32(currentFrame + 1);
  } else {
    const int32_t first = firstFrame + 1;
    const int32_t length = currentFrame - firstFrame + 1;
    put(kRecordStart.data(), kRecordStart.size());
    putInt32(first);
    putInt32(length);
    put(kRecordMiddle.data(), kRecordMiddle.size());
    putInt32(first);
    putInt32(length);
    putInt32(first);
  }
  putCount();
}

// At the count's offset and back to the end, where the next record goes.
void TSceneFile::putCount() {
  if (!file_ || std::fseek(file_, countOffset_, SEEK_SET) != 0) return;
  const auto count = static_cast<uint16_t>(count_);
  const uint8_t bytes[2] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  put(bytes, 2);
  std::fseek(file_, 0, SEEK_END);
}

void TSceneFile::Close() {
  if (!file_) return;
  putCount();
  std::fclose(file_);
  file_ = nullptr;
}

filters::SceneDetector::SceneCallback TSceneFile::Routine() {
  return [this](const filters::TFrameRecord& sceneStart, const filters::TFrameRecord& current) {
    Scene(sceneStart.FrameNumber, current.FrameNumber);
  };
}

namespace {

constexpr size_t kFirstRecordFixed = 4 + 6 + 1 + 8 + 4;  // plus the path
constexpr size_t kRecordBytes = 35;
// The header's bytes after the path and the count.
constexpr size_t kHeaderTail = 6 + 5 + 3 + 6 + 5 + 5;

int32_t readInt32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                              uint32_t(b[at + 3]) << 24);
}

void append(QByteArray& b, const void* data, size_t size) {
  b.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
}

void appendInt32(QByteArray& b, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                            static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  append(b, bytes, 4);
}

template <size_t N>
bool matches(const std::vector<uint8_t>& b, size_t at, const std::array<uint8_t, N>& expected) {
  return at + N <= b.size() &&
         std::equal(expected.begin(), expected.end(), b.begin() + static_cast<long>(at));
}

}  // namespace

SceneRepairReport RepairSceneFile(platform::media::RandomAccessBytes& bytes, std::optional<int32_t> frames) {
  SceneRepairReport report;
  // Paths are short; a header is read whole from the first 64 KiB.
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(bytes.size(), 1 << 16)));
  head.resize(bytes.readAt(0, head.data(), head.size()));
  if (!matches(head, 0, kHeaderStart) || head.size() < 25 ||
      std::memcmp(head.data() + kHeaderStart.size(), "SourceTape", 10) != 0)
    return report;
  // The path's length is told by where the clip marker follows it (the length byte alone wraps).
  size_t pathBytes = 0;
  bool found = false;
  for (size_t len = head[24]; 25 + len + 10 + kHeaderTail <= head.size(); len += 256) {
    if (matches(head, 25 + len, kZeros) && matches(head, 25 + len + 10, kClipStart) &&
        std::memcmp(head.data() + 25 + len + 10 + kClipStart.size(), "ClipP", 5) == 0) {
      pathBytes = len;
      found = true;
      break;
    }
  }
  if (!found) return report;
  const uint64_t countOffset = 25 + pathBytes + 8;
  const uint64_t recordsStart = countOffset + 2 + kHeaderTail;
  const uint64_t size = bytes.size();
  const uint64_t firstBytes = kFirstRecordFixed + pathBytes;
  int32_t count = 0;
  uint64_t end = recordsStart;
  int32_t lastFrame = -1;  // the current frame of the last whole record
  std::vector<uint8_t> record(std::max<uint64_t>(firstBytes, kRecordBytes));
  if (end + firstBytes <= size && bytes.readExact(end, record.data(), firstBytes) &&
      matches(record, 4, kFirstRecordStart)) {
    lastFrame = readInt32(record, 0) - 1;
    count = 1;
    end += firstBytes;
    while (count < TSceneFile::kMaxScenes && end + kRecordBytes <= size &&
           bytes.readExact(end, record.data(), kRecordBytes) && matches(record, 0, kRecordStart)) {
      lastFrame = readInt32(record, 9) - 1 + readInt32(record, 13) - 1;
      ++count;
      end += kRecordBytes;
    }
  }
  // The scene that was running when the writing stopped, up to the recording's last frame.
  QByteArray closing;
  // The detector's stop reports the frames it saw: its count is the current frame then.
  if (frames && *frames > 0 && *frames > lastFrame && count < TSceneFile::kMaxScenes) {
    const int32_t current = *frames;
    if (count == 0) {
      appendInt32(closing, current + 1);
      append(closing, kFirstRecordStart.data(), kFirstRecordStart.size());
      append(closing, head.data() + 24, 1 + pathBytes);
      append(closing, kZeros.data(), kZeros.size());
      appendInt32(closing, current + 1);
    } else {
      const int32_t first = lastFrame + 1, length = current - lastFrame + 1;
      append(closing, kRecordStart.data(), kRecordStart.size());
      appendInt32(closing, first);
      appendInt32(closing, length);
      append(closing, kRecordMiddle.data(), kRecordMiddle.size());
      appendInt32(closing, first);
      appendInt32(closing, length);
      appendInt32(closing, first);
    }
  }
  const uint16_t stored = static_cast<uint16_t>(head[countOffset] | head[countOffset + 1] << 8);
  report.scenes = count + (closing.isEmpty() ? 0 : 1);
  if (closing.isEmpty() && end == size && stored == count) {
    report.outcome = SceneRepairReport::Outcome::AlreadyWhole;
    return report;
  }
  const auto total = static_cast<uint16_t>(report.scenes);
  const uint8_t countBytes[2] = {static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8)};
  report.outcome = SceneRepairReport::Outcome::WriteFailed;
  if (!bytes.truncate(end) ||
      (!closing.isEmpty() && !bytes.writeAt(end, closing.constData(), size_t(closing.size()))) ||
      !bytes.writeAt(countOffset, countBytes, 2) || !bytes.flush())
    return report;
  report.outcome = SceneRepairReport::Outcome::Repaired;
  return report;
}

}  // namespace vistrel::app
