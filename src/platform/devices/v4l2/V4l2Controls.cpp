#include "platform/devices/v4l2/V4l2Controls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/media/IAMVideoProcAmp.h"
#include "platform/media/VideoProcAmpProperties.h"

namespace vistrel::platform::devices::v4l2 {

using namespace media;

namespace {
constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490);

uint32_t procAmpControl(int32_t property) {
  switch (property) {
    case VideoProcAmp_Brightness: return V4L2_CID_BRIGHTNESS;
    case VideoProcAmp_Contrast: return V4L2_CID_CONTRAST;
    case VideoProcAmp_Hue: return V4L2_CID_HUE;
    case VideoProcAmp_Saturation: return V4L2_CID_SATURATION;
    case VideoProcAmp_Sharpness: return V4L2_CID_SHARPNESS;
    case VideoProcAmp_Gamma: return V4L2_CID_GAMMA;
    case VideoProcAmp_WhiteBalance: return V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    case VideoProcAmp_BacklightCompensation: return V4L2_CID_BACKLIGHT_COMPENSATION;
    case VideoProcAmp_Gain: return V4L2_CID_GAIN;
    default: return 0;
  }
}

uint32_t cameraControlId(int32_t property) {
  switch (property) {
    case CameraControl_Pan: return V4L2_CID_PAN_ABSOLUTE;
    case CameraControl_Tilt: return V4L2_CID_TILT_ABSOLUTE;
    case CameraControl_Zoom: return V4L2_CID_ZOOM_ABSOLUTE;
    case CameraControl_Exposure: return V4L2_CID_EXPOSURE_ABSOLUTE;
    case CameraControl_Focus: return V4L2_CID_FOCUS_ABSOLUTE;
    case CameraControl_Iris: return V4L2_CID_IRIS_ABSOLUTE;
    default: return 0;
  }
}

// The automatic companion of a control, and the values that switch it on and off.
struct AutoControl {
  uint32_t id = 0;
  std::vector<int32_t> on;
  int32_t off = 0;
};
AutoControl autoControlOf(uint32_t cid) {
  switch (cid) {
    case V4L2_CID_WHITE_BALANCE_TEMPERATURE: return {V4L2_CID_AUTO_WHITE_BALANCE, {1}, 0};
    // UVC cameras accept only aperture priority as "automatic".
    case V4L2_CID_EXPOSURE_ABSOLUTE:
      return {V4L2_CID_EXPOSURE_AUTO,
              {V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_AUTO},
              V4L2_EXPOSURE_MANUAL};
    case V4L2_CID_FOCUS_ABSOLUTE: return {V4L2_CID_FOCUS_AUTO, {1}, 0};
    default: return {};
  }
}

int32_t toCameraUnits(uint32_t cid, int32_t v) {
  if (cid == V4L2_CID_PAN_ABSOLUTE || cid == V4L2_CID_TILT_ABSOLUTE)
    return static_cast<int32_t>(std::lround(v / 3600.0));
  if (cid == V4L2_CID_EXPOSURE_ABSOLUTE)
    return static_cast<int32_t>(std::lround(std::log2(std::max(v, 1) / 10000.0)));
  return v;
}
int32_t fromCameraUnits(uint32_t cid, int32_t v) {
  if (cid == V4L2_CID_PAN_ABSOLUTE || cid == V4L2_CID_TILT_ABSOLUTE) return v * 3600;
  if (cid == V4L2_CID_EXPOSURE_ABSOLUTE)
    return static_cast<int32_t>(std::lround(10000.0 * std::pow(2.0, std::clamp(v, -20, 10))));
  return v;
}

class CameraControl : public IAMCameraControl {
 public:
  explicit CameraControl(std::shared_ptr<V4l2Controls> controls) : controls_(std::move(controls)) {}
  HRESULT GetRange(int32_t p, int32_t& min, int32_t& max, int32_t& step, int32_t& deflt,
                   int32_t& flags) override {
    return controls_->cameraRange(p, min, max, step, deflt, flags);
  }
  HRESULT Set(int32_t p, int32_t value, int32_t flags) override {
    return controls_->cameraSet(p, value, flags);
  }
  HRESULT Get(int32_t p, int32_t& value, int32_t& flags) override {
    return controls_->cameraGet(p, value, flags);
  }

 private:
  std::shared_ptr<V4l2Controls> controls_;
};
}  // namespace

V4l2Controls::V4l2Controls(std::shared_ptr<V4l2Node> node, std::vector<V4l2Control> controls)
    : node_(std::move(node)), controls_(std::move(controls)) {}

std::shared_ptr<IAMCameraControl> V4l2Controls::cameraControl() {
  return std::make_shared<CameraControl>(shared_from_this());
}

HRESULT V4l2Controls::range(uint32_t cid, int32_t& min, int32_t& max, int32_t& step, int32_t& deflt,
                            bool& hasAuto) {
  for (const auto& c : controls_) {
    if (c.id != cid) continue;
    min = c.minimum;
    max = c.maximum;
    step = c.step;
    deflt = c.defaultValue;
    hasAuto = c.hasAuto;
    return S_OK;
  }
  return E_PROP_ID_UNSUPPORTED;
}

