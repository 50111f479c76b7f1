#pragma once
// The journal of the recording being written, kept in the configuration folder so that the next
// start finds a recording that the program never finished (it was killed, crashed, or the power
// went) and completes it. A journal file names the files of one recording (the video or sound
// file, its scene file) with what their completion needs; it exists from just before the graph
// runs until the files are finished, and is replaced atomically (written, then renamed).
//
// Each journal has a lock file held (flock) by its process while the journal exists: a journal
// whose lock can be taken belongs to a process that is gone. Two programs running at once thus
// never complete each other's recordings.
//
// User-interface thread only.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vistrel::app {

struct TJournalEntry {
  QString Path;          // the recording's file
  uint8_t Format = 0;    // its capture format code
  QString ScenePath;     // its scene file, empty without one
  double Framerate = 0;  // frames per second of an image-by-image film (0 for other formats)
  friend bool operator==(const TJournalEntry&, const TJournalEntry&) = default;
};

// The journal's text and its reading. Reading takes any bytes: lines it cannot read are
// skipped, and a path that is empty or not absolute is never returned.
QByteArray WriteJournal(const std::vector<TJournalEntry>& entries);
std::vector<TJournalEntry> ReadJournal(const QByteArray& bytes);

class TRecordingJournal {
 public:
  // The journals live in `folder` (created when missing).
  explicit TRecordingJournal(QString folder);
  ~TRecordingJournal();
  TRecordingJournal(const TRecordingJournal&) = delete;
  TRecordingJournal& operator=(const TRecordingJournal&) = delete;

  // A recording begins into these files (a cut replaces the previous entry). False when the
  // journal cannot be written (a read-only configuration folder): the recording goes on without.
  bool Begin(const TJournalEntry& entry);
  // The recording's files are finished: the journal goes.
  void End();
  bool Active() const { return lockFd_ >= 0; }

  // The entries of the journals that processes now gone left in `folder`; those journals are
  // removed. A damaged journal gives what can be read of it.
  static std::vector<TJournalEntry> TakeOrphans(const QString& folder);

 private:
  QString folder_, name_;
  int lockFd_ = -1;
};

}  // namespace vistrel::app
