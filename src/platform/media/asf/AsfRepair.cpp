#include "platform/media/asf/AsfRepair.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vistrel::platform::media::asf {
namespace {

using Guid = std::array<uint8_t, 16>;
// The objects' identifiers as they lie in the file.
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kSimpleIndex = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                               0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
constexpr Guid kIndex = {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                         0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};

constexpr uint64_t kMostHeaderBytes = 16 << 20;
constexpr uint32_t kMostPacketBytes = 1 << 16;
constexpr uint64_t kDataObjectHeaderBytes = 50;
// Interleaving may put the last picture a few packets before the end: its time is looked for in
// the last few packets.
constexpr uint64_t kPacketsLookedAt = 16;

// File Properties Object fields, from its start.
constexpr uint64_t kFileSize = 40, kPackets = 56, kPlayDuration = 64, kSendDuration = 72, kPreroll = 80,
                   kFlags = 88, kMinPacket = 92, kMaxPacket = 96;
// Data Object fields.
constexpr uint64_t kDataSize = 16, kDataPackets = 40;

bool readGuid(RandomAccessBytes& bytes, uint64_t at, Guid& g) {
  return bytes.readExact(at, g.data(), g.size());
}

bool read64(RandomAccessBytes& bytes, uint64_t at, uint64_t& value) {
  uint32_t low = 0, high = 0;
  if (!bytes.read32(at, low) || !bytes.read32(at + 4, high)) return false;
  value = uint64_t{low} | uint64_t{high} << 32;
  return true;
}

bool write64(RandomAccessBytes& bytes, uint64_t at, uint64_t value) {
  return bytes.write32(at, static_cast<uint32_t>(value)) &&
         bytes.write32(at + 4, static_cast<uint32_t>(value >> 32));
}

// A field of 0, 1, 2 or 4 bytes as a length-type code gives it.
bool readField(const std::vector<uint8_t>& p, size_t& at, int type, uint32_t& value) {
  static constexpr size_t kSizes[4] = {0, 1, 2, 4};
  const size_t n = kSizes[type & 3];
  if (at + n > p.size()) return false;
  value = 0;
  for (size_t i = 0; i < n; ++i) value |= uint32_t(p[at + i]) << (8 * i);
  at += n;
  return true;
}

// The latest presentation time (milliseconds, preroll included) of the payloads of one packet;
// nullopt when the packet cannot be parsed.
std::optional<uint32_t> latestPresentation(const std::vector<uint8_t>& p) {
  size_t at = 0;
  if (p.empty()) return std::nullopt;
  if (p[0] & 0x80) at = 1 + (p[0] & 0x0F);  // error correction data
  if (at + 2 > p.size()) return std::nullopt;
  const uint8_t lengthFlags = p[at], propertyFlags = p[at + 1];
  at += 2;
  uint32_t packetLength = 0, sequence = 0, padding = 0, ignored = 0;
  if (!readField(p, at, lengthFlags >> 5, packetLength) || !readField(p, at, lengthFlags >> 1, sequence) ||
      !readField(p, at, lengthFlags >> 3, padding) || !readField(p, at, 3, ignored) ||  // send time
      !readField(p, at, 2, ignored))                                                    // duration
    return std::nullopt;
  const bool multiple = lengthFlags & 1;
  uint32_t payloads = 1;
  int payloadLengthType = 0;
  if (multiple) {
    if (at >= p.size()) return std::nullopt;
    payloads = p[at] & 0x3F;
    payloadLengthType = p[at] >> 6;
    ++at;
  }
  std::optional<uint32_t> latest;
  for (uint32_t i = 0; i < payloads; ++i) {
    uint32_t stream = 0, object = 0, offset = 0, replicated = 0;
    if (!readField(p, at, 1, stream) || !readField(p, at, propertyFlags >> 4, object) ||
        !readField(p, at, propertyFlags >> 2, offset) || !readField(p, at, propertyFlags, replicated))
      return latest;
    if (replicated == 1) return latest;  // compressed payloads: not written by our muxer
    if (replicated >= 8 && at + 8 <= p.size()) {
      const uint32_t presentation = uint32_t(p[at + 4]) | uint32_t(p[at + 5]) << 8 |
                                    uint32_t(p[at + 6]) << 16 | uint32_t(p[at + 7]) << 24;
      latest = std::max(latest.value_or(0), presentation);
    }
    at += replicated;
    uint32_t length = 0;
    if (multiple) {
      if (!readField(p, at, payloadLengthType, length)) return latest;
    } else {
      length = static_cast<uint32_t>(p.size() > at ? p.size() - at : 0);
    }
    at += length;
    if (at > p.size()) return latest;
  }
  return latest;
}

}  // namespace

