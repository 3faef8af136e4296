#pragma once

#include "core/utils/clock.h"
#include "features/downloads/domain/entities/cookie_file_lease.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "core/auth/domain/web_view_cookie_snapshots.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tarvo {

// The folder of the cookie files lent to engine runs: private to the user (0700, owned by them,
// never a link), each file made new and readable by its owner only (0600). A lease file goes when
// its lease does; files a crash left behind are removed once they are a day old.
class CookieLeaseFolder {
public:
    static constexpr const char* kPrefix = "tarvo_cookie_lease_";
    static constexpr qint64 kStaleAfterSecs = 86400;

    explicit CookieLeaseFolder(QString folder, TimeSource now = systemTimeSource());

    // "tarvo_cookie_leases" in the user's runtime folder ($XDG_RUNTIME_DIR), which only the user
    // can enter and which the system empties at log-out.
    static QString defaultFolder();

    const QString& path() const { return m_folder; }

    // Writes the text to a new lease file "tarvo_cookie_lease_<uuid>.txt", flushed to disk, after
    // making the folder private when needed. Throws FileSystemException when the folder is not
    // the user's own private folder or the file cannot be written.
    std::shared_ptr<const CookieFileLease> lease(const QString& text) const;

    // Deletes the plain lease files last changed more than a day ago; links, folders and files
    // without the lease prefix stay. Any error ends the sweep quietly.
    void removeStale() const;

private:
    // An open descriptor of the folder, made private first; throws FileSystemException.
    int openPrivateFolder() const;

    QString m_folder;
    TimeSource m_now;
};

// The cookie files of the download links, written to leases in the folder.
class LeasedCookieFiles final : public CookieFilesForUrls {
public:
    LeasedCookieFiles(std::shared_ptr<WebViewCookieSnapshots> snapshots, std::shared_ptr<CookieLeaseFolder> folder);

    QCoro::Task<std::shared_ptr<const CookieFileLease>> read(QString url) override;
    void invalidate(const QString& url) override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace tarvo
