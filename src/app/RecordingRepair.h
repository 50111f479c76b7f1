#pragma once
// Completing the files of a recording that the program never finished (found by the journal at
// the next start): the video or sound file, whatever its format (AVI, WAV, ASF; MPEG streams need
// nothing), then its scene file, and the frame rate of an image-by-image film. Files of another
// kind than a recording are left as they are.

#include <QString>
#include <QStringList>
#include <vector>

#include "app/RecordingJournal.h"
#include "platform/media/RandomAccessBytes.h"

namespace vistrel::app {

struct TRepairResult {
  enum class Outcome {
    Repaired,       // completed
    AlreadyWhole,   // nothing to do (the program ended after finishing it)
    Gone,           // no longer there (moved or deleted by the user)
    NotARecording,  // not a file the program writes: left as it was
    Failed,         // could not be completed (read-only, disk full): as much as could be
  };
  Outcome outcome = Outcome::NotARecording;
  QString why;
  int32_t videoFrames = -1;  // frames of the repaired video, -1 when not known
};

// The bytes of a recording file, whatever its format (any bytes at all: a fuzzer's too).
TRepairResult RepairRecordingBytes(platform::media::RandomAccessBytes& bytes);

// The files the journal names: the recording first, then its scene file. Returns the result for
// the recording (the scene file's is not reported: it goes with its video).
TRepairResult RepairRecording(const TJournalEntry& entry);

// The one message that tells, at the start, which files were completed and which could not be
// (each with its reason).
QString RepairedRecordingsText(const QStringList& repaired, const QStringList& failed);

}  // namespace vistrel::app
