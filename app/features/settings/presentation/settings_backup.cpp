/*
 * Writes the settings to a JSON file and reads such a file back. Export goes through the
 * preference keys, leaves out the secret ones and adds the proxies from the notifier's state.
 * Import has two stages: parse checks the whole text and builds a plan without touching the store,
 * then apply writes the plan in one batch, has the notifier reload and hands it the proxies.
 * Numbers keep their kind on the way, because export gives doubles a fraction or exponent and
 * import looks for it in the raw text.
 */
#include "features/settings/presentation/settings_backup.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/utils/proxy_arguments.h"
#include "features/settings/data/migrations/clear_hidden_download_filters.h"
#include "features/settings/data/settings_keys.h"
#include "features/settings/presentation/providers/settings_notifier.h"

#include <QFile>
#include <QByteArrayView>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>

#include <cmath>

namespace tarvo {

namespace {

// Kept out in both directions: exportJson skips this key and isExcludedFromImport names it.
const QString kApiKey = QStringLiteral("opensubtitles_api_key");

QByteArray jsonString(const QString& text)
{
    // A one-element array is the shortest way to have Qt escape a lone string.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts off the two brackets, so ["a"] leaves "a" with its quotes.
    return array.mid(1, array.size() - 2);
}

// Doubles always carry a fraction, so that 2.0 comes back as a real number and 2 as an integer.
QByteArray jsonReal(double value)
{
    // JSON has no notation for infinity or NaN, so either one is written as zero.
    if (!std::isfinite(value))
        return "0.0";
    // 17 significant digits are enough to read the same double back. This format drops a bare
    // fraction, so 2.0 prints as 2 and gets its ".0" below, while 1e+20 is already marked by its
    // exponent.
    QByteArray text = QByteArray::number(value, 'g', 17);
    if (!text.contains('.') && !text.contains('e') && !text.contains('E'))
        text += ".0";
    return text;
}

QByteArray jsonValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? "true" : "false";
    case QMetaType::Int:
    case QMetaType::LongLong: return QByteArray::number(value.toLongLong());
    case QMetaType::Double: return jsonReal(value.toDouble());
    case QMetaType::QStringList: {
        QByteArrayList items;
        for (const QString& item : value.toStringList())
            items.append(jsonString(item));
        return '[' + items.join(", ") + ']';
    }
    // Strings end up here, and so does a value of a kind not listed above, in whatever text form
    // QVariant gives it.
    default: return jsonString(value.toString());
    }
}

// Qt's JSON reader gives 2.0 back as an integer, so the kind of each number in the "settings"
// object is read from the text itself: true for a number written with a fraction or exponent.
// Called only on text that QJsonDocument accepted.
QHash<QString, bool> realNumberMembers(const QByteArray& text)
{
    // A single pass over the text. depth counts the open brackets, rootKey is the latest key of
    // the outermost object, pendingKey the latest key at any depth, and expectValue is set between
    // a colon and its value. For {"settings": {"a": 2.0, "b": 2}} the result is a: true, b: false.
    QHash<QString, bool> reals;
    int depth = 0;
    bool inSettings = false;
    QString rootKey;
    QString pendingKey;
    bool expectValue = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto readString = [&](qsizetype start) -> std::pair<QString, qsizetype> {
        qsizetype j = start + 1;
        // A backslash is skipped together with the character after it, so an escaped quote does
        // not end the string.
        while (j < n && text[j] != '"')
            j += text[j] == '\\' ? 2 : 1;
        const QByteArray quoted = "[" + text.mid(start, j - start + 1) + "]";
        // Qt decodes the piece, so a key written with escapes comes out the same as in the
        // QJsonObject that parse looks it up for.
        return {QJsonDocument::fromJson(quoted).array().first().toString(), j + 1};
    };
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            auto [value, next] = readString(i);
            // A string that does not follow a colon is a key or an array element. An element may
            // land in pendingKey too, but the next key replaces it before a number can be
            // recorded.
            if (!expectValue) {
                if (depth == 1)
                    rootKey = value;
                pendingKey = value;
            }
            expectValue = false;
            i = next;
            continue;
        }
        if (c == ':') {
            expectValue = true;
        } else if (c == '{' || c == '[') {
            ++depth;
            // The depth check is needed because rootKey stays "settings" throughout that object,
            // and objects nested deeper must not count as its start.
            if (c == '{' && depth == 2 && rootKey == QLatin1String("settings"))
                inSettings = true;
            expectValue = false;
        } else if (c == '}' || c == ']') {
            if (depth == 2 && c == '}')
                inSettings = false;
            --depth;
        } else if (expectValue && (c == '-' || (c >= '0' && c <= '9'))) {
            qsizetype j = i;
            bool real = false;
            while (j < n && QByteArrayView("+-0123456789.eE").contains(text[j])) {
                if (text[j] == '.' || text[j] == 'e' || text[j] == 'E')
                    real = true;
                ++j;
            }
            // inSettings stays true inside nested objects, so the depth check keeps their numbers
            // from being recorded under a setting's name.
            if (inSettings && depth == 2)
                reals.insert(pendingKey, real);
            expectValue = false;
            i = j;
            continue;
        } else if (c == ',') {
            expectValue = false;
        } else if (expectValue && c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            // The first letter ends the wait for a value; the remaining letters match no branch
            // and are stepped over one by one.
            expectValue = false; // true, false, null
        }
        ++i;
    }
    return reals;
}

} // namespace

