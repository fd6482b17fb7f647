// --firmware-list: which firmware images the run would use, and in what
// state, without starting the machine.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "headless.h"
#include "machine/firmware.h"
#include "machine/firmware_id.h"

namespace quibel::headless {

namespace {

int opt_firmware_list(Context& ctx, ArgList) {
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;
    if (ctx.firmware_dir.empty()) {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        folders = firmware_default_folders(ec ? fs::path(".") : cwd);
    } else {
        folders.emplace_back(ctx.firmware_dir);
    }
    const FirmwareReport report = firmware_survey(ctx.sys().settings, folders);
    std::fputs(firmware_report_text(report, folders).c_str(), stdout);
    return STATUS_OK;
}

const OptionRegistrar firmware_list_option{
    {"--firmware-list", 0, "", "print each firmware image's state (file, SHA-1, known name)",
     OptionKind::configuration, opt_firmware_list}};

} // namespace

} // namespace quibel::headless
