#include "core/errors/result.h"

#include <QUnhandledException>

namespace tarvo {

std::shared_ptr<const Exception> currentExceptionValue()
{
    try {
        throw;
    } catch (const Exception& e) {
        return e.clone();
    } catch (const QUnhandledException& e) {
        // Work run on a pool thread arrives wrapped; unwrap to the original value.
        if (e.exception()) {
            try {
                std::rethrow_exception(e.exception());
            } catch (...) {
                return currentExceptionValue();
            }
        }
        return std::make_shared<Exception>(QStringLiteral("Unhandled exception on a worker thread"));
    } catch (const std::exception& e) {
        return std::make_shared<Exception>(QString::fromUtf8(e.what()));
    } catch (const QString& text) {
        return std::make_shared<Exception>(text);
    } catch (const char* text) {
        return std::make_shared<Exception>(QString::fromUtf8(text));
    } catch (...) {
        return std::make_shared<Exception>(QStringLiteral("Unknown error thrown"));
    }
}

} // namespace tarvo
