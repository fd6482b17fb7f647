/*
 * Emulates an SD card on a port whose clock and data bits the running program drives itself.
 * sd_port_write hands both bits to sd_write_bits, and each rising clock runs sd_clock_edge, which
 * gathers bytes and sends full ones to the command buffer, the running answer or the write data.
 * The sixth command byte triggers sd_decode, which sets response_left; sd_response_step counts
 * that down to choose the answer bytes. sd_port_read shows the bit of the current answer byte that
 * bit_count selects, so reads depend on the clocking done by writes.
 */
#include "peripherals/sd.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "machine/system.h"

namespace quibel {

namespace {

// Command bytes (0x40 | command number).
constexpr uint8_t SD_CMD0 = 0x40;
constexpr uint8_t SD_CMD8 = 0x48;
constexpr uint8_t SD_CMD9 = 0x49;
constexpr uint8_t SD_CMD10 = 0x4A;
constexpr uint8_t SD_CMD12 = 0x4C;
constexpr uint8_t SD_CMD17 = 0x51;
constexpr uint8_t SD_CMD18 = 0x52;
constexpr uint8_t SD_CMD24 = 0x58;
constexpr uint8_t SD_ACMD41 = 0x69;
constexpr uint8_t SD_CMD55 = 0x77;
constexpr uint8_t SD_CMD58 = 0x7A;

// Fixed answers in the order the firmware receives them.
constexpr uint8_t ANSWER_CMD0[] = {0x01, 0xFF};
constexpr uint8_t ANSWER_R1_OK[] = {0x00, 0xFF};
constexpr uint8_t ANSWER_CMD8[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};
constexpr uint8_t ANSWER_CMD58[] = {0x00, 0x80, 0xFF, 0x80, 0x00, 0xFF};
constexpr uint8_t ANSWER_CMD9[] = {0x00, 0xFE, 0x00, 0x26, 0x00, 0x32, 0x5F, 0x59, 0x83, 0xC0, 0xFE,
                                   0xFA, 0x4F, 0xFF, 0x92, 0x40, 0x40, 0xB5, 0xEB, 0x37, 0xFF};
constexpr uint8_t ANSWER_CMD10[] = {0x00, 0xFE, 0x03, 0x53, 0x44, 0x53, 0x55,
                                    0x31, 0x32, 0x38, 0x80, 0x00, 0xD4, 0x1D,
                                    0x75, 0x00, 0x7A, 0x17, 0x56, 0xA3, 0xFF};

// Both lengths must equal the 21 that sd_decode puts in response_left: a longer table would lose
// its first bytes, a shorter one would start with 0xFF filler.
static_assert(sizeof ANSWER_CMD9 == 21 && sizeof ANSWER_CMD10 == 21);

// `n` is how many answer bytes follow this one, so the table is indexed from its end: with two
// bytes, n = 1 gives answer[0] and n = 0 gives answer[1].
template <size_t N> uint8_t answer_byte(const uint8_t (&answer)[N], int32_t n) {
    if (n < 0 || n >= static_cast<int32_t>(N))
        return 0xFF;
    return answer[N - 1 - static_cast<size_t>(n)];
}

// The next data byte of a read.
uint8_t next_data_byte(SdController& sd) {
    // Outside the card the read gives 0xFF and the address stays put; the block still runs to its
    // full length because response_left does the counting.
    if (sd.address >= 0 && sd.address < sd.capacity)
        return sd_card_read(sd.card, sd.address++);
    return 0xFF;
}

} // namespace

// Resets only the serial link and the address; the card, its capacity and the inserted and
// modified flags are kept.
void sd_reset_state(SdController& sd) {
    sd.address = 0;
    sd.command_length = 0;
    sd.idle = true;
    sd.command.fill(0);
    sd.clock = 0;
    sd.bit_count = 0;
    sd.response = 0xFF;
    sd.response_left = 0;
    sd.shift = 0xFF;
    sd.data_left = 0;
    sd.mosi = 1;
}

SdState sd_state(const System& sys) {
    const SdController& sd = sys.sd;
    SdState s;
    s.inserted = sd.inserted;
    s.modified = sd.modified;
    s.address = sd.address;
    s.capacity = sd.capacity;
    return s;
}

// When sd_card_insert fails, the controller's own fields keep their values. On success the
// capacity covers the built volume as well as the file, so the file's first byte is at card
// address SD_PREFIX.
FileOutcome sd_insert(System& sys, std::unique_ptr<SdStorage> storage, int64_t file_size) {
    SdController& sd = sys.sd;
    if (FileOutcome r = sd_card_insert(sd.card, std::move(storage), file_size); !r)
        return r;
    sd.capacity = static_cast<int32_t>(SD_PREFIX + sd.card.file_size);
    sd.inserted = true;
    sd.modified = false;
    return {};
}

// With the capacity at 0, a transfer still under way reads 0xFF and drops its writes.
void sd_eject(System& sys) {
    SdController& sd = sys.sd;
    sd_card_release(sd.card);
    sd.inserted = false;
    sd.address = 0;
    sd.capacity = 0;
    sd.modified = false;
}

void sd_link_reset(System& sys) {
    sd_reset_state(sys.sd);
}

FileOutcome sd_file_part(const System& sys, int64_t at, std::span<uint8_t> out) {
    return sd_card_file_part(sys.sd.card, at, out);
}

// A null `storage` leaves the card's storage alone and only clears the modified flag.
void sd_written_back(System& sys, std::unique_ptr<SdStorage> storage) {
    if (storage)
        sd_card_written_back(sys.sd.card, std::move(storage));
    sys.sd.modified = false;
}

// `out` must have room for SD_PREFIX bytes, all of which are overwritten.
void sd_build_prefix(uint8_t* out) {
    std::memset(out, 0, SD_PREFIX);
    std::memcpy(out, "SECTEUR BOOT", 12);
    out[12] = 0x00;
    out[13] = 0x01; // sectors per cluster
    out[14] = 0x01; // reserved sectors
    out[15] = 0x00;
    out[16] = 0x02; // allocation tables
    out[17] = 0x10; // root entries
    out[18] = 0x00;
    out[446] = 0xFF;
    out[510] = 0x55;
    out[511] = 0xAA;
    // Root directory.
    std::memcpy(out + 512, "DISK    SEL", 11);
    // Byte 26 of a 32-byte directory entry holds its first cluster. The table size stays 0, so in
    // 512-byte sectors the root directory follows the boot sector at 512, its 16 entries fill one
    // sector, and cluster 2 falls at 1024, where the selection file is copied. Cluster 6 is then
    // at 1024 + 4 * 512 = 3072.
    out[512 + 26] = 0x02;
    std::memcpy(out + 544, "DISKA   SD ", 11);
    out[544 + 26] = 0x06;
    // Selection file.
    std::string sel = "VG5000\r\n00000006\r\n";
    for (int i = 0; i < 9; ++i)
        sel += "00000000\r\n";
    std::memcpy(out + 1024, sel.data(), sel.size());
}

void sd_write_bits(SdController& sd, uint8_t value) {
    // The data bit is stored before the edge is tested, so one write that sets data and raises the
    // clock shifts in the new bit.
    sd.mosi = (value & SD_BIT_MOSI) ? 1 : 0;
    uint8_t clock = (value & SD_BIT_CLOCK) ? 1 : 0;
    if (clock && !sd.clock)
        sd_clock_edge(sd);
    sd.clock = clock;
}

// Bits 1-7 come from the latch and bit 0 from the answer, highest bit first: for 0xFE, counts 0-6
// give 1 and count 7 gives 0. A count of 8, reached in the first data byte of a write, gives 0.
uint8_t sd_read_bits(const SdController& sd, uint8_t latched) {
    if (!sd.inserted)
        return latched;
    uint8_t b = 0;
    if (sd.bit_count >= 0 && sd.bit_count < 8)
        b = (sd.response >> (7 - sd.bit_count)) & 1;
    return static_cast<uint8_t>((latched & 0xFE) | b);
}

void sd_port_write(System& sys, uint8_t value) {
    sd_write_bits(sys.sd, value);
}

uint8_t sd_port_read(System& sys) {
    return sd_read_bits(sys.sd, sys.machine.port_latch[PORT_SD]);
}

void sd_clock_edge(SdController& sd) {
    if (sd.idle && sd.mosi == 0) {
        sd.idle = false; // start bit
        sd.command_length = 0;
        // The start bit is also the top bit of the command byte, so it counts as the first of
        // eight and realigns the bytes.
        sd.bit_count = 1;
    } else if (sd.idle) {
        sd.response = 0xFF;
        ++sd.bit_count;
    } else {
        ++sd.bit_count;
    }
    sd.shift = static_cast<uint8_t>((sd.shift << 1) | sd.mosi);

    // The first data byte of a write began with the token's last bit taken
    // as a start bit: it completes one bit later.
    if (sd.command[0] == SD_CMD24 && sd.data_left == 514 && sd.bit_count == 8)
        return;
    if (sd.bit_count <= 7)
        return;
    sd.bit_count = 0;
    // Tested ahead of the answer branch because a multi-block read keeps refilling response_left,
    // and the stop command would otherwise be passed over.
    if (sd.command[0] == SD_CMD18 && sd.shift == SD_CMD12) {
        sd.command[0] = SD_CMD12;
        sd_data_step(sd);
    } else if (sd.response_left > 0) {
        sd_response_step(sd);
    } else if (sd.data_left > 0) {
        sd_data_step(sd);
    } else if (sd.command_length == 6) {
        // Bytes after a complete command wait for the next start bit.
    } else {
        sd.command[static_cast<size_t>(sd.command_length++)] = sd.shift;
        if (sd.command_length == 6)
            sd_decode(sd);
    }
}

void sd_decode(SdController& sd) {
    sd.response = 0xFF;
    // Masking the top bit keeps the address from going negative: 80 00 04 00 gives 1024.
    auto argument_address = [&sd] {
        return static_cast<int32_t>((uint32_t(sd.command[1] & 0x7F) << 24) |
                                    (uint32_t(sd.command[2]) << 16) |
                                    (uint32_t(sd.command[3]) << 8) | sd.command[4]);
    };
    switch (sd.command[0]) {
    case SD_CMD0:
    case SD_CMD12:
    case SD_ACMD41:
    case SD_CMD55:
        sd.response_left = 2;
        break;
    case SD_CMD8:
    case SD_CMD58:
        sd.response_left = 6;
        break;
    case SD_CMD9:
    case SD_CMD10:
        sd.response_left = 21;
        break;
    case SD_CMD17:
    case SD_CMD18:
        sd.response_left = 517;
        sd.address = argument_address();
        break;
    case SD_CMD24:
        sd.response_left = 2;
        sd.address = argument_address();
        break;
    default:
        // One step with 0xFF as the answer: sd_response_step needs it to set `idle` again, without
        // which no later start bit would be seen.
        sd.response_left = 1;
        break;
    }
}

void sd_response_step(SdController& sd) {
    // For a read, 517 counts down as 516 the status, 515 the token, 514 to 3 the 512 data bytes, 2
    // and 1 filler in place of the checksum, and 0 the return to idle.
    const int32_t n = --sd.response_left;
    if (n == 0)
        sd.idle = true;
    switch (sd.command[0]) {
    case SD_CMD0:
        sd.response = answer_byte(ANSWER_CMD0, n);
        break;
    case SD_CMD12:
    case SD_CMD55:
        sd.response = answer_byte(ANSWER_R1_OK, n);
        break;
    case SD_CMD8:
        sd.response = answer_byte(ANSWER_CMD8, n);
        break;
    case SD_CMD58:
        sd.response = answer_byte(ANSWER_CMD58, n);
        break;
    case SD_CMD9:
        sd.response = answer_byte(ANSWER_CMD9, n);
        break;
    case SD_CMD10:
        sd.response = answer_byte(ANSWER_CMD10, n);
        break;
    case SD_ACMD41:
        sd.response = (n == 1) ? (sd.capacity != 0 ? 0x00 : 0x01) : 0xFF;
        break;
    case SD_CMD17:
    case SD_CMD18:
        if (n == 516)
            sd.response = 0x00;
        else if (n == 515)
            sd.response = 0xFE;
        else if (n >= 3 && n <= 514)
            sd.response = next_data_byte(sd);
        else
            sd.response = 0xFF;
        if (sd.command[0] == SD_CMD18 && n == 1)
            sd.response_left = 516; // next block: token, 512 bytes...
        break;
    case SD_CMD24:
        if (n == 1) {
            sd.response = 0x00;
        } else if (n == 0) {
            sd.response = 0xFF;
            // Covers one filler byte (514), 512 data bytes (513 to 2) and two checksum bytes (1
            // and 0). The token is not counted, since its last bit is taken as a start bit.
            sd.data_left = 515;
        }
        break;
    default:
        break;
    }
}

void sd_data_step(SdController& sd) {
    sd.response_left = 0;
    const int32_t r = --sd.data_left;
    if (sd.command[0] == SD_CMD12) {
        sd.command_length = 1;
        sd.data_left = 0;
        sd.idle = true;
        return;
    }
    // Skips the filler byte before the token and the two checksum bytes, which are not checked.
    if (sd.command[0] == SD_CMD24 && r >= 2 && r != 514) {
        if (sd.address >= 0 && sd.address < sd.capacity) {
            // The made-up volume is never saved.
            if (sd_card_write(sd.card, sd.address, sd.shift) && sd.address >= SD_PREFIX)
                sd.modified = true;
            // Advances even when sd_card_write returns false, so the following bytes keep their
            // places.
            ++sd.address;
        }
    }
    if (r == 0)
        sd.idle = true;
}

} // namespace quibel
