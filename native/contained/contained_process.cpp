#include "contained/contained_process.h"

#include "codec/wire.h"
#include "runtime/dispatcher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvo::native {

namespace {

using Clock = std::chrono::steady_clock;

std::string errnoText(int error)
{
    return std::strerror(error);
}

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file to execute: a name with a slash as it is, otherwise the first match on the PATH the
// child will see.
std::optional<std::string> resolveExecutable(const std::string& executable, const std::string& path)
{
    if (executable.find('/') != std::string::npos)
        return isExecutableFile(executable) ? std::optional(executable) : std::nullopt;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string directory = path.substr(start, end - start);
        if (directory.empty())
            directory = ".";
        const std::string candidate = directory + "/" + executable;
        if (isExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// close_range's flag that marks the range close-on-exec instead of closing it (Linux 5.11), so
// that the report pipe stays usable until exec.
constexpr unsigned kCloseRangeCloexec = 1U << 2;

// What the child of a spawn needs, all prepared before it exists.
struct ChildStart {
    pid_t parent;
    const char* file;
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;
    int out;
    int err;
    int report;
};

// The child's side of a spawn, between vfork and exec.
[[noreturn]] __attribute__((noinline)) void runChild(const ChildStart& c)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != c.parent)
        ::_exit(127);
    // The dispositions go back to their defaults while every signal is still blocked: until
    // exec the child runs on our memory, so one of our handlers must never run in it.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)
            ::signal(sig, SIG_DFL);
    }
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
        ::signal(sig, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0)
        ::dup2(devNull, 0);
    ::dup2(c.out, 1);
    ::dup2(c.err, 2);
    // Nothing else of ours reaches the program: descriptors opened without close-on-exec (an
    // inherited session socket, a library's file) are closed at exec like the rest.
    ::syscall(SYS_close_range, 3U, ~0U, kCloseRangeCloexec);
    int error = 0;
    if (c.workingDirectory && ::chdir(c.workingDirectory) != 0)
        error = errno;
    if (error == 0) {
        ::execve(c.file, c.argv, c.envp);
        error = errno;
    }
    [[maybe_unused]] auto written = ::write(c.report, &error, sizeof error);
    ::_exit(127);
}

// vfork: the child shares our memory until it executes the program, so a large parent pays
// neither the copy of its page tables nor their teardown at exec; the child only makes system
// calls on what was prepared before. A function of its own, so that nothing else of the caller
// lives across the call.
__attribute__((noinline)) pid_t startChild(const ChildStart& child)
{
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::vfork();
    if (pid == 0)
        runChild(child);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return pid;
}

[[noreturn]] void spawnFailed(const std::string& executable, const std::string& reason)
{
    throw OperationError("contained_process_spawn_failed: " + executable + ": " + reason);
}

// A small /proc file read whole with plain system calls: a scan reads one per process.
bool readProcFile(const char* path, std::string& into)
{
    into.clear();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fd);
    return true;
}

// The fields after the command name of /proc/<pid>/stat (the name may hold spaces and brackets).
const char* statFieldsAfterName(const std::string& line)
{
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return nullptr;
    return line.c_str() + close + 2;
}

} // namespace

std::optional<pid_t> lastProcessId()
{
    std::string text;
    if (!readProcFile("/proc/sys/kernel/ns_last_pid", text))
        return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || value <= 0)
        return std::nullopt;
    return pid_t(value);
}

int liveGroupMembers(pid_t processGroup)
{
    int count = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return ::kill(-processGroup, 0) == 0 ? 1 : 0;
    std::string line;
    char path[300];
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        if (!readProcFile(path, line))
            continue;
        const char* fields = statFieldsAfterName(line);
        if (!fields)
            continue;
        char state = 0;
        long parent = 0;
        long group = 0;
        if (std::sscanf(fields, "%c %ld %ld", &state, &parent, &group) != 3)
            continue;
        if (group == processGroup && state != 'Z' && state != 'X')
            ++count;
    }
    ::closedir(proc);
    return count;
}

