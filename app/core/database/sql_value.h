#pragma once

#include "core/errors/app_exception.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

namespace tarvo::db {

// One value as SQLite stores it: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }
QString sqlValueDebugText(const SqlValue& v);

// The values a write sends, by SQL column name, in column order.
using ColumnMap = std::vector<std::pair<QString, SqlValue>>;

// The column labels of one result, shared by all its rows. A label that occurs more than once
// (a join selecting two columns of the same name) resolves to its last column, as it always has.
class ResultColumns {
public:
    explicit ResultColumns(QStringList labels);
    ResultColumns(const ResultColumns&) = delete;
    ResultColumns& operator=(const ResultColumns&) = delete;
    ~ResultColumns();

    const QStringList& labels() const { return m_labels; }
    int count() const { return int(m_labels.size()); }
    // The index of the last column with this label, or -1.
    int indexOf(const QString& label) const { return m_index.value(label, -1); }
    // Distinct labels.
    qsizetype distinctCount() const { return m_index.size(); }
    // Whether the result has exactly these labels in this order (a reused statement's result).
    bool sameLabels(const char* const* names, int count) const;

    // The column indexes a reader worked out for `key` (its table) under `prefix`, or nullptr
    // when none are stored yet. Lets a row mapper resolve its columns once per result rather
    // than once per row. The key must outlive this object (table descriptors are static).
    const std::vector<int>* resolved(const void* key, const QString& prefix) const
    {
        for (const auto& slot : std::as_const(m_resolutions)) {
            const Resolution* r = slot.load(std::memory_order_acquire);
            if (!r)
                return nullptr;
            if (r->key == key && r->prefix == prefix)
                return &r->indexes;
        }
        return resolvedOverflow(key, prefix);
    }
    const std::vector<int>& storeResolution(const void* key, const QString& prefix, std::vector<int> indexes) const;

private:
    struct Resolution {
        const void* key;
        QString prefix;
        std::vector<int> indexes;
    };
    static constexpr int kResolutions = 8;
    const std::vector<int>* resolvedOverflow(const void* key, const QString& prefix) const;

    QStringList m_labels;
    std::vector<QByteArray> m_utf8;
    QHash<QString, int> m_index;
    // Published once, read without a lock: mapping may happen on any thread that holds a row.
    mutable std::array<std::atomic<Resolution*>, kResolutions> m_resolutions{};
    mutable std::mutex m_resolving;
    mutable std::vector<std::unique_ptr<Resolution>> m_overflow;
};

// One result row: column label to stored value. Joins label columns "prefix.column". The labels
// live once per result; a row holds only its values, by column index.
class ResultRow {
public:
    ResultRow() = default;
    ResultRow(std::shared_ptr<const ResultColumns> columns, std::vector<SqlValue> values)
        : m_columns(std::move(columns)), m_values(std::move(values))
    {
    }

    // Sets the value under `label`, adding the label when the row has none.
    void insert(const QString& label, SqlValue value);
    // nullptr when the row has no value under this label.
    const SqlValue* find(const QString& label) const
    {
        const int i = m_columns ? m_columns->indexOf(label) : -1;
        return i < 0 ? nullptr : &m_values[size_t(i)];
    }
    SqlValue value(const QString& label) const
    {
        const SqlValue* v = find(label);
        return v ? *v : SqlValue{};
    }
    qsizetype size() const { return m_columns ? m_columns->distinctCount() : 0; }
    // Same labels with the same values, whatever the column order.
    bool operator==(const ResultRow& other) const;

    const ResultColumns* columns() const { return m_columns.get(); }
    const SqlValue& at(int index) const { return m_values[size_t(index)]; }

private:
    std::shared_ptr<const ResultColumns> m_columns;
    std::vector<SqlValue> m_values;
};

// Every failure of the database layer. `code` is SQLite's extended result code when SQLite
// reported the failure, else 0.
class DatabaseException : public Exception {
public:
    enum class Kind { Sqlite, InvalidData, Mapping, Closed, OpenFailed };
    DatabaseException(Kind kind, QString message, int code = 0)
        : Exception(std::move(message)), m_kind(kind), m_code(code)
    {
    }
    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    // SQLite's primary result code (the low byte of the extended code).
    int primaryCode() const { return m_code & 0xff; }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override;
    [[noreturn]] void raise() const override { throw *this; }

private:
    Kind m_kind;
    int m_code;
};

} // namespace tarvo::db
