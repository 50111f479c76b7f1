#include "platform/media/CaptureSourceFilter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "platform/media/BaseInputPin.h"
#include "platform/media/CaptureOutputPin.h"
#include "platform/media/FilterGraph.h"
#include "support/WaitFor.h"

using namespace vistrel::platform::media;
using vistrel::testing::waitFor;

namespace {

const GUID kSourceClsid = makeGuid("{0C2E3A10-5D4B-4E61-9A7C-2B8D1E6F4A01}");
const GUID kSinkClsid = makeGuid("{0C2E3A10-5D4B-4E61-9A7C-2B8D1E6F4A02}");

MediaType picture(int width) { return MediaType::rgb24(width, 8, UNITS / 25); }
const MediaType kA = picture(16), kB = picture(32), kC = picture(48), kUnlisted = picture(64);

// A device with a capture and a preview pin over A, B and C (A preferred), whose pins send a frame
// every few milliseconds on their own threads while the graph runs.
class FrameSource final : public CaptureSourceFilter {
 public:
  class Pin final : public CaptureOutputPin {
   public:
    Pin(FrameSource* f, QString name, const GUID& category)
        : CaptureOutputPin(f, std::move(name), category, {kA, kB, kC}) {}
    ~Pin() override { stopStreaming(); }

   private:
    void stream(StreamingThread& thread) override {
      const int32_t bytes = static_cast<int32_t>(currentMediaType().lSampleSize);
      while (thread.sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(2))) {
        std::shared_ptr<MediaSample> sample = frameBuffer(bytes);
        if (!sample) continue;
        sample->SetActualDataLength(bytes);
        deliverFrame(sample);
      }
    }
  };

  FrameSource() : CaptureSourceFilter(kSourceClsid, QStringLiteral("Frames")) {
    addPin(std::make_shared<Pin>(this, QStringLiteral("Capture"), PIN_CATEGORY_CAPTURE));
    addPin(std::make_shared<Pin>(this, QStringLiteral("Preview"), PIN_CATEGORY_PREVIEW));
  }
  ~FrameSource() override { haltStreaming(); }
  CaptureOutputPin* out(int i) const { return static_cast<CaptureOutputPin*>(pin(i)); }
  std::shared_ptr<IPin> outPin(int i) { return pins_[static_cast<size_t>(i)]; }
};

// A renderer that takes the types it is told to, may still refuse to complete a connection in
// some of them (as a peer whose allocator or format check says no late), and keeps every sample
// it receives: the source's pool then runs dry, as behind a branch that stopped reading.
class HoldingSink final : public BaseFilter {
 public:
  std::set<int32_t> acceptedWidths{16, 32, 48};
  std::set<int32_t> refusedOnConnect;

  HoldingSink() : BaseFilter(kSinkClsid, QStringLiteral("Holding sink")) {
    addPin(std::make_shared<In>(this));
  }
  std::shared_ptr<IPin> inPin() { return pins_[0]; }
  size_t held() {
    std::lock_guard g(lock_);
    return held_.size();
  }

