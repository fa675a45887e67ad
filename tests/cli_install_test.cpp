// cmake --install into a fresh prefix gives a working install: the command
// (which finds the module in the install's library folder) and its man
// page, and the module, header, pkg-config file and CMake package that a
// tiny C host is built against, both ways.
#include <gtest/gtest.h>

#include <string>

#include "cli_support.h"

namespace totalword::testing {
namespace {

// A host in plain C: linked against the module, it reads a document from
// memory and prints its text characters, a line per paragraph break.
constexpr const char* kHost = R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <totalword/totalword.h>

typedef struct {
    HostFile file; /* first, so the filter's HostFile leads back here */
    unsigned char *bytes;
    uint32_t size, position;
} MemoryFile;

static int ended = 0;

static uint32_t file_read(HostFile *f, void *dest, uint32_t size, uint32_t *count) {
    MemoryFile *m = (MemoryFile *)f;
    uint32_t n = m->position < m->size ? m->size - m->position : 0;
    if (n > size) n = size;
    memcpy(dest, m->bytes + m->position, n);
    m->position += n;
    *count = n;
    return 0;
}
static uint32_t file_seek(HostFile *f, uint32_t origin, uint32_t offset) {
    MemoryFile *m = (MemoryFile *)f;
    m->position = (origin == 2 ? m->size : 0) + offset;
    return 0;
}
static uint32_t file_tell(HostFile *f, uint32_t *position) {
    *position = ((MemoryFile *)f)->position;
    return 0;
}
static uint32_t emit_char(uint32_t c, uint32_t u1, uint32_t u2) {
    (void)u1, (void)u2;
    putchar((c & 0xFF) < 128 ? (int)(c & 0xFF) : '?');
    return 0;
}
static uint32_t on_break(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2) {
    (void)zero, (void)u1, (void)u2;
    if (kind == SO_BREAK_PARAGRAPH) putchar('\n');
    if (kind == SO_BREAK_END_OF_DOCUMENT) ended = 1;
    return 0;
}

int main(int argc, char **argv) {
    MemoryFile m = {{0, file_read, 0, file_seek, file_tell}, NULL, 0, 0};
    KpProc table[KP_ROUTINE_TABLE_SIZE];
    FileInfo info;
    FilterState *state;
    InputBuffer *input = NULL;
    HostFile *back = NULL;
    FILE *in;
    long length;
    if (argc != 2 || (in = fopen(argv[1], "rb")) == NULL) return 2;
    fseek(in, 0, SEEK_END);
    length = ftell(in);
    fseek(in, 0, SEEK_SET);
    m.bytes = malloc((size_t)length + 1);
    m.size = (uint32_t)fread(m.bytes, 1, (size_t)length, in);
    fclose(in);

    if (KpGetRtns(table, KP_ROUTINE_TABLE_SIZE) != 0) return 3;
    state = KpAllocProc();
    KpLocalUp(&m.file, &input, state);
    KpSetSoRtn(SO_EMIT_CHAR, (KpProc)emit_char, state);
    KpSetSoRtn(SO_BREAK, (KpProc)on_break, state);
    KpSetUser(0, 0, state);
    KpStreamOpen(0, 0, 0, &info, state);
    printf("format %s\n", info.formatName);
    KpStreamSection(0, state);
    while (!ended) KpStreamRead(input, state);
    KpLocalDown(input, &back);
    KpFreeProc(state);
    free(m.bytes);
    return back == &m.file ? 0 : 4;
}
)";

// A program of the conversion library: the letter's text on standard output.
constexpr const char* kConverter = R"(#include <stdio.h>
#include <totalword/convert.h>

int main(int argc, char **argv) {
    tw_document *document = NULL;
    char *text = NULL;
    size_t size = 0;
    if (argc != 2) return 2;
    if (tw_open_path(argv[1], NULL, &document) != TW_OK ||
        tw_convert_to_memory(document, NULL, &text, &size, NULL) != TW_OK) {
        fprintf(stderr, "%s\n", tw_last_error());
        return 1;
    }
    fwrite(text, 1, size, stdout);
    tw_free(text);
    tw_close(document);
    return 0;
}
)";

// A module built with AddressSanitizer loads only into a program that
// carries the sanitizer runtime: the tiny host is then built the same way.
std::string SanitizerFlags() {
#if defined(__SANITIZE_ADDRESS__)
    // Reaches the compile step and the link step alike, as both need it: the cc calls do both in
    // one command, and CMake passes CMAKE_C_FLAGS to the link of an executable too.
    return "-fsanitize=address,undefined";
#else
    return "";
#endif
}

// Gives back what std::system returns, not an exit code: 0 means success, but on Linux a command
// that exits with 1 comes back as 256. Callers therefore compare with 0 alone.
int Shell(const std::string& command, const TempDir& dir, std::string* output = nullptr) {
    // One fixed name per folder, so a later call with the same dir overwrites the earlier output.
    // A caller that wants the text takes it through output in the same call.
    const std::string out = dir / "shell.out";
    // The parentheses make the redirection cover a whole chain such as "configure && build";
    // without them only the last command's output would land in the file. Standard error follows
    // standard output into it, so compiler messages are part of the log.
    const int status = std::system(("(" + command + ") >" + ShellQuote(out) + " 2>&1").c_str());
    // Read whatever the status was, since the log is wanted most when the command failed.
    if (output != nullptr) *output = ReadFile(out);
    return status;
}

