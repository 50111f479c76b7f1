#include "platform/devices/v4l2/V4l2Session.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>

#include "platform/media/SystemClock.h"

namespace vistrel::platform::devices::v4l2 {

using namespace media;

namespace {
constexpr uint32_t kBufferCount = 4;

bool isGone(int r) { return r == -ENODEV || r == -ENXIO; }
}  // namespace

V4l2Session::V4l2Session(std::shared_ptr<V4l2Kernel> kernel, V4l2MediaFormat format)
    : kernel_(std::move(kernel)), format_(std::move(format)) {}

V4l2Session::~V4l2Session() { close(); }

HRESULT V4l2Session::open(std::shared_ptr<V4l2Kernel> kernel, const std::string& path,
                          const V4l2MediaFormat& format, std::unique_ptr<V4l2Session>& session) {
  std::unique_ptr<V4l2Session> s(new V4l2Session(std::move(kernel), format));
  const HRESULT hr = s->prepare(path);
  if (hr == S_OK) session = std::move(s);
  return hr;
}

HRESULT V4l2Session::prepare(const std::string& node) {
  fd_ = V4l2Fd(kernel_, kernel_->open(node, O_RDWR | O_NONBLOCK));
  if (!fd_) {
    const int r = fd_.release();
    reportError(node, r);
    return isGone(r) ? VFW_E_DEVICE_LOST : E_FAIL;
  }
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f.fmt.pix.width = format_.width;
  f.fmt.pix.height = format_.height;
  f.fmt.pix.pixelformat = format_.pixelformat;
  f.fmt.pix.field = V4L2_FIELD_ANY;
  if (int r = kernel_->ioctl(fd_.get(), VIDIOC_S_FMT, &f); r != 0) {
    reportError(node + ": VIDIOC_S_FMT", r);
    return E_FAIL;
  }
  const bool stream = format_.type.majortype == MEDIATYPE_Stream;
  if (f.fmt.pix.pixelformat != format_.pixelformat ||
      (!stream && (f.fmt.pix.width != format_.width || f.fmt.pix.height != format_.height))) {
    reportError(node + ": the driver did not take " + fourccText(format_.pixelformat) + " " +
                    std::to_string(format_.width) + "x" + std::to_string(format_.height) + " (it answered " +
                    fourccText(f.fmt.pix.pixelformat) + " " + std::to_string(f.fmt.pix.width) + "x" +
                    std::to_string(f.fmt.pix.height) + ")",
                0);
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  bytesPerLine_ = f.fmt.pix.bytesperline;
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  parm.parm.capture.timeperframe.numerator = format_.intervalNumerator;
  parm.parm.capture.timeperframe.denominator = format_.intervalDenominator;
  kernel_->ioctl(fd_.get(), VIDIOC_S_PARM, &parm);  // drivers without frame-rate control keep theirs

  v4l2_requestbuffers rb{};
  rb.count = kBufferCount;
  rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  rb.memory = V4L2_MEMORY_MMAP;
  if (int r = kernel_->ioctl(fd_.get(), VIDIOC_REQBUFS, &rb); r != 0) {
    reportError(node + ": VIDIOC_REQBUFS", r);
    return E_FAIL;
  }
  if (rb.count < 2 || rb.count > 32) {
    reportError(node + ": the driver gave " + std::to_string(rb.count) + " capture buffers", 0);
    return E_FAIL;
  }
  for (uint32_t i = 0; i < rb.count; ++i) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    if (int r = kernel_->ioctl(fd_.get(), VIDIOC_QUERYBUF, &b); r != 0) {
      reportError(node + ": VIDIOC_QUERYBUF", r);
      return E_FAIL;
    }
    int error = 0;
    void* p = kernel_->mmap(b.length, fd_.get(), static_cast<off_t>(b.m.offset), error);
    if (!p) {
      reportError(node + ": mmap", -error);
      return E_FAIL;
    }
    buffers_.push_back({p, b.length});
    if (int r = kernel_->ioctl(fd_.get(), VIDIOC_QBUF, &b); r != 0) {
      reportError(node + ": VIDIOC_QBUF", r);
      return E_FAIL;
    }
  }
  return S_OK;
}

int V4l2Session::start() {
  if (streaming_) return 0;
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (int r = kernel_->ioctl(fd_.get(), VIDIOC_STREAMON, &type); r != 0) return r;
  streaming_ = true;
  haveBase_ = false;
  lastSequence_ = -1;
  queued_ = buffers_.size();
  return 0;
}

void V4l2Session::stop() {
  thread_.stop();  // joined before anything it uses goes away
  if (streaming_) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    kernel_->ioctl(fd_.get(), VIDIOC_STREAMOFF, &type);
    streaming_ = false;
  }
}

