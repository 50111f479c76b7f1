#include "platform/media/RandomAccessBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vistrel::platform::media {

bool RandomAccessBytes::read32(uint64_t offset, uint32_t& value) {
  uint8_t b[4];
  if (!readExact(offset, b, 4)) return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool RandomAccessBytes::write32(uint64_t offset, uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return writeAt(offset, b, 4);
}

size_t MemoryBytes::readAt(uint64_t offset, void* data, size_t size) {
  if (offset >= bytes_.size()) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes_.size() - offset));
  if (n) std::memcpy(data, bytes_.data() + offset, n);
  return n;
}

bool MemoryBytes::writeAt(uint64_t offset, const void* data, size_t size) {
  if (offset > limit_ || size > limit_ - offset) return false;
  if (offset + size > bytes_.size()) bytes_.resize(static_cast<size_t>(offset + size));
  if (size) std::memcpy(bytes_.data() + offset, data, size);
  return true;
}

bool MemoryBytes::truncate(uint64_t size) {
  if (size < bytes_.size()) bytes_.resize(static_cast<size_t>(size));
  return true;
}

namespace {

class FileBytes : public RandomAccessBytes {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}
  ~FileBytes() override { ::close(fd_); }

  uint64_t size() const override {
    struct stat st;
    return ::fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  size_t readAt(uint64_t offset, void* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pread(fd_, static_cast<char*>(data) + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }
  bool writeAt(uint64_t offset, const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
      p += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  bool truncate(uint64_t size) override {
    if (size >= this->size()) return true;
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || fail(errno);
  }
  bool flush() override { return ::fsync(fd_) == 0 || fail(errno); }
  QString errorText() const override { return error_; }

 private:
  bool fail(int error) {
    error_ = QString::fromLocal8Bit(std::strerror(error));
    return false;
  }
  int fd_;
  QString error_;
};

}  // namespace

std::unique_ptr<RandomAccessBytes> openFileBytes(const QString& path, bool writable, QString* error) {
  // Non-blocking while opening: a pipe named like a recording must not hang the caller.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = QStringLiteral("not a regular file");
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<FileBytes>(fd);
}

}  // namespace vistrel::platform::media
