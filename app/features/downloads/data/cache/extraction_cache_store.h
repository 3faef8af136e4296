#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

// Where the extraction cache keeps its one JSON text.
class ExtractionCacheStore {
public:
    virtual ~ExtractionCacheStore() = default;
    // The stored text; nothing when there is none or it cannot be read.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // Replaces the stored text whole; false when it was not stored (the old text then stays).
    virtual QCoro::Task<bool> write(QString text) = 0;
};

// The text in one file, replaced atomically, readable only by the user (it lists the links the
// user analysed): the file 0600 in a 0700 folder. File work runs off the event loop.
class ExtractionCacheFileStore : public ExtractionCacheStore {
public:
    explicit ExtractionCacheFileStore(QString path) : m_path(std::move(path)) {}
    // "<application support>/cache/extraction_cache_v2.json".
    static QString defaultPath();

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<bool> write(QString text) override;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace tarvo
