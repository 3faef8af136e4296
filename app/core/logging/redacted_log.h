#pragma once

#include "core/logging/app_logger.h"

#include <QString>

namespace tarvo {

// The log of work done for one subject that may be private. A private subject (a download bound
// for the vault) is never named in what is left behind: each line and stored text carries a fixed
// wording of what happened instead of the title, address, path, size or the engine's own words
// the ordinary wording gives, and no error detail is attached. An ordinary subject's lines are
// written exactly as given.
class RedactedLog {
public:
    explicit RedactedLog(bool subjectIsPrivate, AppLogger& logger = appLogger())
        : m_private(subjectIsPrivate), m_logger(&logger)
    {
    }

    bool isPrivate() const { return m_private; }

    // The rule: the full wording for an ordinary subject, the masked one for a private subject.
    QString text(const QString& full, const QString& masked) const { return m_private ? masked : full; }
    // The error detail a line may carry: none for a private subject.
    QString detail(const QString& error) const { return m_private ? QString() : error; }

    void debug(const QString& full, const QString& masked, const QString& error = QString()) const
    {
        m_logger->debug(text(full, masked), detail(error));
    }
    void info(const QString& full, const QString& masked) const { m_logger->info(text(full, masked)); }
    void warning(const QString& full, const QString& masked, const QString& error = QString()) const
    {
        m_logger->warning(text(full, masked), detail(error));
    }
    void error(const QString& full, const QString& masked, const QString& error = QString()) const
    {
        m_logger->error(text(full, masked), detail(error));
    }

private:
    bool m_private;
    AppLogger* m_logger;
};

} // namespace tarvo
