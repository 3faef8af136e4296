#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace tarvo {

class PreferencesStore;

// The ids the user dismissed from the problems list, kept across runs in the preferences store.
class DismissedFailuresNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("support_dismissed_failures");

    explicit DismissedFailuresNotifier(std::shared_ptr<PreferencesStore> store);

    // Insertion order, each id once.
    const QList<qint64>& state() const { return m_ids; }
    // The state changes at once; the result says whether the store took the write.
    bool dismiss(const QList<qint64>& ids);
    bool restoreAll();

Q_SIGNALS:
    void stateChanged();

private:
    std::shared_ptr<PreferencesStore> m_store;
    QList<qint64> m_ids;
};

} // namespace tarvo
