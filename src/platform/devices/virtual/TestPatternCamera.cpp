#include "platform/devices/virtual/TestPatternCamera.h"

#include <chrono>
#include <vector>

#include "platform/devices/v4l2/V4l2PropertyPages.h"
#include "platform/devices/virtual/JpegFrameEncoder.h"
#include "platform/media/CaptureOutputPin.h"
#include "platform/media/SystemClock.h"

namespace vistrel::platform::devices {

using namespace media;

namespace {
class CameraPin : public CaptureOutputPin, public ISpecifyPropertyPages {
 public:
  // Frames the emulated driver holds for a reader that is late, as a V4L2 capture queue does.
  static constexpr int64_t kDriverQueue = 4;

  CameraPin(TestPatternCamera* camera, QString name, const GUID& category)
      : CaptureOutputPin(camera, std::move(name), category, TestPatternCamera::formats(), 3),
        camera_(camera) {}
  ~CameraPin() override { stopStreaming(); }

  HRESULT GetPages(std::vector<GUID>& pages) override {
    pages = {v4l2::PAGE_V4l2StreamFormat};
    return S_OK;
  }
  PropertyPage* CreatePage(const GUID& page, QWidget* parent) override {
    if (page != v4l2::PAGE_V4l2StreamFormat) return nullptr;
    return new v4l2::StreamFormatPage(std::dynamic_pointer_cast<IAMStreamConfig>(self()), parent);
  }

 private:
  // Streaming thread of this pin. Owns nothing but its scratch picture; samples come from the
  // connection's pool without waiting and go to the peer's Receive. Blocks only in its frame
  // timer, which a stop request interrupts.
  void stream(StreamingThread& thread) override {
    const MediaType type = mt_;
    const auto bmi = *type.bitmapHeader();
    const int width = bmi.biWidth, height = bmi.biHeight;
    const bool yuy2 = type.subtype == MEDIASUBTYPE_YUY2;
    const bool jpeg = type.subtype == MEDIASUBTYPE_MJPG;
    const REFERENCE_TIME interval = type.averageTimePerFrame() > 0 ? type.averageTimePerFrame() : UNITS / 30;
    // YUY2 and MJPEG frames are drawn in RGB24 first.
    std::vector<uint8_t> scratch(yuy2 || jpeg ? dibRowBytes(width, 24) * static_cast<size_t>(height) : 0);
    std::unique_ptr<JpegFrameEncoder> encoder = jpeg ? std::make_unique<JpegFrameEncoder>() : nullptr;
    // Paced by the graph's clock, which also stamps the frames.
    const REFERENCE_TIME t0 = SystemClock::now();
    int64_t k = 0;
    while (thread.sleepUntil(SystemClock::wallTimeOf(t0 + k * interval))) {
      if (camera_->deviceLost() || camera_->stalled()) {
        ++k;
        continue;
      }
      // A real camera captures into its driver's queue whether or not the reader is on time: a
      // late thread (a loaded machine) still gets the frames of the periods it missed, with their
      // own times, and only those beyond the queue's depth are lost.
      const int64_t behind = (SystemClock::now() - (t0 + k * interval)) / interval;
      if (behind >= kDriverQueue) {
        const int64_t lost = behind - (kDriverQueue - 1);
        dropFrames(lost);
        k += lost;
      }
      std::shared_ptr<MediaSample> sample = frameBuffer();
      if (!sample) {
        ++k;
        continue;
      }
      // Stamped with the instant the frame was captured, on the graph clock.
      REFERENCE_TIME start = std::max<REFERENCE_TIME>(0, t0 + k * interval - camera_->streamStart());
      const int64_t ms = start / 10000;
      int32_t length = static_cast<int32_t>(type.lSampleSize);
      if (yuy2) {
        camera_->renderPicture(scratch.data(), width, height, k, ms);
        rgb24ToYuy2(scratch.data(), width, height, sample->data());
      } else if (jpeg) {
        camera_->renderPicture(scratch.data(), width, height, k, ms);
        length = static_cast<int32_t>(encoder->encode(scratch.data(), width, height, sample->data(),
                                                      static_cast<size_t>(std::max(sample->GetSize(), 0))));
        if (length <= 0) {  // cannot happen with a raw frame's room, but is then a lost frame
          dropFrames(1);
          ++k;
          continue;
        }
      } else {
        camera_->renderPicture(sample->data(), width, height, k, ms);
      }
      REFERENCE_TIME stop = start + interval;
      sample->SetTime(&start, &stop);
      int64_t m0 = k, m1 = k + 1;
      sample->SetMediaTime(&m0, &m1);
      sample->SetSyncPoint(true);
      sample->SetActualDataLength(length);
      deliverFrame(sample);
      ++k;
    }
  }

