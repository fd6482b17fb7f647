/*
 * Checks how firmware images get from files in a list of folders into the machine's memory. The
 * loading tests fill each image file with one byte value, so a single byte read back tells which
 * file was taken. Results are looked up in the firmware record, over the bus, and in the warnings
 * the recording host collected. Order matters for those warnings: loading is silent, and the
 * resets after it do the reporting.
 */
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "frontend/firmware_files.h"
#include "machine_fixture.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;
using test::RecordingHost;

// The parent folder is made on demand, so a test can name folders freely. The stream is a
// temporary closed at the end of its statement, so the file is complete when the function returns.
void write_image(const fs::path& path, size_t size, uint8_t fill) {
    fs::create_directories(path.parent_path());
    std::string bytes(size, char(fill));
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Sets an environment variable for the scope, restoring the old value.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The text getenv points to may change with the next setenv, so it is copied before the
        // variable is touched. An empty optional means the variable was not set, which is not the
        // same as set to an empty string.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Firmware, FirstFolderHoldingAValidImageWinsUnderEitherName) {
    test::TempDir tmp;
    const std::vector<fs::path> folders = {tmp / "a", tmp / "b", tmp / "c"};
    write_image(folders[0] / "basic11.rom", 1000, 0x01); // wrong size: skipped
    write_image(folders[1] / "vg5k11.bin", 16384, 0x02);
    write_image(folders[2] / "basic11.rom", 16384, 0x03);
    write_image(folders[1] / "basic10.rom", 16384, 0x04);
    // Each image is searched for on its own: folder a, passed over for BASIC 1.1, still supplies
    // the character generator.
    write_image(folders[0] / "charset.rom", 8192, 0x05);
    write_image(folders[1] / "ef9345-charset.rom", 8192, 0x06);
    write_image(folders[2] / "vxdos.rom", 4096, 0x07);

    RecordingHost host;
    auto sys = test::make_system(host);
    sys->options.vy5040_enabled = 1;
    load_rom(*sys); // BASIC 1.1 in force, the VxDOS window shown
    EXPECT_TRUE(firmware_load(*sys, folders));
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(sys->firmware.basic11[0], 0x02);
    // The machine sees the images loaded at once, through its memory.
    EXPECT_EQ(bus_read(*sys, 0x0000), 0x02);
    // The last byte of the VxDOS window, offset 4095. make_system left 0xCF there, so 0x07 comes
    // from the file.
    EXPECT_EQ(bus_read(*sys, 0xEFFF), 0x07);
    EXPECT_EQ(sys->firmware.basic10[16383], 0x04);
    EXPECT_EQ(sys->firmware.charset[0], 0x05);
    EXPECT_EQ(sys->firmware.vxdos[4095], 0x07);
    EXPECT_TRUE(sys->firmware.has_basic10 && sys->firmware.has_basic11);
    EXPECT_TRUE(sys->firmware.has_charset && sys->firmware.has_vxdos);
}

TEST(Firmware, MissingImagesTheSettingsNeedAreReportedOnceAndLeftZero) {
    test::TempDir tmp;
    const std::vector<fs::path> folders = {tmp / "x", tmp / "y"};
    write_image(folders[0] / "basic11.rom", 16384, 0x11);
    write_image(folders[1] / "ef9345-charset.rom", 8191, 0x22); // one byte short
    write_image(folders[1] / "vxdos.rom", 4096, 0x33);

    RecordingHost host;
    auto sys = test::make_system(host); // basic10 holds a pattern before the load
    EXPECT_FALSE(firmware_load(*sys, folders));
    EXPECT_TRUE(host.warnings.empty()); // nothing is said until a reset needs it
    EXPECT_FALSE(sys->firmware.has_basic10);
    EXPECT_FALSE(sys->firmware.has_charset);
    // The pattern held 1 ^ 0x10 = 0x11 here, so 0 shows that the load cleared the old image.
    EXPECT_EQ(sys->firmware.basic10[1], 0);
    EXPECT_EQ(sys->firmware.charset[0], 0);
    EXPECT_EQ(sys->firmware.basic11[0], 0x11);

    // BASIC 1.1 is there: only the character generator is worth a word.
    machine_set_ram_bounds(*sys);
    hard_reset(*sys);
    hard_reset(*sys);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], Warning::firmware_missing);
    const std::string& charset = host.details[0];
    EXPECT_NE(charset.find("ef9345-charset.rom"), std::string::npos) << charset;
    EXPECT_NE(charset.find(folders[0].string()), std::string::npos) << charset;
    EXPECT_NE(charset.find(folders[1].string()), std::string::npos) << charset;

    // Switching to BASIC 1.0 tells about it once; the machine still starts.
    sys->options.basic_rom = BasicRom::basic_10;
    hard_reset(*sys);
    hard_reset(*sys);
    // The total grows by one, not two: the character generator is still missing but has been told
    // about already.
    ASSERT_EQ(host.warnings.size(), 2u);
    EXPECT_NE(host.details[1].find("basic10.rom"), std::string::npos);
    EXPECT_EQ(bus_read(*sys, 0x0000), 0);
    EXPECT_FALSE(firmware_report_missing(*sys));
}

// The machine takes an image as bytes of its exact size, or none.
TEST(Firmware, AnImageIsTakenWholeOrNotAtAll) {
    Firmware fw;
    const std::vector<uint8_t> charset(8192, 0x5A), short_one(8191, 0x11);
    EXPECT_TRUE(firmware_image_set(fw, FirmwareImage::charset, charset));
    EXPECT_TRUE(fw.has_charset);
    EXPECT_EQ(fw.charset[8191], 0x5A);
    EXPECT_FALSE(firmware_image_set(fw, FirmwareImage::charset, short_one));
    EXPECT_TRUE(fw.has_charset);
    EXPECT_EQ(fw.charset[0], 0x5A) << "a wrong size changes nothing";
    EXPECT_FALSE(firmware_image_set(fw, FirmwareImage::vxdos, charset));
    EXPECT_FALSE(fw.has_vxdos);
    // Empty input is accepted although its size is not 8192: it removes the image.
    EXPECT_TRUE(firmware_image_set(fw, FirmwareImage::charset, {}));
    EXPECT_FALSE(fw.has_charset);
    EXPECT_EQ(fw.charset[0], 0) << "removed: all zeros";
    // The view has the image's full size even when none is loaded.
    EXPECT_EQ(firmware_image(fw, FirmwareImage::basic10).size(), 16384u);
    EXPECT_EQ(firmware_image(fw, FirmwareImage::vxdos).size(), 4096u);
}

TEST(Firmware, DefaultFoldersFollowTheXdgRules) {
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
        auto f = firmware_default_folders("/start");
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f[0], fs::path("/start/roms"));
        EXPECT_EQ(f[1], fs::path("/xdg/data/quibel/roms"));
        // Only the last two parts of this path are pinned down, not what comes before them.
        EXPECT_EQ(f[2].filename(), "roms");
        EXPECT_EQ(f[2].parent_path().filename(), "quibel");
    }
    // The cast gives the braced list one element type. Null makes ScopedEnv unset the variable;
    // unset, empty and relative values all lead to the folder under HOME.
    for (const char* unset : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        ScopedEnv xdg("XDG_DATA_HOME", unset);
        ScopedEnv home("HOME", "/home/user");
        auto f = firmware_default_folders("/start");
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f[1], fs::path("/home/user/.local/share/quibel/roms"));
    }
}

} // namespace
} // namespace quibel