// GoogleTest makes a new fixture for each test, so each one installs again into its own prefix and
// none relies on what another built or left behind.
class CliInstall : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so the bodies can take the
    // installed prefix and the two C sources as given.
    void SetUp() override {
        TOTALWORD_REQUIRE_CLI();
        std::string log;
        // cmake --install copies what the build tree already holds and compiles nothing, so the
        // project must have been built before. --prefix replaces the prefix set at configure time,
        // which keeps the install out of the system's folders.
        ASSERT_EQ(Shell("cmake --install " + ShellQuote(TOTALWORD_BINARY_DIR) + " --prefix " +
                            ShellQuote(prefix_.path().string()),
                        work_, &log),
                  0)
            << log;
        WriteFile(work_ / "host.c", kHost);
        WriteFile(work_ / "convert.c", kConverter);
    }

    // The lines the host prints for the letter: its format's name, then the
    // sender's block, a line per paragraph.
    void ExpectLetter(const std::string& output) {
        // rfind with position 0 can match at the very start only, so this is a "starts with"
        // check: the format line must come before any text of the document.
        EXPECT_EQ(output.rfind("format TotalWord\n", 0), 0u) << output;
        // The newlines at both ends make the first and last line match whole: the block has to
        // start on a new line, and a paragraph break has to follow the postcode.
        EXPECT_NE(output.find("\nNorthwind Trading Ltd\n14 Harbour Road\nPortsmouth PO1 3AB\n"), std::string::npos)
            << output;
    }

    // Kept apart from work_, so that the search of the installed files never meets the sources,
    // logs and programs the tests make.
    TempDir prefix_;
    TempDir work_;
};

TEST_F(CliInstall, InstallsTheCommandTheModuleAndThePackageFiles) {
    const fs::path p = prefix_.path();
    for (const char* file : {"bin/totalword", "include/totalword/totalword.h", "include/totalword/convert.h",
                             "share/man/man1/totalword.1", "share/doc/totalword/README.md",
                             "share/doc/totalword/LICENSE", "share/mime/packages/totalword.xml",
                             "share/totalword/totalword.magic"})
        EXPECT_TRUE(fs::is_regular_file(p / file)) << file;
    std::string found;
    ASSERT_EQ(Shell("find " + ShellQuote(p.string()) + " -name 'libtotalword*.so*' -o -name 'totalword*.pc' -o -name "
                        "totalwordConfig.cmake",
                    work_, &found),
              0);
    for (const char* name : {"libtotalword.so.0\n", "libtotalword.so\n", "totalword.pc\n", "totalwordConfig.cmake\n",
                             "libtotalword-convert.so.0\n", "totalword-convert.pc\n"})
        EXPECT_NE(found.find(std::string("/") + name), std::string::npos) << name << " in\n" << found;

    // The installed command finds the installed module by itself.
    CliCall call;
    call.program = (p / "bin/totalword").string();
    call.args = {"text", ExampleDir() + "/letter.tw"};
    call.unset = {"TOTALWORD_MODULE", "LD_LIBRARY_PATH"};
    const CliRun run = RunCall(call);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ReadFile(ExampleDir() + "/expected/letter.txt"));
}

// The office extension, packed again by the install, runs the installed command.
TEST_F(CliInstall, InstallsTheOfficeExtensionNamingTheInstalledCommand) {
    const fs::path oxt = prefix_.path() / "share/totalword/totalword.oxt";
    ASSERT_TRUE(fs::is_regular_file(oxt));
    std::string component;
    // -p writes the member's bytes alone to standard output, with no file names or progress, so
    // nothing has to be unpacked to disk.
    ASSERT_EQ(Shell("unzip -p " + ShellQuote(oxt.string()) + " totalword_office.py", work_, &component), 0)
        << component;
    // The prefix is a fresh temporary folder, so an extension packed at build time could not hold
    // this path. The closing quote and newline rule out a longer one.
    EXPECT_NE(component.find("PACKED_COMMAND = \"" + (prefix_.path() / "bin/totalword").string() + "\"\n"),
              std::string::npos)
        << component;
}

