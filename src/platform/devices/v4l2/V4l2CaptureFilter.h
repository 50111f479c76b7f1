#pragma once
// The capture filter of one V4L2 node. Pins, in this order: "Capture" (PIN_CATEGORY_CAPTURE, with
// IAMStreamConfig over every driver format, size and interval), "Preview" (PIN_CATEGORY_PREVIEW,
// the same frames as the capture pin, in its format), and, for a card with several inputs or a
// tuner, "Analog Video In" (PIN_CATEGORY_ANALOGVIDEOIN), which only the crossbar of the same card
// connects to. Controls are IAMVideoProcAmp and IAMCameraControl (V4l2Controls.h), losses
// IAMDroppedFrames. Property pages: the filter's for the controls the device has, each capture
// pin's for its stream format; the driver dialogs of IAMVfwCaptureDialogs show the same pages.
//
// Life cycle: stopped -> paused opens a V4l2Session with the connected pin's format; running
// starts the stream and the session's streaming thread; the graph's halt joins the thread and stop
// tears the session down. The streaming thread stamps each frame from the driver's timestamp
// rebased to the graph clock at the first frame, counts gaps in the driver's sequence numbers and
// frames the graph had no buffer for as dropped, and never blocks on a slow branch. A vanished
// device (ENODEV) ends the thread and raises EC_DEVICE_LOST once (see CaptureSourceFilter.h).

#include <QString>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/devices/v4l2/V4l2Formats.h"
#include "platform/devices/v4l2/V4l2Kernel.h"
#include "platform/devices/v4l2/V4l2Probe.h"
#include "platform/media/CaptureSourceFilter.h"
#include "platform/media/IAMCameraControl.h"
#include "platform/media/IAMVfwCaptureDialogs.h"
#include "platform/media/IAMVideoProcAmp.h"
#include "platform/media/ISpecifyPropertyPages.h"

namespace vistrel::platform::media {
class StreamingThread;
}

namespace vistrel::platform::devices::v4l2 {

class V4l2Controls;
class V4l2Node;
class V4l2Session;

constexpr media::GUID CLSID_V4l2VideoCapture = media::makeGuid("{5A3C2E10-7B41-4C8E-9E0A-56A1C0DE0401}");

// The identity of a device across enumerations and replugging: its bus position and card name
// (the node path when the driver gives no bus information).
std::string deviceIdentity(const V4l2DeviceInfo& info);

class V4l2CaptureFilter final : public media::CaptureSourceFilter,
                                public media::IAMVideoProcAmp,
                                public media::ISpecifyPropertyPages,
                                public media::IAMVfwCaptureDialogs {
 public:
  V4l2CaptureFilter(std::shared_ptr<V4l2Kernel> kernel, V4l2DeviceInfo info);
  ~V4l2CaptureFilter() override;

  const std::vector<V4l2MediaFormat>& formats() const { return formats_; }
  std::string identity() const { return identity_; }
  // The node now (it may change when the device comes back). Any thread.
  std::string path() const;
  bool hasAnalogInput() const;
  const V4l2DeviceInfo& info() const { return info_; }

  // User-interface thread: the same device is back at `path`; raises EC_DEVICE_LOST (back). The
  // next run reopens it.
  void setDeviceBack(const std::string& path);

  void haltStreaming() override;

  // IAMVideoProcAmp. IAMCameraControl has the same methods, so it is a companion object reached
  // through queryInterface.
  media::HRESULT GetRange(int32_t property, int32_t& min, int32_t& max, int32_t& step, int32_t& deflt,
                          int32_t& flags) override;
  media::HRESULT Set(int32_t property, int32_t value, int32_t flags) override;
  media::HRESULT Get(int32_t property, int32_t& value, int32_t& flags) override;

  // The pages of the video processing amplifier and of the camera control, each only when the
  // device has at least one of its controls.
  media::HRESULT GetPages(std::vector<media::GUID>& pages) override;
  media::PropertyPage* CreatePage(const media::GUID& page, QWidget* parent) override;

  // The driver dialogs: "format" is the capture pin's format page, "source" the control pages
  // (when the device has controls); there is no display dialog. Only while stopped.
  media::HRESULT HasDialog(int dialog) override;
  media::HRESULT ShowDialog(int dialog, QWidget* parent) override;
  // V4L2 has no driver messages: E_NOTIMPL.
  media::HRESULT SendDriverMessage(int dialog, int message, intptr_t param1, intptr_t param2) override;

 protected:
  media::HRESULT onPause() override;
  media::HRESULT onRun(media::REFERENCE_TIME start) override;
  media::HRESULT onStop() override;
  void deviceLostChanged(bool lost) override;
  std::shared_ptr<media::Unknown> getInterface(const std::type_info& type) override;

 private:
  class CapturePin;
  class AnalogInputPin;
  friend class CapturePin;

  void stream(media::StreamingThread& thread);
  void deliverFrame(std::span<const uint8_t> bytes, uint32_t sequence, media::REFERENCE_TIME start);
  CapturePin* capturePin() const;
  CapturePin* previewPin() const;

  std::shared_ptr<V4l2Kernel> kernel_;
  V4l2DeviceInfo info_;
  std::string identity_;
  std::vector<V4l2MediaFormat> formats_;
  std::shared_ptr<V4l2Node> node_;
  std::shared_ptr<V4l2Controls> controls_;
  std::shared_ptr<media::IAMCameraControl> cameraControl_;
  std::unique_ptr<V4l2Session> session_;
};

}  // namespace vistrel::platform::devices::v4l2
