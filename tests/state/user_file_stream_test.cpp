// The file layer's pieces: a file replaced by content written in pieces,
// with the guarantees of user_file_write, and a file read at offsets with
// the checks of user_file_read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "state/user_file.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The suffix is matched anywhere in the name, so a leftover counts whatever target name stands
// before it and whatever characters follow it. Subfolders are not searched.
bool has_temporaries(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(USER_FILE_TEMP_SUFFIX) != std::string::npos)
            return true;
    return false;
}

// A failed write returns early with the stream still open, so its temporary file is cleared only
// when `s` goes out of scope. The commit is the last step because the target keeps its old content
// until then.
FileOutcome stream_write(const fs::path& path, const std::vector<Bytes>& pieces) {
    UserFileStream s;
    if (FileOutcome r = user_file_stream_open(path, s); !r)
        return r;
    for (const Bytes& p : pieces)
        if (FileOutcome r = user_file_stream_write(s, p); !r)
            return r;
    return user_file_stream_commit(s);
}

TEST(UserFileStream, ReplacesLikeUserFileWrite) {
    test::TempDir dir;
    ASSERT_TRUE(user_file_write(dir / "old", Bytes{9, 9, 9, 9, 9}));
    ::chmod((dir / "old").c_str(), 0604);
    // Through a symlink: the file it names is replaced, the link stays.
    fs::create_symlink("old", dir / "link");
    // The empty piece in the middle must neither end the content nor add to it: the result is 1,
    // 2, 3.
    ASSERT_TRUE(stream_write(dir / "link", {{1, 2}, {}, {3}}));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(test::read_file(dir / "old"), (Bytes{1, 2, 3}));
    struct stat st {};
    ::stat((dir / "old").c_str(), &st);
    // Few umasks would give a new file the mode 0604, so finding it here shows that it was carried
    // over from the old file.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // A hard-linked file: every name sees the new content, cut to its length.
    fs::create_hard_link(dir / "old", dir / "other");
    // One byte goes over three. A rewrite in place that did not cut the file would leave 7, 2, 3
    // under both names.
    ASSERT_TRUE(stream_write(dir / "old", {{7}}));
    EXPECT_EQ(test::read_file(dir / "other"), (Bytes{7}));
    // New file.
    ASSERT_TRUE(stream_write(dir / "new", {{4, 5}}));
    EXPECT_EQ(test::read_file(dir / "new"), (Bytes{4, 5}));
    EXPECT_FALSE(has_temporaries(dir.path()));
}

TEST(UserFileStream, AnUnfinishedStreamLeavesTheOldFile) {
    test::TempDir dir;
    ASSERT_TRUE(user_file_write(dir / "kept", Bytes{1, 2, 3}));
    {
        UserFileStream s;
        ASSERT_TRUE(user_file_stream_open(dir / "kept", s));
        ASSERT_TRUE(user_file_stream_write(s, Bytes(100000, 0xEE)));
        // Proves that a temporary file does exist at this point. Without this, the check after the
        // scope would also pass for a stream that never made one.
        EXPECT_TRUE(has_temporaries(dir.path()));
    } // neither committed nor abandoned
    EXPECT_EQ(test::read_file(dir / "kept"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(has_temporaries(dir.path()));
    UserFileStream s;
    // Here the parent folder is missing, which is an error. A missing file in an existing folder
    // is simply created, as `new` is in the test above.
    EXPECT_EQ(user_file_stream_open(dir / "no" / "such", s).error, FileError::missing);
    EXPECT_EQ(user_file_stream_open(dir.path(), s).error, FileError::is_folder);
}

TEST(UserFileInput, ReadsAtOffsetsWithTheReadersChecks) {
    test::TempDir dir;
    Bytes content(5000);
    // The values repeat after 256 bytes, so a read from a slightly wrong offset shows up. Byte
    // 4950 is 34650 modulo 256, which is 90.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 7);
    ASSERT_TRUE(user_file_write(dir / "f", content));
    UserFileInput in;
    ASSERT_TRUE(user_file_open_read(dir / "f", UserFileKind::tape_recording, in));
    EXPECT_EQ(in.size, 5000);
    Bytes buf(100);
    size_t got = 0;
    // 100 bytes are asked for at 4950 of 5000, so 50 come back. A short read is a success, and
    // `got` alone tells how much of `buf` is valid.
    ASSERT_TRUE(user_file_read_at(in, 4950, buf, got));
    EXPECT_EQ(got, 50u);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 50, content.begin() + 4950));
    // An offset past the end is no error either: it succeeds with `got` set to 0.
    ASSERT_TRUE(user_file_read_at(in, 6000, buf, got));
    EXPECT_EQ(got, 0u);

    UserFileInput other;
    EXPECT_EQ(user_file_open_read(dir / "f", UserFileKind::key_map, other).error,
              FileError::too_large);
    EXPECT_EQ(user_file_open_read(dir.path(), UserFileKind::tape, other).error,
              FileError::is_folder);
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would wait here forever
    // instead of reporting `not_regular`.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(user_file_open_read(dir / "fifo", UserFileKind::tape, other).error,
              FileError::not_regular);
    EXPECT_EQ(user_file_open_read(dir / "missing", UserFileKind::tape, other).error,
              FileError::missing);
}

} // namespace
} // namespace quibel
