#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

// The text shown under the home URL field.
struct UrlFieldError {
    QString message;

    bool operator==(const UrlFieldError&) const = default;
};

class UrlFieldErrorNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<UrlFieldError>& state() const { return m_state; }

    // Announced even when the same message is already shown, so the field can flash it again.
    void show(const QString& message)
    {
        m_state = UrlFieldError{message};
        Q_EMIT stateChanged(m_state);
    }
    void clear()
    {
        if (!m_state)
            return;
        m_state.reset();
        Q_EMIT stateChanged(m_state);
    }

Q_SIGNALS:
    void stateChanged(const std::optional<tarvo::UrlFieldError>& state);

private:
    std::optional<UrlFieldError> m_state;
};

// A value its users read and write directly, announcing each write.
template <class T> class SettableHomeValue {
public:
    const T& value() const { return m_value; }
    void set(T value)
    {
        m_value = std::move(value);
        if (m_onChange)
            m_onChange(m_value);
    }
    // One listener: the owner that reacts to writes.
    void setListener(std::function<void(const T&)> listener) { m_onChange = std::move(listener); }

private:
    T m_value{};
    std::function<void(const T&)> m_onChange;
};

using BatchUrlDraft = SettableHomeValue<QString>;

inline const Provider<UrlFieldErrorNotifier> urlFieldErrorProvider{
    [](ProviderRef&) { return std::make_shared<UrlFieldErrorNotifier>(); }, "urlFieldErrorProvider"};
// The batch URL import's draft, kept between openings of the dialog.
inline const Provider<BatchUrlDraft> batchUrlDraftProvider{[](ProviderRef&) { return std::make_shared<BatchUrlDraft>(); },
                                                           "batchUrlDraftProvider"};
// The pending website download request of a deep link is core/navigation's
// pendingWebsiteDownloadDeepLinkProvider.

} // namespace tarvo
