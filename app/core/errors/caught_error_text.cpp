#include "core/errors/caught_error_text.h"

#include <QRegularExpression>

namespace tarvo {

QString caughtErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.toString();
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
    } catch (const Exception& e) {
        const QString text = e.toString();
        static const QRegularExpression end(QStringLiteral("[:(]"));
        const qsizetype at = text.indexOf(end);
        return at > 0 ? text.left(at) : QStringLiteral("Exception");
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

} // namespace tarvo