std::vector<pid_t> processesWithEnvironmentEntry(const std::string& mark, std::optional<ProcessIdWindow> window)
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const pid_t self = ::getpid();
    std::string environment;
    char path[300];
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const pid_t pid = pid_t(std::atol(entry->d_name));
        if (pid == self)
            continue;
        // Reading another process's environment waits for its memory map: on a busy machine a
        // scan of all of them took longer than the run's own end.
        if (window && (pid <= window->after || pid > window->upTo))
            continue;
        // Unreadable for processes of other users, empty for zombies: neither is counted.
        std::snprintf(path, sizeof path, "/proc/%s/environ", entry->d_name);
        if (!readProcFile(path, environment))
            continue;
        size_t start = 0;
        while (start < environment.size()) {
            size_t end = environment.find('\0', start);
            if (end == std::string::npos)
                end = environment.size();
            if (environment.compare(start, end - start, mark) == 0) {
                found.push_back(pid);
                break;
            }
            start = end + 1;
        }
    }
    ::closedir(proc);
    return found;
}

void checkSpawnRequest(const ContainedSpawnRequest& request)
{
    if (request.executable.empty())
        spawnFailed(request.executable, "no executable given");
    auto hasNul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (hasNul(request.executable))
        spawnFailed(request.executable, "executable contains a NUL character");
    for (const auto& argument : request.arguments)
        if (hasNul(argument))
            throw OperationError("contained process argument contains a NUL character");
    // chdir would take the text up to the NUL: another folder than the one asked for.
    if (request.workingDirectory && hasNul(*request.workingDirectory))
        throw OperationError("contained process working directory contains a NUL character");
    for (const auto& [key, value] : request.environment)
        if (key.empty() || key.find('=') != std::string::npos || hasNul(key) || hasNul(value))
            throw OperationError("invalid environment variable name: " + key);
}

std::shared_ptr<ContainedProcess> ContainedProcess::spawn(const ContainedSpawnRequest& request)
{
    checkSpawnRequest(request);

    // Everything the child needs is prepared before fork: the child only calls async-signal-safe
    // functions.
    static std::atomic<uint64_t> attempts{0};
    const std::string mark = std::string(kAttemptMarkName) + "=" + std::to_string(::getpid()) + "-" +
                             std::to_string(++attempts);
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view item(*entry);
        const auto name = item.substr(0, item.find('='));
        bool overridden = name == kAttemptMarkName;
        for (const auto& [key, value] : request.environment)
            overridden = overridden || key == name;
        if (!overridden)
            environment.emplace_back(item);
    }
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/local/bin:/usr/bin:/bin";
    for (const auto& [key, value] : request.environment) {
        environment.push_back(key + "=" + value);
        if (key == "PATH")
            path = value;
    }
    environment.push_back(mark);
    const auto file = resolveExecutable(request.executable, path);
    if (!file)
        spawnFailed(request.executable, "not found or not executable");

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.executable.c_str()));
    for (const auto& argument : request.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& item : environment)
        envp.push_back(item.data());
    envp.push_back(nullptr);
    const char* const workingDirectory = request.workingDirectory ? request.workingDirectory->c_str() : nullptr;

    int out[2], err[2], report[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        spawnFailed(request.executable, errnoText(errno));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(out[0]), ::close(out[1]);
        spawnFailed(request.executable, errnoText(e));
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
        spawnFailed(request.executable, errnoText(e));
    }
    const ChildStart child{::getpid(), file->c_str(), argv.data(), envp.data(), workingDirectory, out[1], err[1], report[1]};
    const pid_t pid = startChild(child);
    const int forkError = errno;
    ::close(out[1]);
    ::close(err[1]);
    ::close(report[1]);
    if (pid < 0) {
        ::close(out[0]), ::close(err[0]), ::close(report[0]);
        spawnFailed(request.executable, errnoText(forkError));
    }
    ::setpgid(pid, pid); // also from this side, so the group exists before anyone signals it
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out[0]), ::close(err[0]);
        spawnFailed(request.executable, errnoText(childError));
    }
    const size_t maxLineBytes = request.maxLineBytes ? request.maxLineBytes : kMaxLineBytes;
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0)
        ::fcntl(pidFd, F_SETFD, FD_CLOEXEC);
    auto process =
        std::shared_ptr<ContainedProcess>(new ContainedProcess(pid, out[0], err[0], maxLineBytes, mark, pidFd));
    try {
        process->m_supervisor = std::thread([raw = process.get()] { raw->supervise(); });
    } catch (const std::exception& e) {
        // Nothing would watch the child: end it rather than leave it running uncontained.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        spawnFailed(request.executable, std::string("cannot supervise the child: ") + e.what());
    }
    return process;
}

