#pragma once
// The memory-mapped stream of one run of a V4L2 capture node. open() (stopped -> paused) opens
// the node on a descriptor of its own, sets the format and the frame interval, and maps and queues
// the driver's buffers; start() (running) turns the stream on. The session also owns the streaming
// thread that reads it, so that the thread is always joined before anything it uses goes away:
// the teardown (stop, then the destructor) joins the thread, turns the stream off, unmaps, frees
// the driver's buffers and closes, and can run twice harmlessly.
//
// Threads: open, start, stop and destruction on the user-interface thread; wait, dequeue, requeue,
// buffer and stamp on the streaming thread only.

#include <linux/videodev2.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/devices/v4l2/V4l2Formats.h"
#include "platform/devices/v4l2/V4l2Kernel.h"
#include "platform/media/Result.h"
#include "platform/media/StreamingThread.h"

namespace vistrel::platform::devices::v4l2 {

class V4l2Session {
 public:
  // S_OK with `session` ready to start; VFW_E_DEVICE_LOST for a node that has gone,
  // VFW_E_TYPE_NOT_ACCEPTED when the driver answers another format, E_FAIL otherwise (each said
  // on standard error with the node's path).
  static media::HRESULT open(std::shared_ptr<V4l2Kernel> kernel, const std::string& path,
                             const V4l2MediaFormat& format, std::unique_ptr<V4l2Session>& session);
  ~V4l2Session();
  V4l2Session(const V4l2Session&) = delete;
  V4l2Session& operator=(const V4l2Session&) = delete;

  // Turns the stream on (when it is not yet): 0 or -errno.
  int start();
  // Joins the streaming thread, then turns the stream off.
  void stop();

  const V4l2MediaFormat& format() const { return format_; }
  uint32_t bytesPerLine() const { return bytesPerLine_; }
  media::StreamingThread& thread() { return thread_; }

  // Streaming thread. Waits at most `timeoutMs` for a filled buffer: > 0 ready, 0 timeout, -errno.
  int wait(short& revents, int timeoutMs);
  // DQBUF: 0 or -errno (-EAGAIN when none is ready).
  int dequeue(v4l2_buffer& buffer);
  // QBUF: gives the buffer back to the driver; 0 or -errno.
  int requeue(v4l2_buffer& buffer);
  // Buffers the driver holds now.
  size_t queued() const { return queued_; }
  // The mapped memory of a dequeued buffer (its bytes used), or empty for an index we never
  // mapped.
  std::span<const uint8_t> bytesOf(const v4l2_buffer& buffer) const;
  size_t bufferCount() const { return buffers_.size(); }
  // Frames the driver lost before this one, from the gaps in its sequence numbers.
  int64_t framesLostBefore(const v4l2_buffer& buffer);
  // The stream time of a frame: the driver's capture timestamp rebased to the graph clock at the
  // first frame (the stream time `now` when the driver gives none, or when its clock jumps).
  media::REFERENCE_TIME stamp(const v4l2_buffer& buffer, media::REFERENCE_TIME now);

 private:
  struct Mapping {
    void* address = nullptr;
    size_t length = 0;
  };
  V4l2Session(std::shared_ptr<V4l2Kernel> kernel, V4l2MediaFormat format);
  media::HRESULT prepare(const std::string& path);
  void close();

  std::shared_ptr<V4l2Kernel> kernel_;
  V4l2MediaFormat format_;
  V4l2Fd fd_;
  std::vector<Mapping> buffers_;
  uint32_t bytesPerLine_ = 0;
  bool streaming_ = false;
  media::StreamingThread thread_;
  // Streaming thread only.
  size_t queued_ = 0;
  int64_t lastSequence_ = -1;
  bool haveBase_ = false;
  media::REFERENCE_TIME base_ = 0, firstKernelTime_ = 0;
};

}  // namespace vistrel::platform::devices::v4l2
