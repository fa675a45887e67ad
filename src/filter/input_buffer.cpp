#include "filter/input_buffer.h"

#include <cstdlib>

namespace totalword {

InputBuffer* CreateInputBuffer(HostFile* hostFile) {
    auto* input = static_cast<InputBuffer*>(std::calloc(1, sizeof(InputBuffer)));
    if (input == nullptr) return nullptr;
    input->hostFile = hostFile;
    input->cursor = input->bytes;
    input->keptLayouts.capacity = kKeptLayoutCount;
    return input;
}

HostFile* ReleaseInputBuffer(InputBuffer* input) {
    HostFile* hostFile = input->hostFile;
    std::free(input);
    return hostFile;
}

std::uint16_t Refill(InputBuffer* input) {
    HostFile* file = input->hostFile;
    input->bufferPos += input->validLength;

    // Bring the host's file back to the window's end whenever something has
    // moved it since the last read.
    std::uint32_t hostPosition = 0;
    if (file->tell(file, &hostPosition) != KP_OK || hostPosition != input->bufferPos) {
        if (file->seek(file, KP_SEEK_SET, input->bufferPos) != KP_OK) ++input->failedOperations;
    }

    std::uint32_t count = 0;
    if (file->read(file, input->bytes, kWindowBytes, &count) != KP_OK) {
        count = 0;
        ++input->failedOperations;
    }
    // A host that claims more than it was asked for must not make the
    // window reach past its bytes.
    if (count > kWindowBytes) count = kWindowBytes;
    input->validLength = count;
    input->bytes[count] = 0;  // the mark after the window's last byte

    if (count == 0) {
        input->unreadCount = -1;
        return KP_END_OF_INPUT;
    }
    input->unreadCount = static_cast<std::int16_t>(count - 1);
    input->cursor = input->bytes + 1;
    return input->bytes[0];
}

std::uint16_t Seek(InputBuffer* input, std::uint32_t position, std::uint16_t origin) {
    HostFile* file = input->hostFile;
    if (origin == KP_SEEK_CURRENT) {
        position += Tell(input);
    } else if (origin == KP_SEEK_END) {
        std::uint32_t absolute = 0;
        if (file->seek(file, KP_SEEK_END, position) != KP_OK || file->tell(file, &absolute) != KP_OK) {
            ++input->failedOperations;
            return KP_END_OF_INPUT;
        }
        position = absolute;
    }

    if (position >= input->bufferPos && position - input->bufferPos < input->validLength) {
        const std::uint32_t offset = position - input->bufferPos;
        input->unreadCount = static_cast<std::int16_t>(input->validLength - offset);
        input->cursor = input->bytes + offset;
        return KP_OK;
    }

    input->unreadCount = 0;
    input->validLength = 0;
    const std::uint32_t result = file->seek(file, KP_SEEK_SET, position);
    input->bufferPos = position;
    if (result != KP_OK) {
        ++input->failedOperations;
        return KP_END_OF_INPUT;
    }
    return KP_OK;
}

}  // namespace totalword