ContainedProcess::ContainedProcess(pid_t pid, int outFd, int errFd, size_t maxLineBytes, std::string mark, int pidFd)
    : m_pid(pid), m_maxLineBytes(maxLineBytes), m_mark(std::move(mark)), m_fds{outFd, errFd}, m_pidFd(pidFd)
{
    m_lastIdSeen = lastProcessId().value_or(0);
    m_idsCameRound = m_lastIdSeen < m_pid;
    ::fcntl(m_fds[0], F_SETFL, ::fcntl(m_fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(m_fds[1], F_SETFL, ::fcntl(m_fds[1], F_GETFL) | O_NONBLOCK);
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

ContainedProcess::~ContainedProcess()
{
    terminateAndJoin();
    closeFd(m_fds[0]);
    closeFd(m_fds[1]);
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
    closeFd(m_pidFd);
}

void ContainedProcess::signalGroup(int signal) const
{
    ::kill(-m_pid, signal);
}

void ContainedProcess::killTree()
{
    signalGroup(SIGKILL);
    for (pid_t pid : markedProcesses())
        ::kill(pid, SIGKILL);
}

void ContainedProcess::observeProcessIds()
{
    // Seen at every turn of the supervisor (at least every 50 ms): far too often for the ids to
    // come round and pass the last one seen in between.
    const std::optional<pid_t> last = lastProcessId();
    if (!last || *last < m_lastIdSeen)
        m_idsCameRound = true;
    m_lastIdSeen = last.value_or(m_lastIdSeen);
}

std::vector<pid_t> ContainedProcess::markedProcesses()
{
    observeProcessIds();
    // Ids are given in rising order: until they come round, whatever the child's tree made has
    // an id between the child's and the last one given.
    std::optional<ProcessIdWindow> window;
    if (!m_idsCameRound)
        window = ProcessIdWindow{m_pid, m_lastIdSeen};
    return processesWithEnvironmentEntry(m_mark, window);
}

int ContainedProcess::liveTreeMembers()
{
    // An empty group answers no signal; only a group with someone in it (perhaps a zombie, which
    // is not counted) is looked for in /proc.
    int live = ::kill(-m_pid, 0) != 0 && errno == ESRCH ? 0 : liveGroupMembers(m_pid);
    // A marked process still in the group is counted there already.
    for (pid_t pid : markedProcesses())
        if (::getpgid(pid) != m_pid)
            ++live;
    return live;
}

void ContainedProcess::wake()
{
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(m_wake[1], &byte, 1);
    }
}

void ContainedProcess::addLine(const char* stream, std::string_view bytes)
{
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.remove_suffix(1);
    std::lock_guard lock(m_mutex);
    if (m_lines.size() >= kMaxBufferedLines || m_bufferedBytes + bytes.size() > kMaxBufferedBytes) {
        ++m_dropped;
        return;
    }
    m_lines.push_back({stream, sanitizeUtf8(bytes)});
    m_bufferedBytes += m_lines.back().text.size();
}

void ContainedProcess::flushPartial(int index)
{
    if (!m_partial[index].empty()) {
        addLine(index == 0 ? "stdout" : "stderr", m_partial[index]);
        m_partial[index].clear();
    }
}

void ContainedProcess::supervise()
{
    bool open[2] = {true, true};
    std::optional<Clock::time_point> exitedAt;
    std::optional<Clock::time_point> cancelAt;
    bool killSent = false;
    bool abandonedStreams = false;
    char buffer[65536];

    for (;;) {
        pollfd fds[4];
        nfds_t count = 0;
        int index[4] = {-1, -1, -1, -1};
        for (int i = 0; i < 2; ++i)
            if (open[i]) {
                fds[count] = {m_fds[i], POLLIN, 0};
                index[count++] = i;
            }
        if (m_wake[0] >= 0) {
            fds[count] = {m_wake[0], POLLIN, 0};
            index[count++] = 2;
        }
        if (m_pidFd >= 0 && !exitedAt) {
            fds[count] = {m_pidFd, POLLIN, 0};
            index[count++] = 3;
        }
        ::poll(fds, count, 50);
        for (nfds_t k = 0; k < count; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (index[k] == 2) {
                while (::read(m_wake[0], buffer, sizeof buffer) > 0) {
                }
                continue;
            }
            if (index[k] == 3)
                continue; // the child ended: reaped below

            const int i = index[k];
            for (;;) {
                const ssize_t n = ::read(m_fds[i], buffer, sizeof buffer);
                if (n > 0) {
                    std::string& partial = m_partial[i];
                    size_t start = 0;
                    for (ssize_t j = 0; j < n; ++j) {
                        if (buffer[j] == '\n') {
                            partial.append(buffer + start, static_cast<size_t>(j) - start);
                            addLine(i == 0 ? "stdout" : "stderr", partial);
                            partial.clear();
                            start = static_cast<size_t>(j) + 1;
                        }
                    }
                    partial.append(buffer + start, static_cast<size_t>(n) - start);
                    if (partial.size() >= m_maxLineBytes)
                        flushPartial(i);
                    continue;
                }
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    open[i] = false;
                    flushPartial(i);
                }
                break;
            }
        }

        observeProcessIds();
        bool cancelRequested = false;
        {
            std::lock_guard lock(m_mutex);
            cancelRequested = m_cancelRequested;
        }
        const auto now = Clock::now();
        if (!exitedAt) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                exitedAt = now;
                std::lock_guard lock(m_mutex);
                m_exited = true;
                m_paused = false;
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
        }
        if (cancelRequested && !cancelAt) {
            cancelAt = now;
            signalGroup(SIGTERM);
            signalGroup(SIGCONT); // a paused group must run to act on the request
        }
        if (!killSent && ((cancelAt && now - *cancelAt >= kTerminateGrace) ||
                          (exitedAt && (open[0] || open[1]) && now - *exitedAt >= kOutputDrainGrace))) {
            // The grace period is over, or the child has ended while others of its tree still
            // hold its output open.
            killTree();
            killSent = true;
        }
        if (exitedAt && !open[0] && !open[1])
            break;
        if (exitedAt && (open[0] || open[1]) && now - *exitedAt >= kOutputDrainGrace + kSettleWait &&
            (!cancelAt || now - *cancelAt >= kTerminateGrace + kSettleWait)) {
            // Something outside the group holds the pipes: stop reading.
            abandonedStreams = true;
            flushPartial(0);
            flushPartial(1);
            break;
        }
    }

    // Settle the tree: nothing of the group, nor anything that left it, may outlive the attempt.
    int live = liveTreeMembers();
    if (live > 0) {
        killTree();
        const auto deadline = Clock::now() + kSettleWait;
        while ((live = liveTreeMembers()) > 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            killTree();
        }
    }
    if (live > 0)
        addLine("stderr", "contained_process_tree_unsettled: " + std::to_string(live) + " process(es) of attempt " +
                              std::to_string(m_pid) + " still running");
    else if (abandonedStreams)
        addLine("stderr", "contained_process_tree_unsettled: a process outside group " + std::to_string(m_pid) +
                              " still holds the output open");
    std::lock_guard lock(m_mutex);
    m_finished = true;
}

