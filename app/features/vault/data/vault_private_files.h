#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarvo {

// Writes bytes that must survive a crash whole: a temporary file beside the target (0600),
// synced, renamed over the target, and the folder synced; a crash leaves the old file or the new
// one, never a torn one. Throws FileSystemException.
void writeVaultFileAtomically(const QString& path, const QByteArray& bytes);

// Puts the folder's entries (renames into it, removals) on disk; false when it cannot be opened
// or synced.
bool syncVaultFolder(const QString& folder);

// Creates the folder and its missing parents, then makes it the owner's only (0700). A link or a
// file where the folder should be is damage: it is logged and left alone, and FileSystemException
// "vault_folder_damaged" names it.
void ensureVaultPrivateDir(const QString& path);

// A folder of the vault opened without following a link in its own place (the folders above it
// are the user's to arrange); closed with the object.
class VaultFolder {
public:
    // damaged: a link, or something else that is no folder, stands in the folder's place.
    enum class State { open, missing, damaged };
    // The folder at the path; damaged (and logged) when a link or no folder stands there.
    static VaultFolder at(const QString& path);
    // The sub-folder called name, opened from this one.
    VaultFolder child(const QString& name) const;
    // The same, created (0700) when missing and made the owner's only; FileSystemException
    // "vault_folder_damaged" for a link or a file in its place, or for this folder not open.
    VaultFolder ensureChild(const QString& name) const;
    ~VaultFolder();
    VaultFolder(VaultFolder&& other) noexcept;
    VaultFolder& operator=(VaultFolder&&) = delete;
    VaultFolder(const VaultFolder&) = delete;

    State state() const { return m_state; }
    bool isOpen() const { return m_state == State::open; }
    const QString& path() const { return m_path; }
    int fd() const { return m_fd; }
    // The entries' names (no "." or "..").
    QStringList entryNames() const;
    // Removes the entry (a folder with its contents, a link itself, never what it leads to); true
    // when nothing is left under the name: also when the folder is missing or a plain file stands
    // in its place, false when a link does. With refuseSpecial a pipe or a socket stays and fails.
    bool removeEntry(const QString& name, bool refuseSpecial = false) const;

private:
    VaultFolder(QString path, int fd, State state, bool canHold = true)
        : m_path(std::move(path)), m_fd(fd), m_state(state), m_canHold(canHold)
    {
    }
    static VaultFolder opened(QString path, int parent, int fd, int error);
    QString m_path;
    int m_fd = -1;
    State m_state = State::missing;
    // False for a plain file in the folder's place: nothing can lie below it.
    bool m_canHold = true;
};

} // namespace tarvo
