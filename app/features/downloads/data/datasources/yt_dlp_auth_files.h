#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

// A private folder (".tarvo-ytdlp-auth-XXXXXX", mode 0700, in the temporary folder) holding the
// files through which a run hands secrets to yt-dlp, each 0600. Removed with its contents when
// the object goes; a crash leaves it to the start-up sweep.
class YtDlpAuthFiles {
public:
    static constexpr const char* kPrefix = ".tarvo-ytdlp-auth-";

    // Throws FileSystemException when the folder cannot be made.
    explicit YtDlpAuthFiles(const QString& tempDir);
    ~YtDlpAuthFiles();
    YtDlpAuthFiles(const YtDlpAuthFiles&) = delete;
    YtDlpAuthFiles& operator=(const YtDlpAuthFiles&) = delete;

    const QString& folder() const { return m_folder; }
    // Writes "headers.conf"; returns its path.
    QString writeConfig(const QString& text);
    // Writes "cookies.txt"; returns its path.
    QString writeCookies(const QString& text);

    // Writes a new file readable by its owner only; throws FileSystemException.
    static void writePrivateFile(const QString& path, const QByteArray& bytes);

private:
    QString m_folder;
};

// Makes the private folder at the first file a run needs, not before; removes it when reset or gone.
class LazyYtDlpAuthFiles {
public:
    explicit LazyYtDlpAuthFiles(QString tempDir) : m_tempDir(std::move(tempDir)) {}
    YtDlpAuthFiles& get()
    {
        if (!m_files)
            m_files = std::make_unique<YtDlpAuthFiles>(m_tempDir);
        return *m_files;
    }
    void reset() { m_files.reset(); }

private:
    QString m_tempDir;
    std::unique_ptr<YtDlpAuthFiles> m_files;
};

} // namespace tarvo
