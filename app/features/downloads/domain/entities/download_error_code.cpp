/*
 * Turns classified download failures into one stored text, code name first and detail after a
 * colon, and reads them back. Reading also recognises texts that start with a vault prefix, while
 * a plain message yields no code until normalizeStoredMessage files it under unknown. The
 * remaining functions map a code to a retry decision and to localization keys, where a few codes
 * borrow the texts of another.
 */
#include "features/downloads/domain/entities/download_error_code.h"

namespace tarvo {

namespace {

const QString kVaultDownloadFailed = QStringLiteral("vault_download_failed:");
const QString kVaultEnginePrefixes[] = {QStringLiteral("vault_retry_engine_error_"),
                                        QStringLiteral("vault_download_engine_error_")};

} // namespace

namespace DownloadErrorCodeX {

// Each pass removes one leading code name, whichever code it is, so the loop ends once the text
// before the first colon is no name. With diskFull and " serverError: no space " the result is
// "diskFull:no space", while "host:443 refused" keeps its colon.
QString toStoredMessage(DownloadErrorCode code, const QString& detail)
{
    QString d = detail.trimmed();
    // A detail that already leads with a code (often the same failure stored twice) loses the
    // prefix; a prefix that is no code name (a host with a port, a drive letter) stays.
    for (;;) {
        const qsizetype colon = d.indexOf(QLatin1Char(':'));
        if (colon < 0 || !downloadErrorCodeFromName(QStringView(d).left(colon)))
            break;
        d = d.mid(colon + 1).trimmed();
    }
    return name(code) + QLatin1Char(':') + d;
}

std::optional<DownloadErrorCode> fromStoredMessage(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QString& t = *text;
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        if (auto code = downloadErrorCodeFromName(QStringView(t).left(colon)))
            return code;
        // The text before the first colon is the vault marker here, so the code is looked for
        // between it and the next colon: "vault_download_failed:diskFull:x" gives diskFull.
        if (t.startsWith(kVaultDownloadFailed)) {
            QStringView rest = QStringView(t).mid(kVaultDownloadFailed.size());
            const qsizetype next = rest.indexOf(QLatin1Char(':'));
            if (next >= 0)
                rest = rest.left(next);
            return downloadErrorCodeFromName(rest).value_or(DownloadErrorCode::unknown);
        }
    }
    // These prefixes have to be tried before the general "vault_" test below, which would answer
    // unknown and lose the code in "vault_retry_engine_error_diskFull".
    for (const QString& prefix : kVaultEnginePrefixes) {
        if (t.startsWith(prefix))
            return downloadErrorCodeFromName(QStringView(t).mid(prefix.size()))
                .value_or(DownloadErrorCode::unknown);
    }
    if (t.startsWith(QLatin1String("vault_")))
        return DownloadErrorCode::unknown;
    return std::nullopt;
}

// The whole text goes in as the detail because toStoredMessage strips a leading code name itself,
// so "diskFull:x" comes back unchanged.
QString normalizeStoredMessage(const QString& text)
{
    return toStoredMessage(fromStoredMessage(text).value_or(DownloadErrorCode::unknown), text);
}

std::optional<QString> detailFromStoredMessage(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const qsizetype colon = text->indexOf(QLatin1Char(':'));
    if (colon < 0)
        return *text;
    return text->mid(colon + 1);
}

bool isRetryable(DownloadErrorCode code)
{
    // A code not listed here counts as not retryable, unknown included, so a new code has to be
    // added to be retried.
    switch (code) {
    case DownloadErrorCode::networkOffline:
    case DownloadErrorCode::networkTimeout:
    case DownloadErrorCode::serverError:
    case DownloadErrorCode::connectionRefused:
    case DownloadErrorCode::sslError:
    case DownloadErrorCode::rateLimited:
    case DownloadErrorCode::circuitBreakerOpen:
    case DownloadErrorCode::botWall:
        return true;
    default:
        return false;
    }
}

QString localizationName(DownloadErrorCode code)
{
    switch (code) {
    case DownloadErrorCode::potUnavailable: return name(DownloadErrorCode::jsRuntimeUnavailable);
    case DownloadErrorCode::browserContextRequired: return name(DownloadErrorCode::contentUnavailable);
    default: return name(code);
    }
}

QString titleKey(DownloadErrorCode code)
{
    return QStringLiteral("errorFeedback.title.") + localizationName(code);
}

QString hintKey(DownloadErrorCode code)
{
    // Tested before localizationName, which would lead to the hint of contentUnavailable; only the
    // title is shared with that code.
    if (code == DownloadErrorCode::browserContextRequired)
        return QStringLiteral("browser.mediaSniffOpenSpecificVideo");
    return QStringLiteral("errorFeedback.hint.") + localizationName(code);
}

} // namespace DownloadErrorCodeX

QString toString(DownloadErrorCode code)
{
    return QStringLiteral("DownloadErrorCode.") + name(code);
}

} // namespace tarvo
