/*
 * Turns a recovery chain's history into JSON and back, and answers questions about the attempts in
 * it. read rebuilds the receipt field by field and gives none at the first value that does not
 * fit, so a receipt is accepted whole or not at all. write refuses a receipt without a positive
 * id, a valid chain id or a permitted number of attempts. The counting methods work on the list in
 * memory, where the last attempt decides which cycle is current, so attempts must stay in the
 * order they ran.
 */
#include "features/downloads/data/datasources/youtube_recovery_receipt.h"

#include "features/downloads/data/datasources/workspace_json.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace tarvo {

namespace {

// attemptFromJson refuses a reason outside this list, so a new reason must be added here before
// receipts that carry it can be read.
const QStringList& reasons()
{
    static const QStringList names{QStringLiteral("initial"), QStringLiteral("auth_switch"),
                                   QStringLiteral("locator_refresh"), QStringLiteral("hls_fallback")};
    return names;
}

// Gives a whole number from min up to 9.0e15, otherwise none. That limit lies just below 2^53,
// where a double still holds integers exactly. With min 1, 3.0 gives 3, while 3.5 and 0 give none.
std::optional<qint64> integer(const QJsonValue& value, qint64 min)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range first: converting a number no 64-bit integer holds is undefined.
    if (!(d >= double(min) && d <= 9.0e15) || d != double(qint64(d)))
        return std::nullopt;
    return qint64(d);
}

// A relative path inside the workspace: no absolute, "." or ".." parts.
bool isPlainRelativePath(const QString& path)
{
    if (path.isEmpty() || path.size() > 1024 || QDir::isAbsolutePath(path) || path.contains(QChar(0)) ||
        path.contains(QLatin1Char('\\')))
        return false;
    // An empty part refuses "a//b" and a trailing slash as in "a/", so one file can't be listed
    // under several spellings.
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    return true;
}

QJsonObject toJson(const YouTubeRecoveryCheckpointEntry& entry)
{
    return {{QStringLiteral("workingRelativePath"), entry.workingRelativePath},
            {QStringLiteral("checkpointRelativePath"), entry.checkpointRelativePath},
            {QStringLiteral("checkpointBytes"), entry.checkpointBytes}};
}

// Needs at least one byte and two different paths, the same conditions restore puts on an entry.
// The paths are judged as text only; whether they stay inside the workspace on disk is decided by
// resolveInside.
std::optional<YouTubeRecoveryCheckpointEntry> entryFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue working = o.value(QLatin1String("workingRelativePath"));
    const QJsonValue checkpoint = o.value(QLatin1String("checkpointRelativePath"));
    const auto bytes = integer(o.value(QLatin1String("checkpointBytes")), 1);
    if (!working.isString() || !checkpoint.isString() || !bytes || !isPlainRelativePath(working.toString()) ||
        !isPlainRelativePath(checkpoint.toString()) || working.toString() == checkpoint.toString())
        return std::nullopt;
    return YouTubeRecoveryCheckpointEntry{working.toString(), checkpoint.toString(), *bytes};
}

QJsonObject toJson(const YouTubeRecoveryAttemptReceipt& a)
{
    QJsonArray checkpoints;
    for (const auto& entry : a.checkpoints)
        checkpoints.append(toJson(entry));
    QJsonObject o{{QStringLiteral("processAttemptIndex"), a.processAttemptIndex},
                  {QStringLiteral("transport"), name(a.transport)},
                  {QStringLiteral("reason"), a.reason},
                  {QStringLiteral("cycle"), a.cycle},
                  {QStringLiteral("outcome"), enumName(kYouTubeRecoveryAttemptOutcomeNames, a.outcome)},
                  {QStringLiteral("partialBytes"), a.partialBytes},
                  {QStringLiteral("checkpoints"), checkpoints}};
    // The two optional members are left out when unset, because the reader takes an absent member
    // for none.
    if (a.authMode)
        o.insert(QStringLiteral("authMode"), name(*a.authMode));
    if (a.errorCode)
        o.insert(QStringLiteral("errorCode"), *a.errorCode);
    return o;
}

