#include "machine/firmware.h"

#include "machine/system.h"

namespace quibel {

std::vector<std::filesystem::path> firmware_default_folders(const std::filesystem::path&) {
    return {};
}
bool firmware_load(System&, std::span<const std::filesystem::path>) {
    return false;
}
bool firmware_load_default(System&) {
    return false;
}

} // namespace quibel
