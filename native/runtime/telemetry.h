#pragma once

#include <mutex>
#include <string>

namespace tarvo::native {

// Where panic reports go and which release they belong to; set by the telemetry operation.
class Telemetry {
public:
    void configure(std::string release, std::string panicDirectory);
    // Writes one ".json" report (message, operation, release) into the panic folder through a
    // temporary file and a rename; answers the path, or empty when no folder is configured or the
    // write failed. Never throws.
    std::string writePanicReport(const std::string& message, const std::string& operation) noexcept;

private:
    std::mutex m_mutex;
    std::string m_release;
    std::string m_panicDirectory;
    unsigned m_sequence = 0;
};

// A JSON string literal for text (quotes included).
std::string jsonQuote(const std::string& text);

} // namespace tarvo::native
