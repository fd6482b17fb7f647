// The SD card controller driven as the VxDOS firmware drives it: a Z80
// program bit-bangs port 0xF0 (data bit 7, clock bit 1, card bit 0 read
// back) on the emulated processor.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <numeric>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "frontend/frontend_system.h"
#include "frontend/path_field.h"
#include "frontend/sd_file.h"
#include "machine/system.h"
#include "support/file_size_limit.h"
#include "support/recording_host.h"
#include "support/test_env.h"

namespace quibel {
namespace {

constexpr uint16_t PROGRAM = 0x4100;
constexpr uint16_t TX = 0x5000;
constexpr uint16_t RX = 0x6000;

// For each byte at TX: 8 times read the card bit (shifted into the byte at
// RX), then send the next bit MSB first with the clock low, then high.
constexpr uint8_t SPI_PROGRAM[] = {
    0x21, RX & 0xFF, RX >> 8, // LD HL,RX
    0x11, TX & 0xFF, TX >> 8, // LD DE,TX
    0x01, 0x00,      0x00,    // LD BC,count (patched)
    0x1A,                     // loop: LD A,(DE)
    0xC5,                     // PUSH BC
    0x4F,                     // LD C,A
    0x06, 0x08,               // LD B,8
    0xDB, 0xF0,               // bit: IN A,(F0)
    0x1F,                     // RRA
    0xCB, 0x16,               // RL (HL)
    0xAF,                     // XOR A
    0xCB, 0x11,               // RL C
    0x1F,                     // RRA: data bit to bit 7, clock low
    0xD3, 0xF0,               // OUT (F0),A
    0xF6, 0x02,               // OR 2: clock high
    0xD3, 0xF0,               // OUT (F0),A
    0x10, 0xEF,               // DJNZ bit
    0x23,                     // INC HL
    0x13,                     // INC DE
    0xC1,                     // POP BC
    0x0B,                     // DEC BC
    0x78,                     // LD A,B
    0xB1,                     // OR C
    0x20, 0xE2,               // JR NZ,loop
    0x76,                     // HALT
};

using Bytes = std::vector<uint8_t>;

Bytes ff(size_t n) {
    return Bytes(n, 0xFF);
}
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes cmd(uint8_t command, uint32_t arg, uint8_t crc = 0x01) {
    return {command, uint8_t(arg >> 24), uint8_t(arg >> 16), uint8_t(arg >> 8), uint8_t(arg), crc};
}

class SdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        files = std::make_unique<FrontendSystem>();
        sys = &files->core;
        sys->host = &host;
        sys->machine.ram_top = 0xFFFF;
        machine_map_memory(*sys);
        file = dir / "disk.sd";
        image.resize(4096);
        std::iota(image.begin(), image.end(), 0); // byte i = i mod 256
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }

    void mount() { ASSERT_TRUE(sd_mount(*files, file.string())); }

    // Runs the bit-banging program over `tx`; returns what the card sent.
    Bytes spi(const Bytes& tx) {
        auto& memory = sys->machine.memory;
        std::copy(std::begin(SPI_PROGRAM), std::end(SPI_PROGRAM), memory.begin() + PROGRAM);
        memory[PROGRAM + 7] = uint8_t(tx.size());
        memory[PROGRAM + 8] = uint8_t(tx.size() >> 8);
        std::copy(tx.begin(), tx.end(), memory.begin() + TX);
        CpuRegs& cpu = sys->cpu;
        cpu.pc = PROGRAM;
        cpu.sp = 0xF000;
        cpu.state = 0; // interrupts off, not halted
        for (int guard = 0; !(cpu.state & HALTED) && guard < 200000; ++guard)
            scheduler_run(*sys, 1000);
        EXPECT_TRUE(cpu.state & HALTED) << "the SPI program did not finish";
        return Bytes(memory.begin() + RX, memory.begin() + RX + long(tx.size()));
    }

    // What the card sent after the command bytes of `tx`.
    Bytes answer(const Bytes& command, size_t reads) {
        Bytes rx = spi(cat(command, ff(reads)));
        return Bytes(rx.begin() + long(command.size()), rx.end());
    }

    Bytes file_bytes() { return test::read_file(file); }
    // The card's bytes after the made-up volume.
    Bytes card_file() {
        const Bytes card = sd_card_bytes(sys->sd.card);
        return Bytes(card.begin() + SD_PREFIX, card.end());
    }

    test::TempDir dir;
    test::RecordingHost host;
    std::unique_ptr<FrontendSystem> files;
    System* sys = nullptr;
    std::filesystem::path file;
    Bytes image;
};

