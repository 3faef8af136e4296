#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

// Where credential values actually live. Every operation throws on failure; a missing key reads
// as nullopt.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The desktop's Secret Service (through qtkeychain), under the brand's application id.
// Its jobs end with it: the service may answer long after the store that asked has gone, and an
// answer to a closed store must wake no one.
class KeychainSecretBackend : public SecretBackend {
public:
    explicit KeychainSecretBackend(QString service);
    ~KeychainSecretBackend() override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
    std::unique_ptr<QObject> m_jobs;
};

// A JSON file that only the user can read (0600), replaced atomically on every change: the store
// of a desktop without a Secret Service.
class PrivateFileSecretBackend : public SecretBackend {
public:
    explicit PrivateFileSecretBackend(QString filePath);
    // "credentials.json" in the application-support folder.
    static QString defaultFilePath();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Synchronous forms of the same operations.
    std::optional<QString> readNow(const QString& key);
    bool contains(const QString& key);
    void writeNow(const QString& key, const std::optional<QString>& value);
    const QString& filePath() const { return m_filePath; }

private:
    QMap<QString, QString> load();
    void save(const QMap<QString, QString>& values);

    QString m_filePath;
};

} // namespace tarvo
