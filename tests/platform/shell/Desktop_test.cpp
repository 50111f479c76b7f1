#include "platform/shell/Desktop.h"

#include <gtest/gtest.h>

#include <QFile>

#include "support/TempRoot.h"
#include "support/WaitFor.h"

using namespace vistrel::platform::shell;

namespace {

TEST(Desktop, UnderARedirectedRootRequestsAreOnlyRecorded) {
  vistrel::testing::TempRoot root;
  standInDesktop().clear();
  const QString started = root.file(QStringLiteral("started"));
  root.write(QStringLiteral("program.sh"), "#!/bin/sh\necho started > '" + started.toUtf8() + "'\n");
  QFile(root.file(QStringLiteral("program.sh"))).setPermissions(QFile::ReadOwner | QFile::ExeOwner);

  EXPECT_TRUE(openWithDefaultApplication(QStringLiteral("https://www.linuxtv.org/wiki/")));
  EXPECT_TRUE(showInFolder(QStringLiteral("/videos/Video_0.avi")));
  EXPECT_TRUE(startProgram(root.file(QStringLiteral("program.sh")), {QStringLiteral("a b")}));
  const std::vector<DesktopRequest> expected{
      {DesktopRequestKind::Open, QStringLiteral("https://www.linuxtv.org/wiki/"), {}},
      {DesktopRequestKind::ShowInFolder, QStringLiteral("/videos/Video_0.avi"), {}},
      {DesktopRequestKind::StartProgram, root.file(QStringLiteral("program.sh")), {QStringLiteral("a b")}}};
  EXPECT_EQ(standInDesktop().requests(), expected);
  EXPECT_FALSE(QFile::exists(started));

  // A service installed by a test takes the requests instead.
  auto* watched = static_cast<RecordingDesktop*>(setDesktopService(std::make_unique<RecordingDesktop>()));
  openWithDefaultApplication(QStringLiteral("/videos"));
  EXPECT_EQ(watched->requests().size(), 1u);
  EXPECT_EQ(standInDesktop().requests().size(), 3u);
  setDesktopService(nullptr);
  standInDesktop().clear();
}

TEST(Desktop, TheSystemStartsAProgramWithEachArgumentWhole) {
  vistrel::testing::TempRoot root;
  const QString out = root.file(QStringLiteral("arguments.txt"));
  root.write(QStringLiteral("kronel.sh"), "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" +
                                              out.toUtf8() + ".part'\nmv '" + out.toUtf8() + ".part' '" +
                                              out.toUtf8() + "'\n");
  QFile(root.file(QStringLiteral("kronel.sh"))).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  SystemDesktop desktop;
  ASSERT_TRUE(desktop.startProgram(root.file(QStringLiteral("kronel.sh")),
                                   {QStringLiteral("/v/Video 1.avi"), QStringLiteral("/v/\"quoted\".avi")}));
  ASSERT_TRUE(vistrel::testing::waitFor([&] { return QFile::exists(out); }));
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "[/v/Video 1.avi]\n[/v/\"quoted\".avi]\n");
  EXPECT_FALSE(desktop.startProgram(QString(), {}));
  EXPECT_FALSE(desktop.startProgram(root.file(QStringLiteral("missing")), {}));
}

}  // namespace
