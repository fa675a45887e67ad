// The input buffer over a host file: the 2048-byte window, refills, moving
// inside and outside the window, and the end of the input.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/input_buffer.h"
#include "host/host_file.h"

namespace totalword {
namespace {

using host::HostFileOp;
using host::MemoryHostFile;
using K = HostFileOp::Kind;
using Ops = std::vector<HostFileOp>;


// Bytes whose value tells their position (modulo a prime, so windows differ).
std::string Numbered(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        // The i / 251 term keeps windows apart: 2048 * 7 is a multiple of 256, so without it byte
        // 2048 would equal byte 0. With it, byte 0 is 0 and byte 2048 is 8 (2048 / 251), and a
        // read from the wrong window shows up.
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    }
    return bytes;
}

// Goes through uint8_t so that a byte of 0x80 or more is not sign-extended where char is signed:
// 0xF5 gives 245, the form ReadByte returns. The position must lie inside bytes; nothing checks
// it.
std::uint16_t At(const std::string& bytes, std::size_t position) {
    return static_cast<std::uint8_t>(bytes[position]);
}

// The requested size is the full window even near the end of the file; only the delivered count
// differs, and 0 marks the read that meets the end.
HostFileOp ReadOp(std::uint32_t delivered) {
    return {K::Read, kWindowBytes, 0, delivered, 0};
}
HostFileOp TellOp(std::uint32_t position) {
    return {K::Tell, 0, 0, position, 0};
}
// A result other than 0 stands for a seek the host refused.
HostFileOp SeekOp(std::uint32_t origin, std::uint32_t offset, std::uint32_t result = 0) {
    return {K::Seek, origin, offset, 0, result};
}

// A buffer over a memory file that logs every host operation.
class BufferTest : public ::testing::Test {
protected:
    // Logging is switched on before the buffer exists, so any host call made while creating it
    // would be logged too.
    void open(const std::string& bytes, std::uint32_t standing = 0) {
        content_ = bytes;
        file_ = std::make_unique<MemoryHostFile>(bytes, standing);
        file_->monitor().setLogging(true);
        input_ = CreateInputBuffer(file_->get());
        ASSERT_NE(input_, nullptr);
    }
    // Releasing must hand back the very file the buffer was created over. It happens here because
    // file_ is destroyed only after TearDown. A test that never got a buffer has nothing to
    // release.
    void TearDown() override {
        if (input_ != nullptr) {
            EXPECT_EQ(ReleaseInputBuffer(input_), file_->get());
        }
    }
    const Ops& ops() const { return file_->monitor().log(); }
    // Empties the log so that a test sees only later operations. Logging stays on, and faults
    // already armed stay armed.
    void forget() { file_->monitor().resetStats(); }
    // The bytes must all lie before the end. A failed assertion leaves only this helper, not the
    // calling test.
    void readBytes(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_NE(ReadByte(input_), KP_END_OF_INPUT);
        }
    }

    std::string content_;
    std::unique_ptr<MemoryHostFile> file_;
    InputBuffer* input_ = nullptr;
};

TEST_F(BufferTest, CreatingCallsNoHostOperation) {
    open("abc", 2);
    EXPECT_EQ(ops(), Ops{});
    EXPECT_EQ(Tell(input_), 0u);
}

TEST_F(BufferTest, FirstReadStartsAtTheBeginningWhereverTheFileStands) {
    const std::string bytes = Numbered(300);
    open(bytes, 100);
    EXPECT_EQ(ReadByte(input_), At(bytes, 0));
    EXPECT_EQ(Tell(input_), 1u);
    // The tell reports 100 while the buffer wants 0, so a seek comes before the read. Where the
    // two agree, the seek is left out.
    EXPECT_EQ(ops(), (Ops{TellOp(100), SeekOp(KP_SEEK_SET, 0), ReadOp(300)}));
}

TEST_F(BufferTest, FirstReadOfAFileAtZeroNeedsNoSeek) {
    open("xyz");
    EXPECT_EQ(ReadByte(input_), 'x');
    EXPECT_EQ(ops(), (Ops{TellOp(0), ReadOp(3)}));
}

