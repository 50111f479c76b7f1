#pragma once
// The video processing amplifier and the camera control of a V4L2 device, over its control node.
// Each property maps to one V4L2 control; a manual value switches the control's automatic
// companion off (white balance, exposure, focus), and the automatic flag switches it on. Camera
// units are the platform's: degrees for pan and tilt (arc seconds in V4L2), log2 of seconds for
// exposure (100 us steps in V4L2). A property the device lacks answers E_PROP_ID_UNSUPPORTED. Any
// thread.

#include <memory>
#include <vector>

#include "platform/devices/v4l2/V4l2Node.h"
#include "platform/devices/v4l2/V4l2Probe.h"
#include "platform/media/IAMCameraControl.h"
#include "platform/media/Result.h"

namespace vistrel::platform::devices::v4l2 {

class V4l2Controls : public std::enable_shared_from_this<V4l2Controls> {
 public:
  V4l2Controls(std::shared_ptr<V4l2Node> node, std::vector<V4l2Control> controls);

  // IAMVideoProcAmp's properties.
  media::HRESULT procAmpRange(int32_t property, int32_t& min, int32_t& max, int32_t& step, int32_t& deflt,
                              int32_t& flags);
  media::HRESULT procAmpSet(int32_t property, int32_t value, int32_t flags);
  media::HRESULT procAmpGet(int32_t property, int32_t& value, int32_t& flags);
  // IAMCameraControl's properties.
  media::HRESULT cameraRange(int32_t property, int32_t& min, int32_t& max, int32_t& step, int32_t& deflt,
                             int32_t& flags);
  media::HRESULT cameraSet(int32_t property, int32_t value, int32_t flags);
  media::HRESULT cameraGet(int32_t property, int32_t& value, int32_t& flags);
  // IAMCameraControl over these controls (it has IAMVideoProcAmp's method names, so it is an
  // object of its own).
  std::shared_ptr<media::IAMCameraControl> cameraControl();

 private:
  media::HRESULT range(uint32_t cid, int32_t& min, int32_t& max, int32_t& step, int32_t& deflt,
                       bool& hasAuto);
  media::HRESULT set(uint32_t cid, int32_t value, int32_t flags);
  media::HRESULT get(uint32_t cid, int32_t& value, int32_t& flags);

  std::shared_ptr<V4l2Node> node_;
  std::vector<V4l2Control> controls_;
};

}  // namespace vistrel::platform::devices::v4l2