  TestPatternCamera* camera_;
};
}  // namespace

const std::vector<MediaType>& TestPatternCamera::formats() {
  static const std::vector<MediaType> list = [] {
    std::vector<MediaType> l;
    const int sizes[5][2] = {{320, 240}, {640, 480}, {720, 576}, {1280, 720}, {1920, 1080}};
    for (int sub = 0; sub < 3; ++sub)
      for (const auto& s : sizes)
        for (int fps : {25, 30}) {
          const REFERENCE_TIME interval = UNITS / fps;
          if (sub == 0)
            l.push_back(MediaType::rgb24(s[0], s[1], interval));
          else if (sub == 1)
            l.push_back(MediaType::video(MEDIASUBTYPE_YUY2, s[0], s[1], 16, makeFourcc('Y', 'U', 'Y', '2'),
                                         interval));
          else
            l.push_back(mjpeg(s[0], s[1], interval));
        }
    return l;
  }();
  return list;
}

MediaType TestPatternCamera::mjpeg(int width, int height, REFERENCE_TIME interval) {
  MediaType mt =
      MediaType::video(MEDIASUBTYPE_MJPG, width, height, 24, makeFourcc('M', 'J', 'P', 'G'), interval);
  // Every frame has its own size; a buffer holds the worst case, a raw RGB24 frame.
  mt.bFixedSizeSamples = false;
  mt.bTemporalCompression = false;
  return mt;
}

TestPatternCamera::TestPatternCamera(const QString& friendlyName, const GUID& clsid)
    : CaptureSourceFilter(clsid, friendlyName) {
  addPin(std::make_shared<CameraPin>(this, QStringLiteral("Capture"), PIN_CATEGORY_CAPTURE));
  addPin(std::make_shared<CameraPin>(this, QStringLiteral("Preview"), PIN_CATEGORY_PREVIEW));
}

TestPatternCamera::~TestPatternCamera() { haltStreaming(); }

void TestPatternCamera::renderPicture(uint8_t* rgb, int width, int height, int64_t frameNumber,
                                      int64_t timeMs) {
  renderTestPattern(rgb, width, height, frameNumber, timeMs, pattern());
}

HRESULT TestPatternCamera::GetRange(int32_t property, int32_t& min, int32_t& max, int32_t& step,
                                    int32_t& deflt, int32_t& flags) {
  flags = VideoProcAmp_Flags_Manual;
  step = 1;
  if (property == VideoProcAmp_Brightness) {
    min = -100, max = 100, deflt = 0;
    return S_OK;
  }
  if (property == VideoProcAmp_Contrast) {
    min = 0, max = 200, deflt = 100;
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT TestPatternCamera::Set(int32_t property, int32_t value, int32_t) {
  if (property == VideoProcAmp_Brightness && value >= -100 && value <= 100) {
    brightness_.store(value);
    return S_OK;
  }
  if (property == VideoProcAmp_Contrast && value >= 0 && value <= 200) {
    contrast_.store(value);
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT TestPatternCamera::Get(int32_t property, int32_t& value, int32_t& flags) {
  flags = VideoProcAmp_Flags_Manual;
  if (property == VideoProcAmp_Brightness)
    value = brightness_.load();
  else if (property == VideoProcAmp_Contrast)
    value = contrast_.load();
  else
    return E_INVALIDARG;
  return S_OK;
}

HRESULT TestPatternCamera::GetPages(std::vector<GUID>& pages) {
  pages = {v4l2::PAGE_V4l2VideoProcAmp};
  return S_OK;
}

PropertyPage* TestPatternCamera::CreatePage(const GUID& page, QWidget* parent) {
  auto me = std::dynamic_pointer_cast<IAMVideoProcAmp>(self());
  if (page != v4l2::PAGE_V4l2VideoProcAmp || !me) return nullptr;
  return new v4l2::ControlPage(QStringLiteral("Réglages vidéo"), v4l2::procAmpAccess(me),
                               v4l2::procAmpControls(), parent);
}

}  // namespace vistrel::platform::devices