TEST_F(BufferTest, ReadsAFileStraightThroughOneWindowAtATime) {
    const std::string bytes = Numbered(5000);
    open(bytes);
    std::string read;
    for (std::uint16_t b = ReadByte(input_); b != KP_END_OF_INPUT; b = ReadByte(input_)) {
        ASSERT_LE(b, 255);
        read.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(read, bytes);
    // 5000 bytes make windows of 2048, 2048 and 904. The short third read is not taken as the end;
    // it takes a fourth read delivering 0 to tell that.
    EXPECT_EQ(ops(), (Ops{TellOp(0), ReadOp(2048), TellOp(2048), ReadOp(2048), TellOp(4096), ReadOp(904),
                          TellOp(5000), ReadOp(0)}));
    EXPECT_EQ(Tell(input_), 5001u) << "one more than the length after reading straight through";
}

TEST_F(BufferTest, EmptyFileIsAtItsEndAtOnce) {
    open("");
    EXPECT_EQ(ReadByte(input_), KP_END_OF_INPUT);
    EXPECT_EQ(Tell(input_), 1u);
}

TEST_F(BufferTest, EveryReadAtTheEndAsksTheHostAgain) {
    open("ab");
    readBytes(2);
    forget();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadByte(input_), KP_END_OF_INPUT);
        // The position stays at 3 however often the end is read: each try starts again from 2,
        // where the tells find the host, and counts one step.
        EXPECT_EQ(Tell(input_), 3u);
    }
    EXPECT_EQ(ops(), (Ops{TellOp(2), ReadOp(0), TellOp(2), ReadOp(0), TellOp(2), ReadOp(0)}));
}

TEST_F(BufferTest, SeekInsideTheWindowCallsNoHostOperation) {
    const std::string bytes = Numbered(100);
    open(bytes);
    readBytes(10);
    forget();
    // The window holds bytes 0 to 99, so 99 is the last position that can be reached without the
    // host.
    for (std::uint32_t target : {3u, 0u, 99u, 10u}) {
        EXPECT_EQ(Seek(input_, target, KP_SEEK_SET), KP_OK);
        EXPECT_EQ(Tell(input_), target);
        EXPECT_EQ(ReadByte(input_), At(bytes, target));
    }
    EXPECT_EQ(ops(), Ops{});
}

TEST_F(BufferTest, SeekJustPastTheWindowGoesToTheHost) {
    const std::string bytes = Numbered(3000);
    open(bytes);
    readBytes(10);
    forget();
    // The first window covers 0 to 2047. The host already stands at 2048 after filling it, yet the
    // seek is still sent; the refill itself waits for the next ReadByte.
    EXPECT_EQ(Seek(input_, 2048, KP_SEEK_SET), KP_OK);
    EXPECT_EQ(Tell(input_), 2048u);
    EXPECT_EQ(ops(), (Ops{SeekOp(KP_SEEK_SET, 2048)}));
    EXPECT_EQ(ReadByte(input_), At(bytes, 2048));
    EXPECT_EQ(ops(), (Ops{SeekOp(KP_SEEK_SET, 2048), TellOp(2048), ReadOp(952)}));
}

TEST_F(BufferTest, SeekBackBeforeTheWindowRefillsFromThere) {
    const std::string bytes = Numbered(3000);
    open(bytes);
    readBytes(2049);  // the second window is loaded
    forget();
    EXPECT_EQ(Seek(input_, 5, KP_SEEK_SET), KP_OK);
    EXPECT_EQ(ReadByte(input_), At(bytes, 5));
    EXPECT_EQ(ReadByte(input_), At(bytes, 6));
    // The new window begins at the target, not at a multiple of 2048: it covers 5 to 2052, so byte
    // 6 needs no further read.
    EXPECT_EQ(ops(), (Ops{SeekOp(KP_SEEK_SET, 5), TellOp(5), ReadOp(2048)}));
}

