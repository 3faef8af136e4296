#pragma once

#include "artifact_signature.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tarvo {

// The runner's side of its channels with the application: links handed over by later starts
// (queued until the application says it listens), power events, the backdrop theme, the window
// identity and the signature check of downloaded components.
class EngineHost : public QObject {
    Q_OBJECT
public:
    EngineHost(QString applicationId, ArtifactSigningKey signingKey, QObject* parent = nullptr);
    ~EngineHost() override;

    // A link that passed the hand-off's checks: forwarded when the application listens, else
    // queued; false when 64 links already wait.
    bool acceptLink(const QString& link);
    // "suspend" or "resume" to the application; nothing awaits an answer.
    void sendPowerEvent(const QString& event);

    bool linkHandlerReady() const { return m_ready; }
    int pendingLinkCount() const { return int(m_pending.size()); }
    static bool backdropIsDark();
    // The window whose background follows the backdrop theme.
    void setWindow(QWidget* window);
    // Clears the ready flag and the queue and drops the channels (the window is closing).
    void close();

Q_SIGNALS:
    void backdropChanged(bool dark);

private:
    void forward(const QString& link);
    void applyBackdrop();

    QString m_applicationId;
    ArtifactSigningKey m_signingKey;
    QStringList m_pending;
    bool m_ready = false;
    bool m_open = true;
    QPointer<QWidget> m_window;
};

} // namespace tarvo