void V4l2Session::close() {
  stop();
  for (auto& b : buffers_)
    if (b.address) kernel_->munmap(b.address, b.length);
  buffers_.clear();
  if (fd_) {
    v4l2_requestbuffers rb{};
    rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    rb.memory = V4L2_MEMORY_MMAP;
    kernel_->ioctl(fd_.get(), VIDIOC_REQBUFS, &rb);  // count 0 frees the driver's buffers
    fd_.reset();
  }
}

int V4l2Session::wait(short& revents, int timeoutMs) {
  return kernel_->poll(fd_.get(), POLLIN, revents, timeoutMs);
}

int V4l2Session::dequeue(v4l2_buffer& buffer) {
  buffer = v4l2_buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  const int r = kernel_->ioctl(fd_.get(), VIDIOC_DQBUF, &buffer);
  if (r == 0 && queued_ > 0) --queued_;
  return r;
}

int V4l2Session::requeue(v4l2_buffer& buffer) {
  const int r = kernel_->ioctl(fd_.get(), VIDIOC_QBUF, &buffer);
  if (r == 0) ++queued_;
  return r;
}

std::span<const uint8_t> V4l2Session::bytesOf(const v4l2_buffer& buffer) const {
  if (buffer.index >= buffers_.size()) return {};
  const Mapping& m = buffers_[buffer.index];
  const size_t used = buffer.bytesused ? std::min<size_t>(buffer.bytesused, m.length) : m.length;
  return {static_cast<const uint8_t*>(m.address), used};
}

int64_t V4l2Session::framesLostBefore(const v4l2_buffer& buffer) {
  const int64_t seq = buffer.sequence;
  const int64_t lost = lastSequence_ >= 0 && seq > lastSequence_ + 1 ? seq - lastSequence_ - 1 : 0;
  lastSequence_ = seq;
  return lost;
}

REFERENCE_TIME V4l2Session::stamp(const v4l2_buffer& b, REFERENCE_TIME now) {
  const bool monotonic = (b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
  if (!monotonic || (!b.timestamp.tv_sec && !b.timestamp.tv_usec)) return now;
  const REFERENCE_TIME k =
      REFERENCE_TIME(b.timestamp.tv_sec) * UNITS + REFERENCE_TIME(b.timestamp.tv_usec) * 10;
  if (!haveBase_) {
    // The frame was captured `age` ago on the kernel's monotonic clock.
    REFERENCE_TIME age = SystemClock::now() - k;
    if (age < 0 || age > UNITS / 2) age = 0;
    age = std::min(age, now);  // nothing is stamped before the stream started
    base_ = now - age;
    firstKernelTime_ = k;
    haveBase_ = true;
  }
  REFERENCE_TIME start = base_ + (k - firstKernelTime_);
  if (std::llabs(start - now) > UNITS) {  // the driver's clock jumped: follow the graph's
    base_ = now;
    firstKernelTime_ = k;
    start = now;
  }
  return start;
}

}  // namespace vistrel::platform::devices::v4l2