TEST_F(BufferTest, UnreadAfterARefillStaysInTheNewWindow) {
    const std::string bytes = Numbered(3000);
    open(bytes);
    readBytes(2048);
    EXPECT_EQ(ReadByte(input_), At(bytes, 2048));  // starts the second window
    forget();
    // Steps back onto the first byte of the new window, the furthest an unread can go here without
    // needing the window before it.
    UnreadByte(input_);
    EXPECT_EQ(Tell(input_), 2048u);
    EXPECT_EQ(ReadByte(input_), At(bytes, 2048));
    EXPECT_EQ(ops(), Ops{});
}

TEST_F(BufferTest, UnreadStepsBackOverEachByte) {
    open("abcdef");
    readBytes(4);
    UnreadByte(input_);
    EXPECT_EQ(Tell(input_), 3u);
    EXPECT_EQ(ReadByte(input_), 'd');
    EXPECT_EQ(ReadByte(input_), 'e');
}

TEST_F(BufferTest, FailedReadIsTheEndOnlyOnce) {
    open("abc");
    file_->faults().failReads = 1;
    EXPECT_EQ(ReadByte(input_), KP_END_OF_INPUT);
    EXPECT_EQ(ReadByte(input_), 'a');
    EXPECT_EQ(ReadByte(input_), 'b');
    // The failed read leaves no trace in the position: two bytes were delivered, so it is 2, not
    // 3.
    EXPECT_EQ(Tell(input_), 2u);
}

TEST_F(BufferTest, FailedReadInTheMiddleResumesAtTheSamePosition) {
    const std::string bytes = Numbered(2100);
    open(bytes);
    readBytes(2048);
    file_->faults().failReads = 2;
    EXPECT_EQ(ReadByte(input_), KP_END_OF_INPUT);
    EXPECT_EQ(ReadByte(input_), KP_END_OF_INPUT);
    EXPECT_EQ(ReadByte(input_), At(bytes, 2048));
    EXPECT_EQ(Tell(input_), 2049u);
}

