/*
 * Turns a stored exception into text by rethrowing it and letting the order of the catch clauses
 * choose the form: the whole text, or just the name in front of it. Both functions need a non-null
 * pointer, as std::rethrow_exception requires, and call themselves again on the exception inside a
 * thread-pool wrapper.
 */
#include "core/errors/caught_error_text.h"

#include <QRegularExpression>
#include <QUnhandledException>

namespace tarvo {

QString caughtErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.toString();
    } catch (const QUnhandledException& e) {
        // Work of the thread pool that threw arrives wrapped: the text is the original's.
        if (e.exception())
            return caughtErrorText(e.exception());
        return QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString caughtErrorTypeName(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& e) {
        return e.exception() ? caughtErrorTypeName(e.exception()) : QStringLiteral("Exception");
    } catch (const Exception& e) {
        const QString text = e.toString();
        static const QRegularExpression end(QStringLiteral("[:(]"));
        const qsizetype at = text.indexOf(end);
        // "RangeError: index 5" is cut at the colon and gives "RangeError"; no match (-1) or a
        // match at 0 leaves no name to take.
        return at > 0 ? text.left(at) : QStringLiteral("Exception");
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

} // namespace tarvo
