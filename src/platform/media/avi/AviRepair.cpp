#include "platform/media/avi/AviRepair.h"

#include <algorithm>
#include <array>

namespace vistrel::platform::media::avi {
namespace {

constexpr uint32_t kMostStrfBytes = 1 << 16;

struct ChunkHeader {
  uint32_t id = 0, size = 0;
};

bool readHeader(RandomAccessBytes& bytes, uint64_t at, ChunkHeader& h) {
  return bytes.read32(at, h.id) && bytes.read32(at + 4, h.size);
}

uint64_t padded(uint32_t size) { return uint64_t{size} + (size & 1u); }

uint32_t le32(const QByteArray& b, int at) {
  if (at < 0 || at + 4 > b.size()) return 0;
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const QByteArray& b, int at) {
  if (at < 0 || at + 2 > b.size()) return 0;
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

QByteArray readBlock(RandomAccessBytes& bytes, uint64_t at, uint32_t size) {
  QByteArray b(static_cast<qsizetype>(size), '\0');
  return bytes.readExact(at, b.data(), size) ? b : QByteArray();
}

bool isMpeg4(uint32_t handler) {
  // Case does not matter in these codes (digits are left as they are by the OR).
  const uint32_t lower = handler | 0x20202020u;
  return lower == fourcc("xvid") || lower == fourcc("dx50") || lower == fourcc("divx") ||
         lower == fourcc("fmp4") || lower == fourcc("mp4v");
}

// Whether an MPEG-4 frame is a key frame: its first picture (VOP) is intra-coded.
bool mpeg4KeyFrame(RandomAccessBytes& bytes, uint64_t at, uint32_t size) {
  std::array<uint8_t, 128> head{};
  const size_t n = bytes.readAt(at, head.data(), std::min<size_t>(size, head.size()));
  for (size_t i = 0; i + 4 < n; ++i)
    if (head[i] == 0 && head[i + 1] == 0 && head[i + 2] == 1 && head[i + 3] == 0xB6)
      return (head[i + 4] >> 6) == 0;
  return true;  // no picture start seen: taken as a key frame, as the writer marks raw frames
}

// The header list: avih, one strl (strh, strf, indx) per stream, odml/dmlh. False when a piece of
// the writer's layout is missing or of another size.
bool readHeaderList(RandomAccessBytes& bytes, uint64_t begin, uint64_t end, AviWriter::FoundFile& found,
                    QString& why) {
  bool avih = false, dmlh = false;
  for (uint64_t pos = begin; pos + 8 <= end;) {
    ChunkHeader h;
    if (!readHeader(bytes, pos, h)) break;
    const uint64_t data = pos + 8, next = data + padded(h.size);
    if (next > end) break;
    if (h.id == fourcc("avih") && h.size == 56) {
      found.avihDataOffset = data;
      avih = true;
    } else if (h.id == fourcc("LIST") && h.size >= 4) {
      uint32_t type = 0;
      bytes.read32(data, type);
      if (type == fourcc("strl")) {
        AviWriter::FoundStream stream;
        bool strh = false, strf = false, indx = false;
        QByteArray header;
        for (uint64_t p = data + 4; p + 8 <= next;) {
          ChunkHeader c;
          if (!readHeader(bytes, p, c) || p + 8 + padded(c.size) > next) break;
          if (c.id == fourcc("strh") && c.size == 56) {
            header = readBlock(bytes, p + 8, 56);
            stream.strhDataOffset = p + 8;
            strh = !header.isEmpty();
          } else if (c.id == fourcc("strf") && c.size <= kMostStrfBytes) {
            stream.format.strf = readBlock(bytes, p + 8, c.size);
            strf = stream.format.strf.size() == qsizetype(c.size);
          } else if (c.id == fourcc("indx") && c.size == AviWriter::kIndxBytes) {
            stream.indxDataOffset = p + 8;
            indx = true;
          }
          p += 8 + padded(c.size);
        }
        if (!strh || !strf || !indx) {
          why = QStringLiteral("a stream without its headers");
          return false;
        }
        const uint32_t type4 = le32(header, 0);
        StreamFormat& f = stream.format;
        if (type4 == fourcc("vids"))
          f.kind = StreamKind::Video;
        else if (type4 == fourcc("auds"))
          f.kind = StreamKind::Audio;
        else if (type4 == fourcc("iavs"))
          f.kind = StreamKind::InterleavedDv;
        else {
          why = QStringLiteral("a stream of an unknown kind");
          return false;
        }
        f.handler = le32(header, 4);
        f.scale = le32(header, 20);
        f.rate = le32(header, 24);
        f.sampleSize = le32(header, 44);
        f.width = static_cast<int16_t>(le16(header, 52));
        f.height = static_cast<int16_t>(le16(header, 54));
        if (f.scale == 0 || f.rate == 0) {
          why = QStringLiteral("a stream without a time base");
          return false;
        }
        found.streams.push_back(std::move(stream));
      } else if (type == fourcc("odml")) {
        ChunkHeader c;
        if (data + 12 <= next && readHeader(bytes, data + 4, c) && c.id == fourcc("dmlh") &&
            c.size == AviWriter::kDmlhBytes && data + 12 + c.size <= next) {
          found.dmlhDataOffset = data + 12;
          dmlh = true;
        }
      }
    }
    pos = next;
  }
  if (!avih || !dmlh || found.streams.empty() || found.streams.size() > 99) {
    why = QStringLiteral("not the AVI writer's header layout");
    return false;
  }
  return true;
}

}  // namespace

std::optional<AviWriter::FoundFile> findAviContents(RandomAccessBytes& bytes, QString* whyOut, bool* whole) {
  QString why;
  const auto refuse = [&](const QString& text) -> std::optional<AviWriter::FoundFile> {
    if (whyOut) *whyOut = text;
    return std::nullopt;
  };
  if (whole) *whole = false;
  const uint64_t fileSize = bytes.size();
  uint32_t riff = 0, form = 0, firstSize = 0;
  if (!bytes.read32(0, riff) || !bytes.read32(4, firstSize) || !bytes.read32(8, form) ||
      riff != fourcc("RIFF") || form != fourcc("AVI "))
    return refuse(QStringLiteral("not an AVI file"));

  AviWriter::FoundFile found;
  // The header list comes first; the first movi list after it. Sizes of lists may be stale (the
  // RIFF's and movi's are those of the last refresh), so only the header list's own are trusted.
  uint64_t pos = 12, movi = 0;
  while (pos + 12 <= fileSize && movi == 0) {
    ChunkHeader h;
    uint32_t type = 0;
    if (!readHeader(bytes, pos, h)) break;
    if (h.id == fourcc("LIST") && bytes.read32(pos + 8, type)) {
      if (type == fourcc("movi")) {
        movi = pos;
        break;
      }
      if (type == fourcc("hdrl")) {
        const uint64_t end = std::min(pos + 8 + padded(h.size), fileSize);
        if (!readHeaderList(bytes, pos + 12, end, found, why)) return refuse(why);
      }
    }
    pos += 8 + padded(h.size);
  }
  if (found.streams.empty()) return refuse(QStringLiteral("no header list"));
  if (movi == 0) return refuse(QStringLiteral("no movi list"));

  const int streams = static_cast<int>(found.streams.size());
  std::vector<uint32_t> dataIds(streams), indexIds(streams);
  for (int i = 0; i < streams; ++i) {
    dataIds[size_t(i)] = AviWriter::chunkIdFor(i, found.streams[size_t(i)].format.kind);
    indexIds[size_t(i)] = AviWriter::indexIdFor(i);
  }
  const auto streamOf = [&](const std::vector<uint32_t>& ids, uint32_t id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
  };

  found.riffs.push_back(AviWriter::FoundRiff{0, movi, {}, {}, false});
  found.end = movi + 12;
  bool idx1 = false;
  for (pos = movi + 12; pos + 8 <= fileSize;) {
    ChunkHeader h;
    if (!readHeader(bytes, pos, h)) break;
    const uint64_t next = pos + 8 + padded(h.size);
    AviWriter::FoundRiff& current = found.riffs.back();
    if (const int s = streamOf(dataIds, h.id); s >= 0) {
      // A chunk cut short by the end of the file is lost; a missing pad byte is not.
      if (pos + 8 + h.size > fileSize || !current.indexes.empty()) break;
      const StreamFormat& f = found.streams[size_t(s)].format;
      const bool key = h.size == 0 ? false
                       : f.kind == StreamKind::Video && isMpeg4(f.handler)
                           ? mpeg4KeyFrame(bytes, pos + 8, h.size)
                           : true;
      current.chunks.push_back(AviWriter::FoundChunk{s, pos + 8, h.size, key});
      found.end = next;
    } else if (const int s = streamOf(indexIds, h.id); s >= 0) {
      if (next > fileSize) break;
      current.indexes.push_back(AviWriter::FoundIndex{s, pos, static_cast<uint32_t>(8 + h.size)});
    } else if (h.id == fourcc("idx1") && found.riffs.size() == 1) {
      if (next > fileSize) break;
      idx1 = true;
    } else if (h.id == fourcc("RIFF")) {
      // The next RIFF counts once its movi list has begun; the one before it is then finished.
      uint32_t type = 0, list = 0, listType = 0;
      if (!bytes.read32(pos + 8, type) || type != fourcc("AVIX") || !bytes.read32(pos + 12, list) ||
          list != fourcc("LIST") || !bytes.read32(pos + 20, listType) || listType != fourcc("movi"))
        break;
      // Each stream that has chunks in a finished RIFF has its standard index there.
      for (int s = 0; s < streams; ++s) {
        const bool hasChunks = std::any_of(current.chunks.begin(), current.chunks.end(),
                                           [s](const AviWriter::FoundChunk& c) { return c.stream == s; });
        const bool hasIndex = std::any_of(current.indexes.begin(), current.indexes.end(),
                                          [s](const AviWriter::FoundIndex& i) { return i.stream == s; });
        if (hasChunks != hasIndex) return refuse(QStringLiteral("a finished RIFF without its indexes"));
      }
      if (found.riffs.size() == 1 && !idx1)
        return refuse(QStringLiteral("a finished RIFF without its index"));
      current.finished = true;
      found.riffs.push_back(AviWriter::FoundRiff{pos, pos + 12, {}, {}, false});
      found.end = pos + 24;
      pos += 24;
      continue;
    } else if (h.id != fourcc("JUNK")) {
      break;  // anything else: where the writing stopped
    }
    pos = next;
  }
  if (whole) {
    // Closed properly: the main header says the legacy index was written, and the last RIFF ends
    // where the file does, after its standard indexes.
    uint32_t flags = 0, lastSize = 0;
    const AviWriter::FoundRiff& last = found.riffs.back();
    *whole = bytes.read32(found.avihDataOffset + 12, flags) && (flags & AviWriter::AVIF_HASINDEX) &&
             bytes.read32(last.offset + 4, lastSize) && last.offset + 8 + lastSize == fileSize &&
             (found.riffs.size() > 1 || idx1) && (last.chunks.empty() || !last.indexes.empty());
  }
  return found;
}

AviRepairReport repairAvi(RandomAccessBytes& bytes) {
  AviRepairReport report;
  bool whole = false;
  auto found = findAviContents(bytes, &report.why, &whole);
  if (!found) return report;  // NotOurs
  uint64_t videoChunks = 0, soundBytes = 0;
  const StreamFormat* video = nullptr;
  const StreamFormat* sound = nullptr;
  for (const auto& s : found->streams) {
    if (!video && s.format.kind != StreamKind::Audio) video = &s.format;
    if (!sound && s.format.kind == StreamKind::Audio) sound = &s.format;
  }
  for (const auto& riff : found->riffs)
    for (const auto& c : riff.chunks) {
      const StreamFormat& f = found->streams[size_t(c.stream)].format;
      if (&f == video) ++videoChunks;
      if (&f == sound) soundBytes += c.size;
    }
  report.videoFrames = static_cast<uint32_t>(videoChunks);
  if (video)
    report.seconds = double(videoChunks) * video->scale / video->rate;
  else if (sound)
    report.seconds =
        sound->sampleSize ? double(soundBytes / sound->sampleSize) * sound->scale / sound->rate : 0;
  if (whole) {
    report.outcome = AviRepairReport::Outcome::AlreadyWhole;
    return report;
  }

  // The writer takes the file up where its last whole chunk ends and closes it.
  class Sink : public ByteSink {
   public:
    explicit Sink(RandomAccessBytes& bytes) : bytes_(bytes) {}
    bool writeAt(uint64_t offset, const void* data, size_t size) override {
      return bytes_.writeAt(offset, data, size);
    }
    bool flush() override { return bytes_.flush(); }
    QString errorText() const override { return bytes_.errorText(); }

   private:
    RandomAccessBytes& bytes_;
  };
  report.outcome = AviRepairReport::Outcome::WriteFailed;
  if (!bytes.truncate(found->end)) {
    report.why = bytes.errorText();
    return report;
  }
  AviWriter writer;
  writer.setRefreshInterval(std::chrono::milliseconds(0));
  if (!writer.reopen(std::make_unique<Sink>(bytes), *found)) {
    report.outcome = AviRepairReport::Outcome::NotOurs;
    report.why = writer.errorText();
    return report;
  }
  if (!writer.close()) {
    report.why = writer.errorText();
    return report;
  }
  report.outcome = AviRepairReport::Outcome::Repaired;
  return report;
}

}  // namespace vistrel::platform::media::avi
