/*
 * Builds error values that can be compared, hashed, copied, rethrown and turned into text for logs
 * or display. Exception supplies the defaults, which ProcessException and AppException override;
 * AppException keeps one set of fields for five kinds, filled by its factories and read according
 * to the kind. clone and raise go from that kind to the matching subclass, so a handler for a
 * single variant also catches a raised factory value. The free functions at the end find the real
 * type by dynamic_cast and choose between message and text form.
 */
#include "core/errors/app_exception.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QUnhandledException>

namespace tarvo {

Exception::Exception(QString message) : m_message(std::move(message)) { refreshWhat(); }

// Keeps the UTF-8 bytes in a member because what() returns a bare pointer into them, which must
// stay valid after the call.
void Exception::refreshWhat() { m_what = m_message.toUtf8(); }

QString Exception::toString() const { return QStringLiteral("Exception: ") + m_message; }

bool Exception::equals(const Exception& other) const
{
    // Exact types must match, so a plain Exception does not equal a subclass object with the same
    // message.
    return typeid(*this) == typeid(other) && m_message == other.m_message;
}

size_t Exception::hash() const { return qHash(m_message); }

std::shared_ptr<const Exception> Exception::clone() const { return std::make_shared<Exception>(*this); }

// throw copies the static type, so a subclass that did not override this would be sliced down to
// Exception.
void Exception::raise() const { throw *this; }

bool operator==(const Exception& a, const Exception& b) { return a.equals(b); }

ProcessException::ProcessException(QString executable, QString message, int errorCode)
    : Exception(std::move(message)), m_executable(std::move(executable)), m_errorCode(errorCode)
{
}

QString ProcessException::toString() const
{
    return QStringLiteral("ProcessException: %1\n  Command: %2").arg(message(), m_executable);
}

bool ProcessException::equals(const Exception& other) const
{
    // The cast gives null for an unrelated type, which makes the result false. hash is inherited
    // and uses the message alone; that suffices because equal values have equal messages.
    auto* o = dynamic_cast<const ProcessException*>(&other);
    return o && message() == o->message() && m_executable == o->m_executable && m_errorCode == o->m_errorCode;
}

std::shared_ptr<const Exception> ProcessException::clone() const
{
    return std::make_shared<ProcessException>(*this);
}

void ProcessException::raise() const { throw *this; }

AppException::AppException(Kind kind, QString message, std::optional<int> statusCode,
                           std::optional<QString> text, QVariant data)
    : Exception(std::move(message)), m_kind(kind), m_statusCode(statusCode), m_text(std::move(text)),
      m_data(std::move(data))
{
}

AppException AppException::network(QString message, std::optional<int> statusCode, QVariant data)
{
    return AppException(Kind::Network, std::move(message), statusCode, std::nullopt, std::move(data));
}

AppException AppException::download(QString message, std::optional<QString> url, QVariant data)
{
    return AppException(Kind::Download, std::move(message), std::nullopt, std::move(url), std::move(data));
}

AppException AppException::storage(QString message, std::optional<QString> path, std::optional<QVariantMap> data)
{
    return AppException(Kind::Storage, std::move(message), std::nullopt, std::move(path),
                        data ? QVariant(*data) : QVariant());
}

AppException AppException::permission(QString message, std::optional<QString> resource)
{
    return AppException(Kind::Permission, std::move(message), std::nullopt, std::move(resource), {});
}

AppException AppException::validation(QString message, std::optional<QVariantList> errors)
{
    // No list leaves the data invalid and hasErrors() false, while an empty list is still a valid
    // value and makes it true.
    return AppException(Kind::Validation, std::move(message), std::nullopt, std::nullopt,
                        errors ? QVariant(*errors) : QVariant());
}

namespace {

QString optionalText(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }

// Deep text form in the style of a collection literal: [a, b], {k: v}.
QString deepText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    // Containers recurse, so a map with the list 1, true under k becomes {k: [1, true]}; an empty
    // list gives [].
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts << deepText(item);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << it.key() + QStringLiteral(": ") + deepText(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return value.toString();
    }
}

bool deepEqual(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    // Both list types count as one, so a QStringList equals a QVariantList that holds the same
    // strings.
    const bool aList = a.typeId() == QMetaType::QVariantList || a.typeId() == QMetaType::QStringList;
    const bool bList = b.typeId() == QMetaType::QVariantList || b.typeId() == QMetaType::QStringList;
    if (aList || bList) {
        if (aList != bList)
            return false;
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!deepEqual(la[i], lb[i]))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap || b.typeId() == QMetaType::QVariantMap) {
        if (a.typeId() != b.typeId())
            return false;
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        // QVariantMap iterates in key order, so two maps of equal size can be walked side by side;
        // the size check above keeps ib from running past its end.
        for (auto ia = ma.cbegin(), ib = mb.cbegin(); ia != ma.cend(); ++ia, ++ib)
            if (ia.key() != ib.key() || !deepEqual(ia.value(), ib.value()))
                return false;
        return true;
    }
    return a == b;
}

size_t deepHash(const QVariant& v, size_t seed = 0)
{
    // Hashing the text form gives the two list types one hash for the same strings, in step with
    // deepEqual.
    return qHash(deepText(v), seed);
}

} // namespace

QString variantText(const QVariant& value) { return deepText(value); }

