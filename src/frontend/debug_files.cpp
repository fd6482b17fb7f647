// The debugging service's files, every one through the file layer: symbol
// files (given, or found beside a medium or binary), binaries loaded into
// memory, the PC history file and the trace file.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/debug_files.h"
#include "frontend/output_check.h"
#include "frontend/user_file.h"

namespace quibel {

namespace {

// The trace file, written in place as the machine runs: emptied (replaced
// atomically by an empty file) when the trace starts, then appended to, so
// that it can be followed while it grows. Only what was written when a
// failure stops the trace is in it.
class FileTraceSink final : public DebugTraceSink {
  public:
    explicit FileTraceSink(UniqueFd fd) : fd_(std::move(fd)) {}
    FileOutcome write(std::span<const uint8_t> bytes) override {
        return user_file_append(fd_, bytes);
    }

  private:
    UniqueFd fd_;
};

std::string_view as_text(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

FileOutcome debug_text_read(const std::string& path, std::string& out) {
    std::vector<uint8_t> bytes;
    if (FileOutcome r = user_file_read(path, UserFileKind::debug_text, bytes); !r)
        return r;
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
}

// ---------------------------------------------------------------- the service

FileOutcome debugger_symbols_load_file(Debugger& debugger, const std::string& path,
                                       SymbolLoadReport* report) {
    std::vector<uint8_t> bytes;
    if (FileOutcome r = user_file_read(path, UserFileKind::debug_text, bytes); !r)
        return r;
    SymbolLoadReport loaded = debugger.symbols_load(path, as_text(bytes));
    if (report)
        *report = std::move(loaded);
    return {};
}

bool debugger_symbols_load_beside(Debugger& debugger, const std::string& path,
                                  SymbolLoadReport* report, std::string* loaded_from) {
    namespace fs = std::filesystem;
    static constexpr std::array<const char*, 8> suffixes = {".sym", ".SYM", ".map", ".MAP",
                                                            ".lbl", ".LBL", ".txt", ".TXT"};
    const fs::path base = fs::path(path).replace_extension();
    for (const char* suffix : suffixes) {
        fs::path candidate = base;
        candidate += suffix;
        if (candidate == fs::path(path))
            continue;
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec))
            continue;
        std::vector<uint8_t> bytes;
        if (!user_file_read(candidate, UserFileKind::debug_text, bytes))
            continue;
        const bool text = suffix[1] == 't' || suffix[1] == 'T';
        if (text && !symbols_text_parses(as_text(bytes)))
            continue;
        SymbolLoadReport r = debugger.symbols_load(candidate.string(), as_text(bytes));
        if (report)
            *report = std::move(r);
        if (loaded_from)
            *loaded_from = candidate.string();
        return true;
    }
    return false;
}

FileOutcome debugger_load_binary(Debugger& debugger, const std::string& path, uint16_t address) {
    std::vector<uint8_t> bytes;
    if (FileOutcome r = user_file_read(path, UserFileKind::binary, bytes); !r)
        return r;
    debugger.load_bytes(address, bytes);
    debugger_symbols_load_beside(debugger, path);
    return {};
}

FileOutcome debugger_history_write(const Debugger& debugger, const std::string& path,
                                   std::span<const std::filesystem::path> keep) {
    if (FileOutcome r = output_check_inputs(path, keep); !r)
        return r;
    const std::string text = debugger.history_text();
    return user_file_write(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

FileOutcome debugger_trace_start(Debugger& debugger, const std::string& path,
                                 const TraceOptions& options,
                                 std::span<const std::filesystem::path> keep) {
    debugger.trace_stop();
    if (FileOutcome r = output_check_inputs(path, keep); !r)
        return r;
    if (FileOutcome r = user_file_write(path, std::span<const uint8_t>{}); !r)
        return r;
    UniqueFd fd;
    if (FileOutcome r = user_file_open_append(path, fd); !r)
        return r;
    debugger.trace_start(std::make_unique<FileTraceSink>(std::move(fd)), options);
    return {};
}

} // namespace quibel
