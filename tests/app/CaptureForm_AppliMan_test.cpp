#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSignalSpy>

#include "actions/AbstractActions.h"
#include "actions/AppliMan.h"
#include "actions/HelpForm.h"
#include "actions/OBActionList.h"
#include "app/CaptureForm.h"
#include "engine/Tdm.h"
#include "settings/OrbanoPreferences.h"
#include "sources/CamWindows.h"
#include "support/TempRoot.h"

using namespace vistrel::app;
using vistrel::actions::TRect;

namespace {

const QString kIni = QStringLiteral("program/Vistrel.ini");

void startUp(TCaptureForm& form) {
  QSignalSpy finished(&form, &TCaptureForm::deferredStartFinished);
  form.show();
  for (int i = 0; i < 5 && finished.isEmpty(); ++i) QCoreApplication::processEvents();
  ASSERT_EQ(finished.count(), 1);
}

class CaptureFormAppliManTest : public ::testing::Test {
 protected:
  vistrel::testing::TempRoot root;
};

TEST_F(CaptureFormAppliManTest, TheWindowHasItsManagerAndItsMediaTypeAction) {
  TCaptureForm form;
  auto& ia = form.iaNumMediatype();
  EXPECT_EQ(ia.Name(), QStringLiteral("iaNumMediatype"));
  EXPECT_EQ(ia.ScriptName, QStringLiteral("NumMediatype"));
  EXPECT_EQ(ia.Category(), QStringLiteral("Orbano"));
  EXPECT_TRUE(ia.ApplyWhenLoad);
  EXPECT_TRUE(ia.IncludePrefs);
  EXPECT_EQ(ia.DefaultValue, 0);
  EXPECT_EQ(form.obal().Count(), 1);
  EXPECT_EQ(form.am().Count(), 11);
  EXPECT_EQ(form.am().WinControl(), &form);
}

TEST_F(CaptureFormAppliManTest, TheMediaTypeAndTheCameraBoundsSurviveARestart) {
  root.write(kIni, QByteArray());  // portable settings, nothing stored yet
  {
    TCaptureForm form;
    startUp(form);
    EXPECT_EQ(form.iaNumMediatype().Value(), 0);
    // The camcorder windows are the rectangles' windows; their client area is 550 x 85.
    form.camWindows()->Window(1)->setGeometry(20, 600, 550, 85);
    form.camWindows()->Window(2)->setGeometry(40, 700, 550, 85);
    form.dm().FormatIndex = 3;  // the format the user chose on the capture pin
    form.close();
  }
  const QByteArray bytes = root.read(kIni);  // UTF-16
  const QString ini =
      QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  EXPECT_TRUE(ini.contains(QStringLiteral("NumMediatype=3"))) << ini.toStdString();
  EXPECT_TRUE(ini.contains(QStringLiteral("[raCam1]\r\nLeft=20\r\nTop=600\r\nRight=570\r\nBottom=685")))
      << ini.toStdString();
  EXPECT_TRUE(ini.contains(QStringLiteral("[Cam2]\r\nLeft=40\r\nTop=700\r\nRight=590\r\nBottom=785")))
      << ini.toStdString();
  EXPECT_TRUE(ini.contains(QStringLiteral("[FormSave]"))) << ini.toStdString();

  TCaptureForm form;
  startUp(form);
  QWidget* cam1 = form.camWindows()->Window(1);
  QWidget* cam2 = form.camWindows()->Window(2);
  EXPECT_EQ(form.iaNumMediatype().Value(), 3);
  EXPECT_EQ(form.dm().FormatIndex, 3);  // applied when loaded
  EXPECT_EQ(form.am().raCam1->Value(), (TRect{20, 600, 570, 685}));
  EXPECT_EQ(form.am().raCam2->Value(), (TRect{40, 700, 590, 785}));
  const QPoint loaded1 = cam1->geometry().topLeft(), loaded2 = cam2->geometry().topLeft();
  EXPECT_NE(loaded1, QPoint(20, 600));  // loading moves no camera window
  EXPECT_NE(loaded2, QPoint(40, 700));
  form.am().raCam2->Apply();  // applying does
  EXPECT_EQ(cam2->geometry(), QRect(40, 700, 550, 85));
  EXPECT_EQ(cam1->geometry().topLeft(), loaded1);
}

TEST_F(CaptureFormAppliManTest, WithoutCameraWindowsTheDefaultsLieBelowTheMainWindow) {
  root.write(kIni, QByteArray());
  QRect bounds;
  {
    TCaptureForm form;
    startUp(form);
    bounds = form.geometry();
    const TRect expected{bounds.x(), bounds.y() + bounds.height(), bounds.x() + 568,
                         bounds.y() + bounds.height() + 132};
    EXPECT_EQ(form.am().raCam1->Value(), expected);
    EXPECT_EQ(form.am().raCam2->Value(), expected);
    form.close();
  }
  TCaptureForm form;
  startUp(form);
  EXPECT_EQ(form.geometry(), bounds);  // FormSave gives the window its bounds back
}

TEST_F(CaptureFormAppliManTest, TheManagersKeysComeAfterTheMainWindows) {
  TCaptureForm form;
  startUp(form);
  // F1 belongs to a main-window action, which is asked first: the help window stays hidden.
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &f1);
  EXPECT_FALSE(form.am().caHelp->Checked());
  EXPECT_FALSE(form.am().HelpForm()->isVisible());
}

}  // namespace
