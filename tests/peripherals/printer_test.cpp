// The printer file: bytes appended unchanged, closed after every carriage
// return.
#include <memory>

#include <gtest/gtest.h>

#include "machine/system.h"
#include "peripherals/path_field.h"
#include "support/test_env.h"

namespace quibel {
namespace {

// Gives each test a fresh System and a temporary folder of its own. Members are destroyed in
// reverse order, so the machine goes while the folder still exists.
class PrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = std::make_unique<System>();
        // While printer.folder is unset, the printer file goes to the quick folder, so this keeps
        // the output inside dir.
        path_store(sys->default_host, sys->settings.quick_folder, dir.path().string() + "/");
        file = dir / PRINTER_FILE_NAME;
    }
    test::TempDir dir;
    std::unique_ptr<System> sys;
    std::filesystem::path file;
};

TEST_F(PrinterTest, EveryByteIsAppendedUnchanged) {
    std::vector<uint8_t> all;
    for (int v = 0; v < 256; ++v)
        all.push_back(uint8_t(v));
    for (uint8_t v : all)
        io_out(*sys, 0x0011, v); // through the port, as BASIC prints
    // The run holds one carriage return, at value 13, so the file was closed and reopened midway.
    // The last byte, 0xFF, leaves it open; the reset closes it so that the read sees buffered
    // bytes.
    sys->printer.file.reset();
    EXPECT_EQ(test::read_file(file), all);
    for (uint8_t v : all)
        printer_write(*sys, v);
    sys->printer.file.reset();
    EXPECT_EQ(test::read_file(file).size(), 512u) << "appended, never emptied";
}

TEST_F(PrinterTest, CarriageReturnClosesTheFile) {
    for (char c : std::string("LINE\r"))
        printer_write(*sys, uint8_t(c));
    EXPECT_FALSE(sys->printer.file);
    EXPECT_EQ(test::read_file(file), (std::vector<uint8_t>{'L', 'I', 'N', 'E', 0x0D}));
    // Deleted between two lines: the next byte starts a new file.
    std::filesystem::remove(file);
    // The line feed that follows a carriage return opens the file again, so it becomes the first
    // byte of the new file.
    printer_write(*sys, 0x0A);
    EXPECT_TRUE(sys->printer.file);
    printer_write(*sys, 'B');
    printer_write(*sys, 0x0D);
    EXPECT_EQ(test::read_file(file), (std::vector<uint8_t>{0x0A, 'B', 0x0D}));
}

TEST_F(PrinterTest, FolderCanBeChosenAndAnUnwritableOneLosesBytesQuietly) {
    std::filesystem::create_directory(dir / "out");
    path_store(sys->default_host, sys->printer.folder, (dir / "out").string());
    EXPECT_EQ(printer_path(*sys), (dir / "out" / PRINTER_FILE_NAME).string());
    printer_write(*sys, 'X');
    printer_write(*sys, 0x0D);
    EXPECT_EQ(test::read_file(dir / "out" / PRINTER_FILE_NAME).size(), 2u);

    path_store(sys->default_host, sys->printer.folder, (dir / "missing").string());
    // The folder does not exist yet, so this byte is lost and no file stays open.
    printer_write(*sys, 'Y');
    EXPECT_FALSE(sys->printer.file);
    std::filesystem::create_directory(dir / "missing");
    printer_write(*sys, 'Z'); // every later byte tries again
    printer_write(*sys, 0x0D);
    EXPECT_EQ(test::read_file(dir / "missing" / PRINTER_FILE_NAME),
              (std::vector<uint8_t>{'Z', 0x0D}));
}

} // namespace
} // namespace quibel
