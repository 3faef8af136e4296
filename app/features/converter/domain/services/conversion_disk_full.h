#pragma once

#include <QString>

#include <exception>

namespace tarvo {

class Exception;

// Recognises a full disk in an error or in a line of ffmpeg's output.
class ConversionDiskFull {
public:
    static const QString& message();

    // A file-system error with an errno is judged by ENOSPC and EDQUOT alone; anything else by
    // its text, line by line.
    static bool matches(const Exception& error);
    static bool matches(const std::exception_ptr& error);
    static bool matches(const QString& text);
};

} // namespace tarvo
