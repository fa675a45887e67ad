#include "io/anonymous_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace totalword::io {

const char* TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

int OpenAnonymousFile(const char* what, std::string& error) {
#ifdef O_TMPFILE
    const int fd = ::open(TemporaryFolder(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    std::string name = std::string(TemporaryFolder()) + "/totalword-input-XXXXXX";
    const int made = ::mkostemp(name.data(), O_CLOEXEC);
    if (made < 0) {
        error = std::string("cannot keep ") + what + " in " + TemporaryFolder() + ": " + std::strerror(errno);
        return -1;
    }
    ::unlink(name.c_str());
    return made;
}

}  // namespace totalword::io
