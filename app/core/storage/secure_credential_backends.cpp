/*
 * Reads, writes and removes credential strings by key, either through qtkeychain jobs or in a JSON
 * object in one file. On the keychain path each operation builds a job under m_jobs, sleeps in
 * runJob until it finishes, then turns its error code into a result or an Exception. On the file
 * path the coroutines wrap synchronous calls: each lookup parses the whole file in load, and a
 * change loads the map, edits it and hands it to save. Nothing is cached between calls.
 */
#include "core/storage/secure_credential_backends.h"

#include "core/errors/app_exception.h"
#include "core/storage/app_paths.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <qt6keychain/keychain.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace tarvo {

namespace {

// The job belongs to the backend's job owner, which deletes it if the backend goes first; a
// deleted job's answer never arrives, so the awaiting chain stays asleep instead of waking into
// owners that are gone.
template <class Job>
QCoro::Task<void> runJob(Job* job)
{
    // A qtkeychain job deletes itself after finishing by default; the callers still read its error
    // and text after the wait, so they take over the deletion.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecretBackend::KeychainSecretBackend(QString service)
    : m_service(std::move(service)), m_jobs(std::make_unique<QObject>())
{
}

KeychainSecretBackend::~KeychainSecretBackend() = default;

QCoro::Task<std::optional<QString>> KeychainSecretBackend::read(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service, m_jobs.get());
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job);
    // Until the wait ends m_jobs is the sole owner, so the owning pointer is made only now.
    // Deleting the job also detaches it from m_jobs, which rules out a second delete.
    const std::unique_ptr<QKeychain::ReadPasswordJob> done(job);
    // A missing entry is an error code too, so it is tested before the general check, which would
    // throw.
    if (done->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (done->error() != QKeychain::NoError)
        throw Exception(done->errorString());
    co_return done->textData();
}

QCoro::Task<void> KeychainSecretBackend::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(m_service, m_jobs.get());
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job);
    const std::unique_ptr<QKeychain::WritePasswordJob> done(job);
    if (done->error() != QKeychain::NoError)
        throw Exception(done->errorString());
}

QCoro::Task<void> KeychainSecretBackend::remove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service, m_jobs.get());
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job);
    const std::unique_ptr<QKeychain::DeletePasswordJob> done(job);
    // Removing an absent key counts as success, as it does in writeNow.
    if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)
        throw Exception(done->errorString());
}

PrivateFileSecretBackend::PrivateFileSecretBackend(QString filePath) : m_filePath(std::move(filePath)) {}

QString PrivateFileSecretBackend::defaultFilePath()
{
    return QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("credentials.json"));
}

// A missing file gives an empty map, so the first write can start from nothing. Damaged content
// throws instead, which also stops writeNow before save could replace the file.
QMap<QString, QString> PrivateFileSecretBackend::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return {};
    // A file left readable by others (copied in, restored from a backup) is closed down first.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Qt reports owner and current-user bits separately, so both pass the mask. Mode 0644 leaves
    // the group and other read bits and is reset to 0600; 0600 leaves nothing.
    if ((file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(ownerOnly);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the credential file: ") + file.errorString());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw Exception(QStringLiteral("The credential file is damaged"));
    QMap<QString, QString> values;
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (it.value().isString())
            values.insert(it.key(), it.value().toString());
    return values;
}

void PrivateFileSecretBackend::save(const QMap<QString, QString>& values)
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        throw Exception(QStringLiteral("Cannot create the credential folder"));
    QJsonObject object;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);

    // A temporary file is created readable by its owner only; it replaces the old file in one
    // rename, so a crash leaves either the old or the new content.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.credentials-XXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open())
        throw Exception(QStringLiteral("Cannot write the credential file: ") + temp.errorString());
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Order matters: flush hands Qt's buffer to the system, then fsync forces it to disk, all
    // before the rename makes it the live file.
    if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fsync(temp.handle()) != 0)
        throw Exception(QStringLiteral("Cannot write the credential file: ") + temp.errorString());
    const QString tempPath = temp.fileName();
    temp.close();
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(m_filePath).constData()) != 0)
        throw Exception(QStringLiteral("Cannot replace the credential file: ") + QString::fromLocal8Bit(std::strerror(errno)));
    // Switched off only once the rename has succeeded, so every earlier throw still deletes the
    // temporary file.
    temp.setAutoRemove(false);
}

std::optional<QString> PrivateFileSecretBackend::readNow(const QString& key)
{
    const auto values = load();
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    return it.value();
}

bool PrivateFileSecretBackend::contains(const QString& key) { return load().contains(key); }

void PrivateFileSecretBackend::writeNow(const QString& key, const std::optional<QString>& value)
{
    auto values = load();
    if (value) {
        // value() returns an empty string for an absent key, so contains() is needed too;
        // otherwise storing an empty value under a new key would pass as unchanged.
        if (values.value(key) == *value && values.contains(key))
            return;
        values.insert(key, *value);
    } else {
        if (!values.contains(key))
            return;
        values.remove(key);
    }
    save(values);
}

// QCoro tasks start at once, so the file work runs on the calling thread before the task is
// returned; an exception surfaces when the task is awaited.
QCoro::Task<std::optional<QString>> PrivateFileSecretBackend::read(QString key) { co_return readNow(key); }

QCoro::Task<void> PrivateFileSecretBackend::write(QString key, QString value)
{
    writeNow(key, value);
    co_return;
}

QCoro::Task<void> PrivateFileSecretBackend::remove(QString key)
{
    writeNow(key, std::nullopt);
    co_return;
}

} // namespace tarvo
