// A translation file: any content loads or is refused as a whole, and every lookup answers text
// (references between texts never loop).
#include "core/l10n/localization.h"
#include "fuzz_support.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tarvo;

namespace {

// The dotted keys of the file's texts (a bounded number: lookups are what is under test).
void collectKeys(const QJsonObject& object, const QString& prefix, QStringList& keys)
{
    for (auto it = object.begin(); it != object.end() && keys.size() < 256; ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        keys.append(key);
        if (it->isObject())
            collectKeys(it->toObject(), key, keys);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    static const QString folder = [] {
        const QString path = fuzz::scratchFolder() + QStringLiteral("/translations");
        QDir().mkpath(path);
        Localization::setTranslationsFolder(path);
        return path;
    }();
    const QByteArray content = fuzz::bytes(data, size);
    fuzz::writeScratchFile(QStringLiteral("translations/en.json"), content);
    fuzz::writeScratchFile(QStringLiteral("translations/de.json"), content);
    Localization& l10n = Localization::instance();
    l10n.load(QStringLiteral("de"));
    QStringList keys{QStringLiteral("common.cancel"), QStringLiteral("missing.key")};
    collectKeys(QJsonDocument::fromJson(content).object(), QString(), keys);
    for (const QString& name : keys) {
        l10n.tr(name, {QStringLiteral("x")}, {{QStringLiteral("appName"), QStringLiteral("Tarvo")}});
        l10n.plural(name, 0);
        l10n.plural(name, 2);
        l10n.plural(name, 7);
        l10n.hasText(name);
    }
    return 0;
}
