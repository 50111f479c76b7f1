#pragma once
// Keeping an ASF file readable while it is written, and completing one that was never finished.
// The ASF muxer writes a header whose sizes and play duration stay at zero until its trailer, and
// packets of a fixed size after it. refreshAsfHeader brings the header's file size, packet
// counts and durations up to date with the whole packets in the file (the writer calls it about
// once a second); repairAsf does the same for a file left unfinished, after cutting a packet the
// end of the file cut short.
//
// Works on any bytes (RandomAccessBytes): every size read is checked against what is there.

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/media/RandomAccessBytes.h"

namespace vistrel::platform::media::asf {

// Where the header's fields are, and the packets' size.
struct AsfLayout {
  uint64_t filePropertiesOffset = 0;  // of the File Properties Object
  uint64_t dataObjectOffset = 0;      // of the Data Object
  uint64_t firstPacket = 0;           // its first packet
  uint32_t packetSize = 0;
  uint32_t prerollMs = 0;
  bool broadcast = false;  // a live stream's header, never updated
};

// The layout of a file beginning with an ASF header, nullopt for other bytes.
std::optional<AsfLayout> findAsfLayout(RandomAccessBytes& bytes, QString* why = nullptr);

// What the whole packets hold: their count and the time the last one ends, in milliseconds from
// the start of the presentation (the preroll taken off).
struct AsfExtent {
  uint64_t packets = 0;
  uint64_t durationMs = 0;
};
AsfExtent asfExtent(RandomAccessBytes& bytes, const AsfLayout& layout);

// Writes the extent of the whole packets into the header. False when a write failed.
bool refreshAsfHeader(RandomAccessBytes& bytes, const AsfLayout& layout);

struct AsfRepairReport {
  enum class Outcome { Repaired, AlreadyWhole, NotOurs, WriteFailed };
  Outcome outcome = Outcome::NotOurs;
  QString why;
  double seconds = 0;
};
AsfRepairReport repairAsf(RandomAccessBytes& bytes);

}  // namespace vistrel::platform::media::asf
