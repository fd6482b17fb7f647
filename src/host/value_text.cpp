/*
 * Turns the emulator's numbers and names into short display strings. Numbers go through snprintf
 * into small stack buffers, while names are joined as std::string, so a long name is not cut. The
 * functions share no state and need no order of calls.
 */
#include "host/value_text.h"

#include <cstdio>

namespace quibel {

std::string tape_list_line(const TapeListEntry& entry) {
    char head[16];
    std::snprintf(head, sizeof head, "%04d : ", int(entry.offset / 500));
    char type[8];
    std::snprintf(type, sizeof type, "\t%02x", unsigned(entry.type));
    return head + entry.name + type;
}

std::string media_status_text(Media media, const MediaStatus& status) {
    if (!status.mounted)
        return {};
    const bool tape = media == Media::tape;
    const int32_t block = tape ? TAPE_BLOCK : SD_COUNTER_BLOCK;
    char head[32];
    std::snprintf(head, sizeof head, "%04d/%04d %s", int(status.position / block),
                  int(status.length / block),
                  !tape              ? ""
                  : status.read_only ? "(R) "
                                     : "(W) ");
    return head + status.name;
}

std::string tape_counter_text(int32_t counter) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", int(counter));
    return text;
}

// The format is searched, not given to printf, so a text lacking a placeholder passes through
// unchanged. The name goes in last: a "%02x" inside it stays as it is.
std::string key_in_use_question(std::string_view format, uint8_t code, std::string_view name) {
    std::string out(format);
    if (const size_t at = out.find("%02x"); at != std::string::npos) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", unsigned(code));
        out.replace(at, 4, hex);
    }
    if (const size_t at = out.find("%s"); at != std::string::npos)
        out.replace(at, 2, name);
    return out;
}

} // namespace quibel
