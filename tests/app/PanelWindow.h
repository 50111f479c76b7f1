#pragma once
// A main window started on a virtual camera and microphone in a temporary root, with its
// shortcuts window, scripted message-box answers and a desktop that only records what is asked
// of it: the fixture of the session list, help and about panel tests.

#include <gtest/gtest.h>

#include <memory>

#include "actions/RaccourcisForm.h"
#include "app/CaptureForm.h"
#include "engine/Tdm.h"
#include "platform/devices/VirtualDevices.h"
#include "platform/media/FilterLibraryRegistration.h"
#include "platform/shell/Desktop.h"
#include "platform/ui/MessageBoxes.h"
#include "support/TempRoot.h"
#include "support/WaitFor.h"

namespace vistrel::testing {

class PanelWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.write(QStringLiteral("devices.txt"), "camera Camera A\nmicrophone Micro\n");
    qputenv("VISTREL_DEVICES", root.file(QStringLiteral("devices.txt")).toLocal8Bit());
    platform::devices::VirtualDevices::instance().rescan();
    answers = static_cast<platform::ui::ScriptedMessageBoxes*>(
        platform::ui::setMessageBoxService(std::make_unique<platform::ui::ScriptedMessageBoxes>()));
    desktop = static_cast<platform::shell::RecordingDesktop*>(
        platform::shell::setDesktopService(std::make_unique<platform::shell::RecordingDesktop>()));
    platform::media::setRegistrationHelper(QStringLiteral(VISTREL_REGSVR_EXECUTABLE));
    form = std::make_unique<app::TCaptureForm>();
    dm = std::make_unique<engine::Tdm>();
    form->setDm(dm.get());
    raccourcis = std::make_unique<actions::TRaccourcisForm>();
    form->setRaccourcis(raccourcis.get());
    form->show();
    ASSERT_TRUE(waitFor([&] { return form->deferredStartDone(); }));
  }
  void TearDown() override {
    raccourcis.reset();
    form.reset();
    dm.reset();
    qputenv("VISTREL_DEVICES", "none");
    platform::devices::VirtualDevices::instance().rescan();
    platform::ui::setMessageBoxService(nullptr);
    platform::shell::setDesktopService(nullptr);
  }
  // What was asked, in order.
  QStringList asked() const {
    QStringList texts;
    for (const auto& q : answers->asked()) texts << q.text;
    return texts;
  }

  TempRoot root;
  platform::ui::ScriptedMessageBoxes* answers = nullptr;
  platform::shell::RecordingDesktop* desktop = nullptr;
  std::unique_ptr<app::TCaptureForm> form;
  std::unique_ptr<engine::Tdm> dm;
  std::unique_ptr<actions::TRaccourcisForm> raccourcis;
};

}  // namespace vistrel::testing
