#pragma once

#include "features/player/domain/entities/external_subtitle.h"

#include <QList>
#include <QToolButton>

#include <functional>
#include <memory>

class QMenu;

namespace tarvo {

class ProviderContainer;
class ShellMediaPlayer;

// One row of the subtitles-and-audio menu; value is what a selection carries ("audio_2", "off",
// "embedded_3", "external_0", "delay", "load_file", "search_online", "appearance").
struct SubtitleMenuEntry {
    enum class Kind { header, check, divider, action };
    Kind kind = Kind::action;
    QString value;
    QString text;
    bool checked = false;
    // The delay's badge ("+300ms"); empty when none.
    QString badge;
    // The drawing before an action's text; empty for none.
    QString icon;
    bool operator==(const SubtitleMenuEntry&) const = default;
};

struct SubtitleMenuCallbacks {
    std::function<void()> onDelay;
    std::function<void()> onLoadFile;
    std::function<void()> onSearchOnline;
    std::function<void()> onAppearance;
};

// The bottom bar's subtitles-and-audio button: audio tracks (from two on), subtitles off, the
// embedded tracks, the files found beside the video, and the delay, file, search and look actions.
class SubtitleMenuButton : public QToolButton {
    Q_OBJECT
public:
    // Every entry of the menu, the titles included.
    static constexpr int kRowHeight = 48;
    SubtitleMenuButton(ProviderContainer& container, std::shared_ptr<ShellMediaPlayer> player, SubtitleMenuCallbacks callbacks,
                       QWidget* parent = nullptr);

    void setExternalSubtitles(QList<ExternalSubtitle> files);
    const QList<ExternalSubtitle>& externalSubtitles() const { return m_external; }
    QList<SubtitleMenuEntry> entries() const;
    void select(const QString& value);
    // "+100ms", "-200ms"; empty at 0.
    static QString delayText(int delayMs);

private:
    void refreshIcon();
    void showMenu();
    void addBadgeRow(QMenu& menu, const SubtitleMenuEntry& row);

    ProviderContainer& m_container;
    std::shared_ptr<ShellMediaPlayer> m_player;
    SubtitleMenuCallbacks m_callbacks;
    QList<ExternalSubtitle> m_external;
};

} // namespace tarvo