std::optional<YouTubeRecoveryAttemptReceipt> attemptFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    YouTubeRecoveryAttemptReceipt a;
    const auto index = integer(o.value(QLatin1String("processAttemptIndex")), 0);
    const auto cycle = integer(o.value(QLatin1String("cycle")), 0);
    const auto bytes = integer(o.value(QLatin1String("partialBytes")), 0);
    const QJsonValue transport = o.value(QLatin1String("transport"));
    const QJsonValue reason = o.value(QLatin1String("reason"));
    const QJsonValue outcome = o.value(QLatin1String("outcome"));
    const QJsonValue checkpoints = o.value(QLatin1String("checkpoints"));
    // The limit of 100000 on index and cycle keeps the later conversions to int in range.
    if (!index || *index > 100000 || !cycle || *cycle > 100000 || !bytes || !transport.isString() ||
        !reason.isString() || !reasons().contains(reason.toString()) || !outcome.isString() || !checkpoints.isArray())
        return std::nullopt;
    const auto parsedTransport = enumFromName(kYouTubeTransportNames, transport.toString());
    const auto parsedOutcome = enumFromName(kYouTubeRecoveryAttemptOutcomeNames, outcome.toString());
    if (!parsedTransport || !parsedOutcome)
        return std::nullopt;
    a.processAttemptIndex = int(*index);
    a.cycle = int(*cycle);
    a.partialBytes = *bytes;
    a.transport = *parsedTransport;
    a.reason = reason.toString();
    a.outcome = *parsedOutcome;
    if (!WorkspaceJson::readAuthMode(o, a.authMode))
        return std::nullopt;
    // An absent code leaves none. One that is present must be a string of 1 to 64 characters; a
    // JSON null is not the same as absent and refuses the attempt.
    const QJsonValue code = o.value(QLatin1String("errorCode"));
    if (code.isString() && !code.toString().isEmpty() && code.toString().size() <= 64)
        a.errorCode = code.toString();
    else if (!code.isUndefined())
        return std::nullopt;
    // A single bad checkpoint refuses the attempt, and with it the receipt.
    for (const QJsonValue& entry : checkpoints.toArray()) {
        const auto parsed = entryFromJson(entry);
        if (!parsed)
            return std::nullopt;
        a.checkpoints.append(*parsed);
    }
    return a;
}

// Resolves links and relative parts, and gives an empty string when the folder does not exist.
QString canonical(const QString& folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

} // namespace

bool YouTubeRecoveryReceipt::isValidChainId(const QString& chainId)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{8,64}$"));
    return pattern.match(chainId).hasMatch();
}

std::optional<YouTubeRecoveryReceipt> YouTubeRecoveryReceipt::read(const QString& folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    const std::optional<QJsonObject> object = WorkspaceJson::read(QDir(folder).filePath(QLatin1String(kFileName)));
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    const auto operation = integer(o.value(QLatin1String("operationId")), 1);
    const QJsonValue chain = o.value(QLatin1String("recoveryChainId"));
    const QJsonValue tempDir = o.value(QLatin1String("tempDir"));
    const QJsonValue attempts = o.value(QLatin1String("attempts"));
    if (!operation || !chain.isString() || !isValidChainId(chain.toString()) || !tempDir.isString() ||
        !attempts.isArray())
        return std::nullopt;
    // A receipt copied or moved from another workspace describes other bytes.
    const QString here = canonical(folder);
    // Both sides are resolved first, so a stored path that reaches this same folder through a link
    // still matches. The empty check comes first because two missing folders would otherwise
    // compare equal.
    if (here.isEmpty() || canonical(tempDir.toString()) != here)
        return std::nullopt;
    const QJsonArray list = attempts.toArray();
    if (list.isEmpty() || list.size() > kMaxAttempts)
        return std::nullopt;
    YouTubeRecoveryReceipt receipt;
    receipt.operationId = *operation;
    receipt.recoveryChainId = chain.toString();
    receipt.tempDir = tempDir.toString();
    for (const QJsonValue& value : list) {
        const auto attempt = attemptFromJson(value);
        if (!attempt)
            return std::nullopt;
        // Indexes must rise and cycles must not fall. Indexes 0, 2, 5 with cycles 0, 0, 1 pass; a
        // repeated index 2 or a step back to cycle 0 refuses the receipt. Gaps are allowed.
        if (!receipt.attempts.isEmpty() && (attempt->processAttemptIndex <= receipt.attempts.last().processAttemptIndex ||
                                            attempt->cycle < receipt.attempts.last().cycle))
            return std::nullopt;
        receipt.attempts.append(*attempt);
    }
    return receipt;
}