QString AppException::toString() const
{
    switch (m_kind) {
    case Kind::Network:
        return QStringLiteral("AppException.network(message: %1, statusCode: %2, data: %3)")
            .arg(message(), m_statusCode ? QString::number(*m_statusCode) : QStringLiteral("null"),
                 deepText(m_data));
    case Kind::Download:
        return QStringLiteral("AppException.download(message: %1, url: %2, data: %3)")
            .arg(message(), optionalText(m_text), deepText(m_data));
    case Kind::Storage:
        return QStringLiteral("AppException.storage(message: %1, path: %2, data: %3)")
            .arg(message(), optionalText(m_text), deepText(m_data));
    case Kind::Permission:
        return QStringLiteral("AppException.permission(message: %1, resource: %2)")
            .arg(message(), optionalText(m_text));
    case Kind::Validation:
        return QStringLiteral("AppException.validation(message: %1, errors: %2)")
            .arg(message(), deepText(m_data));
    }
    return message();
}

bool AppException::equals(const Exception& other) const
{
    auto* o = dynamic_cast<const AppException*>(&other);
    // The cast accepts any AppException, so a value from a factory equals the variant subclass
    // object that clone() makes of it; the kind, not the C++ type, separates variants.
    return o && m_kind == o->m_kind && message() == o->message() && m_statusCode == o->m_statusCode &&
           m_text == o->m_text && deepEqual(m_data, o->m_data);
}

size_t AppException::hash() const
{
    // Qt's hash of an int by its full name: in a batch after a source that declares qHash for
    // records of this namespace, those declarations would hide Qt's.
    size_t h = ::qHash(static_cast<int>(m_kind));
    h = qHash(message(), h);
    // An absent code hashes as -1, so it collides with a real -1; equals still tells them apart.
    h = ::qHash(m_statusCode.value_or(-1), h);
    h = qHash(m_text.value_or(QStringLiteral("\x01null")), h);
    return deepHash(m_data, h);
}

std::shared_ptr<const Exception> AppException::clone() const
{
    // A base object is copied into the subclass for its kind, so the clone can later be raised and
    // caught by variant.
    switch (m_kind) {
    case Kind::Network: return std::make_shared<NetworkException>(*this);
    case Kind::Download: return std::make_shared<DownloadException>(*this);
    case Kind::Storage: return std::make_shared<StorageException>(*this);
    case Kind::Permission: return std::make_shared<PermissionException>(*this);
    case Kind::Validation: return std::make_shared<ValidationException>(*this);
    }
    return std::make_shared<AppException>(*this);
}

void AppException::raise() const { throwAppException(*this); }

void throwAppException(const AppException& e)
{
    switch (e.kind()) {
    case AppException::Kind::Network: throw NetworkException(e);
    case AppException::Kind::Download: throw DownloadException(e);
    case AppException::Kind::Storage: throw StorageException(e);
    case AppException::Kind::Permission: throw PermissionException(e);
    case AppException::Kind::Validation: throw ValidationException(e);
    }
    // The function is noreturn, so a kind outside the enum must throw too; it leaves as a
    // NetworkException.
    throw NetworkException(e);
}

QString AppException::userMessage() const
{
    switch (m_kind) {
    case Kind::Network:
        // The code goes in first and the message last, so percent marks in the message are left as
        // they are: 503 and timeout give "Network error (503): timeout".
        return m_statusCode ? QStringLiteral("Network error (%1): %2").arg(*m_statusCode).arg(message())
                            : QStringLiteral("Network error: ") + message();
    case Kind::Download: return QStringLiteral("Download failed: ") + message();
    case Kind::Storage: return QStringLiteral("Storage error: ") + message();
    case Kind::Permission: return QStringLiteral("Permission denied: ") + message();
    case Kind::Validation: return QStringLiteral("Validation error: ") + message();
    }
    return message();
}

QString readableMessageFromText(const QString& textForm)
{
    // At least one character must stand before Exception: "FormatException: bad" becomes "bad",
    // while "Exception: bad" stays whole. Being static, the pattern is built once.
    static const QRegularExpression prefix(QStringLiteral("^[A-Za-z0-9_]+Exception:\\s*"));
    QString text = textForm;
    text.remove(prefix);
    if (text.startsWith(QStringLiteral("Instance of")))
        return QStringLiteral("An unexpected error occurred");
    return text;
}

QString readableMessage(const Exception& error)
{
    // These two types return their message directly, since their text forms carry extra detail,
    // such as the status code or the command.
    if (auto* app = dynamic_cast<const AppException*>(&error))
        return app->message();
    if (auto* process = dynamic_cast<const ProcessException*>(&error))
        return process->message();
    return readableMessageFromText(error.toString());
}

QString exceptionText(const std::exception& error)
{
    // The cast is needed because what() holds the bare message, without the type name and fields
    // that toString() adds.
    if (auto* own = dynamic_cast<const Exception*>(&error))
        return own->toString();
    return QString::fromUtf8(error.what());
}

QString readableMessage(const std::exception& error)
{
    if (auto* own = dynamic_cast<const Exception*>(&error))
        return readableMessage(*own);
    // Work of the thread pool that threw arrives wrapped, its own text lost behind the wrapper's.
    if (auto* wrapped = dynamic_cast<const QUnhandledException*>(&error); wrapped && wrapped->exception()) {
        try {
            // Rethrowing gives access to the object inside the exception_ptr. The inner error runs
            // through this function again, so nested wrappers are opened one by one; a thrown
            // value that is no std::exception ends in the empty catch and falls back to the
            // wrapper's what().
            std::rethrow_exception(wrapped->exception());
        } catch (const std::exception& inner) {
            return readableMessage(inner);
        } catch (...) {
        }
    }
    return readableMessageFromText(QString::fromUtf8(error.what()));
}

} // namespace tarvo
