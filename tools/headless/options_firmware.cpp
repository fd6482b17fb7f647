// --firmware-list: which firmware images the run would use, and in what
// state, without starting the machine.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "checked_output.h"
#include "headless.h"

namespace quibel::headless {

namespace {

int opt_firmware_list(Context& ctx, ArgList) {
    std::vector<std::filesystem::path> folders;
    if (!ctx.firmware_dir.empty())
        folders.emplace_back(ctx.firmware_dir);
    // The configuration given so far decides which images are needed.
    ctx.emu().configure(ctx.config);
    tools::out_write(ctx.emu().firmware_report(folders));
    return STATUS_OK;
}

const OptionRegistrar firmware_list_option{
    {"--firmware-list", 0, "", "print each firmware image's state (file, SHA-1, known name)",
     OptionKind::configuration, opt_firmware_list}};

} // namespace

} // namespace quibel::headless
