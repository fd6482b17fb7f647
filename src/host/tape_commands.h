// The tape conversions of the desktop program: the tape saved as a K7
// image or exported as a WAV recording, a WAV recording imported, a BASIC
// program (of the tape or in memory) exported as text, and a listing
// imported as a K7 recording.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace quibel {

class MainWindow;

// Each command chooses its files in dialogs, then calls the part below
// that acts on them (and warns of failures).
bool host_tape_save_k7_to(MainWindow& main, const std::string& path);
bool host_tape_export_wav_to(MainWindow& main, const std::string& path);

// A BASIC program "Export program as text" offers.
struct ProgramSource {
    QString label;                // the recording's name, or "Program in memory"
    std::vector<uint8_t> program; // as stored from 0x49FC
    std::string name;             // proposed file name, without extension
};
// The BASIC recordings of the tape, then the program in memory when there is one.
std::vector<ProgramSource> host_program_sources(MainWindow& main);
bool host_program_export_text_to(MainWindow& main, const ProgramSource& source,
                                 const std::string& path);
// The listing at `listing` as a BASIC recording named `name` (capitals,
// six characters), appended to the K7 image `k7` (created when new), which
// is then mounted. Errors of the listing name their line and column.
bool host_text_import_tape_files(MainWindow& main, const std::string& listing, const QString& name,
                                 const std::string& k7);

// File > "Save tape as K7...": the file chosen becomes the tape's.
void host_tape_save_k7(MainWindow& main);
// Tape unit > "Export as WAV...": the signal BASIC writes, 44.1 kHz 16-bit.
void host_tape_export_wav(MainWindow& main);
// Tape unit > "Import WAV...": decoded and mounted read only, as File > Open.
void host_tape_import_wav(MainWindow& main);
// File > "Export program as text...": a BASIC recording of the tape or the
// program in memory, chosen when there are several, as a UTF-8 listing.
void host_program_export_text(MainWindow& main);
// File > "Import text as tape...": a listing made into a BASIC recording,
// appended to the K7 image chosen (created when new), which is mounted.
void host_text_import_tape(MainWindow& main);

} // namespace quibel
