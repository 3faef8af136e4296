#pragma once

// The companion browser's inbox: it writes <id>.json and opens tarvo://download?id=<id>; we take
// the file by renaming it to <id>.claimed, read it, answer in <id>.ack.json and delete what we
// claimed. The folder is shared with another program, so every file is opened relative to the
// folder's own descriptor and checked on the descriptor it is read from: a path checked first and
// opened later could have become a link, a pipe or another user's file in between.

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo {

struct DownloadInboxClaim {
    QString id;
    QString claimedName; // <id>.claimed, inside the store's folder
};

class DownloadInboxClaimStore {
public:
    static constexpr qint64 kMaxPayloadBytes = 4194304;
    static constexpr qint64 kStaleSeconds = 900;

    explicit DownloadInboxClaimStore(QString inboxDirectory);

    // <application support>/inbox.
    static QString inboxDirectoryOf(const QString& applicationSupportDir);
    static QStringList candidateDirectories(const QString& applicationSupportDir);
    static bool isValidHandoffId(const QString& id);
    static bool isValidAcknowledgementStatus(const QString& status);

    const QString& directory() const { return m_directory; }

    // None for an invalid id, a missing request, a request another owner holds, or an entry that
    // is not a regular file.
    std::optional<DownloadInboxClaim> claim(const QString& id) const;
    // The request object; throws FormatException "inbox_payload_type_invalid",
    // "inbox_payload_size_invalid", "inbox_payload_changed_during_read", "inbox_payload_encoding_invalid"
    // or "inbox_payload_shape_invalid".
    QJsonObject read(const DownloadInboxClaim& claim) const;
    void complete(const DownloadInboxClaim& claim) const;
    // Replaces <id>.ack.json in one rename; throws "inbox_acknowledgement_invalid" for a bad id,
    // status or code and writes nothing then.
    void acknowledge(const QString& id, const QString& status, const QString& code) const;
    // A private 0600 file created in the inbox (O_EXCL); throws when it cannot be made.
    QString writePrivateFile(const QString& name, const QByteArray& content) const;
    void removeFile(const QString& name) const;

    // Deletes request, claim, answer, cookie and partial files last changed over 15 minutes ago;
    // yields to the event loop every 32 entries and never fails.
    QCoro::Task<> cleanupStale(TimeSource now = systemTimeSource()) const;

private:
    QString m_directory;
};

// Keeps a hand-off id among the last 128 in `remembered`; false when it is there already (the link
// came twice), so that one request is handled once.
bool rememberHandoffId(QStringList& remembered, const QString& id);

// The claim of request `id` in the first candidate inbox that holds it, with that inbox's store.
struct CandidateInboxClaim {
    DownloadInboxClaimStore store;
    DownloadInboxClaim claim;
};
std::optional<CandidateInboxClaim> claimInCandidateInboxes(const QString& applicationSupportDir, const QString& id);

} // namespace tarvo
