#pragma once

#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_state.h"

#include <QFrame>
#include <QList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QColor;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

// What the options band shows, handed to it at each refresh.
struct SourcePickerOptionsShown {
    // "search", "channel" or "author": the band and its two choices are known by it.
    QString surfaceName;
    bool busy = false;
    bool advancedOffered = false;
    bool tiktokAuthorRoot = false;
    QString presetId;
    TikTokDownloadOptions tiktokOptions;
    bool library = true;
    // The source names the folder itself (else the folder takes the search's name).
    bool namedBySource = false;
    bool offersPlaylist = true;
};

// What the band's presses ask for.
struct SourcePickerOptionsActions {
    std::function<void(const FormatPresetExtended& preset)> presetChosen;
    std::function<void(const TikTokDownloadOptions& options)> outputsChosen;
    std::function<void()> advanced;
    // The folder or the player playlist was turned on or off.
    std::function<void()> choiceToggled;
    // A name was typed.
    std::function<void()> nameEdited;
};

// The download options band: the preset for the whole choice and "Advanced options", a TikTok
// author's outputs, and the library folder and player playlist choices with their names.
class SourcePickerOptions : public QFrame {
public:
    SourcePickerOptions(std::vector<FormatPresetExtended> presets, const QString& presetId, SourcePickerOptionsActions actions,
                        QWidget* parent);

    // "Video  ·  MP4  ·  1080p": kind, container and height limit (else "Best quality").
    static QString presetSummary(const FormatPresetExtended& preset);

    // The choices it opens with, and the names of a reopened submission; a change after this
    // is the user's.
    void setInitialChoices(bool createFolder, bool createPlaylist, const std::optional<std::pair<QString, QString>>& names);
    void showState(const SourcePickerOptionsShown& shown);
    // Arranges the band for its width; returns the arrangement, which changes when its height may.
    int fit(int width, bool tiktok);
    SourcePickerOrganisation organisation() const;
    // Blank folder and playlist names take the source's title.
    void nameAfter(const QString& title);
    // A choice of a library folder that is not the user's own change.
    void takeFolderChoice(bool createFolder);

private:
    void buildPresetLine(QVBoxLayout* options, const QColor& ink, const QString& presetId);
    void buildTikTokOutputs(QVBoxLayout* options, const QColor& ink);
    void buildLibraryChoices(QVBoxLayout* options, const QColor& ink);

    SourcePickerOptionsActions m_actions;
    std::vector<FormatPresetExtended> m_presets;
    // The outputs as last shown: a tap turns one of them over.
    TikTokDownloadOptions m_tiktokOptions;
    QHBoxLayout* m_optionsHeading = nullptr;
    QPushButton* m_advanced = nullptr;
    QBoxLayout* m_presetRow = nullptr;
    QWidget* m_presetLine = nullptr;
    QComboBox* m_presetMenu = nullptr;
    QWidget* m_tiktokOutputs = nullptr;
    QGridLayout* m_tiktokGrid = nullptr;
    QList<QWidget*> m_tiktokTiles;
    QList<std::pair<QCheckBox*, bool TikTokDownloadOptions::*>> m_tiktokOutputChoices;
    int m_tiktokColumns = 0;
    QBoxLayout* m_choicesRow = nullptr;
    QWidget* m_folderChoice = nullptr;
    QWidget* m_playlistChoice = nullptr;
    QCheckBox* m_createFolder = nullptr;
    // The words before each name field, shown with it.
    QLabel* m_folderPrefix = nullptr;
    QLabel* m_playlistPrefix = nullptr;
    QLineEdit* m_folderName = nullptr;
    QCheckBox* m_createPlaylist = nullptr;
    QLineEdit* m_playlistName = nullptr;
};

} // namespace tarvo
