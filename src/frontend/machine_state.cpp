// The machine as bytes: the core's state image inside the frontend's
// section.
#include "frontend/machine_state.h"

#include <cstring>
#include <string>

#include "core/state.h"
#include "core/tape_deck.h"
#include "frontend/frontend_system.h"

namespace quibel {

namespace {

constexpr uint8_t MAGIC[8] = {'Q', 'U', 'I', 'B', 'S', 'T', 'A', 'T'};
// The frontend section's layout; images of earlier builds (the snapshot's
// bytes then the records it left out) carry another word here.
constexpr uint32_t FRONTEND_LAYOUT = 0x51460003;
// A tape path longer than any the system takes is no path.
constexpr uint32_t PATH_MAX_BYTES = 65536;
// 8 + 4 + 4 = 16 bytes: the mark, the layout word and the core image's size. The core's image
// starts at this offset.
constexpr size_t HEADER_SIZE = sizeof MAGIC + 4 + 4;
// A field added to the run state stops the build here: save it below.
static_assert(sizeof(RunState) == 16, "a field of RunState: put it in the state image");

// Appends the low `bytes` bytes of `v`, lowest first whatever the host's byte order: 0x0102 in 4
// bytes gives 02 01 00 00. `bytes` is at most 8, the width of `v`.
void put(std::vector<uint8_t>& out, uint64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A cursor over the image that checks each read against what is left. `at_` must never pass the
// end, or the unsigned subtraction in the checks would wrap and let a read run outside; the caller
// therefore starts it at an offset known to lie inside the image.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> in, size_t at) : in_(in), at_(at) {}
    bool get(uint64_t& v, size_t bytes) {
        if (in_.size() - at_ < bytes)
            return false;
        v = 0;
        for (size_t i = 0; i < bytes; ++i)
            v |= uint64_t(in_[at_ + i]) << (8 * i);
        at_ += bytes;
        return true;
    }
    // An empty span means either too few bytes or n = 0, so callers compare the span's size with
    // the size they asked for.
    std::span<const uint8_t> take(size_t n) {
        if (in_.size() - at_ < n)
            return {};
        std::span<const uint8_t> s = in_.subspan(at_, n);
        at_ += n;
        return s;
    }
    size_t position() const { return at_; }
    bool at_end() const { return at_ == in_.size(); }

  private:
    std::span<const uint8_t> in_;
    size_t at_;
};

// The frontend's part, read whole before anything changes.
struct FrontendPart {
    RunState run;
    std::string tape_path;
    FileOutcome tape_refused;
};

// Reads the fields in the order and widths machine_state_save writes them; change both together.
// They take 38 bytes besides the path, so a 12-character path makes a section of 50 bytes.
FileOutcome frontend_part_read(Reader& r, FrontendPart& part, size_t image_size) {
    uint64_t samples = 0, countdown = 0, paused = 0, path_size = 0;
    uint64_t error = 0, sys_errno = 0, size = 0, limit = 0;
    if (!r.get(samples, 8) || !r.get(countdown, 4) || !r.get(paused, 1) || !r.get(path_size, 4))
        return file_outcome(FileError::wrong_size, int64_t(image_size));
    if (paused > 1 || path_size > PATH_MAX_BYTES)
        return file_outcome(FileError::bad_content, int64_t(r.position()));
    const std::span<const uint8_t> path = r.take(size_t(path_size));
    // The section must end exactly at the image's end: bytes left over are refused just as missing
    // ones are.
    if (path.size() != path_size || !r.get(error, 1) || !r.get(sys_errno, 4) || !r.get(size, 8) ||
        !r.get(limit, 8) || !r.at_end())
        return file_outcome(FileError::wrong_size, int64_t(image_size));
    // Checked before the cast below, so that no number above the enum's `other` becomes a
    // FileError.
    if (error > uint64_t(FileError::other))
        return file_outcome(FileError::bad_content, int64_t(r.position()));
    part.run.samples_run = samples;
    // Back through 32 bits to recover the sign: -1 is saved as 0xFFFFFFFF and would otherwise read
    // as 4294967295.
    part.run.pause_refresh_countdown = int32_t(uint32_t(countdown));
    part.run.paused = uint8_t(paused);
    part.tape_path.assign(path.begin(), path.end());
    part.tape_refused = FileOutcome{FileError(error), int(int32_t(uint32_t(sys_errno))),
                                    int64_t(size), int64_t(limit)};
    return {};
}

} // namespace

std::vector<uint8_t> machine_state_save(const FrontendSystem& sys, const RunState& facade) {
    const size_t core_size = state_size(sys.core);
    // Sized for the header and the core's image, which are written in place; the frontend's fields
    // are then appended behind them.
    std::vector<uint8_t> out(HEADER_SIZE + core_size);
    std::memcpy(out.data(), MAGIC, sizeof MAGIC);
    for (size_t i = 0; i < 4; ++i) {
        out[sizeof MAGIC + i] = uint8_t(FRONTEND_LAYOUT >> (8 * i));
        out[sizeof MAGIC + 4 + i] = uint8_t(core_size >> (8 * i));
    }
    state_save(sys.core, std::span<uint8_t>(out).subspan(HEADER_SIZE));
    put(out, facade.samples_run, 8);
    put(out, uint32_t(facade.pause_refresh_countdown), 4);
    put(out, facade.paused, 1);
    const std::string& path = sys.media.tape_path;
    put(out, path.size(), 4);
    out.insert(out.end(), path.begin(), path.end());
    const FileOutcome& refused = sys.media.tape_refused;
    put(out, uint8_t(refused.error), 1);
    put(out, uint32_t(refused.sys_errno), 4);
    put(out, uint64_t(refused.size), 8);
    put(out, uint64_t(refused.limit), 8);
    return out;
}

// Checks the header and the whole frontend section before the core is touched. state_load is the
// last step that can refuse, so `sys.media` and `facade` change only once the core has taken its
// image.
FileOutcome machine_state_load(FrontendSystem& sys, std::span<const uint8_t> image,
                               RunState& facade) {
    // The length is tested first, so memcmp never reads past a short image.
    if (image.size() < sizeof MAGIC || std::memcmp(image.data(), MAGIC, sizeof MAGIC) != 0)
        return file_outcome(FileError::bad_content, 0);
    Reader r(image, sizeof MAGIC);
    uint64_t layout = 0, core_size = 0;
    if (!r.get(layout, 4) || layout != FRONTEND_LAYOUT)
        return file_outcome(FileError::bad_content, int64_t(sizeof MAGIC));
    if (!r.get(core_size, 4))
        return file_outcome(FileError::wrong_size, int64_t(image.size()));
    const std::span<const uint8_t> core = r.take(size_t(core_size));
    if (core.size() != core_size)
        return file_outcome(FileError::wrong_size, int64_t(image.size()));
    FrontendPart part;
    if (FileOutcome c = frontend_part_read(r, part, image.size()); !c)
        return c;
    if (StateLoadResult loaded = state_load(sys.core, core); !loaded) {
        if (loaded.error == StateError::too_short || loaded.error == StateError::too_long)
            return file_outcome(FileError::wrong_size, int64_t(image.size()));
        // The core counts from the start of its own image; adding the header makes the offset one
        // into the whole image: 100 becomes 116.
        return file_outcome(FileError::bad_content, int64_t(HEADER_SIZE + loaded.offset));
    }
    sys.media.tape_path = std::move(part.tape_path);
    // The core's flag refuses the tape's writes; the reason is the
    // frontend's, and goes with it.
    const FileOutcome& why = part.tape_refused;
    // Must follow state_load, as it reads the flag just loaded. Without the flag the reason is
    // cleared; with the flag but an ok reason, `other` stands in, so that a refused tape always
    // has an error to report; otherwise the saved reason is kept.
    sys.media.tape_refused = !tape_state(sys.core).writes_refused ? FileOutcome{}
                             : why.ok()                           ? FileOutcome{FileError::other}
                                                                  : why;
    facade = part.run;
    return {};
}

} // namespace quibel
