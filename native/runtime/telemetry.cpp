/*
 * Keeps the release and the panic folder, and turns a panic into one JSON file there. configure
 * and writePanicReport may run on different pool threads, so the mutex guards the settings and the
 * sequence number. Until configure has given a folder, reports are dropped.
 */
#include "runtime/telemetry.h"

#include "codec/wire.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace tarvo::native {

void Telemetry::configure(std::string release, std::string panicDirectory)
{
    std::lock_guard lock(m_mutex);
    m_release = std::move(release);
    m_panicDirectory = std::move(panicDirectory);
}

std::string jsonQuote(const std::string& raw)
{
    const std::string text = sanitizeUtf8(raw);
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string Telemetry::writePanicReport(const std::string& message, const std::string& operation) noexcept
{
    try {
        std::string directory;
        std::string release;
        unsigned sequence = 0;
        {
            // The settings are copied so that the lock is not held during file work.
            std::lock_guard lock(m_mutex);
            directory = m_panicDirectory;
            release = m_release;
            sequence = ++m_sequence;
        }
        if (directory.empty())
            return {};
        namespace fs = std::filesystem;
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        std::ostringstream thread;
        thread << std::this_thread::get_id();
        // The sequence number separates two panics of one process in the same millisecond, the
        // process id those of two processes.
        const std::string base = "native-panic-" + std::to_string(now) + "-" + std::to_string(::getpid()) +
                                 "-" + std::to_string(sequence);
        const fs::path target = fs::path(directory) / (base + ".json");
        const fs::path temporary = fs::path(directory) / (base + ".json.tmp");
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << "{\"message\":" << jsonQuote(message.empty() ? std::string("unknown panic") : message)
                << ",\"operation\":" << jsonQuote(operation) << ",\"release\":" << jsonQuote(release)
                << ",\"thread\":" << jsonQuote(thread.str()) << ",\"timestampMs\":" << now << "}\n";
            // Flushing brings a write error out while it can still be tested; the destructor would
            // swallow it. The file is closed at the end of this block, before the rename.
            out.flush();
            if (!out)
                return {};
        }
        std::error_code error;
        // Both names are in one folder, so the report appears under its final name only once it is
        // complete.
        fs::rename(temporary, target, error);
        if (error) {
            fs::remove(temporary, error);
            return {};
        }
        return target.string();
    } catch (...) {
        return {};
    }
}

} // namespace tarvo::native
