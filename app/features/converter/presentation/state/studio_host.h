#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// A completed download the studio can take: its file and what the picker calls it.
struct StudioHomeFile {
    QString path;
    QString label;
    bool operator==(const StudioHomeFile&) const = default;
};

enum class StudioMessageKind { info, warning, error };

// What the studio asks of the screen it is shown on: dialogs, messages and scrolling. A dialog
// that fails throws; one the user cancels answers none or an empty list.
class StudioHost {
public:
    virtual ~StudioHost() = default;

    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) = 0;
    virtual QCoro::Task<QStringList> pickFiles(QString title, QStringList extensions) = 0;
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title, QString start) = 0;
    virtual QCoro::Task<QStringList> pickFromDownloads(QList<StudioHomeFile> files, bool multiple) = 0;
    // The trimmed name typed, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askPresetName() = 0;
    virtual void showMessage(StudioMessageKind kind, const QString& text) = 0;
    // Brings the recent results into view after a job was queued.
    virtual void scrollToEnd() = 0;
};

} // namespace tarvo
