#include "features/support/domain/dismissed_failures_notifier.h"

#include "core/storage/preferences_store.h"

#include <QStringList>

namespace tarvo {

DismissedFailuresNotifier::DismissedFailuresNotifier(std::shared_ptr<PreferencesStore> store) : m_store(std::move(store))
{
    if (!m_store)
        return;
    for (const QString& element : m_store->getStringList(kKey).value_or(QStringList{})) {
        bool ok = false;
        const qint64 id = element.toLongLong(&ok);
        if (ok && !m_ids.contains(id))
            m_ids << id;
    }
}

bool DismissedFailuresNotifier::dismiss(const QList<qint64>& ids)
{
    for (qint64 id : ids)
        if (!m_ids.contains(id))
            m_ids << id;
    Q_EMIT stateChanged();
    if (!m_store)
        return false;
    QStringList texts;
    for (qint64 id : m_ids)
        texts << QString::number(id);
    return m_store->setStringList(kKey, texts);
}

bool DismissedFailuresNotifier::restoreAll()
{
    m_ids.clear();
    Q_EMIT stateChanged();
    return m_store && m_store->remove(kKey);
}

} // namespace tarvo