HRESULT V4l2Controls::set(uint32_t cid, int32_t value, int32_t flags) {
  int32_t min, max, step, deflt;
  bool hasAuto = false;
  if (HRESULT hr = range(cid, min, max, step, deflt, hasAuto); FAILED(hr)) return hr;
  const AutoControl a = autoControlOf(cid);
  if ((flags & VideoProcAmp_Flags_Auto) && hasAuto) {
    for (int32_t on : a.on) {
      v4l2_control c{a.id, on};
      if (node_->ioctl(VIDIOC_S_CTRL, &c) == 0) return S_OK;
    }
    return E_FAIL;
  }
  if (value < min || value > max) return E_INVALIDARG;
  if (hasAuto) {
    v4l2_control off{a.id, a.off};
    node_->ioctl(VIDIOC_S_CTRL, &off);  // a manual value needs the automatic mode off
  }
  v4l2_control c{cid, value};
  const int r = node_->ioctl(VIDIOC_S_CTRL, &c);
  if (r == 0) return S_OK;
  if (r != -EACCES) reportError(node_->path() + ": VIDIOC_S_CTRL", r);
  return E_FAIL;
}

HRESULT V4l2Controls::get(uint32_t cid, int32_t& value, int32_t& flags) {
  int32_t min, max, step, deflt;
  bool hasAuto = false;
  if (HRESULT hr = range(cid, min, max, step, deflt, hasAuto); FAILED(hr)) return hr;
  v4l2_control c{cid, 0};
  if (node_->ioctl(VIDIOC_G_CTRL, &c) != 0) return E_FAIL;
  value = c.value;
  flags = VideoProcAmp_Flags_Manual;
  if (hasAuto) {
    const AutoControl a = autoControlOf(cid);
    v4l2_control ac{a.id, 0};
    if (node_->ioctl(VIDIOC_G_CTRL, &ac) == 0 && ac.value != a.off) flags = VideoProcAmp_Flags_Auto;
  }
  return S_OK;
}

HRESULT V4l2Controls::procAmpRange(int32_t property, int32_t& min, int32_t& max, int32_t& step,
                                   int32_t& deflt, int32_t& flags) {
  const uint32_t cid = procAmpControl(property);
  if (!cid) return E_PROP_ID_UNSUPPORTED;
  bool hasAuto = false;
  HRESULT hr = range(cid, min, max, step, deflt, hasAuto);
  if (SUCCEEDED(hr)) flags = VideoProcAmp_Flags_Manual | (hasAuto ? VideoProcAmp_Flags_Auto : 0);
  return hr;
}

HRESULT V4l2Controls::procAmpSet(int32_t property, int32_t value, int32_t flags) {
  const uint32_t cid = procAmpControl(property);
  return cid ? set(cid, value, flags) : E_PROP_ID_UNSUPPORTED;
}

HRESULT V4l2Controls::procAmpGet(int32_t property, int32_t& value, int32_t& flags) {
  const uint32_t cid = procAmpControl(property);
  return cid ? get(cid, value, flags) : E_PROP_ID_UNSUPPORTED;
}

HRESULT V4l2Controls::cameraRange(int32_t property, int32_t& min, int32_t& max, int32_t& step, int32_t& deflt,
                                  int32_t& flags) {
  const uint32_t cid = cameraControlId(property);
  if (!cid) return E_PROP_ID_UNSUPPORTED;
  bool hasAuto = false;
  HRESULT hr = range(cid, min, max, step, deflt, hasAuto);
  if (FAILED(hr)) return hr;
  const int32_t lo = toCameraUnits(cid, min), hi = toCameraUnits(cid, max);
  min = std::min(lo, hi);
  max = std::max(lo, hi);
  deflt = std::clamp(toCameraUnits(cid, deflt), min, max);
  step = std::max(1, toCameraUnits(cid, step) - toCameraUnits(cid, 0));
  if (cid == V4L2_CID_EXPOSURE_ABSOLUTE) step = 1;
  flags = CameraControl_Flags_Manual | (hasAuto ? CameraControl_Flags_Auto : 0);
  return S_OK;
}

HRESULT V4l2Controls::cameraSet(int32_t property, int32_t value, int32_t flags) {
  const uint32_t cid = cameraControlId(property);
  if (!cid) return E_PROP_ID_UNSUPPORTED;
  int32_t min, max, step, deflt, f;
  if (HRESULT hr = cameraRange(property, min, max, step, deflt, f); FAILED(hr)) return hr;
  if (!(flags & CameraControl_Flags_Auto) && (value < min || value > max)) return E_INVALIDARG;
  int32_t rmin, rmax, rstep, rdeflt;
  bool hasAuto;
  range(cid, rmin, rmax, rstep, rdeflt, hasAuto);
  const int32_t raw = std::clamp(fromCameraUnits(cid, value), rmin, rmax);
  return set(cid, raw, flags);
}

HRESULT V4l2Controls::cameraGet(int32_t property, int32_t& value, int32_t& flags) {
  const uint32_t cid = cameraControlId(property);
  if (!cid) return E_PROP_ID_UNSUPPORTED;
  int32_t raw = 0;
  HRESULT hr = get(cid, raw, flags);
  if (SUCCEEDED(hr)) value = toCameraUnits(cid, raw);
  return hr;
}

}  // namespace vistrel::platform::devices::v4l2