TEST_F(CliInstall, CHostBuildsWithPkgConfig) {
    // Names both library folders an install may use; pkg-config passes over one that does not
    // exist. The assignment stands before the command word, so the string works as a command and
    // inside $( ) alike.
    const std::string pc = "PKG_CONFIG_PATH=" + ShellQuote((prefix_.path() / "lib/pkgconfig").string()) + ":" +
                           ShellQuote((prefix_.path() / "lib/x86_64-linux-gnu/pkgconfig").string()) + " pkg-config";
    std::string module;
    // pkg-config ends the value with a newline, which must go before the text can serve as a path.
    ASSERT_EQ(Shell(pc + " --variable=module totalword", work_, &module), 0) << module;
    while (!module.empty() && module.back() == '\n') module.pop_back();
    EXPECT_TRUE(fs::exists(module)) << module;
    const std::string libdir = fs::path(module).parent_path().string();

    std::string log;
    // The source stands before the libraries, as a linker that drops unneeded ones requires. The
    // rpath is given because -L helps at link time only; the program would not find the library
    // when it starts.
    ASSERT_EQ(Shell("cc -std=c99 -Wall -Wextra -Wpedantic -Werror " + ShellQuote(work_ / "host.c") + " -o " +
                        ShellQuote(work_ / "host") + " $(" + pc + " --cflags --libs totalword) -Wl,-rpath," +
                        ShellQuote(libdir) + " " + SanitizerFlags(),
                    work_, &log),
              0)
        << log;
    std::string output;
    // The host exits with 4 if KpLocalDown does not hand back the very HostFile it was given, so
    // status 0 checks that as well as the reading.
    EXPECT_EQ(Shell(ShellQuote(work_ / "host") + " " + ShellQuote(ExampleDir() + "/letter.tw"), work_, &output), 0)
        << output;
    ExpectLetter(output);

    // The conversion library finds the installed module beside itself.
    ASSERT_EQ(Shell("cc -std=c99 -Wall -Wextra -Wpedantic -Werror " + ShellQuote(work_ / "convert.c") + " -o " +
                        ShellQuote(work_ / "convert") + " $(" + pc + " --cflags --libs totalword-convert) -Wl,-rpath," +
                        ShellQuote(libdir) + " " + SanitizerFlags(),
                    work_, &log),
              0)
        << log;
    EXPECT_EQ(Shell("env -u TOTALWORD_MODULE -u LD_LIBRARY_PATH " + ShellQuote(work_ / "convert") + " " +
                        ShellQuote(ExampleDir() + "/letter.tw"),
                    work_, &output),
              0)
        << output;
    // Shell merges standard error into output, so equality also shows that the program printed no
    // message.
    EXPECT_EQ(output, ReadFile(ExampleDir() + "/expected/letter.txt"));
}

TEST_F(CliInstall, CHostBuildsWithFindPackage) {
    WriteFile(work_ / "CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.25)\n"
              "project(tinyhost C)\n"
              "find_package(totalword 0.1 REQUIRED CONFIG)\n"
              "if(NOT EXISTS \"${TOTALWORD_MODULE_FILE}\")\n"
              "  message(FATAL_ERROR \"TOTALWORD_MODULE_FILE: ${TOTALWORD_MODULE_FILE}\")\n"
              "endif()\n"
              "file(WRITE ${CMAKE_BINARY_DIR}/module-file.txt \"${TOTALWORD_MODULE_FILE}\")\n"
              "add_executable(host host.c)\n"
              "set_property(TARGET host PROPERTY C_STANDARD 99)\n"
              "target_link_libraries(host PRIVATE totalword::totalword)\n"
              "add_executable(convert convert.c)\n"
              "set_property(TARGET convert PROPERTY C_STANDARD 99)\n"
              "target_link_libraries(convert PRIVATE totalword::convert)\n");
    std::string log;
    ASSERT_EQ(Shell("cmake -S " + ShellQuote(work_.path().string()) + " -B " + ShellQuote(work_ / "build") +
                        " -DCMAKE_PREFIX_PATH=" + ShellQuote(prefix_.path().string()) + " -DCMAKE_C_FLAGS=" +
                        ShellQuote(SanitizerFlags()) + " && cmake --build " +
                        ShellQuote(work_ / "build"),
                    work_, &log),
              0)
        << log;
    // The CMake package and the pkg-config file name one module file: the
    // soname file a host loads.
    std::string module;
    ASSERT_EQ(Shell("PKG_CONFIG_PATH=" + ShellQuote((prefix_.path() / "lib/x86_64-linux-gnu/pkgconfig").string()) +
                        ":" + ShellQuote((prefix_.path() / "lib/pkgconfig").string()) +
                        " pkg-config --variable=module totalword",
                    work_, &module),
              0)
        << module;
    while (!module.empty() && module.back() == '\n') module.pop_back();
    // (pkg-config spells the prefix from its own folder: compare the paths
    // as paths, without following the soname link.)
    EXPECT_EQ(fs::path(ReadFile(work_ / "build/module-file.txt")).lexically_normal(),
              fs::path(module).lexically_normal());
    EXPECT_EQ(fs::path(module).filename(), "libtotalword.so.0");
    std::string output;
    EXPECT_EQ(Shell(ShellQuote(work_ / "build/host") + " " + ShellQuote(ExampleDir() + "/letter.tw"), work_, &output),
              0)
        << output;
    ExpectLetter(output);
    EXPECT_EQ(Shell(ShellQuote(work_ / "build/convert") + " " + ShellQuote(ExampleDir() + "/letter.tw"), work_, &output),
              0)
        << output;
    EXPECT_EQ(output, ReadFile(ExampleDir() + "/expected/letter.txt"));
}

}  // namespace
}  // namespace totalword::testing