std::optional<AsfLayout> findAsfLayout(RandomAccessBytes& bytes, QString* why) {
  const auto refuse = [why](const char* text) -> std::optional<AsfLayout> {
    if (why) *why = QString::fromLatin1(text);
    return std::nullopt;
  };
  Guid g;
  uint64_t headerSize = 0;
  if (!readGuid(bytes, 0, g) || g != kHeaderObject || !read64(bytes, 16, headerSize))
    return refuse("not an ASF file");
  if (headerSize < 30 || headerSize > kMostHeaderBytes || headerSize + kDataObjectHeaderBytes > bytes.size())
    return refuse("an ASF header of no sensible size");
  AsfLayout layout;
  bool properties = false;
  for (uint64_t at = 30; at + 24 <= headerSize;) {
    uint64_t size = 0;
    if (!readGuid(bytes, at, g) || !read64(bytes, at + 16, size) || size < 24 || size > headerSize - at)
      break;
    if (g == kFileProperties && size >= 104) {
      layout.filePropertiesOffset = at;
      properties = true;
    }
    at += size;
  }
  if (!properties) return refuse("no file properties");
  uint32_t flags = 0, minPacket = 0, maxPacket = 0;
  uint64_t preroll = 0;
  const uint64_t fp = layout.filePropertiesOffset;
  if (!bytes.read32(fp + kFlags, flags) || !bytes.read32(fp + kMinPacket, minPacket) ||
      !bytes.read32(fp + kMaxPacket, maxPacket) || !read64(bytes, fp + kPreroll, preroll))
    return refuse("no file properties");
  if (minPacket != maxPacket || minPacket < 32 || minPacket > kMostPacketBytes)
    return refuse("packets of varying sizes");
  if (!readGuid(bytes, headerSize, g) || g != kDataObject) return refuse("no data object after the header");
  layout.dataObjectOffset = headerSize;
  layout.firstPacket = headerSize + kDataObjectHeaderBytes;
  layout.packetSize = minPacket;
  layout.prerollMs = static_cast<uint32_t>(std::min<uint64_t>(preroll, UINT32_MAX));
  layout.broadcast = flags & 1;
  return layout;
}

AsfExtent asfExtent(RandomAccessBytes& bytes, const AsfLayout& layout) {
  AsfExtent extent;
  const uint64_t size = bytes.size();
  if (size <= layout.firstPacket || layout.packetSize == 0) return extent;
  extent.packets = (size - layout.firstPacket) / layout.packetSize;
  std::vector<uint8_t> packet(layout.packetSize);
  const uint64_t first = extent.packets > kPacketsLookedAt ? extent.packets - kPacketsLookedAt : 0;
  uint32_t latest = 0;
  for (uint64_t n = first; n < extent.packets; ++n) {
    if (!bytes.readExact(layout.firstPacket + n * layout.packetSize, packet.data(), packet.size())) break;
    if (const auto t = latestPresentation(packet)) latest = std::max(latest, *t);
  }
  extent.durationMs = latest > layout.prerollMs ? latest - layout.prerollMs : 0;
  return extent;
}

bool refreshAsfHeader(RandomAccessBytes& bytes, const AsfLayout& layout) {
  if (layout.broadcast) return true;  // a live stream's header says nothing of its length
  const AsfExtent e = asfExtent(bytes, layout);
  const uint64_t fp = layout.filePropertiesOffset, data = layout.dataObjectOffset;
  const uint64_t dataBytes = kDataObjectHeaderBytes + e.packets * layout.packetSize;
  const uint64_t duration = e.durationMs * 10000;
  return write64(bytes, fp + kFileSize, layout.firstPacket + e.packets * layout.packetSize) &&
         write64(bytes, fp + kPackets, e.packets) &&
         write64(bytes, fp + kPlayDuration, duration + uint64_t{layout.prerollMs} * 10000) &&
         write64(bytes, fp + kSendDuration, duration) && write64(bytes, data + kDataSize, dataBytes) &&
         write64(bytes, data + kDataPackets, e.packets);
}

AsfRepairReport repairAsf(RandomAccessBytes& bytes) {
  AsfRepairReport report;
  const auto layout = findAsfLayout(bytes, &report.why);
  if (!layout || layout->broadcast) return report;
  // Closed properly: the data object's size and packet count agree, and an index follows it (the
  // muxer's trailer writes one). A header refreshed while writing has packets after it, or
  // nothing when the writing stopped just after a refresh.
  uint64_t dataSize = 0, dataPackets = 0, play = 0;
  Guid after{};
  const auto endsThere = [&](uint64_t end) {
    return readGuid(bytes, end, after) && (after == kSimpleIndex || after == kIndex);
  };
  if (read64(bytes, layout->dataObjectOffset + kDataSize, dataSize) &&
      read64(bytes, layout->dataObjectOffset + kDataPackets, dataPackets) &&
      read64(bytes, layout->filePropertiesOffset + kPlayDuration, play) && dataPackets > 0 &&
      dataSize == kDataObjectHeaderBytes + dataPackets * layout->packetSize &&
      layout->dataObjectOffset + dataSize <= bytes.size() && endsThere(layout->dataObjectOffset + dataSize) &&
      play > uint64_t{layout->prerollMs} * 10000) {
    report.outcome = AsfRepairReport::Outcome::AlreadyWhole;
    report.seconds = double(play) / 1e7 - layout->prerollMs / 1000.0;
    return report;
  }
  const AsfExtent e = asfExtent(bytes, *layout);
  report.seconds = e.durationMs / 1000.0;
  report.outcome = AsfRepairReport::Outcome::WriteFailed;
  if (!bytes.truncate(layout->firstPacket + e.packets * layout->packetSize) ||
      !refreshAsfHeader(bytes, *layout) || !bytes.flush()) {
    report.why = bytes.errorText();
    return report;
  }
  report.outcome = AsfRepairReport::Outcome::Repaired;
  return report;
}

}  // namespace vistrel::platform::media::asf
