#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QDialog>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace tarvo {

class ShellMediaPlayer;

// What the engine reports of the open media: the picture, the current video and audio tracks and
// the decoded audio. Bitrates are in kilobits per second.
struct MediaInfoFacts {
    std::optional<QString> videoCodec;
    std::optional<double> frameRate;
    std::optional<qint64> videoBitrate;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> pixelFormat;
    std::optional<QString> audioCodec;
    std::optional<QString> channelLayout;
    std::optional<int> channelCount;
    std::optional<qint64> sampleRate;
    std::optional<qint64> audioBitrate;

    static MediaInfoFacts read(const std::shared_ptr<ShellMediaPlayer>& player);
};

// The technical facts of the playing video, its audio and its file, read from the player (no probe
// of its own) and rebuilt whenever the player's track list changes.
class MediaInfoDialog : public QDialog {
    Q_OBJECT
public:
    MediaInfoDialog(std::shared_ptr<ShellMediaPlayer> player, DownloadEntity download, QWidget* parent = nullptr);

    // The value shown in a row ("mediaInfo.resolution" in the "video" section is "video.resolution").
    QString value(const QString& section, const QString& row) const;

private Q_SLOTS:
    void rebuild();

private:

    std::shared_ptr<ShellMediaPlayer> m_player;
    DownloadEntity m_download;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace tarvo
