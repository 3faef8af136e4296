#pragma once

#include "core/errors/app_exception.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <variant>

namespace tarvo {

namespace detail {
// A type's name as written in code, without namespaces: "DownloadEntity", "QList<QString>".
QString readableTypeName(const char* compiledName);
} // namespace detail

// The display name of a Result's data type in its text form.
template <class T> struct ResultTypeName { static QString name() { return detail::readableTypeName(typeid(T).name()); } };
template <> struct ResultTypeName<QString> { static QString name() { return QStringLiteral("String"); } };
template <> struct ResultTypeName<int> { static QString name() { return QStringLiteral("int"); } };
template <> struct ResultTypeName<qint64> { static QString name() { return QStringLiteral("int"); } };
template <> struct ResultTypeName<double> { static QString name() { return QStringLiteral("double"); } };
template <> struct ResultTypeName<bool> { static QString name() { return QStringLiteral("bool"); } };
template <> struct ResultTypeName<void> { static QString name() { return QStringLiteral("void"); } };

namespace detail {
template <class T> QString dataText(const T& value)
{
    if constexpr (std::is_same_v<T, std::monostate>) return QStringLiteral("null");
    else if constexpr (std::is_same_v<T, QString>) return value;
    else if constexpr (std::is_same_v<T, bool>) return value ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_arithmetic_v<T>) return QString::number(value);
    else if constexpr (requires { value.toString(); }) return value.toString();
    else return QStringLiteral("Instance of '%1'").arg(ResultTypeName<T>::name());
}
template <class T> bool dataEqual(const T& a, const T& b)
{
    if constexpr (std::equality_comparable<T>) return a == b;
    else return &a == &b;
}
} // namespace detail

// The outcome of an operation that can fail without throwing: Success with data or Failure with an
// exception (usually an AppException). Result<void> holds no data.
template <class T>
class Result {
public:
    using Data = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // An empty result reads as a failure; it exists so that awaiting helpers can hold one.
    Result() : m_value(std::in_place_index<1>, std::make_shared<Exception>(QStringLiteral("Result not set"))) {}

    static Result success(Data data = Data{}) { return Result(std::move(data)); }
    static Result failure(const Exception& exception) { return Result(exception.clone()); }
    static Result failure(std::shared_ptr<const Exception> exception) { return Result(std::move(exception)); }

    bool isSuccess() const { return m_value.index() == 0; }
    bool isFailure() const { return m_value.index() == 1; }

    // The data of a success; nullptr for a failure.
    const Data* dataOrNull() const { return std::get_if<0>(&m_value); }
    // The exception of a failure; nullptr for a success.
    const Exception* exceptionOrNull() const
    {
        auto* p = std::get_if<1>(&m_value);
        return p ? p->get() : nullptr;
    }
    std::shared_ptr<const Exception> exceptionPtr() const
    {
        auto* p = std::get_if<1>(&m_value);
        return p ? *p : nullptr;
    }
    // A failure held as an AppException; nullptr for a success or another exception type.
    const AppException* appExceptionOrNull() const { return dynamic_cast<const AppException*>(exceptionOrNull()); }

    // The data of a success; for a failure, throws the held exception itself.
    const Data& dataOrThrow() const
    {
        if (auto* e = exceptionOrNull())
            e->raise();
        return std::get<0>(m_value);
    }

    // The failure handler comes first, the success handler second.
    template <class FFail, class FOk>
    auto fold(FFail onFailure, FOk onSuccess) const
    {
        if (isSuccess()) return onSuccess(std::get<0>(m_value));
        return onFailure(*std::get<1>(m_value));
    }

    template <class FOk, class FFail>
    auto when(FOk onSuccess, FFail onFailure) const { return fold(onFailure, onSuccess); }

    QString toString() const
    {
        const QString type = ResultTypeName<T>::name();
        if (isSuccess())
            return QStringLiteral("Result<%1>.success(data: %2)").arg(type, detail::dataText(std::get<0>(m_value)));
        return QStringLiteral("Result<%1>.failure(exception: %2)").arg(type, exceptionOrNull()->toString());
    }

    bool operator==(const Result& other) const
    {
        if (m_value.index() != other.m_value.index()) return false;
        if (isSuccess()) return detail::dataEqual(std::get<0>(m_value), std::get<0>(other.m_value));
        return exceptionOrNull()->equals(*other.exceptionOrNull());
    }

private:
    explicit Result(Data data) : m_value(std::in_place_index<0>, std::move(data)) {}
    explicit Result(std::shared_ptr<const Exception> e) : m_value(std::in_place_index<1>, std::move(e)) {}

    std::variant<Data, std::shared_ptr<const Exception>> m_value;
};

// Turns whatever is currently being handled in a catch block into the exception a Result holds:
// our own exceptions as they are, a std::exception as a plain exception with its text, anything
// else as a plain exception saying what was thrown.
std::shared_ptr<const Exception> currentExceptionValue();

// Runs an action and captures its outcome; the Result carries no stack trace.
template <class F>
auto runCatchingSync(F&& action) -> Result<std::invoke_result_t<F>>
{
    using T = std::invoke_result_t<F>;
    try {
        if constexpr (std::is_void_v<T>) {
            action();
            return Result<T>::success();
        } else {
            return Result<T>::success(action());
        }
    } catch (...) {
        return Result<T>::failure(currentExceptionValue());
    }
}

template <class T>
QCoro::Task<Result<T>> runCatching(std::function<QCoro::Task<T>()> action)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await action();
            co_return Result<T>::success();
        } else {
            co_return Result<T>::success(co_await action());
        }
    } catch (...) {
        co_return Result<T>::failure(currentExceptionValue());
    }
}

} // namespace tarvo
