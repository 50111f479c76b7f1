#pragma once
// The live source that plug-in modules create with the program's layer: one RGB 24-bit capture
// pin whose streaming thread asks the module for each frame through a C callback, paced on the
// graph clock. A frame that finds no free buffer is dropped, so a slow branch never blocks it.
#include "platform/media/CaptureSourceFilter.h"
#include "vistrel/plugin.h"

namespace vistrel::sources {

constexpr platform::media::GUID CLSID_PluginSource =
    platform::media::makeGuid("{7D2E6A51-3C1B-4F0E-8B7A-2E5C90A1D301}");

class PluginSource : public platform::media::CaptureSourceFilter {
 public:
  PluginSource(const QString& name, int32_t width, int32_t height, int32_t framesPerSecond,
               vt_fill_frame fill, void* user);
  ~PluginSource() override;
};

}  // namespace vistrel::sources
