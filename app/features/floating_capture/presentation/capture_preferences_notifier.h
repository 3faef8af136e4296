#pragma once

#include "features/floating_capture/data/capture_stores.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tarvo {

// Whether floating capture is on, as the settings card shows and changes it. It starts enabled
// and takes the stored value unless the user chose before the load settled.
class CapturePreferencesNotifier : public QObject {
    Q_OBJECT
public:
    explicit CapturePreferencesNotifier(std::shared_ptr<CapturePreferencesStore> store, QObject* parent = nullptr);

    const CapturePreferences& state() const { return m_state; }
    bool isSettled() const { return m_settled; }
    QCoro::Task<void> setEnabled(bool enabled);

Q_SIGNALS:
    void stateChanged(const tarvo::CapturePreferences& state);

private:
    void load();

    std::shared_ptr<CapturePreferencesStore> m_store;
    CapturePreferences m_state;
    bool m_settled = false;
};

} // namespace tarvo
