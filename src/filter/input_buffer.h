// InputBuffer: a window of up to 2048 bytes of the host's file. Reading,
// stepping back and positioning inside the window are arithmetic on its
// fields; only a refill or a jump out of the window calls the host's file.
#pragma once

#include <cstdint>
#include <cstring>

#include "filter/kept_layouts.h"
#include "totalword/totalword.h"

namespace totalword {

inline constexpr std::uint32_t kWindowBytes = 2048;

}  // namespace totalword

// The block is released by reference (calloc/free), so it needs no handle
// of its own.
struct InputBuffer {
    std::int16_t unreadCount;  // bytes of the window not yet read; negative: used up
    std::uint32_t validLength; // valid bytes in `bytes`
    std::uint32_t bufferPos;   // file position of bytes[0]
    // The window, and one byte more: a refill puts 0 right after the bytes
    // it read, so that a text run stops there without counting its bytes.
    std::uint8_t bytes[totalword::kWindowBytes + 1];
    const std::uint8_t* cursor;  // the next byte to be read
    HostFile* hostFile;
    // Host reads and seeks that failed: bytes read while this moved may not
    // be the file's, so a layout record read meanwhile is not kept.
    std::uint32_t failedOperations;
    totalword::KeptLayouts keptLayouts;
};

namespace totalword {

InputBuffer* CreateInputBuffer(HostFile* hostFile);
HostFile* ReleaseInputBuffer(InputBuffer* input);

// Fetches the next window from the host's file and answers its first byte,
// or KP_END_OF_INPUT.
std::uint16_t Refill(InputBuffer* input);

// The next byte, 0 to 255, or KP_END_OF_INPUT (again at every further read).
inline std::uint16_t ReadByte(InputBuffer* input) {
    input->unreadCount = static_cast<std::int16_t>(input->unreadCount - 1);
    if (__builtin_expect(input->unreadCount >= 0, 1)) return *input->cursor++;
    return Refill(input);
}

// Reads up to and including the next `byte`: answers it, or KP_END_OF_INPUT
// when the input ends first. The same as ReadByte until the byte comes,
// with the window searched in one go.
inline std::uint16_t ReadThrough(InputBuffer* input, std::uint8_t byte) {
    for (;;) {
        if (input->unreadCount > 0) {
            const auto count = static_cast<std::size_t>(input->unreadCount);
            const auto* hit = static_cast<const std::uint8_t*>(std::memchr(input->cursor, byte, count));
            if (hit != nullptr) {
                const auto skipped = static_cast<std::size_t>(hit - input->cursor);
                input->unreadCount = static_cast<std::int16_t>(count - skipped - 1);
                input->cursor = hit + 1;
                return byte;
            }
            input->cursor += count;
            input->unreadCount = 0;
        }
        const std::uint16_t b = ReadByte(input);
        if (b == byte || b == KP_END_OF_INPUT) return b;
    }
}

// Steps back over the byte just read; valid only right after a ReadByte
// that answered a byte.
inline void UnreadByte(InputBuffer* input) {
    input->unreadCount = static_cast<std::int16_t>(input->unreadCount + 1);
    --input->cursor;
}

// The file position of the byte the next ReadByte answers.
inline std::uint32_t Tell(const InputBuffer* input) {
    return input->bufferPos + input->validLength -
           static_cast<std::uint32_t>(static_cast<std::int32_t>(input->unreadCount));
}

// KP_SEEK_SET absolute, KP_SEEK_CURRENT from Tell, KP_SEEK_END from the end
// of the file; any other origin counts as KP_SEEK_SET. Answers KP_OK, or
// KP_END_OF_INPUT when the host's file refused.
std::uint16_t Seek(InputBuffer* input, std::uint32_t position, std::uint16_t origin);

}  // namespace totalword