SettingsBackup::SettingsBackup(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<SettingsNotifier> notifier)
    : m_preferences(std::move(preferences)), m_notifier(std::move(notifier))
{
}

QString SettingsBackup::defaultFileName()
{
    return BrandConfig::current().brandWord() + QStringLiteral("_settings_backup.json");
}

// parse passes over these keys without refusing the file. The paused-work keys are matched by
// their two ends, so whatever stands between prefix and suffix is covered.
bool SettingsBackup::isExcludedFromImport(const QString& key)
{
    return key == kApiKey || key == QStringLiteral("app_update_pending_install_v1")
        || (key.startsWith(QStringLiteral("app_update_install_paused_work_")) && key.endsWith(QStringLiteral("_v1")));
}

QByteArray SettingsBackup::exportJson(const QDateTime& now) const
{
    QList<std::pair<QString, QByteArray>> settings;
    for (const QString& key : m_preferences->keys()) {
        if (key == kApiKey || SettingsKeys::isSecret(key))
            continue;
        settings.append({key, jsonValue(m_preferences->get(key))});
    }
    // The proxies live in the secure store; they go out without their user part.
    const SettingsState& state = m_notifier->state();
    // Without a proxy the key is not written at all, and an import of that file then makes no
    // proxy update. The same holds for an empty list.
    if (state.proxyUrl)
        settings.append({SettingsKeys::proxyUrl, jsonString(redactProxyCredentials(*state.proxyUrl))});
    if (!state.proxyList.isEmpty()) {
        QStringList plain;
        for (const QString& entry : state.proxyList)
            plain.append(redactProxyCredentials(entry));
        settings.append({SettingsKeys::proxyList, jsonValue(plain)});
    }
    // The text is put together by hand because Qt's JSON writer would print 2.0 as 2 and lose the
    // mark that import relies on.
    QByteArray out = "{\n";
    out += "  \"app\": " + jsonString(AppConstants::appName()) + ",\n";
    out += "  \"version\": " + jsonString(AppConstants::appVersion()) + ",\n";
    // Has milliseconds but no zone offset, so the time reads in whatever zone now was given in.
    out += "  \"exportedAt\": " + jsonString(now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))) + ",\n";
    if (settings.isEmpty()) {
        out += "  \"settings\": {}\n}";
        return out;
    }
    out += "  \"settings\": {\n";
    for (qsizetype i = 0; i < settings.size(); ++i) {
        out += "    " + jsonString(settings[i].first) + ": " + settings[i].second;
        // No comma after the last member, since JSON does not allow one there.
        out += i + 1 < settings.size() ? ",\n" : "\n";
    }
    out += "  }\n}";
    return out;
}

