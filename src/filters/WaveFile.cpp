#include "filters/WaveFile.h"

#include <algorithm>
#include <cstring>

namespace vistrel::filters {
namespace {

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void putTag(std::vector<uint8_t>& out, size_t at, const char (&tag)[5]) {
  std::memcpy(out.data() + at, tag, 4);
}

}  // namespace

std::vector<uint8_t> BuildWaveHeader(std::span<const uint8_t> formatBlock, uint32_t dataBytes) {
  const uint32_t f = static_cast<uint32_t>(formatBlock.size());
  const uint32_t headerBytes = 28 + f;
  std::vector<uint8_t> out(headerBytes, 0);
  putTag(out, 0, "RIFF");
  put32(out, 4, dataBytes + headerBytes - 8);
  putTag(out, 8, "WAVE");
  putTag(out, 12, "fmt ");
  put32(out, 16, f);
  if (f) std::memcpy(out.data() + 20, formatBlock.data(), f);
  putTag(out, 20 + f, "data");
  put32(out, 24 + f, dataBytes);
  return out;
}

void WaveFilePlacer::Start(std::span<const uint8_t> formatBlock) {
  format_.assign(formatBlock.begin(), formatBlock.end());
  headerBytes_ = 28 + static_cast<uint32_t>(format_.size());
  dataBytes_ = 0;
}

std::optional<WaveFilePlacer::Placement> WaveFilePlacer::Place(int32_t length) {
  if (length < 0) return std::nullopt;
  const uint64_t start = uint64_t{headerBytes_} + dataBytes_;
  const uint64_t stop = start + static_cast<uint64_t>(length);
  if (stop > UINT32_MAX) return std::nullopt;
  dataBytes_ += static_cast<uint32_t>(length);
  return Placement{static_cast<int64_t>(start), static_cast<int64_t>(stop)};
}

WaveRepairReport RepairWaveFile(platform::media::RandomAccessBytes& bytes) {
  WaveRepairReport report;
  uint32_t riff = 0, wave = 0, fmt = 0, f = 0;
  if (!bytes.read32(0, riff) || !bytes.read32(8, wave) || !bytes.read32(12, fmt) || !bytes.read32(16, f) ||
      std::memcmp(&riff, "RIFF", 4) != 0 || std::memcmp(&wave, "WAVE", 4) != 0 ||
      std::memcmp(&fmt, "fmt ", 4) != 0 || f < 16 || f > 4096) {
    report.why = QStringLiteral("not a WAV file of this layout");
    return report;
  }
  std::vector<uint8_t> format(f);
  uint32_t data = 0;
  if (!bytes.readExact(20, format.data(), f) || !bytes.read32(20 + f, data) ||
      std::memcmp(&data, "data", 4) != 0) {
    report.why = QStringLiteral("not a WAV file of this layout");
    return report;
  }
  const uint32_t avgBytes = uint32_t(format[8]) | uint32_t(format[9]) << 8 | uint32_t(format[10]) << 16 |
                            uint32_t(format[11]) << 24;
  const uint32_t align = std::max<uint32_t>(1, uint32_t(format[12]) | uint32_t(format[13]) << 8);
  const uint64_t headerBytes = 28 + uint64_t{f};
  const uint64_t size = bytes.size();
  if (size < headerBytes) {
    report.why = QStringLiteral("a WAV file cut inside its header");
    return report;
  }
  // The data count is a 32-bit number: a longer file keeps what it can say.
  uint64_t dataBytes = size > headerBytes ? size - headerBytes : 0;
  dataBytes = std::min<uint64_t>(dataBytes, UINT32_MAX - headerBytes);
  dataBytes -= dataBytes % align;
  report.seconds = avgBytes ? double(dataBytes) / avgBytes : 0;
  uint32_t riffSize = 0, dataSize = 0;
  bytes.read32(4, riffSize);
  bytes.read32(24 + f, dataSize);
  if (dataSize == dataBytes && riffSize == dataBytes + headerBytes - 8 && size == headerBytes + dataBytes) {
    report.outcome = WaveRepairReport::Outcome::AlreadyWhole;
    return report;
  }
  report.outcome = WaveRepairReport::Outcome::WriteFailed;
  if (!bytes.truncate(headerBytes + dataBytes) ||
      !bytes.write32(4, static_cast<uint32_t>(dataBytes + headerBytes - 8)) ||
      !bytes.write32(24 + f, static_cast<uint32_t>(dataBytes)) || !bytes.flush()) {
    report.why = bytes.errorText();
    return report;
  }
  report.outcome = WaveRepairReport::Outcome::Repaired;
  return report;
}

}  // namespace vistrel::filters
