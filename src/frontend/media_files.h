// What the frontend knows of the media's files, beside the machine's tape
// deck and SD controller (which hold the images and know no path).
#pragma once

#include "frontend/library.h"

#include <string>

#include "core/file_outcome.h"

namespace quibel {

struct MediaFiles {
    std::string tape_path; // K7 file or WAV recording; empty when nothing is mounted
    // Why the tape's file is never written (a snapshot named a file that is
    // not a K7 the user chose, or one that changed since): the tape is read
    // only (TapeState::writes_refused) and its write-back fails with this
    // reason until "Save tape as K7" gives it a file. Ok for every other
    // tape.
    FileOutcome tape_refused;
    // The settings' tape that a hard reset could not find (a drive not
    // plugged in): warned once, kept for the settings file and tried again
    // at the next hard reset, until another tape is loaded or it is found.
    std::string tape_missing_path;
    std::string sd_path; // the .sd file; empty when no card
    // The settings' card that a hard reset could not find: as
    // tape_missing_path.
    std::string sd_missing_path;
};

} // namespace quibel
