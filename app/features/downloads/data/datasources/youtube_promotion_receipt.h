#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// What a finished run moved into the save folder, kept in its workspace so that a start after a
// crash between the move and the record's completion can finish the record instead of losing the
// file. Written as "staged" before the move and "promoted" with the final name after it; only a
// "promoted" receipt counts.
struct YouTubePromotionReceipt {
    static constexpr const char* kFileName = ".youtube-promotion-receipt.json";

    qint64 downloadId = 0;
    QString outputName; // a bare file name in the save folder
    qint64 bytes = 0;
    bool hlsVideoFallback = false;
    bool promoted = false;

    bool operator==(const YouTubePromotionReceipt&) const = default;

    // Atomically replaces the workspace's receipt; false when it could not be written.
    bool write(const QString& workspace) const;
    static std::optional<YouTubePromotionReceipt> read(const QString& workspace);
    // Whether the receipt or its staging file exists.
    static bool hasReceipt(const QString& workspace);

    struct Reconciled {
        QString path;
        qint64 bytes = 0;
        bool hlsVideoFallback = false;
        bool operator==(const Reconciled&) const = default;
    };
    // The main output of this download in the save folder, when the receipt says it was promoted
    // and the file there has the recorded size; none otherwise.
    static std::optional<Reconciled> reconcile(const QString& workspace, qint64 downloadId, const QString& saveFolder);
};

} // namespace tarvo
