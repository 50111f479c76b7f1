#include "platform/devices/virtual/VirtualCrossbar.h"

#include <QComboBox>
#include <QFormLayout>
#include <algorithm>

#include "platform/devices/virtual/VirtualTvTuner.h"
#include "platform/media/IFilterGraph.h"

namespace vistrel::platform::devices {

using namespace media;

namespace {
// One list per crossbar output: the inputs it can take, and "Aucune".
class CrossbarPage : public PropertyPage {
 public:
  CrossbarPage(std::shared_ptr<TvCardHardware> card, int crossbar, QWidget* parent)
      : PropertyPage(parent), card_(std::move(card)), crossbar_(crossbar) {
    auto* form = new QFormLayout(this);
    const auto& pins = card_->pins(crossbar_);
    const int inputs = card_->inputCount(crossbar_);
    for (int out = 0; out < card_->outputCount(crossbar_); ++out) {
      auto* list = new QComboBox(this);
      list->setObjectName(QStringLiteral("output%1").arg(out));
      list->addItem(QStringLiteral("Aucune"), -1);
      for (int in = 0; in < inputs; ++in)
        if (card_->canRoute(crossbar_, out, in)) list->addItem(pins[static_cast<size_t>(in)].name, in);
      list->setCurrentIndex(std::max(0, list->findData(card_->routedTo(crossbar_, out))));
      form->addRow(pins[static_cast<size_t>(inputs + out)].name, list);
      lists_.push_back(list);
    }
  }
  QString title() const override { return QStringLiteral("Crossbar"); }
  HRESULT apply() override {
    HRESULT result = S_OK;
    for (size_t out = 0; out < lists_.size(); ++out) {
      const HRESULT hr = card_->route(crossbar_, static_cast<int>(out), lists_[out]->currentData().toInt());
      if (hr != S_OK) result = E_FAIL;
    }
    return result;
  }

 private:
  std::shared_ptr<TvCardHardware> card_;
  int crossbar_;
  std::vector<QComboBox*> lists_;
};

}  // namespace

VirtualCrossbar::VirtualCrossbar(const QString& friendlyName, std::shared_ptr<TvCardHardware> card, int index)
    : BaseFilter(CLSID_VirtualCrossbar, friendlyName), card_(std::move(card)), index_(index) {
  const bool feedsCapture = index_ == 0;
  for (const CrossbarPin& p : card_->pins(index_)) {
    if (p.input)
      addPin(std::make_shared<AnalogInput>(this, p.name, analogTypeOf(p.physicalType), card_));
    else
      addPin(std::make_shared<AnalogOutput>(this, p.name, analogTypeOf(p.physicalType), card_,
                                            feedsCapture && p.physicalType < PhysConn_Audio_Tuner));
  }
}

VirtualCrossbar::~VirtualCrossbar() = default;

HRESULT VirtualCrossbar::get_PinCounts(int32_t& outputs, int32_t& inputs) {
  outputs = card_->outputCount(index_);
  inputs = card_->inputCount(index_);
  return S_OK;
}

HRESULT VirtualCrossbar::CanRoute(int32_t output, int32_t input) {
  if (output < 0 || output >= card_->outputCount(index_) || input < 0 || input >= card_->inputCount(index_))
    return E_INVALIDARG;
  return card_->canRoute(index_, output, input) ? S_OK : S_FALSE;
}

HRESULT VirtualCrossbar::Route(int32_t output, int32_t input) {
  const HRESULT hr = card_->route(index_, output, input);
  return hr == S_FALSE ? E_FAIL : hr;  // a route the crossbar cannot make is refused
}

HRESULT VirtualCrossbar::get_IsRoutedTo(int32_t output, int32_t& input) {
  if (output < 0 || output >= card_->outputCount(index_)) return E_INVALIDARG;
  input = card_->routedTo(index_, output);
  return S_OK;
}

HRESULT VirtualCrossbar::get_CrossbarPinInfo(bool isInput, int32_t index, int32_t& related,
                                             int32_t& physicalType) {
  const int inputs = card_->inputCount(index_);
  const int count = isInput ? inputs : card_->outputCount(index_);
  if (index < 0 || index >= count) return E_INVALIDARG;
  const CrossbarPin& p = card_->pins(index_)[static_cast<size_t>(isInput ? index : inputs + index)];
  related = p.related;
  physicalType = p.physicalType;
  return S_OK;
}

HRESULT VirtualCrossbar::GetPages(std::vector<GUID>& pages) {
  pages = {PAGE_VirtualCrossbar};
  return S_OK;
}

PropertyPage* VirtualCrossbar::CreatePage(const GUID& page, QWidget* parent) {
  return page == PAGE_VirtualCrossbar ? new CrossbarPage(card_, index_, parent) : nullptr;
}

HRESULT VirtualCrossbar::JoinFilterGraph(const std::shared_ptr<IFilterGraph>& graph, const QString& name) {
  if (!graph) removeUpstream();
  return BaseFilter::JoinFilterGraph(graph, name);
}

void VirtualCrossbar::pinConnected(BasePin& pin) {
  if (index_ == 0 && pin.direction() == PINDIR_OUTPUT && &pin == this->pin(card_->inputCount(0)))
    addUpstream();
}

void VirtualCrossbar::addUpstream() {
  auto g = graph();
  if (!g || !upstream_.empty()) return;
  auto connect = [](const std::shared_ptr<IBaseFilter>& from, int out, BaseFilter* to, int in) {
    auto* f = dynamic_cast<BaseFilter*>(from.get());
    if (!f || !to) return;
    auto outPin = std::dynamic_pointer_cast<IPin>(f->pin(out)->shared_from_this());
    auto inPin = std::dynamic_pointer_cast<IPin>(to->pin(in)->shared_from_this());
    if (outPin && inPin && !to->pin(in)->isConnected()) outPin->Connect(inPin, nullptr);
  };
  BaseFilter* outermost = this;
  if (card_->settings().chain) {
    auto outer = std::make_shared<VirtualCrossbar>(name() + QStringLiteral(" (amont)"), card_, 1);
    if (SUCCEEDED(g->AddFilter(outer, outer->name()))) {
      upstream_.push_back(outer);
      const int outs = card_->inputCount(1);
      connect(outer, outs, this, 0);      // video link
      connect(outer, outs + 1, this, 2);  // sound link
      outermost = outer.get();
    }
  }
  auto tuner = std::make_shared<VirtualTvTuner>(QStringLiteral("Vistrel TV Tuner"), card_);
  if (SUCCEEDED(g->AddFilter(tuner, tuner->name()))) {
    upstream_.push_back(tuner);
    connect(tuner, 0, outermost, card_->tunerVideoInput());
    connect(tuner, 1, outermost, card_->tunerAudioInput());
  }
  upstreamGraph_ = g;
}

void VirtualCrossbar::removeUpstream() {
  auto g = upstreamGraph_.lock();
  auto filters = std::move(upstream_);
  upstream_.clear();
  if (!g) return;
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) g->RemoveFilter(*it);
}

}  // namespace vistrel::platform::devices
