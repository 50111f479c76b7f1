#pragma once
// The virtual test-pattern camera (see TestPatternCamera.h), listed as a video input device.

#include <QString>

#include "platform/devices/virtual/TestPatternCamera.h"

namespace vistrel::platform::devices {

class VirtualCamera final : public TestPatternCamera {
 public:
  explicit VirtualCamera(const QString& friendlyName)
      : TestPatternCamera(friendlyName, media::CLSID_VirtualTestCamera) {}
  ~VirtualCamera() override { haltStreaming(); }
};

}  // namespace vistrel::platform::devices
