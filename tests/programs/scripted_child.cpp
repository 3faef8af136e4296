// A child process whose behaviour the test chooses, one command after another:
//   lines N            prints "line 1" .. "line N" on standard output
//   err TEXT           prints TEXT on standard error
//   flood N            prints N short lines as fast as it can
//   out-bytes N        writes N bytes ('o') to standard output, no line break
//   err-bytes N        writes N bytes ('e') to standard error, no line break
//   malformed          prints a line holding bytes that are not UTF-8
//   env NAME           prints NAME=<value of the variable>
//   pwd                prints the working directory
//   ignore-term        ignores SIGTERM from now on
//   grandchild FILE    starts a grandchild that ignores SIGTERM, keeps the output pipes open,
//                      writes its pid into FILE and sleeps for ten minutes; the child goes on
//                      once FILE exists
//   escapee FILE       like grandchild, but the grandchild leaves the process group (setsid)
//   detached FILE      like escapee, and the grandchild also lets go of the output pipes
//   sleep MS           sleeps
//   exit CODE          exits with CODE
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {
void sleepMs(long ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            std::exit(3);
        done += static_cast<size_t>(n);
    }
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (command == "lines") {
            const long n = std::atol(value);
            for (long k = 1; k <= n; ++k)
                writeAll(1, "line " + std::to_string(k) + "\n");
            ++i;
        } else if (command == "err") {
            writeAll(2, std::string(value) + "\n");
            ++i;
        } else if (command == "flood") {
            const long n = std::atol(value);
            std::string chunk;
            for (long k = 1; k <= n; ++k) {
                chunk += "flood " + std::to_string(k) + "\n";
                if (chunk.size() > 60000) {
                    writeAll(1, chunk);
                    chunk.clear();
                }
            }
            writeAll(1, chunk);
            ++i;
        } else if (command == "out-bytes" || command == "err-bytes") {
            const long n = std::atol(value);
            writeAll(command == "out-bytes" ? 1 : 2, std::string(static_cast<size_t>(n), command[0]));
            ++i;
        } else if (command == "malformed") {
            writeAll(1, "bad \xff\xfe end\n");
        } else if (command == "env") {
            const char* v = std::getenv(value);
            writeAll(1, std::string(value) + "=" + (v ? v : "") + "\n");
            ++i;
        } else if (command == "pwd") {
            char buffer[4096];
            writeAll(1, std::string(getcwd(buffer, sizeof buffer) ? buffer : "?") + "\n");
        } else if (command == "ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (command == "grandchild" || command == "escapee" || command == "detached") {
            const std::string file = value;
            const pid_t pid = fork();
            if (pid == 0) {
                if (command != "grandchild")
                    setsid();
                if (command == "detached") {
                    const int devNull = open("/dev/null", O_RDWR);
                    dup2(devNull, 1);
                    dup2(devNull, 2);
                }
                std::signal(SIGTERM, SIG_IGN);
                if (FILE* f = std::fopen((file + ".tmp").c_str(), "w")) {
                    std::fprintf(f, "%d\n", static_cast<int>(getpid()));
                    std::fclose(f);
                    std::rename((file + ".tmp").c_str(), file.c_str());
                }
                sleepMs(600000);
                _exit(0);
            }
            // Go on only once the grandchild is known, so a test can always find it.
            for (int tries = 0; tries < 1000 && access(file.c_str(), F_OK) != 0; ++tries)
                sleepMs(5);
            ++i;
        } else if (command == "sleep") {
            sleepMs(std::atol(value));
            ++i;
        } else if (command == "exit") {
            return std::atoi(value);
        } else {
            writeAll(2, "unknown command " + command + "\n");
            return 2;
        }
    }
    return 0;
}
