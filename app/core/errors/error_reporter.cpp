/*
 * Sorts the attributes of a failure into tags and extras, and gives the text and type name that a
 * fingerprint is built from.
 */
#include "core/errors/error_reporter.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace tarvo {

ReportScope ReportScope::forOperation(const QString& op, const QVariantMap& attributes)
{
    ReportScope scope;
    scope.tags.insert(QStringLiteral("op"), op);
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        const QVariant& v = it.value();
        // A text of 150 characters is still a tag and one of 151 an extra; a number or bool is an
        // extra whatever its length. An attribute named "op" replaces the operation's tag.
        if (v.typeId() == QMetaType::QString && v.toString().size() <= 150)
            scope.tags.insert(it.key(), v);
        else
            scope.extras.insert(it.key(), v);
    }
    return scope;
}

QString errorText(const Exception& error) { return error.toString(); }

QString errorTypeName(const Exception& error)
{
    // typeid on a reference to a polymorphic object gives the thrown type, not the base.
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // The buffer comes from malloc and is already copied into name; free accepts null when
    // demangling failed.
    std::free(demangled);
    return name;
}

void safeBreadcrumb(ErrorReporter* reporter, const QString& message, const std::optional<QVariantMap>& data)
{
    if (!reporter)
        return;
    try {
        reporter->addBreadcrumb(message, data);
    } catch (...) {
    }
}

} // namespace tarvo
