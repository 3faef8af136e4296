#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarvo {

// Base of every exception value the application carries in a Result. A plain Exception prints as
// "Exception: <message>"; subclasses give their own text form and equality.
class Exception : public std::exception {
public:
    explicit Exception(QString message = {});
    ~Exception() override = default;

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

    virtual QString toString() const;
    virtual bool equals(const Exception& other) const;
    virtual size_t hash() const;
    virtual std::shared_ptr<const Exception> clone() const;
    [[noreturn]] virtual void raise() const;

protected:
    void refreshWhat();

private:
    QString m_message;
    QByteArray m_what;
};

bool operator==(const Exception& a, const Exception& b);

// An error from starting or running an operating-system process; its message is shown as is.
class ProcessException : public Exception {
public:
    ProcessException(QString executable, QString message, int errorCode = 0);

    const QString& executable() const { return m_executable; }
    int errorCode() const { return m_errorCode; }

    QString toString() const override;
    bool equals(const Exception& other) const override;
    std::shared_ptr<const Exception> clone() const override;
    [[noreturn]] void raise() const override;

private:
    QString m_executable;
    int m_errorCode;
};

// The program's typed exception: a closed family of five variants.
class AppException : public Exception {
public:
    enum class Kind { Network, Download, Storage, Permission, Validation };

    static AppException network(QString message, std::optional<int> statusCode = std::nullopt,
                                QVariant data = {});
    static AppException download(QString message, std::optional<QString> url = std::nullopt,
                                 QVariant data = {});
    static AppException storage(QString message, std::optional<QString> path = std::nullopt,
                                std::optional<QVariantMap> data = std::nullopt);
    static AppException permission(QString message, std::optional<QString> resource = std::nullopt);
    static AppException validation(QString message, std::optional<QVariantList> errors = std::nullopt);

    Kind kind() const { return m_kind; }
    std::optional<int> statusCode() const { return m_statusCode; }
    // url for download, path for storage, resource for permission.
    const std::optional<QString>& url() const { return m_text; }
    const std::optional<QString>& path() const { return m_text; }
    const std::optional<QString>& resource() const { return m_text; }
    // data for network, download and storage (a map for storage); errors for validation.
    const QVariant& data() const { return m_data; }
    QVariantList errors() const { return m_data.toList(); }
    bool hasErrors() const { return m_data.isValid(); }

    QString toString() const override;
    bool equals(const Exception& other) const override;
    size_t hash() const override;
    std::shared_ptr<const Exception> clone() const override;
    [[noreturn]] void raise() const override;

    // One handler per variant; returns what the matching one returns.
    template <class R, class FNet, class FDl, class FSto, class FPerm, class FVal>
    R when(FNet network, FDl download, FSto storage, FPerm permission, FVal validation) const
    {
        switch (m_kind) {
        case Kind::Network: return network(message(), m_statusCode, m_data);
        case Kind::Download: return download(message(), m_text, m_data);
        case Kind::Storage: return storage(message(), m_text, m_data);
        case Kind::Permission: return permission(message(), m_text);
        case Kind::Validation: return validation(message(), m_data);
        }
        return validation(message(), m_data);
    }

    // Handlers for any subset of the variants, with the arguments `when` gives them; an empty one
    // leaves its variant to orElse.
    template <class R>
    struct Cases {
        std::function<R(const QString&, std::optional<int>, const QVariant&)> network;
        std::function<R(const QString&, const std::optional<QString>&, const QVariant&)> download;
        std::function<R(const QString&, const std::optional<QString>&, const QVariant&)> storage;
        std::function<R(const QString&, const std::optional<QString>&)> permission;
        std::function<R(const QString&, const QVariant&)> validation;
    };

    // Runs the handler of the value's variant when it is given, else orElse.
    template <class R, class Else>
    R maybeWhen(const Cases<R>& cases, Else orElse) const
    {
        switch (m_kind) {
        case Kind::Network: if (cases.network) return cases.network(message(), m_statusCode, m_data); break;
        case Kind::Download: if (cases.download) return cases.download(message(), m_text, m_data); break;
        case Kind::Storage: if (cases.storage) return cases.storage(message(), m_text, m_data); break;
        case Kind::Permission: if (cases.permission) return cases.permission(message(), m_text); break;
        case Kind::Validation: if (cases.validation) return cases.validation(message(), m_data); break;
        }
        return orElse();
    }

    // The display text per variant ("Network error (503): ...").
    QString userMessage() const;

private:
    AppException(Kind kind, QString message, std::optional<int> statusCode, std::optional<QString> text,
                 QVariant data);

    Kind m_kind;
    std::optional<int> m_statusCode;
    std::optional<QString> m_text;
    QVariant m_data;
};

// Subclasses so that callers can catch a single variant by type.
#define TARVO_APP_EXCEPTION_VARIANT(Name)                                    \
    class Name : public AppException {                                       \
    public:                                                                  \
        explicit Name(const AppException& e) : AppException(e) {}            \
        std::shared_ptr<const Exception> clone() const override              \
        {                                                                    \
            return std::make_shared<Name>(*this);                            \
        }                                                                    \
        [[noreturn]] void raise() const override { throw *this; }            \
    };
TARVO_APP_EXCEPTION_VARIANT(NetworkException)
TARVO_APP_EXCEPTION_VARIANT(DownloadException)
TARVO_APP_EXCEPTION_VARIANT(StorageException)
TARVO_APP_EXCEPTION_VARIANT(PermissionException)
TARVO_APP_EXCEPTION_VARIANT(ValidationException)
#undef TARVO_APP_EXCEPTION_VARIANT

// Throws the variant subclass that matches the exception's kind.
[[noreturn]] void throwAppException(const AppException& e);

// The text form of any value held in an exception's data ("null" when absent).
QString variantText(const QVariant& value);

// A display text for any error value: an AppException's message, a process error's own message,
// otherwise the text form without its leading "SomethingException: " prefix; "Instance of ..."
// texts become "An unexpected error occurred".
QString readableMessage(const std::exception& error);
// The text form of any error, for log lines: our own errors' toString(), else what().
QString exceptionText(const std::exception& error);
QString readableMessage(const Exception& error);
QString readableMessageFromText(const QString& textForm);

} // namespace tarvo
