#pragma once
// Completing an AVI file that the AVI writer left unfinished (the program was killed, crashed or
// lost its power while recording): the file is read chunk by chunk up to the last whole one,
// whatever its headers say, then the writer takes it up again and closes it as it would have,
// with its indexes and final headers. Only files of the writer's own layout are touched.
//
// Works on any bytes (RandomAccessBytes), damaged ones included: every size read is checked
// against what is there, nothing is trusted, nothing is read or written out of bounds.

#include <QString>
#include <optional>

#include "platform/media/RandomAccessBytes.h"
#include "platform/media/avi/AviWriter.h"

namespace vistrel::platform::media::avi {

struct AviRepairReport {
  enum class Outcome {
    Repaired,      // completed in place
    AlreadyWhole,  // closed properly already: left as it was
    NotOurs,       // not an AVI file of the writer's layout: left as it was
    WriteFailed,   // completing it failed (disk full, read-only): what could be written was
  };
  Outcome outcome = Outcome::NotOurs;
  QString why;
  uint32_t videoFrames = 0;  // chunks of the first picture stream, empty ones included
  double seconds = 0;        // length of the first picture stream, else of the first sound stream
};

// What an unfinished file of the writer's layout holds; nullopt (with `why`) for other bytes.
// `whole` tells whether the file was closed properly.
std::optional<AviWriter::FoundFile> findAviContents(RandomAccessBytes& bytes, QString* why = nullptr,
                                                    bool* whole = nullptr);

AviRepairReport repairAvi(RandomAccessBytes& bytes);

}  // namespace vistrel::platform::media::avi
