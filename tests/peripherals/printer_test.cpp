// The printer: the machine hands every byte of its printer port out as it
// was sent; the printer file appends them unchanged and closes after every
// carriage return.
#include <memory>

#include <gtest/gtest.h>

#include "frontend/printer_file.h"
#include "machine/system.h"
#include "support/test_env.h"

namespace quibel {
namespace {

class PrinterPortHost : public Host {
  public:
    void printer_byte(uint8_t value) override { bytes.push_back(value); }
    std::vector<uint8_t> bytes;
};

TEST(PrinterPort, EveryByteIsHandedOutUnchanged) {
    auto sys = std::make_unique<System>();
    PrinterPortHost host;
    sys->host = &host;
    std::vector<uint8_t> all;
    for (int v = 0; v < 256; ++v)
        all.push_back(uint8_t(v));
    for (uint8_t v : all)
        io_out(*sys, 0x0011, v); // through the port, as BASIC prints
    io_out(*sys, 0x0010, 0x55);  // not the printer's port
    EXPECT_EQ(host.bytes, all);
    sys->host = &sys->default_host;
}

class PrinterFileTest : public ::testing::Test {
  protected:
    FileOutcome write(uint8_t value) {
        return printer_file_write(printer, startup, value, stopped);
    }
    test::TempDir dir;
    std::string startup = dir.path().string() + "/";
    std::filesystem::path file = dir / PRINTER_FILE_NAME;
    PrinterFile printer;
    bool stopped = false;
};

TEST_F(PrinterFileTest, EveryByteIsAppendedUnchanged) {
    std::vector<uint8_t> all;
    for (int v = 0; v < 256; ++v)
        all.push_back(uint8_t(v));
    for (uint8_t v : all)
        EXPECT_TRUE(write(v));
    printer.file.reset();
    EXPECT_EQ(test::read_file(file), all);
    for (uint8_t v : all)
        write(v);
    printer.file.reset();
    EXPECT_EQ(test::read_file(file).size(), 512u) << "appended, never emptied";
}

TEST_F(PrinterFileTest, CarriageReturnClosesTheFile) {
    for (char c : std::string("LINE\r"))
        write(uint8_t(c));
    EXPECT_FALSE(printer.file);
    EXPECT_EQ(test::read_file(file), (std::vector<uint8_t>{'L', 'I', 'N', 'E', 0x0D}));
    // Deleted between two lines: the next byte starts a new file.
    std::filesystem::remove(file);
    write(0x0A);
    EXPECT_TRUE(printer.file);
    write('B');
    write(0x0D);
    EXPECT_EQ(test::read_file(file), (std::vector<uint8_t>{0x0A, 'B', 0x0D}));
}

TEST_F(PrinterFileTest, FolderCanBeChosenAndAnUnwritableOneLosesBytesToldOnce) {
    std::filesystem::create_directory(dir / "out");
    printer.folder = (dir / "out").string();
    EXPECT_EQ(printer_file_path(printer, startup), (dir / "out" / PRINTER_FILE_NAME).string());
    write('X');
    write(0x0D);
    EXPECT_EQ(test::read_file(dir / "out" / PRINTER_FILE_NAME).size(), 2u);

    printer.folder = (dir / "missing").string();
    EXPECT_FALSE(write('Y'));
    EXPECT_TRUE(stopped) << "the first byte lost after one written";
    EXPECT_FALSE(printer.file);
    EXPECT_FALSE(write('Y'));
    EXPECT_FALSE(stopped) << "told once";
    std::filesystem::create_directory(dir / "missing");
    EXPECT_TRUE(write('Z')); // every later byte tries again
    write(0x0D);
    EXPECT_EQ(test::read_file(dir / "missing" / PRINTER_FILE_NAME),
              (std::vector<uint8_t>{'Z', 0x0D}));
}

} // namespace
} // namespace quibel
