/*
 * Serves single-byte reads and writes on a card made of an in-memory volume followed by a paged
 * file part. A read looks first in the pages held in `written`, then in the one-page cache, which
 * is filled from storage on a miss. A write never reaches storage: it copies the page into
 * `written` and changes it there. Inserting, assigning or releasing a card, and handing over
 * rewritten storage, drop the cached page, since it mirrors the storage in use.
 */
#include "peripherals/sd_card.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "peripherals/sd.h"

namespace quibel {

namespace {

// Reads page `page` of the file part into `out`; what lies past the file's
// end, or cannot be read, is 0xFF.
FileOutcome page_load(const SdCard& card, int64_t page, SdPage& out) {
    const int64_t at = page * SD_PAGE;
    const auto want = size_t(std::clamp<int64_t>(card.file_size - at, 0, SD_PAGE));
    size_t got = 0;
    FileOutcome r = card.storage ? card.storage->read(at, std::span<uint8_t>(out.data(), want), got)
                                 : file_outcome(FileError::missing);
    // After a failed read the whole page becomes 0xFF, whatever `got` says; after a short one only
    // the tail does.
    std::fill(out.begin() + std::ptrdiff_t(r ? got : 0), out.end(), uint8_t(0xFF));
    return r;
}

// Rounds up, so a partial last page has an entry: 4096 bytes give 1 page, 4097 give 2, and 0 give
// none.
int64_t page_count(int64_t file_size) {
    return (file_size + SD_PAGE - 1) / SD_PAGE;
}

// An empty card of `file_size` bytes after a new volume: every page unwritten.
FileOutcome card_reset(SdCard& card, int64_t file_size) {
    // Built aside, so that running out of memory leaves `card` untouched.
    std::vector<std::unique_ptr<SdPage>> pages;
    try {
        pages.resize(size_t(page_count(file_size)));
    } catch (const std::bad_alloc&) {
        return file_outcome_from_errno(ENOMEM);
    }
    card.written = std::move(pages);
    card.storage.reset();
    card.file_size = file_size;
    card.cache_page = -1;
    return {};
}

} // namespace

// The range must lie within the file part, as `written` is indexed unchecked. With no page past
// the first written, `at` 4000 and 5000 bytes wanted, a written page 0 gives 96 bytes by copy and
// one storage read gives the other 4904.
FileOutcome sd_card_file_part(const SdCard& card, int64_t at, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        const int64_t offset = at + int64_t(done);
        int64_t page = offset / SD_PAGE;
        const auto within = size_t(offset % SD_PAGE);
        if (card.written[size_t(page)]) {
            const size_t n = std::min(out.size() - done, size_t(SD_PAGE) - within);
            std::memcpy(out.data() + done, card.written[size_t(page)]->data() + within, n);
            done += n;
            continue;
        }
        // A run of pages as in the file: one read.
        int64_t end = page + 1;
        while (end * SD_PAGE < at + int64_t(out.size()) && !card.written[size_t(end)])
            ++end;
        // The run ends at a page boundary or at the end of the request, whichever comes first.
        const size_t n = size_t(std::min(end * SD_PAGE, at + int64_t(out.size())) - offset);
        size_t got = 0;
        if (!card.storage)
            return file_outcome(FileError::missing);
        if (FileOutcome r = card.storage->read(offset, out.subspan(done, n), got); !r)
            return r;
        // A file cut short by another program meanwhile: erased bytes.
        std::fill(out.begin() + std::ptrdiff_t(done + got), out.begin() + std::ptrdiff_t(done + n),
                  uint8_t(0xFF));
        done += n;
    }
    return {};
}

FileOutcome sd_card_insert(SdCard& card, std::unique_ptr<SdStorage> storage, int64_t size) {
    SdCard fresh;
    // The page table is allocated before the old card is released, so a failure here costs
    // nothing.
    if (FileOutcome r = card_reset(fresh, size); !r)
        return r;
    sd_card_release(card);
    card.written = std::move(fresh.written);
    card.storage = std::move(storage);
    card.file_size = size;
    card.cache_page = -1;
    sd_build_prefix(card.volume.data());
    return {};
}

FileOutcome sd_card_assign(SdCard& card, std::span<const uint8_t> file) {
    SdCard fresh;
    if (FileOutcome r = card_reset(fresh, int64_t(file.size())); !r)
        return r;
    sd_card_release(card);
    card.written = std::move(fresh.written);
    card.file_size = int64_t(file.size());
    sd_build_prefix(card.volume.data());
    // Release left no storage, so the first write to each page starts it as all 0xFF, and the last
    // page keeps that filling past the file's end.
    for (size_t at = 0; at < file.size(); ++at)
        if (!sd_card_write(card, SD_PREFIX + int64_t(at), file[at]))
            return file_outcome_from_errno(ENOMEM);
    return {};
}

void sd_card_release(SdCard& card) {
    card.written.clear();
    card.written.shrink_to_fit();
    card.storage.reset();
    card.file_size = 0;
    card.cache_page = -1;
}

uint8_t sd_card_read(SdCard& card, int64_t address) {
    if (address < 0)
        return 0xFF;
    if (address < SD_PREFIX)
        return card.volume[size_t(address)];
    const int64_t offset = address - SD_PREFIX;
    if (offset >= card.file_size)
        return 0xFF;
    const int64_t page = offset / SD_PAGE;
    if (const auto& p = card.written[size_t(page)])
        return (*p)[size_t(offset % SD_PAGE)];
    // Sequential reads within a page cost one storage read.
    if (card.cache_page != page) {
        page_load(card, page, card.cache);
        card.cache_page = page;
    }
    return card.cache[size_t(offset % SD_PAGE)];
}

bool sd_card_write(SdCard& card, int64_t address, uint8_t value) {
    if (address < 0)
        return false;
    if (address < SD_PREFIX) {
        card.volume[size_t(address)] = value;
        return true;
    }
    const int64_t offset = address - SD_PREFIX;
    if (offset >= card.file_size)
        return false;
    const int64_t page = offset / SD_PAGE;
    auto& p = card.written[size_t(page)];
    // The first write to a page needs its other bytes too, because from then on reads take the
    // whole page from `written`.
    if (!p) {
        p.reset(new (std::nothrow) SdPage);
        if (!p)
            return false;
        // The cached copy goes stale after this but is not consulted again while the page is in
        // `written`.
        if (card.cache_page == page)
            *p = card.cache;
        else
            page_load(card, page, *p);
    }
    (*p)[size_t(offset % SD_PAGE)] = value;
    return true;
}

// `storage` must already hold the written pages' contents, as their only copy in memory is dropped
// here.
void sd_card_written_back(SdCard& card, std::unique_ptr<SdStorage> storage) {
    card.storage = std::move(storage);
    for (auto& p : card.written)
        p.reset();
    card.cache_page = -1;
}

std::vector<uint8_t> sd_card_bytes(const SdCard& card) {
    std::vector<uint8_t> bytes(card.volume.begin(), card.volume.end());
    bytes.resize(size_t(SD_PREFIX + card.file_size));
    sd_card_file_part(card, 0, std::span<uint8_t>(bytes).subspan(SD_PREFIX));
    return bytes;
}

} // namespace quibel
