// A scheduled recording as a user sets one up: the program's windows on virtual devices in a
// temporary root, on the computer's own clock; the test opens the scheduling panel with its key,
// types the start and end into the panel's fields, presses "Prog", and lets the program record a
// few seconds by itself.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>

#include "actions/RaccourcisForm.h"
#include "app/CaptureForm.h"
#include "app/Plaque.h"
#include "app/ProgrammerFrame.h"
#include "app/SessionFiles.h"
#include "app/SourcesFrame.h"
#include "engine/Tdm.h"
#include "platform/devices/VirtualDevices.h"
#include "platform/ui/MessageBoxes.h"
#include "support/MediaProbe.h"
#include "support/TempRoot.h"
#include "support/WaitFor.h"

using namespace vistrel;
using vistrel::testing::waitFor;

namespace {

// Types `text` over what the field holds, as a user selecting it and typing would.
void typeInto(QAbstractSpinBox* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Tab);
}

TEST(ScheduledRecording, TheScheduleTypedIntoThePanelRecordsByItself) {
  vistrel::testing::TempRoot root;
  root.write(QStringLiteral("devices.txt"), "camera Test Camera\nmicrophone Test Micro\n");
  qputenv("VISTREL_DEVICES", root.file(QStringLiteral("devices.txt")).toLocal8Bit());
  platform::devices::VirtualDevices::instance().rescan();
  auto* answers = static_cast<platform::ui::ScriptedMessageBoxes*>(
      platform::ui::setMessageBoxService(std::make_unique<platform::ui::ScriptedMessageBoxes>()));
  {
    auto form = std::make_unique<app::TCaptureForm>();
    auto dm = std::make_unique<engine::Tdm>();
    form->setDm(dm.get());
    auto plaque = std::make_unique<app::Tplaque>(form.get());
    form->setPlaque(plaque.get());
    auto raccourcis = std::make_unique<actions::TRaccourcisForm>();
    form->setRaccourcis(raccourcis.get());
    form->show();
    ASSERT_TRUE(waitFor([&] { return form->deferredStartDone(); }));
    ASSERT_TRUE(form->currentVideo());

    QTest::keyClick(form->windowHandle(), Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(form->shownPanel(), 2);
    app::TProgrammerFrame& panel = *form->programmerFrame();
    ASSERT_TRUE(panel.isVisible());

    // Three seconds from the next whole second, for three seconds; typed in full, dates included.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = now.addMSecs(4000 - now.time().msec());
    const QDateTime end = start.addSecs(3);
    const auto two = [](int v) { return QString::asprintf("%.2d", v); };
    typeInto(panel.DateEdit1, start.toString(QStringLiteral("dd/MM/yyyy")));
    typeInto(panel.RxSpinEdit1, two(start.time().hour()));
    typeInto(panel.RxSpinEdit2, two(start.time().minute()));
    typeInto(panel.RxSpinEdit3, two(start.time().second()));
    typeInto(panel.DateEdit2, end.toString(QStringLiteral("dd/MM/yyyy")));
    typeInto(panel.RxSpinEdit4, two(end.time().hour()));
    typeInto(panel.RxSpinEdit5, two(end.time().minute()));
    typeInto(panel.RxSpinEdit6, two(end.time().second()));
    ASSERT_EQ(panel.Debut(), start);
    ASSERT_EQ(panel.Fin(), end);

    QTest::mouseClick(panel.ProgBtn, Qt::LeftButton);
    ASSERT_EQ(form->etat(), app::etatProgAttente);
    EXPECT_EQ(panel.ProgBtn->text(), "Stop Prog");
    EXPECT_TRUE(answers->asked().empty());

    ASSERT_TRUE(waitFor([&] { return form->etat() == app::etatProgCapture; }, 15000));
    EXPECT_GE(QDateTime::currentDateTime(), start);
    const QString file = form->recordingFileName();
    ASSERT_TRUE(waitFor([&] { return form->etat() == app::etatPreview; }, 15000));
    EXPECT_GE(QDateTime::currentDateTime(), end);
    EXPECT_EQ(panel.ProgBtn->text(), "Prog");
    ASSERT_EQ(form->sessionFiles().Count(), 1);
    EXPECT_EQ(form->sessionFiles().Item(0).Path, file);

    const auto probed = vistrel::testing::probeMedia(file);
    ASSERT_TRUE(probed.opened) << file.toStdString();
    EXPECT_GT(probed.durationSeconds, 2.4);
    EXPECT_LT(probed.durationSeconds, 3.5);
    bool video = false, sound = false;
    for (const auto& stream : probed.streams) {
      video = video || (stream.type == AVMEDIA_TYPE_VIDEO && stream.packets > 25);
      sound = sound || (stream.type == AVMEDIA_TYPE_AUDIO && stream.packets > 0);
    }
    EXPECT_TRUE(video);
    EXPECT_TRUE(sound);
    EXPECT_TRUE(answers->asked().empty());
    raccourcis.reset();
    plaque.reset();
    form.reset();
  }
  platform::ui::setMessageBoxService(nullptr);
  qputenv("VISTREL_DEVICES", "none");
  platform::devices::VirtualDevices::instance().rescan();
}

}  // namespace
