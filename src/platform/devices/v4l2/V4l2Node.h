#pragma once
// The control descriptor of one V4L2 device node: opened on first use for the requests made beside
// the stream (controls, inputs, tuner, standards). A device that vanishes under a request closes
// it, and the next request opens the node again. Once the device is declared lost, requests answer
// -ENODEV until it is back, possibly at another path. Any thread (a lock guards the descriptor).

#include <memory>
#include <mutex>
#include <string>

#include "platform/devices/v4l2/V4l2Kernel.h"

namespace vistrel::platform::devices::v4l2 {

class V4l2Node {
 public:
  V4l2Node(std::shared_ptr<V4l2Kernel> kernel, std::string path);

  const std::shared_ptr<V4l2Kernel>& kernel() const { return kernel_; }
  std::string path() const;
  // The device went away: the descriptor is closed and requests fail until setBack.
  void setLost();
  void setBack(const std::string& path);
  // 0 or -errno.
  int ioctl(unsigned long request, void* arg);

 private:
  std::shared_ptr<V4l2Kernel> kernel_;
  mutable std::mutex lock_;
  std::string path_;
  bool lost_ = false;
  V4l2Fd fd_;
};

}  // namespace vistrel::platform::devices::v4l2