bool YouTubeRecoveryReceipt::write(const QString& folder) const
{
    QJsonArray list;
    for (const auto& attempt : attempts)
        list.append(toJson(attempt));
    const QJsonObject o{{QStringLiteral("operationId"), operationId},
                        {QStringLiteral("recoveryChainId"), recoveryChainId},
                        {QStringLiteral("tempDir"), tempDir},
                        {QStringLiteral("attempts"), list}};
    // Checked before the file is touched, so a refused receipt leaves the earlier one in place.
    if (operationId <= 0 || !isValidChainId(recoveryChainId) || attempts.isEmpty() || attempts.size() > kMaxAttempts)
        return false;
    return WorkspaceJson::write(QDir(folder).filePath(QLatin1String(kFileName)), o);
}

void YouTubeRecoveryReceipt::append(YouTubeRecoveryAttemptReceipt attempt)
{
    attempts.append(std::move(attempt));
    // A ninth attempt pushes out the first. The remaining ones keep their processAttemptIndex, so
    // an index is not a position in the list, and what was dropped no longer counts in the methods
    // below.
    while (attempts.size() > kMaxAttempts)
        attempts.removeFirst();
}

// The pointer leads into the list itself, so changes through it alter the receipt, and it must not
// be kept across an append.
YouTubeRecoveryAttemptReceipt* YouTubeRecoveryReceipt::attemptWithIndex(int processAttemptIndex)
{
    for (auto& attempt : attempts)
        if (attempt.processAttemptIndex == processAttemptIndex)
            return &attempt;
    return nullptr;
}

// Either the transport or the reason marks an attempt as HLS. All kept attempts are searched,
// whatever their cycle.
bool YouTubeRecoveryReceipt::hasFailedHlsFallback() const
{
    return std::any_of(attempts.begin(), attempts.end(), [](const YouTubeRecoveryAttemptReceipt& a) {
        return (a.transport == YouTubeTransport::hls || a.reason == QLatin1String("hls_fallback")) &&
               a.outcome == YouTubeRecoveryAttemptOutcome::failed;
    });
}

// Counts refreshes whatever their outcome, including one still running. After three refreshes in
// cycle 0, the first refresh appended with cycle 1 gives 1, because the older cycle no longer
// counts. An attempt without a mode matches none.
int YouTubeRecoveryReceipt::locatorRefreshesUsedForAuthMode(YouTubeAuthMode mode) const
{
    if (attempts.isEmpty())
        return 0;
    const int cycle = attempts.last().cycle;
    return int(std::count_if(attempts.begin(), attempts.end(), [&](const YouTubeRecoveryAttemptReceipt& a) {
        return a.cycle == cycle && a.authMode == mode && a.reason == QLatin1String("locator_refresh");
    }));
}

// With a limit of 3, counts of 0, 1 and 2 allow another refresh and 3 does not. A new cycle resets
// that count but does not lift the bar set by a failed HLS attempt.
bool YouTubeRecoveryReceipt::canRefreshLocatorForAuthMode(YouTubeAuthMode mode) const
{
    return locatorRefreshesUsedForAuthMode(mode) < kMaxLocatorRefreshes && !hasFailedHlsFallback();
}

} // namespace tarvo
