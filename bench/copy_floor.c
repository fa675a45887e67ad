/* The floor of bench/startup: the least a program that reads a small file
 * and writes it out can cost to start and run (a C program that copies its
 * file to /dev/null through a 64 KB buffer). */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static char buffer[65536];
    if (argc != 2) {
        fputs("usage: totalword_copy_floor FILE\n", stderr);
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) return 1;
    ssize_t got;
    while ((got = read(in, buffer, sizeof buffer)) > 0) {
        if (write(out, buffer, (size_t)got) != got) return 1;
    }
    return got < 0 ? 1 : 0;
}
