// The debugger's files, every one through the file layer: symbol files
// (given, or found beside a medium or binary), binaries loaded into memory,
// the PC history file and the trace file. The debugger itself (core/
// debugger.h) takes and gives their contents as text and bytes.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/debugger.h"
#include "core/file_outcome.h"

namespace quibel {

FileOutcome debugger_symbols_load_file(Debugger& debugger, const std::string& path,
                                       SymbolLoadReport* report = nullptr);
// The symbol file beside a medium or binary just loaded: the first of
// BASE.sym, BASE.map, BASE.lbl (any case of the suffix) that exists, or
// BASE.txt when every line of it parses as a symbol. False when none is
// there; `report` gets what was loaded and the problems, `loaded_from` the
// file.
bool debugger_symbols_load_beside(Debugger& debugger, const std::string& path,
                                  SymbolLoadReport* report = nullptr,
                                  std::string* loaded_from = nullptr);
// A binary file's bytes from `address` on (16-bit wrap), ROM included;
// refused when it passes the 64 KB address space (nothing written). The
// symbols beside it come with it.
FileOutcome debugger_load_binary(Debugger& debugger, const std::string& path, uint16_t address);
// The outputs: never written over a file of `keep` (by any name), as the
// mounted tape's and card's files must not be; Emulator's calls of the same
// names keep the media it has mounted.
// The PC history as one disassembly line each, replaced atomically.
FileOutcome debugger_history_write(const Debugger& debugger, const std::string& path,
                                   std::span<const std::filesystem::path> keep = {});
// The trace: emptied (replaced atomically by an empty file) as it starts,
// then appended to as the machine runs.
FileOutcome debugger_trace_start(Debugger& debugger, const std::string& path,
                                 const TraceOptions& options,
                                 std::span<const std::filesystem::path> keep = {});
// Reads a symbol file or a debugger script as text (a regular file only, at
// most 16 MB).
FileOutcome debug_text_read(const std::string& path, std::string& out);

} // namespace quibel
