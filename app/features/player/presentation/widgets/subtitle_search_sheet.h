#pragma once

#include "core/services/open_subtitles_service.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

// Where the subtitle catalogue lives; tests point it at a server of their own.
inline const Provider<OpenSubtitlesConfig> openSubtitlesConfigProvider{[](ProviderRef&) { return std::make_shared<OpenSubtitlesConfig>(); },
                                                                       "openSubtitlesConfigProvider"};

// Finds subtitles for the playing file in the online catalogue with the user's own key and saves
// the chosen one beside the video as "<video name>.<language>.srt" (a taken name is kept and the
// new file numbered). The key lives in the secure credential store, the last language in the
// preferences.
class SubtitleSearchSheet : public QDialog {
    Q_OBJECT
public:
    static inline const QString kApiKeyKey = QStringLiteral("opensubtitles_api_key");
    static inline const QString kLastLanguageKey = QStringLiteral("opensubtitles_last_lang");

    SubtitleSearchSheet(ProviderContainer& container, QString videoPath, std::function<void(QString)> onSaved, QWidget* parent = nullptr);
    ~SubtitleSearchSheet() override;

    // Opens the sheet over the parent; it deletes itself when closed.
    static SubtitleSearchSheet* showOver(ProviderContainer& container, QWidget* parent, std::function<void(QString)> onSaved, QString videoPath);

    bool isLoading() const { return m_loading; }
    bool isSearching() const { return m_searching; }
    bool isDownloading() const { return m_downloading; }
    const std::optional<QString>& savedKey() const { return m_savedKey; }
    const std::optional<QString>& error() const { return m_error; }
    const QList<SubtitleResult>& results() const { return m_results; }
    // The heights a drag of the grip keeps to: 0.4 and 0.92 of the window's.
    std::pair<int, int> heightRange() const;
    // As a drag of the grip does: the new height within the range, the bottom edge kept.
    void dragToHeight(int height);
    QLineEdit* keyInput() const { return m_keyInput; }
    QLineEdit* queryInput() const { return m_queryInput; }
    QLineEdit* languageInput() const { return m_languageInput; }

    QCoro::Task<> saveApiKey();
    void changeKey();
    QCoro::Task<> search();
    QCoro::Task<> downloadSubtitle(SubtitleResult hit);
    // The file a hit is written to before a taken name is numbered.
    static QString targetPath(const QString& videoPath, const QString& language);

Q_SIGNALS:
    void loadedPrefs();
    void searchFinished();
    void downloadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> loadPrefs();
    QString keyInUse() const;
    void refresh();

    ProviderContainer& m_container;
    QWidget* m_grip = nullptr;
    // Where a drag of the grip began: the pointer's height on the screen and the sheet's height.
    std::optional<std::pair<double, int>> m_dragFrom;
    QString m_videoPath;
    std::function<void(QString)> m_onSaved;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_loading = true;
    bool m_searching = false;
    bool m_downloading = false;
    std::optional<qint64> m_downloadingId;
    std::optional<QString> m_savedKey;
    std::optional<QString> m_error;
    QList<SubtitleResult> m_results;
    int m_searchGeneration = 0;

    QWidget* m_spinnerBox = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_keyEntry = nullptr;
    QWidget* m_keySaved = nullptr;
    QLineEdit* m_keyInput = nullptr;
    QLineEdit* m_queryInput = nullptr;
    QLineEdit* m_languageInput = nullptr;
    QPushButton* m_searchButton = nullptr;
    QLabel* m_errorLabel = nullptr;
    QVBoxLayout* m_hits = nullptr;
};

} // namespace tarvo