TEST_F(BufferTest, ShortHostReadsMakeSmallerWindows) {
    const std::string bytes = Numbered(250);
    open(bytes);
    // A window is as long as what the host delivered, so 250 bytes come as 100, 100 and 50, each
    // request still asking for a full window.
    file_->faults().maxReadSize = 100;
    std::string read;
    for (std::uint16_t b = ReadByte(input_); b != KP_END_OF_INPUT; b = ReadByte(input_)) {
        read.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(ops(), (Ops{TellOp(0), {K::Read, kWindowBytes, 0, 100, 0}, TellOp(100),
                          {K::Read, kWindowBytes, 0, 100, 0}, TellOp(200), {K::Read, kWindowBytes, 0, 50, 0},
                          TellOp(250), ReadOp(0)}));
}

TEST_F(BufferTest, SeekFromTheCurrentPosition) {
    const std::string bytes = Numbered(100);
    open(bytes);
    readBytes(10);
    forget();
    EXPECT_EQ(Seek(input_, 5, KP_SEEK_CURRENT), KP_OK);
    EXPECT_EQ(Tell(input_), 15u);
    EXPECT_EQ(ReadByte(input_), At(bytes, 15));
    // Offsets are unsigned and wrap, so a negative one moves back: the read at 15 left the
    // position at 16, and 16 - 6 is 10.
    EXPECT_EQ(Seek(input_, static_cast<std::uint32_t>(-6), KP_SEEK_CURRENT), KP_OK);
    EXPECT_EQ(ReadByte(input_), At(bytes, 10));
    EXPECT_EQ(ops(), Ops{});
}

TEST_F(BufferTest, SeekFromTheEndAsksTheHostWhereThatIs) {
    const std::string bytes = Numbered(100);
    open(bytes);
    readBytes(10);
    forget();
    EXPECT_EQ(Seek(input_, static_cast<std::uint32_t>(-3), KP_SEEK_END), KP_OK);
    EXPECT_EQ(Tell(input_), 97u);
    // The buffer does not know the file's length, so the host seeks and a tell fetches the
    // resulting position. Byte 97 is still in the window and is then read without a refill.
    EXPECT_EQ(ops(), (Ops{SeekOp(KP_SEEK_END, static_cast<std::uint32_t>(-3)), TellOp(97)}));
    EXPECT_EQ(ReadByte(input_), At(bytes, 97));
    readBytes(2);
    // The host's file was left at 97 by that seek: the refill at the end of
    // the window brings it back to 100 first.
    forget();
    EXPECT_EQ(ReadByte(input_), KP_END_OF_INPUT);
    EXPECT_EQ(ops(), (Ops{TellOp(97), SeekOp(KP_SEEK_SET, 100), ReadOp(0)}));
}

TEST_F(BufferTest, SeekFromTheEndThatFailsChangesNothing) {
    const std::string bytes = Numbered(100);
    open(bytes);
    readBytes(10);
    file_->faults().failSeeks = 1;
    EXPECT_EQ(Seek(input_, 0, KP_SEEK_END), KP_END_OF_INPUT);
    EXPECT_EQ(Tell(input_), 10u);
    EXPECT_EQ(ReadByte(input_), At(bytes, 10));

    // The seek fault is used up by now, so this time the host seek goes through and the tell after
    // it fails. The buffer's position must hold even though the host's file may have moved.
    file_->faults().failTells = 1;
    EXPECT_EQ(Seek(input_, 0, KP_SEEK_END), KP_END_OF_INPUT);
    EXPECT_EQ(Tell(input_), 11u);
    EXPECT_EQ(ReadByte(input_), At(bytes, 11));
}

TEST_F(BufferTest, FailedHostSeekIsTriedAgainByTheNextRefill) {
    const std::string bytes = Numbered(3000);
    open(bytes);
    readBytes(1);
    file_->faults().failSeeks = 1;
    forget();
    // Unlike a failed seek from the end, this one moves the buffer's position although it reports
    // failure. The refill then finds the host at 2048 instead of 2500, repeats the seek and reads
    // the last 500 bytes.
    EXPECT_EQ(Seek(input_, 2500, KP_SEEK_SET), KP_END_OF_INPUT);
    EXPECT_EQ(Tell(input_), 2500u);
    EXPECT_EQ(ReadByte(input_), At(bytes, 2500));
    EXPECT_EQ(ops(), (Ops{SeekOp(KP_SEEK_SET, 2500, 1), TellOp(2048), SeekOp(KP_SEEK_SET, 2500), ReadOp(500)}));
}

TEST_F(BufferTest, OtherOriginsCountFromTheStart) {
    const std::string bytes = Numbered(100);
    open(bytes);
    readBytes(50);
    // Starting from 50, an origin taken as the current position would give 70 instead of 20.
    for (std::uint16_t origin : {3, 7, 0xFFFF}) {
        EXPECT_EQ(Seek(input_, 20, origin), KP_OK);
        EXPECT_EQ(Tell(input_), 20u) << "origin " << origin;
    }
}

TEST_F(BufferTest, SeekBehindTheEndReadsAsTheEnd) {
    open("abcdef");
    readBytes(6);
    EXPECT_EQ(ReadByte(input_), KP_END_OF_INPUT);
    const std::uint32_t end = Tell(input_);
    EXPECT_EQ(end, 7u);
    EXPECT_EQ(Seek(input_, 2, KP_SEEK_SET), KP_OK);
    EXPECT_EQ(ReadByte(input_), 'c');
    // Position 7, which Tell gave after the end was read, can be sought again like any other.
    // Seeking past the end succeeds, and only the read after it reports the end.
    for (std::uint32_t behind : {end, 40u}) {
        EXPECT_EQ(Seek(input_, behind, KP_SEEK_SET), KP_OK);
        EXPECT_EQ(ReadByte(input_), KP_END_OF_INPUT);
    }
}

}  // namespace
}  // namespace totalword
