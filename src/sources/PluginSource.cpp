#include "sources/PluginSource.h"

#include <algorithm>
#include <chrono>

#include "platform/media/CaptureOutputPin.h"

namespace vistrel::sources {

using namespace platform::media;

namespace {

class PluginSourcePin : public CaptureOutputPin {
 public:
  PluginSourcePin(PluginSource* source, const MediaType& type, vt_fill_frame fill, void* user)
      : CaptureOutputPin(source, QStringLiteral("Capture"), PIN_CATEGORY_CAPTURE, {type}),
        source_(source),
        type_(type),
        fill_(fill),
        user_(user) {}
  ~PluginSourcePin() override { stopStreaming(); }

 private:
  // Streaming thread: the module's callback fills each buffer; blocks only in the frame timer.
  void stream(StreamingThread& thread) override {
    const auto bmi = *type_.bitmapHeader();
    const REFERENCE_TIME interval = type_.averageTimePerFrame();
    const auto period = std::chrono::nanoseconds(interval * 100);
    const auto t0 = std::chrono::steady_clock::now();
    int64_t k = 0;
    while (thread.sleepUntil(t0 + k * period)) {
      const int64_t behind = (std::chrono::steady_clock::now() - (t0 + k * period)) / period;
      if (behind > 0) {
        dropFrames(behind);
        k += behind;
      }
      std::shared_ptr<MediaSample> sample = frameBuffer(static_cast<int32_t>(type_.lSampleSize));
      if (!sample) {
        ++k;
        continue;
      }
      fill_(user_, sample->data(), bmi.biWidth, bmi.biHeight, k);
      REFERENCE_TIME start = source_->streamTime();
      REFERENCE_TIME stop = start + interval;
      sample->SetTime(&start, &stop);
      int64_t m0 = k, m1 = k + 1;
      sample->SetMediaTime(&m0, &m1);
      sample->SetSyncPoint(true);
      sample->SetActualDataLength(static_cast<int32_t>(type_.lSampleSize));
      deliverFrame(sample);
      ++k;
    }
  }

  PluginSource* source_;
  const MediaType type_;
  vt_fill_frame fill_;
  void* user_;
};

}  // namespace

PluginSource::PluginSource(const QString& name, int32_t width, int32_t height, int32_t framesPerSecond,
                           vt_fill_frame fill, void* user)
    : CaptureSourceFilter(CLSID_PluginSource, name) {
  const MediaType type = MediaType::rgb24(width, height, UNITS / framesPerSecond);
  addPin(std::make_shared<PluginSourcePin>(this, type, fill, user));
}

PluginSource::~PluginSource() { haltStreaming(); }

}  // namespace vistrel::sources