ContainedPollResult ContainedProcess::poll(size_t maxLines)
{
    ContainedPollResult result;
    std::lock_guard lock(m_mutex);
    const size_t take = std::min(maxLines, m_lines.size());
    result.lines.reserve(take);
    for (size_t i = 0; i < take; ++i) {
        m_bufferedBytes -= m_lines.front().text.size();
        result.lines.push_back(std::move(m_lines.front()));
        m_lines.pop_front();
    }
    result.finished = m_finished && m_lines.empty();
    result.paused = m_paused;
    result.exitCode = m_exited ? m_exitCode : std::nullopt;
    result.droppedLineCount = m_dropped;
    m_dropped = 0;
    return result;
}

bool ContainedProcess::pause()
{
    std::lock_guard lock(m_mutex);
    if (m_exited || m_cancelRequested || m_paused)
        return false;
    if (::kill(-m_pid, SIGSTOP) != 0)
        return false;
    m_paused = true;
    return true;
}

bool ContainedProcess::resume()
{
    std::lock_guard lock(m_mutex);
    if (m_exited || !m_paused)
        return false;
    if (::kill(-m_pid, SIGCONT) != 0)
        return false;
    m_paused = false;
    return true;
}

bool ContainedProcess::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelRequested = true;
    }
    wake();
    return true;
}

void ContainedProcess::terminateAndJoin()
{
    cancel();
    if (m_supervisor.joinable() && m_supervisor.get_id() != std::this_thread::get_id())
        m_supervisor.join();
}

} // namespace tarvo::native
