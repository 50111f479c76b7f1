// Filter libraries: installed by the registration process, listed by the mapper, used in a graph,
// removed; libraries that crash, hang, fail or do not load leave nothing behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "platform/media/FilterGraph.h"
#include "platform/media/FilterLibraryRegistration.h"
#include "platform/media/FilterMapper.h"
#include "platform/media/LibraryFilter.h"
#include "platform/media/LibraryFilters.h"
#include "platform/media/TestFilters.h"
#include "platform/registry/Registry.h"
#include "support/TempRoot.h"
#include "vistrel/filter.h"

using namespace vistrel::platform::media;
using vistrel::testing::PushSource;
using vistrel::testing::RecordingSink;

namespace {

const GUID kInverter = makeGuid("{5A17E0B1-3C2D-4E5F-8A9B-0C1D2E3F4A5B}");

QString testLibrary(const char* name) {
  return QStringLiteral(VISTREL_TEST_FILTER_LIBRARIES_DIR "/") + QString::fromLatin1(name) +
         QStringLiteral(".so");
}

std::shared_ptr<IPin> pinAt(const std::shared_ptr<IBaseFilter>& f, size_t i) {
  std::shared_ptr<IEnumPins> e;
  f->EnumPins(e);
  return e->all().at(i);
}

bool mapperLists(const GUID& clsid) {
  for (const FilterRegistration& r : FilterMapper::instance()->registrations())
    if (r.clsid == clsid) return true;
  return false;
}

class LibraryFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override { setRegistrationHelper(QStringLiteral(VISTREL_REGSVR_EXECUTABLE)); }
  vistrel::testing::TempRoot root;
};

TEST_F(LibraryFiltersTest, AnInstalledLibraryServesAFilterToAGraphUntilItIsRemoved) {
  const auto installed = runLibraryRegistration(testLibrary("inverter"), LibraryRegistration::Register);
  ASSERT_TRUE(installed.succeeded) << installed.detail.toStdString();

  const auto entries = libraryFilters();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].clsid, kInverter);
  EXPECT_EQ(entries[0].name, QStringLiteral("Vistrel Test Inverter"));
  EXPECT_EQ(entries[0].merit, MERIT_DO_NOT_USE);
  EXPECT_EQ(entries[0].category, CLSID_LegacyAmFilterCategory);
  EXPECT_EQ(entries[0].library, QFileInfo(testLibrary("inverter")).canonicalFilePath());
  ASSERT_EQ(entries[0].pins.size(), 2u);
  EXPECT_EQ(entries[0].pins[1].dir, PINDIR_OUTPUT);
  ASSERT_EQ(entries[0].pins[0].types.size(), 1u);
  EXPECT_EQ(entries[0].pins[0].types[0].subtype, MEDIASUBTYPE_RGB24);
  EXPECT_TRUE(mapperLists(kInverter));

  {
    std::shared_ptr<IBaseFilter> inverter;
    ASSERT_EQ(FilterMapper::instance()->CreateInstance(kInverter, inverter), S_OK);
    auto g = FilterGraph::create();
    auto audio = std::make_shared<PushSource>(std::vector<MediaType>{MediaType::pcm(8000, 1, 8)});
    auto src = std::make_shared<PushSource>(std::vector<MediaType>{MediaType::rgb24(2, 1, UNITS / 25)}, 64);
    auto sink = std::make_shared<RecordingSink>();
    g->AddFilter(audio, "audio");
    g->AddFilter(src, "src");
    g->AddFilter(inverter, "inverter");
    g->AddFilter(sink, "sink");
    // The library's type check is asked: sound is refused, RGB video taken.
    EXPECT_NE(g->ConnectDirect(audio->outPin(), pinAt(inverter, 0), nullptr), S_OK);
    ASSERT_EQ(g->ConnectDirect(src->outPin(), pinAt(inverter, 0), nullptr), S_OK);
    ASSERT_EQ(g->ConnectDirect(pinAt(inverter, 1), sink->inPin(), nullptr), S_OK);
    ASSERT_EQ(g->Run(), S_OK);
    ASSERT_EQ(src->push({1, 2, 3, 0xF0, 0x0F, 0}, 4000), S_OK);
    g->Stop();
    const auto got = sink->received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, (std::vector<uint8_t>{0xFE, 0xFD, 0xFC, 0x0F, 0xF0, 0xFF}));
    EXPECT_EQ(got[0].start, 4000);
  }

  const auto removed = runLibraryRegistration(testLibrary("inverter"), LibraryRegistration::Unregister);
  ASSERT_TRUE(removed.succeeded) << removed.detail.toStdString();
  EXPECT_TRUE(libraryFilters().empty());
  EXPECT_FALSE(mapperLists(kInverter));
  std::shared_ptr<IBaseFilter> gone;
  EXPECT_EQ(FilterMapper::instance()->CreateInstance(kInverter, gone), REGDB_E_CLASSNOTREG);
  using vistrel::platform::registry::Hive;
  EXPECT_FALSE(vistrel::platform::registry::keyExists(Hive::ClassesRoot, "CLSID\\" + kInverter.toString()));
}

