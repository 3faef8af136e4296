#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

enum class ClipboardReadStatus { text, empty, failed };

struct ClipboardReadResult {
    std::optional<QString> text;
    ClipboardReadStatus status = ClipboardReadStatus::failed;
    bool operator==(const ClipboardReadResult&) const = default;
};

// Plain text on the system clipboard for user actions. Never throws; the text itself is never
// logged, only its length.
class ClipboardService {
public:
    static QCoro::Task<ClipboardReadResult> readTextResult();
    static QCoro::Task<std::optional<QString>> getText();
    static QCoro::Task<bool> setText(QString text);
};

} // namespace tarvo