 private:
  class In final : public BaseInputPin {
   public:
    explicit In(HoldingSink* f) : BaseInputPin(f, QStringLiteral("In")), sink_(f) {}
    HRESULT CheckMediaType(const MediaType& type) override {
      return sink_->acceptedWidths.count(widthOf(type)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CompleteConnect(const std::shared_ptr<IPin>& peer) override {
      if (sink_->refusedOnConnect.count(widthOf(currentMediaType()))) return VFW_E_TYPE_NOT_ACCEPTED;
      return BaseInputPin::CompleteConnect(peer);
    }

   protected:
    HRESULT receiveSample(const std::shared_ptr<MediaSample>& sample) override {
      std::lock_guard g(sink_->lock_);
      sink_->held_.push_back(sample);
      return S_OK;
    }

   private:
    static int32_t widthOf(const MediaType& type) {
      const auto bmi = type.bitmapHeader();
      return bmi ? bmi->biWidth : 0;
    }
    HoldingSink* sink_;
  };

  std::mutex lock_;
  std::vector<std::shared_ptr<MediaSample>> held_;
};

struct Rig {
  std::shared_ptr<FilterGraph> graph = FilterGraph::create();
  std::shared_ptr<FrameSource> source = std::make_shared<FrameSource>();
  std::shared_ptr<HoldingSink> sink = std::make_shared<HoldingSink>();
  std::shared_ptr<HoldingSink> previewSink = std::make_shared<HoldingSink>();
  Rig() {
    graph->AddFilter(source, QStringLiteral("source"));
    graph->AddFilter(sink, QStringLiteral("sink"));
    graph->AddFilter(previewSink, QStringLiteral("preview sink"));
  }
  MediaType connection() {
    MediaType t;
    source->outPin(0)->ConnectionMediaType(t);
    return t;
  }
  int32_t counter(HRESULT (IAMDroppedFrames::*get)(int32_t&)) {
    int32_t n = -1;
    (source.get()->*get)(n);
    return n;
  }
  // The events of the graph so far, by code.
  std::vector<GraphEvent> events(int32_t code) {
    std::vector<GraphEvent> out;
    GraphEvent e;
    while (graph->GetEvent(e, 0) == S_OK)
      if (e.code == code) out.push_back(e);
    return out;
  }
};

std::vector<MediaType> offered(IPin& pin) {
  std::shared_ptr<IEnumMediaTypes> types;
  pin.EnumMediaTypes(types);
  return types->all();
}

}  // namespace

TEST(CaptureOutputPin, OffersThePreferredTypeFirstThenTheWholeList) {
  FrameSource source;
  CaptureOutputPin& pin = *source.out(0);
  EXPECT_EQ(offered(pin), (std::vector<MediaType>{kA, kA, kB, kC}));
  ASSERT_EQ(pin.SetFormat(kC), S_OK);
  EXPECT_EQ(offered(pin), (std::vector<MediaType>{kC, kA, kB, kC}));
  MediaType format;
  pin.GetFormat(format);
  EXPECT_EQ(format, kC);

  // A pin of a single format offers it once.
  class Single final : public CaptureOutputPin {
   public:
    explicit Single(FrameSource* f)
        : CaptureOutputPin(f, QStringLiteral("Out"), PIN_CATEGORY_CAPTURE, {kB}) {}
  };
  Single single(&source);
  EXPECT_EQ(offered(single), std::vector<MediaType>{kB});
}

// SetFormat on a connected pin reconnects to the same peer; whatever refuses the new type, the pin
// stays connected in the type it had, even when that is not the type it used to prefer (the pin
// below was connected in B while it preferred A).
TEST(CaptureOutputPin, SetFormatReconnectsOrKeepsTheConnectionItHad) {
  struct Case {
    const char* name;
    MediaType requested;
    std::set<int32_t> acceptedWidths, refusedOnConnect;
    bool running;
    HRESULT result;
    MediaType connection, preferred;
  };
  const Case cases[] = {
      {"the peer takes it", kC, {16, 32, 48}, {}, false, S_OK, kC, kC},
      {"the type it has", kB, {16, 32, 48}, {}, false, S_OK, kB, kB},
      {"the peer refuses the type", kC, {16, 32}, {}, false, VFW_E_TYPE_NOT_ACCEPTED, kB, kA},
      {"the peer refuses the connection", kC, {16, 32, 48}, {48}, false, VFW_E_TYPE_NOT_ACCEPTED, kB, kA},
      {"a type the device lacks", kUnlisted, {16, 32, 48, 64}, {}, false, VFW_E_INVALIDMEDIATYPE, kB, kA},
      {"while running", kC, {16, 32, 48}, {}, true, VFW_E_NOT_STOPPED, kB, kA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_EQ(rig.graph->ConnectDirect(rig.source->outPin(0), rig.sink->inPin(), &kB), S_OK);
    rig.sink->acceptedWidths = c.acceptedWidths;
    rig.sink->refusedOnConnect = c.refusedOnConnect;
    if (c.running) {
      ASSERT_EQ(rig.graph->Run(), S_OK);
    }
    EXPECT_EQ(rig.source->out(0)->SetFormat(c.requested), c.result);
    rig.graph->Stop();
    EXPECT_TRUE(rig.source->out(0)->isConnected());
    EXPECT_EQ(rig.connection(), c.connection);
    EXPECT_EQ(rig.source->out(0)->preferredType(), c.preferred);
  }
}

// The counters are the recording's: the capture pin's frames count, delivered or lost for want of
// a free buffer; the preview pin's do not.
TEST(CaptureSourceFilter, CountsTheCapturePinsFramesOnly) {
  Rig rig;
  ASSERT_EQ(rig.graph->ConnectDirect(rig.source->outPin(0), rig.sink->inPin(), &kB), S_OK);
  ASSERT_EQ(rig.graph->ConnectDirect(rig.source->outPin(1), rig.previewSink->inPin(), &kA), S_OK);
  ASSERT_EQ(rig.graph->Run(), S_OK);
  // Both sinks hold the frames they got: each pool runs dry, and frames are lost from then on.
  ASSERT_TRUE(waitFor([&] { return rig.counter(&IAMDroppedFrames::GetNumDropped) >= 5; }));
  ASSERT_TRUE(waitFor([&] { return rig.previewSink->held() > 0; }));
  rig.graph->Stop();
  EXPECT_EQ(rig.counter(&IAMDroppedFrames::GetNumNotDropped), static_cast<int32_t>(rig.sink->held()));
  EXPECT_EQ(rig.counter(&IAMDroppedFrames::GetAverageFrameSize), static_cast<int32_t>(kB.lSampleSize));
}

TEST(CaptureSourceFilter, ALostDeviceHidesItsOutputsAndSaysSoOncePerChange) {
  Rig rig;
  ASSERT_EQ(rig.graph->ConnectDirect(rig.source->outPin(0), rig.sink->inPin(), nullptr), S_OK);
  auto shown = [&] {
    std::shared_ptr<IEnumPins> pins;
    rig.source->EnumPins(pins);
    return pins->all().size();
  };
  rig.source->setDeviceLost(true);
  rig.source->setDeviceLost(true);
  EXPECT_EQ(shown(), 0u);
  const auto lost = rig.events(EC_DEVICE_LOST);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].param2, 0);  // removed
  rig.source->setDeviceLost(false);
  EXPECT_EQ(shown(), 2u);
  const auto back = rig.events(EC_DEVICE_LOST);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].param2, 1);

  // Leaving the graph while lost unlinks the outputs the graph no longer sees.
  rig.source->setDeviceLost(true);
  ASSERT_EQ(rig.graph->RemoveFilter(rig.source), S_OK);
  std::shared_ptr<IPin> peer;
  EXPECT_EQ(rig.sink->inPin()->ConnectedTo(peer), VFW_E_NOT_CONNECTED);
}
