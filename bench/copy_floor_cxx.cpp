// bench/startup's second floor: the C floor's copy (copy_floor.c) in a C++
// program that links libstdc++ and uses its streams, as the command does:
// what loading and starting the C++ library costs before any of the
// command's own work.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>

int main(int argc, char** argv) {
    static char buffer[65536];
    if (argc != 2) {
        std::cerr << "usage: totalword_copy_floor_cxx FILE\n";
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) return 1;
    ssize_t got;
    while ((got = read(in, buffer, sizeof buffer)) > 0) {
        if (write(out, buffer, static_cast<size_t>(got)) != got) return 1;
    }
    return got < 0 ? 1 : 0;
}
