#include "core/utils/file_utils.h"

#include "core/config/brand_config.h"
#include "core/utils/file_system_exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tarvo {

namespace {

const QStringList kImageExtensions{".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp", ".svg"};
const QStringList kVideoExtensions{".mp4", ".mkv", ".avi", ".mov", ".wmv", ".flv", ".webm", ".m4v"};
const QStringList kAudioExtensions{".mp3", ".wav", ".flac", ".aac", ".ogg", ".m4a", ".wma"};

// Splits a file name into stem and extension (with its dot); a leading dot is not an extension.
std::pair<QString, QString> splitName(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

int utf8Length(char32_t codePoint)
{
    return codePoint <= 0x7F ? 1 : codePoint <= 0x7FF ? 2 : codePoint <= 0xFFFF ? 3 : 4;
}

// The longest prefix of text that fits maxBytes in UTF-8 without splitting a code point.
QString truncateToUtf8Bytes(const QString& text, int maxBytes)
{
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t cp = text.at(i).unicode();
        int units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const int size = utf8Length(cp);
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

QString trimTrailing(QString text, const QString& characters)
{
    qsizetype end = text.size();
    while (end > 0 && characters.contains(text.at(end - 1)))
        --end;
    text.truncate(end);
    return text;
}

int longestUtf8(const QStringList& folders)
{
    int longest = 0;
    for (const QString& folder : folders)
        longest = std::max(longest, int(folder.toUtf8().size()));
    return longest;
}

} // namespace

QString FileUtils::getExtension(const QString& path) { return splitName(path).second.toLower(); }
bool FileUtils::isImageFile(const QString& path) { return kImageExtensions.contains(getExtension(path)); }
bool FileUtils::isVideoFile(const QString& path) { return kVideoExtensions.contains(getExtension(path)); }
bool FileUtils::isAudioFile(const QString& path) { return kAudioExtensions.contains(getExtension(path)); }

QString FileUtils::sanitizeFilename(const QString& name)
{
    static const QRegularExpression replaced(QStringLiteral("[<>:\"/\\\\|?*]"));
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\t]"));
    static const QRegularExpression spaceRuns(QStringLiteral(" {2,}"));
    static const QRegularExpression reserved(QStringLiteral("^(?:con|prn|aux|nul|com[1-9]|lpt[1-9])(?:\\.|$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString result = name;
    result.remove(QChar(0));
    result.replace(replaced, QStringLiteral("_"));
    result.replace(lineBreaks, QStringLiteral(" "));
    result.replace(spaceRuns, QStringLiteral(" "));
    result = trimTrailing(result.trimmed(), QStringLiteral(". "));
    if (reserved.match(result).hasMatch())
        result.prepend(QLatin1Char('_'));
    result = truncateToUtf8Bytes(result, kMaxFilenameBytes);
    // Trailing whitespace only: a cut may leave a blank at the end.
    qsizetype end = result.size();
    while (end > 0 && result.at(end - 1).isSpace())
        --end;
    result.truncate(end);
    return result.isEmpty() ? QString::fromLatin1(kFallbackFilename) : result;
}

QString FileUtils::getUniqueFilename(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (!QFileInfo(dir.filePath(name)).isFile())
        return name;
    const auto [stem, extension] = splitName(name);
    for (qint64 counter = 1;; ++counter) {
        // Joined, not formatted: a name may hold "%1" of its own.
        const QString candidate = stem + QStringLiteral(" (") + QString::number(counter) + QLatin1Char(')') + extension;
        if (!QFileInfo(dir.filePath(candidate)).isFile())
            return candidate;
    }
}

std::optional<QString> FileUtils::boundFilenameToPathLimit(const QStringList& folders, const QString& name,
                                                           const QString& suffix)
{
    auto [stem, extension] = splitName(name);
    if (folders.isEmpty())
        return stem + suffix + extension;
    const int budget = std::min(kPathBudgetBytes - longestUtf8(folders), kNameBudgetBytes) -
                       int(extension.toUtf8().size()) - int(suffix.toUtf8().size());
    if (budget < 1)
        return std::nullopt;
    if (stem.toUtf8().size() > budget) {
        stem = trimTrailing(truncateToUtf8Bytes(stem, budget), QStringLiteral(". "));
        if (stem.isEmpty()) {
            if (budget < 8)
                return std::nullopt;
            stem = QString::fromLatin1(kFallbackFilename);
        }
    }
    return stem + suffix + extension;
}

QStringList FileUtils::windowsTrimFilenamesArgs(const QStringList& folders)
{
    if (folders.isEmpty())
        return {};
    const int n = std::min(kPathBudgetBytes - longestUtf8(folders), kNameBudgetBytes);
    if (n < 16)
        return {};
    return {QStringLiteral("--trim-filenames"), QString::number(n)};
}

std::optional<QString> FileUtils::resolvePathWithinRoot(const QString& relative, const QString& root)
{
    if (relative.trimmed().isEmpty() || root.trimmed().isEmpty() || QDir::isAbsolutePath(relative))
        return std::nullopt;
    const QString base = QDir::cleanPath(QDir(root).absolutePath());
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + relative);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (joined.size() <= prefix.size() || !joined.startsWith(prefix))
        return std::nullopt;
    return joined;
}

bool FileUtils::isSafeSubtitleLanguageCode(const QString& code)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9_.-]{0,33}[A-Za-z0-9])?$"));
    return pattern.match(code).hasMatch() && !code.contains(QStringLiteral(".."));
}

bool FileUtils::deleteFile(const QString& path)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path.toStdString(), ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return true;
    if (ec)
        return false;
    if (status.type() != std::filesystem::file_type::regular && status.type() != std::filesystem::file_type::symlink)
        return false;
    return std::filesystem::remove(path.toStdString(), ec) || !ec;
}

bool FileUtils::canWriteToDirectory(const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return false;
    const QString probe = dir.filePath(QStringLiteral(".") + AppConstants::databaseName() + QStringLiteral("_write_test_") +
                                       QString::number(QDateTime::currentMSecsSinceEpoch()));
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write("test") == 4 && file.flush();
    file.close();
    return QFile::remove(probe) && written;
}

QDir FileUtils::ensureDirectoryExists(const QString& path)
{
    std::error_code ec;
    const std::filesystem::path target = path.toStdString();
    if (!std::filesystem::is_directory(target, ec)) {
        ec.clear();
        std::filesystem::create_directories(target, ec);
        if (!ec && !std::filesystem::is_directory(target, ec))
            ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            const QString reason = ec.message().empty() ? QStringLiteral("unknown") : QString::fromStdString(ec.message());
            throw FileSystemException(QStringLiteral("Cannot create directory (") + reason + QLatin1Char(')'), path,
                                      QString::fromStdString(ec.message()), ec.value());
        }
    }
    return QDir(path);
}

QString FileUtils::formatBytes(qint64 bytes, int decimals)
{
    if (bytes < 1)
        return QStringLiteral("0 B");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

std::optional<qint64> FileUtils::getAvailableBytes(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    return storage.bytesAvailable();
}

bool FileUtils::hasEnoughSpace(const QString& folder, qint64 requiredBytes)
{
    if (requiredBytes <= 0)
        return true;
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty())
        return true;
    QString probe = QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            return true;
        probe = parent;
    }
    const std::optional<qint64> available = getAvailableBytes(QFileInfo(probe).isDir() ? probe : QFileInfo(probe).path());
    return !available || *available >= requiredBytes;
}

} // namespace tarvo