TEST_F(SdTest, WithoutCardThePortReadsBackTheLastByteWritten) {
    auto reads_back = [this] {
        bool same = true;
        for (uint8_t v : {0x00, 0x5A, 0x81, 0xFF, 0x02}) {
            io_out(*sys, 0x12F0, v);
            same = same && io_in(*sys, 0x00F0) == v;
        }
        return same;
    };
    EXPECT_TRUE(reads_back()) << "never loaded";
    mount();
    EXPECT_FALSE(reads_back()) << "the card answers on bit 0";
    ASSERT_TRUE(sd_unload(*files));
    EXPECT_TRUE(reads_back()) << "unloaded";
    mount();
    EXPECT_FALSE(sd_mount(*files, (dir / "missing.sd").string()));
    EXPECT_TRUE(reads_back()) << "a file that could not be opened";
}

TEST_F(SdTest, FixedRegisterAnswers) {
    mount();
    struct Case {
        const char* name;
        Bytes command;
        Bytes expected; // bytes read after the command
    } cases[] = {
        {"CMD0", cmd(0x40, 0, 0x95), {0xFF, 0x01, 0xFF}},
        {"CMD8", cmd(0x48, 0x1AA, 0x87), {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}},
        {"CMD55", cmd(0x77, 0), {0xFF, 0x00, 0xFF}},
        {"ACMD41", cmd(0x69, 0x40000000), {0xFF, 0x00, 0xFF}},
        {"CMD58", cmd(0x7A, 0), {0xFF, 0x00, 0x80, 0xFF, 0x80, 0x00, 0xFF}},
        {"CMD9", cmd(0x49, 0), {0xFF, 0x00, 0xFE, 0x00, 0x26, 0x00, 0x32, 0x5F, 0x59, 0x83, 0xC0,
                                0xFE, 0xFA, 0x4F, 0xFF, 0x92, 0x40, 0x40, 0xB5, 0xEB, 0x37, 0xFF}},
        {"CMD10", cmd(0x4A, 0), {0xFF, 0x00, 0xFE, 0x03, 0x53, 0x44, 0x53, 0x55, 0x31, 0x32, 0x38,
                                 0x80, 0x00, 0xD4, 0x1D, 0x75, 0x00, 0x7A, 0x17, 0x56, 0xA3, 0xFF}},
        {"unknown CMD1", cmd(0x41, 0), {0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        // Idle clocks between commands, as the firmware gives them.
        spi(ff(2));
        EXPECT_EQ(answer(c.command, c.expected.size()), c.expected) << c.name;
    }
}

TEST_F(SdTest, Acmd41ReportsIdleWithoutCardBuffer) {
    SdController sd;
    sd.inserted = true; // a card, but no buffer
    for (uint8_t b : cmd(0x69, 0))
        for (int bit = 7; bit >= 0; --bit) {
            sd_write_bits(sd, uint8_t(((b >> bit) & 1) << 7));
            sd_write_bits(sd, uint8_t((((b >> bit) & 1) << 7) | SD_BIT_CLOCK));
        }
    auto read_byte = [&sd] {
        uint8_t v = 0;
        for (int bit = 0; bit < 8; ++bit) {
            v = uint8_t(v << 1 | (sd_read_bits(sd, 0) & 1));
            sd_write_bits(sd, 0x80);
            sd_write_bits(sd, 0x82);
        }
        return v;
    };
    EXPECT_EQ(read_byte(), 0xFF);
    EXPECT_EQ(read_byte(), 0x01);
}

TEST_F(SdTest, SingleBlockReads) {
    mount();
    const int32_t capacity = SD_PREFIX + int32_t(image.size());
    struct Case {
        uint32_t address;
        Bytes data;
    } cases[] = {
        {3072, Bytes(image.begin(), image.begin() + 512)},
        {3072 + 700, Bytes(image.begin() + 700, image.begin() + 1212)}, // unaligned
        {uint32_t(capacity - 100), cat(Bytes(image.end() - 100, image.end()), ff(412))},
        {uint32_t(capacity + 5000), ff(512)},
    };
    for (const Case& c : cases) {
        Bytes a = answer(cmd(0x51, c.address), 518);
        ASSERT_EQ(a.size(), 518u);
        EXPECT_EQ(a[0], 0xFF);
        EXPECT_EQ(a[1], 0x00);
        EXPECT_EQ(a[2], 0xFE);
        EXPECT_EQ(Bytes(a.begin() + 3, a.begin() + 515), c.data) << "address " << c.address;
        EXPECT_EQ(Bytes(a.begin() + 515, a.end()), ff(3));
    }
    // Address 0 is the made-up boot sector.
    Bytes boot = answer(cmd(0x51, 0), 518);
    EXPECT_EQ(std::string(boot.begin() + 3, boot.begin() + 15), "SECTEUR BOOT");
}

TEST_F(SdTest, MadeUpVolume) {
    std::array<uint8_t, SD_PREFIX> v{};
    sd_build_prefix(v.data());
    EXPECT_EQ(std::string(v.begin(), v.begin() + 12), "SECTEUR BOOT");
    EXPECT_EQ(Bytes(v.begin() + 12, v.begin() + 19),
              (Bytes{0x00, 0x01, 0x01, 0x00, 0x02, 0x10, 0x00}));
    EXPECT_EQ(v[446], 0xFF);
    EXPECT_EQ(v[510], 0x55);
    EXPECT_EQ(v[511], 0xAA);
    EXPECT_EQ(std::string(v.begin() + 512, v.begin() + 523), "DISK    SEL");
    EXPECT_EQ(v[512 + 26], 2);
    EXPECT_EQ(std::string(v.begin() + 544, v.begin() + 555), "DISKA   SD ");
    EXPECT_EQ(v[544 + 26], 6);
    std::string sel(v.begin() + 1024, v.begin() + 1024 + 108);
    EXPECT_EQ(sel.substr(0, 18), "VG5000\r\n00000006\r\n");
    EXPECT_EQ(sel.substr(98), "00000000\r\n");
    EXPECT_TRUE(std::all_of(v.begin() + 1024 + 108, v.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(SdTest, MultiBlockReadStreamsUntilTheStopByte) {
    mount();
    // Block 1 (00 FE data FF FF), then block 2's token and 100 bytes.
    Bytes rx = answer(cmd(0x52, 3072), 1 + 2 + 512 + 2 + 1 + 100);
    EXPECT_EQ(rx[1], 0x00);
    EXPECT_EQ(rx[2], 0xFE);
    EXPECT_EQ(Bytes(rx.begin() + 3, rx.begin() + 515), Bytes(image.begin(), image.begin() + 512));
    EXPECT_EQ(rx[515], 0xFF);
    EXPECT_EQ(rx[516], 0xFF);
    EXPECT_EQ(rx[517], 0xFE);
    EXPECT_EQ(Bytes(rx.begin() + 518, rx.end()), Bytes(image.begin() + 512, image.begin() + 612));

    const int32_t stopped_at = sys->sd.address;
    Bytes after = spi(cat({0x4C}, ff(40)));
    EXPECT_EQ(sys->sd.address, stopped_at) << "no data byte after the stop";
    EXPECT_TRUE(sys->sd.idle);
    // The link is ready for the next command.
    Bytes a = answer(cmd(0x51, 3072 + 1024), 518);
    EXPECT_EQ(a[2], 0xFE);
    EXPECT_EQ(Bytes(a.begin() + 3, a.begin() + 515),
              Bytes(image.begin() + 1024, image.begin() + 1536));
}

TEST_F(SdTest, BlockWriteRealignsOnTheTokenAndReachesTheFile) {
    mount();
    Bytes data(512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0xA5 ^ i * 7);
    // Command, two reads for the answer, gap byte, token, data, check bytes.
    Bytes rx =
        spi(cat(cat(cat(cmd(0x58, 3072), ff(3)), cat({0xFE}, data)), {0x12, 0x34, 0xFF, 0xFF}));
    EXPECT_EQ(rx[7], 0x00) << "CMD24 answered";
    EXPECT_TRUE(std::equal(data.begin(), data.end(), card_file().begin()));
    EXPECT_EQ(sd_card_read(sys->sd.card, SD_PREFIX + 512), image[512])
        << "check bytes are not stored";
    EXPECT_TRUE(sys->sd.modified);
    EXPECT_TRUE(sys->sd.idle);
    EXPECT_EQ(file_bytes(), image) << "the file changes only when written back";

    sd_hard_reset(*files);
    Bytes expected = image;
    std::copy(data.begin(), data.end(), expected.begin());
    EXPECT_EQ(file_bytes(), expected);
    EXPECT_FALSE(sys->sd.modified);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), card_file().begin())) << "reloaded";
}

TEST_F(SdTest, WriteIntoTheMadeUpVolumeIsNeverSaved) {
    mount();
    Bytes data(512, 0x77);
    spi(cat(cat(cat(cmd(0x58, 0), ff(3)), cat({0xFE}, data)), {0, 0, 0xFF}));
    EXPECT_EQ(sd_card_read(sys->sd.card, 0), 0x77) << "lands in memory";
    EXPECT_FALSE(sys->sd.modified);
    const auto before = std::filesystem::last_write_time(file);
    sd_unload(*files);
    EXPECT_EQ(file_bytes(), image);
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    EXPECT_TRUE(files->media.sd_path.empty());
}

TEST_F(SdTest, BitsWithoutRisingEdgeAreIgnored) {
    SdController sd;
    sd_write_bits(sd, 0x00); // data 0, clock low
    sd_write_bits(sd, 0x02); // rising edge: a start bit
    EXPECT_FALSE(sd.idle);
    EXPECT_EQ(sd.bit_count, 1);
    sd_write_bits(sd, 0x82); // clock stays high: no bit
    sd_write_bits(sd, 0x02);
    sd_write_bits(sd, 0x82);
    EXPECT_EQ(sd.bit_count, 1);
    EXPECT_EQ(sd.shift, 0xFE);
    sd_write_bits(sd, 0x80); // clock low
    sd_write_bits(sd, 0x82); // rising edge with data 1
    EXPECT_EQ(sd.bit_count, 2);
    EXPECT_EQ(sd.shift, 0xFD);
}

TEST_F(SdTest, LoadingAndStatus) {
    path_store(host, files->media.sd_path, (dir / "missing.sd").string());
    EXPECT_FALSE(sd_load(*files));
    EXPECT_TRUE(files->media.sd_path.empty());

    mount();
    EXPECT_EQ(sys->sd.capacity, SD_PREFIX + 4096);

    // An empty file is a card of only the volume prefix.
    std::ofstream(dir / "empty.sd").close();
    ASSERT_TRUE(sd_mount(*files, (dir / "empty.sd").string()));
    EXPECT_EQ(sys->sd.capacity, SD_PREFIX);
    Bytes a = answer(cmd(0x51, 3072), 518);
    EXPECT_EQ(Bytes(a.begin() + 3, a.begin() + 515), ff(512));
}

TEST_F(SdTest, LoadingANewFileCreatesItAndNeverWritesTheOldCardIntoIt) {
    mount();
    sd_card_write(sys->sd.card, SD_PREFIX, 0xEE);
    sys->sd.modified = true;
    EXPECT_TRUE(sd_load_file(*files, (dir / "new.sd").string()));
    EXPECT_EQ(file_bytes()[0], 0xEE) << "the old card was written back to its own file";
    EXPECT_TRUE(std::filesystem::exists(dir / "new.sd"));
    EXPECT_EQ(std::filesystem::file_size(dir / "new.sd"), 0u);
    EXPECT_EQ(sys->sd.capacity, SD_PREFIX);
    EXPECT_EQ(files->media.sd_path, (dir / "new.sd").string());
}

TEST_F(SdTest, FailedWriteBackKeepsTheFileAndTheCard) {
    mount();
    sd_card_write(sys->sd.card, SD_PREFIX + 10, 0xAB);
    sys->sd.modified = true;
    bool saved_ok = false;
    {
        test::FileSizeLimit limit(1000); // the disk fills up during the write
        saved_ok = bool(sd_save(*files));
        sd_hard_reset(*files);
    }

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(file_bytes(), image);
    EXPECT_TRUE(sys->sd.modified);
    EXPECT_EQ(sd_card_read(sys->sd.card, SD_PREFIX + 10), 0xAB) << "not replaced by the older file";
    sd_exit(*files);
    EXPECT_EQ(file_bytes()[10], 0xAB);
}

// "Discard" after a failed write-back: the card's changes go, it reads its
// file again, and nothing of them is written later; a file that cannot be
// read any more takes the card out.
TEST_F(SdTest, DiscardReadsTheFileAgainOrUnloads) {
    mount();
    sd_card_write(sys->sd.card, SD_PREFIX + 10, 0xAB);
    sys->sd.modified = true;
    host.media_changes.clear();
    sd_discard(*files);
    EXPECT_FALSE(sys->sd.modified);
    EXPECT_EQ(card_file(), image) << "the change is gone";
    EXPECT_EQ(host.media_changes, std::vector<Media>{Media::sd});
    sd_card_write(sys->sd.card, SD_PREFIX + 20, 0xCD);
    sys->sd.modified = true;
    ASSERT_TRUE(sd_exit(*files));
    Bytes expected = image;
    expected[20] = 0xCD;
    EXPECT_EQ(file_bytes(), expected) << "only the later change is written";

    sd_card_write(sys->sd.card, SD_PREFIX + 30, 0xEF);
    sys->sd.modified = true;
    std::filesystem::remove(file);
    std::filesystem::create_directory(file); // a folder now stands there
    sd_discard(*files);
    EXPECT_TRUE(files->media.sd_path.empty()) << "unloaded";
    EXPECT_FALSE(sys->sd.modified);
    EXPECT_TRUE(sd_exit(*files));
}

// ---- The card's storage: the file read a page at a time.

// The process's address space in bytes, from /proc/self/status.
long long address_space_bytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long long kib = 0;
    while (status >> key)
        if (key == "VmSize:" && status >> kib)
            return kib * 1024;
    return 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUIBEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define QUIBEL_SANITIZED 1
#endif
#endif

TEST_F(SdTest, ALargeCardIsPagedInAndWrittenBackInPieces) {
#ifdef QUIBEL_SANITIZED
    GTEST_SKIP() << "a sanitizer's own mappings make a bound on the address space meaningless";
#endif
    // 64 MB of image mounted, read, changed and written back by a process
    // allowed 24 MB more address space than it has: only the pages the
    // machine touches are held.
    constexpr int64_t SIZE = 64 << 20;
    const std::filesystem::path big = dir / "big.sd";
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(SIZE - 4);
        out.write("TAIL", 4);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = rlim_t(address_space_bytes() + (24 << 20));
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(10);
        if (!sd_mount(*files, big.string()) || sys->sd.capacity != SD_PREFIX + SIZE)
            ::_exit(11);
        const int64_t tail = SD_PREFIX + SIZE - 4;
        if (sd_card_read(sys->sd.card, tail) != 'T' || sd_card_read(sys->sd.card, tail + 3) != 'L')
            ::_exit(12);
        sd_card_write(sys->sd.card, tail, 't');
        sd_card_write(sys->sd.card, SD_PREFIX + (SIZE / 2), 0x5A);
        sys->sd.modified = true;
        if (!sd_save(*files))
            ::_exit(13);
        // The written pages are let go: the file written holds them.
        for (const auto& page : sys->sd.card.written)
            if (page)
                ::_exit(14);
        if (sd_card_read(sys->sd.card, tail) != 't' ||
            sd_card_read(sys->sd.card, SD_PREFIX + (SIZE / 2)) != 0x5A)
            ::_exit(15);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "step that failed (10: limit, 11: mount, 12: read, "
                                         "13: write-back, 14: pages kept, 15: read after)";
    const Bytes back = test::read_file(big);
    ASSERT_EQ(int64_t(back.size()), SIZE);
    EXPECT_EQ(std::string(back.end() - 4, back.end()), "tAIL");
    EXPECT_EQ(back[size_t(SIZE / 2)], 0x5A);
    EXPECT_EQ(std::count(back.begin(), back.end(), 0), SIZE - 5);
}

TEST_F(SdTest, AWriteBackInPlaceReadsTheFileItRewrites) {
    // A card file with a second name is rewritten in place: the pages the
    // machine did not write are read from that very file.
    image.resize(3 * SD_PAGE + 100);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 31 + 7);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    std::filesystem::create_hard_link(file, dir / "other-name.sd");
    mount();
    for (int64_t at : {int64_t(5), int64_t(SD_PAGE + 1), int64_t(3 * SD_PAGE + 99)})
        sd_card_write(sys->sd.card, SD_PREFIX + at, 0xC3);
    sys->sd.modified = true;
    ASSERT_TRUE(sd_save(*files));
    Bytes expected = image;
    for (size_t at : {size_t(5), size_t(SD_PAGE + 1), size_t(3 * SD_PAGE + 99)})
        expected[at] = 0xC3;
    EXPECT_EQ(file_bytes(), expected);
    EXPECT_EQ(test::read_file(dir / "other-name.sd"), expected);
    EXPECT_EQ(card_file(), expected);
}

TEST_F(SdTest, ACardFileCutShortMeanwhileReadsAsErasedAndKeepsItsSize) {
    mount();
    std::filesystem::resize_file(file, 100); // by another program
    EXPECT_EQ(sd_card_read(sys->sd.card, SD_PREFIX + 99), 99);
    EXPECT_EQ(sd_card_read(sys->sd.card, SD_PREFIX + 100), 0xFF);
    sd_card_write(sys->sd.card, SD_PREFIX + 4000, 0x42);
    sys->sd.modified = true;
    ASSERT_TRUE(sd_save(*files));
    Bytes expected = image;
    std::fill(expected.begin() + 100, expected.end(), uint8_t(0xFF));
    expected[4000] = 0x42;
    EXPECT_EQ(file_bytes(), expected);
}

} // namespace
} // namespace quibel