bool SettingsBackup::exportTo(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed export
    // leaves an earlier backup at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = exportJson();
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// All or nothing: the first unacceptable value refuses the whole file, so no partial plan is
// returned. error may be null and is written only on refusal.
std::optional<SettingsBackup::ImportPlan> SettingsBackup::parse(const QByteArray& text, QString* error)
{
    auto refuse = [error](const QString& reason) -> std::optional<ImportPlan> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("not JSON: ") + parseError.errorString());
    if (!document.isObject())
        return refuse(QStringLiteral("the top level is not an object"));
    const QJsonObject root = document.object();
    if (!root.contains(QStringLiteral("app")) || !root.contains(QStringLiteral("settings")))
        return refuse(QStringLiteral("\"app\" or \"settings\" is missing"));
    if (!root.value(QStringLiteral("settings")).isObject())
        return refuse(QStringLiteral("\"settings\" is not an object"));

    // QJsonObject sorts its members; the file order only matters for which entry wins, and keys
    // are unique, so the sorted order writes the same store.
    ImportPlan plan;
    const QHash<QString, bool> reals = realNumberMembers(text);
    const QJsonObject settings = root.value(QStringLiteral("settings")).toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        // Passed over, not refused: neither kind has a counterpart among the values that apply can
        // store.
        if (value.isNull() || value.isObject())
            continue;
        QVariant typed;
        if (value.isBool()) {
            typed = value.toBool();
        } else if (value.isString()) {
            typed = value.toString();
        } else if (value.isDouble()) {
            const QVariant number = value.toVariant();
            // Either sign makes it a double. 2.0 may arrive as an integer but is marked in reals,
            // 2.5 is a double in both, and a whole number that Qt could hold only as a double
            // stays one. A plain 2 becomes a 64-bit integer.
            const bool real = reals.value(key, false) || number.typeId() == QMetaType::Double;
            typed = real ? QVariant(number.toDouble()) : QVariant(number.toLongLong());
        } else if (value.isArray()) {
            QStringList items;
            for (const QJsonValue& item : value.toArray()) {
                if (!item.isString())
                    return refuse(QStringLiteral("\"%1\" holds an array element that is not a string").arg(key));
                items.append(item.toString());
            }
            typed = items;
        } else {
            return refuse(QStringLiteral("\"%1\" has a value of no stored kind").arg(key));
        }
        // Both proxy keys go into fields of their own and never into entries, so apply does not
        // write them to the preferences with the rest.
        if (key == SettingsKeys::proxyUrl) {
            if (typed.typeId() != QMetaType::QString)
                return refuse(QStringLiteral("\"%1\" is not a text").arg(key));
            const QString url = typed.toString();
            // Trimming serves the blank test alone; a text with content is kept with its outer
            // spaces.
            plan.proxyUrl = url.trimmed().isEmpty() ? std::optional<QString>() : std::optional<QString>(url);
            continue;
        }
        if (key == SettingsKeys::proxyList) {
            if (typed.typeId() != QMetaType::QStringList)
                return refuse(QStringLiteral("\"%1\" is not a list of texts").arg(key));
            plan.proxyList = typed.toStringList();
            continue;
        }
        if (isExcludedFromImport(key))
            continue;
        plan.entries.append({key, typed});
    }
    return plan;
}

// The path is taken by value so that it lives in the coroutine itself. The caller gets just false
// for an unreadable file, a refused text or a failed write; the reason goes to the log.
QCoro::Task<bool> SettingsBackup::importFrom(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        appLogger().warning(QStringLiteral("[Settings] Import failed: cannot read the file"));
        co_return false;
    }
    QString error;
    std::optional<ImportPlan> plan = parse(file.readAll(), &error);
    if (!plan) {
        appLogger().warning(QStringLiteral("[Settings] Import refused: ") + error);
        co_return false;
    }
    QCoro::Task<bool> applying = apply(std::move(*plan));
    co_return co_await applying;
}

QCoro::Task<bool> SettingsBackup::apply(ImportPlan plan)
{
    const QStringList retired = ClearHiddenDownloadFilters::retiredKeys();
    const bool written = m_preferences->batch([&plan, &retired](PreferencesStore& store) {
        for (const auto& [key, value] : plan.entries) {
            // The cases match the kinds parse produces. It makes every integer a LongLong, which
            // is why there is no Int case.
            switch (value.typeId()) {
            case QMetaType::Bool: store.setBool(key, value.toBool()); break;
            case QMetaType::LongLong: store.setInt(key, value.toLongLong()); break;
            case QMetaType::Double: store.setDouble(key, value.toDouble()); break;
            case QMetaType::QStringList: store.setStringList(key, value.toStringList()); break;
            default: store.setString(key, value.toString()); break;
            }
        }
        // Comes after the writes, so a retired key carried by the backup does not stay in the
        // store.
        for (const QString& key : retired)
            store.remove(key);
    });
    // Ends before the reload and the proxy updates, so a failed write leaves the notifier's state
    // alone.
    if (!written) {
        appLogger().warning(QStringLiteral("[Settings] Import failed: the preferences file could not be written"));
        co_return false;
    }
    QPointer<SettingsNotifier> notifier(m_notifier.get());
    // The reload comes first, so the proxy updates work on a state that already went through the
    // load of the imported settings.
    QCoro::Task<void> reload = m_notifier->reloadFromDisk();
    co_await reload;
    // Proxies go through the settings holder, which keeps them in the secure store.
    if (notifier && plan.proxyUrl) {
        QCoro::Task<void> proxy = m_notifier->updateProxyUrl(*plan.proxyUrl);
        co_await proxy;
    }
    if (notifier && plan.proxyList) {
        QCoro::Task<void> list = m_notifier->updateProxyList(*plan.proxyList);
        co_await list;
    }
    // True stands for the written batch; the proxy updates return nothing, so a proxy that could
    // not be saved does not show here.
    co_return true;
}

} // namespace tarvo
