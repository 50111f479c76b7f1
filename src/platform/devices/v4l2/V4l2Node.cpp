#include "platform/devices/v4l2/V4l2Node.h"

#include <fcntl.h>

#include <cerrno>

namespace vistrel::platform::devices::v4l2 {

V4l2Node::V4l2Node(std::shared_ptr<V4l2Kernel> kernel, std::string path)
    : kernel_(std::move(kernel)), path_(std::move(path)) {}

std::string V4l2Node::path() const {
  std::lock_guard g(lock_);
  return path_;
}

void V4l2Node::setLost() {
  std::lock_guard g(lock_);
  lost_ = true;
  fd_.reset();
}

void V4l2Node::setBack(const std::string& path) {
  std::lock_guard g(lock_);
  path_ = path;
  lost_ = false;
}

int V4l2Node::ioctl(unsigned long request, void* arg) {
  std::lock_guard g(lock_);
  if (lost_) return -ENODEV;
  if (!fd_) {
    V4l2Fd fd(kernel_, kernel_->open(path_, O_RDWR | O_NONBLOCK));
    if (!fd) return fd.release();  // the open's -errno
    fd_ = std::move(fd);
  }
  const int r = kernel_->ioctl(fd_.get(), request, arg);
  if (r == -ENODEV) fd_.reset();  // the card is gone: a later request opens it again, if it came back
  return r;
}

}  // namespace vistrel::platform::devices::v4l2
