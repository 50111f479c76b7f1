#pragma once
// The bytes of a file with positioned reads and writes: a file on disk, or bytes held in memory.
// The readers of damaged files (the repair of recordings left unfinished) work on this, so that
// they can be handed any bytes at all, a fuzzer's included, without a file or a window around
// them.
//
// Not thread-safe: one owner at a time.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vistrel::platform::media {

class RandomAccessBytes {
 public:
  virtual ~RandomAccessBytes() = default;
  virtual uint64_t size() const = 0;
  // Up to `size` bytes at `offset`; the count read, fewer at the end (0 past it or on an error).
  virtual size_t readAt(uint64_t offset, void* data, size_t size) = 0;
  // All `size` bytes at `offset`, growing the file when needed; false with errorText() when not.
  virtual bool writeAt(uint64_t offset, const void* data, size_t size) = 0;
  // Cuts the bytes at `size` (never grows them).
  virtual bool truncate(uint64_t size) = 0;
  // Makes what was written durable.
  virtual bool flush() = 0;
  virtual QString errorText() const = 0;

  // Helpers over readAt: false when the bytes are not all there.
  bool read32(uint64_t offset, uint32_t& value);
  bool readExact(uint64_t offset, void* data, size_t size) { return readAt(offset, data, size) == size; }
  bool write32(uint64_t offset, uint32_t value);
};

// Bytes in memory. Writes may grow them up to `limit` bytes (past it they fail, as a full disk
// would), so that no input can make a reader ask for more memory than it was given room for.
class MemoryBytes : public RandomAccessBytes {
 public:
  explicit MemoryBytes(std::vector<uint8_t> bytes = {}, uint64_t limit = uint64_t{1} << 30)
      : bytes_(std::move(bytes)), limit_(limit) {}
  uint64_t size() const override { return bytes_.size(); }
  size_t readAt(uint64_t offset, void* data, size_t size) override;
  bool writeAt(uint64_t offset, const void* data, size_t size) override;
  bool truncate(uint64_t size) override;
  bool flush() override { return true; }
  QString errorText() const override { return QStringLiteral("no room left"); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t limit_;
};

// An existing file, opened for reading and, when `writable`, writing (never created or
// truncated on opening). Null with `error` set when it cannot be opened, or when it is not a
// regular file (a device, a pipe or a folder is never a recording).
std::unique_ptr<RandomAccessBytes> openFileBytes(const QString& path, bool writable,
                                                 QString* error = nullptr);

}  // namespace vistrel::platform::media