TEST_F(LibraryFiltersTest, ALibraryThatMisbehavesInstallsNothingAndTheCallerLivesOn) {
  root.write(QStringLiteral("notes.so"), "not a library at all\n");
  QDir(root.path()).mkdir(QStringLiteral("folder.so"));
  root.write(QStringLiteral("locked.so"),
             "\x7f"
             "ELF");
  QFile(root.file(QStringLiteral("locked.so"))).setPermissions({});
  QFile huge(root.file(QStringLiteral("huge.so")));  // 4 GiB, sparse
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(4) << 30));
  huge.close();
  struct Case {
    QString file;
    LibraryRegistration action;
    int timeoutMs;
  };
  const Case cases[] = {
      {testLibrary("crash"), LibraryRegistration::Register, kRegistrationTimeoutMs},
      {testLibrary("hang"), LibraryRegistration::Register, 1500},
      {testLibrary("failing"), LibraryRegistration::Register, kRegistrationTimeoutMs},
      {testLibrary("noexport"), LibraryRegistration::Register, kRegistrationTimeoutMs},
      {testLibrary("noexport"), LibraryRegistration::Unregister, kRegistrationTimeoutMs},
      {root.file(QStringLiteral("notes.so")), LibraryRegistration::Register, kRegistrationTimeoutMs},
      {root.file(QStringLiteral("folder.so")), LibraryRegistration::Register, kRegistrationTimeoutMs},
      {root.file(QStringLiteral("missing.so")), LibraryRegistration::Register, kRegistrationTimeoutMs},
      {root.file(QStringLiteral("locked.so")), LibraryRegistration::Register, kRegistrationTimeoutMs},
      {root.file(QStringLiteral("huge.so")), LibraryRegistration::Register, kRegistrationTimeoutMs},
  };
  qputenv("LD_LIBRARY_PATH", "/opt/somewhere");
  for (const Case& c : cases) {
    const auto result = runLibraryRegistration(c.file, c.action, c.timeoutMs);
    EXPECT_FALSE(result.succeeded) << c.file.toStdString();
    EXPECT_FALSE(result.detail.isEmpty()) << c.file.toStdString();
    EXPECT_TRUE(libraryFilters().empty()) << c.file.toStdString();
    EXPECT_EQ(qgetenv("LD_LIBRARY_PATH"), "/opt/somewhere") << c.file.toStdString();
  }
  qunsetenv("LD_LIBRARY_PATH");
}

TEST_F(LibraryFiltersTest, TheLibrarysFolderIsOnTheSearchPathOfTheRegistrationOnly) {
  qunsetenv("LD_LIBRARY_PATH");
  // Without its folder on the search path the library does not even load.
  QProcess direct;
  direct.start(QStringLiteral(VISTREL_REGSVR_EXECUTABLE),
               {QStringLiteral("register"), testLibrary("neighbour")});
  ASSERT_TRUE(direct.waitForFinished(60000));
  EXPECT_EQ(direct.exitCode(), 3) << direct.readAllStandardError().toStdString();

  const auto result = runLibraryRegistration(testLibrary("neighbour"), LibraryRegistration::Register);
  EXPECT_TRUE(result.succeeded) << result.detail.toStdString();
  EXPECT_EQ(libraryFilters().size(), 1u);
  EXPECT_FALSE(qEnvironmentVariableIsSet("LD_LIBRARY_PATH"));
}

TEST_F(LibraryFiltersTest, RegistrationsReadBackAndDamagedOnesAreSkipped) {
  using vistrel::platform::registry::Hive;
  namespace registry = vistrel::platform::registry;
  LibraryFilterEntry a;
  a.clsid = makeGuid("{11111111-2222-3333-4444-555555555555}");
  a.name = QStringLiteral("Égaliseur");
  a.merit = MERIT_UNLIKELY;
  a.category = CLSID_VideoCompressorCategory;
  a.library = root.file(QStringLiteral("gone.so"));
  for (int i = 0; i < 11; ++i)
    a.pins.push_back(
        RegFilterPin{i % 2 ? PINDIR_OUTPUT : PINDIR_INPUT, i == 10, {{MEDIATYPE_Video, GUID_NULL}}, {}});
  LibraryFilterEntry b = a;
  b.clsid = makeGuid("{66666666-2222-3333-4444-555555555555}");
  b.category = CLSID_LegacyAmFilterCategory;
  ASSERT_TRUE(writeLibraryFilters({a, b}));
  registry::setValue(
      Hive::ClassesRoot,
      "CLSID\\" + CLSID_LegacyAmFilterCategory.toString() + "\\Instance\\" + b.clsid.toString() + "\\Pin 3",
      QStringLiteral("Types"), registry::stringValue(QStringLiteral("{bad} {types}")));

  const auto entries = libraryFilters();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, a.name);
  EXPECT_EQ(entries[0].category, CLSID_VideoCompressorCategory);
  ASSERT_EQ(entries[0].pins.size(), 11u);
  EXPECT_TRUE(entries[0].pins[10].rendered);
  EXPECT_EQ(entries[0].pins[9].dir, PINDIR_OUTPUT);
  EXPECT_EQ(FilterMapper::instance()->registrations(CLSID_VideoCompressorCategory).back().name, a.name);

  // Its library is gone: creating it fails, nothing more.
  std::shared_ptr<IBaseFilter> filter;
  EXPECT_EQ(FilterMapper::instance()->CreateInstance(a.clsid, filter), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(filter, nullptr);

  // Outside a registration a library cannot register anything.
  const vt_filter_registration none{};
  EXPECT_EQ(programFilterHost()->register_filter(&none), VT_E_UNEXPECTED);
  EXPECT_EQ(programFilterHost()->unregister_filter("{11111111-2222-3333-4444-555555555555}"),
            VT_E_UNEXPECTED);

  ASSERT_TRUE(removeLibraryFilters({a.clsid, b.clsid}));
  EXPECT_TRUE(libraryFilters().empty());
  EXPECT_TRUE(registry::subkeyNames(Hive::ClassesRoot,
                                    "CLSID\\" + CLSID_LegacyAmFilterCategory.toString() + "\\Instance")
                  .isEmpty());
}

}  // namespace
