/*
 * Makes readable type names and turns the exception being handled into a shared value that can
 * outlive its catch block. The conversion rethrows the current exception and lets the catch
 * clauses sort it.
 */
#include "core/errors/result.h"

#include <QRegularExpression>
#include <QUnhandledException>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace tarvo {

namespace detail {

QString readableTypeName(const char* compiledName)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(compiledName, nullptr, nullptr, &status),
                                                           std::free);
    // When demangling fails, the compiled name is used as it is.
    QString name = status == 0 && demangled ? QString::fromLatin1(demangled.get()) : QString::fromLatin1(compiledName);
    static const QRegularExpression qualifier(QStringLiteral("\\b[A-Za-z_][A-Za-z0-9_]*::"));
    // The qualifier pattern matches plain identifiers only, so the anonymous namespace, with its
    // parentheses and space, is removed separately. "tarvo::DownloadEntity" becomes
    // "DownloadEntity", and qualifiers inside template arguments go too.
    name.remove(QStringLiteral("(anonymous namespace)::"));
    name.remove(qualifier);
    return name;
}

} // namespace detail

std::shared_ptr<const Exception> currentExceptionValue()
{
    try {
        // Must run while an exception is being handled; a bare throw outside a catch block ends
        // the program.
        throw;
    } catch (const Exception& e) {
        return e.clone();
    } catch (const QUnhandledException& e) {
        // Work run on a pool thread arrives wrapped; unwrap to the original value.
        if (e.exception()) {
            // Rethrowing makes the inner exception the current one, so the recursive call sorts it
            // by its own type, even through several wrappers.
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
