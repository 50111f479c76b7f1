// The journal of the recording being written: what it holds, how a later start tells a journal
// of a process still recording from one left by a process that is gone, and damaged journals.
#include "app/RecordingJournal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "support/TempRoot.h"

namespace vistrel::app {
namespace {

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files); }

TEST(RecordingJournal, EntriesReadBackWhatWasWritten) {
  const std::vector<TJournalEntry> entries = {
      {QStringLiteral("/home/u/Vidéos/capture 1.avi"), 8, QStringLiteral("/home/u/Vidéos/capture 1.scn"),
       18.5},
      {QStringLiteral("/tmp/odd\tname\nwith\\escapes.wav"), 11, {}, 0},
  };
  EXPECT_EQ(ReadJournal(WriteJournal(entries)), entries);
}

TEST(RecordingJournal, DamagedJournalsGiveWhatCanBeRead) {
  const QByteArray good = WriteJournal({{QStringLiteral("/v/a.avi"), 5, {}, 0}});
  struct Case {
    const char* name;
    QByteArray bytes;
    size_t entries;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"no magic line", good.mid(good.indexOf('\n') + 1), 0},
      {"cut in the middle of its line", good.left(good.size() - 4), 0},
      {"a relative path", "vistrel-journal 1\nfile\t5\t0\t../a.avi\t\n", 0},
      {"an absurd format", "vistrel-journal 1\nfile\t999\t0\t/a.avi\t\n", 0},
      {"an absurd rate", "vistrel-journal 1\nfile\t8\tnan\t/a.avi\t\n", 0},
      {"a line too short", "vistrel-journal 1\nfile\t8\n", 0},
      {"binary garbage", QByteArray("vistrel-journal 1\n") + QByteArray(300, '\xFF') + "\n" + good, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadJournal(c.bytes).size(), c.entries);
  }
}

TEST(RecordingJournal, BeginAndEndLeaveNothingBehind) {
  testing::TempRoot root;
  const QString folder = root.file(QStringLiteral("config"));
  TRecordingJournal journal(folder);
  ASSERT_TRUE(journal.Begin({QStringLiteral("/v/a.avi"), 5, {}, 0}));
  EXPECT_EQ(filesIn(folder).size(), 2u);  // the journal and its lock
  // A cut: the next file replaces the entry.
  ASSERT_TRUE(journal.Begin({QStringLiteral("/v/b.avi"), 5, {}, 0}));
  // Held by this process: another start leaves it alone.
  EXPECT_TRUE(TRecordingJournal::TakeOrphans(folder).empty());
  EXPECT_EQ(filesIn(folder).size(), 2u);
  journal.End();
  EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST(RecordingJournal, AJournalOfAProcessThatIsGoneIsTakenOnce) {
  testing::TempRoot root;
  const QString folder = root.file(QStringLiteral("config"));
  // A child process begins a recording and dies without ending it (as a kill would end it).
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TRecordingJournal journal(folder);
    const bool begun = journal.Begin({QStringLiteral("/v/left.avi"), 9, QStringLiteral("/v/left.scn"), 0});
    ::_exit(begun ? 0 : 1);  // no destructor: the journal stays
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto orphans = TRecordingJournal::TakeOrphans(folder);
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_EQ(orphans[0].Path, QStringLiteral("/v/left.avi"));
  EXPECT_EQ(orphans[0].ScenePath, QStringLiteral("/v/left.scn"));
  EXPECT_EQ(orphans[0].Format, 9);
  EXPECT_TRUE(filesIn(folder).isEmpty());
  EXPECT_TRUE(TRecordingJournal::TakeOrphans(folder).empty());
}

TEST(RecordingJournal, AFolderThatCannotBeWrittenRefusesTheJournalQuietly) {
  testing::TempRoot root;
  root.write(QStringLiteral("config"), "a file where the folder should be");
  TRecordingJournal journal(root.file(QStringLiteral("config/vistrel")));
  EXPECT_FALSE(journal.Begin({QStringLiteral("/v/a.avi"), 5, {}, 0}));
  EXPECT_FALSE(journal.Active());
  journal.End();
  EXPECT_TRUE(TRecordingJournal::TakeOrphans(root.file(QStringLiteral("config/vistrel"))).empty());
}

}  // namespace
}  // namespace vistrel::app
