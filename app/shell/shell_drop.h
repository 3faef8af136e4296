#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {


// What a drop on the main window does: the first dropped item that is a web link or a text file
// counts, everything dropped with it is ignored.
struct DropChoice {
    enum class Kind { none, link, textFile };
    Kind kind = Kind::none;
    QString path;
    bool operator==(const DropChoice&) const = default;
};

DropChoice chooseDropItem(const QStringList& paths);

// A dropped text file's links. A file is read up to its first MiB: a list of links is far smaller,
// and a huge file must not stall the window.
inline constexpr qint64 kDroppedTextFileLimit = 1024 * 1024;

struct DroppedLinks {
    QString text;
    QStringList links;
    // The batch import would find one link and nothing else: it starts at once instead.
    bool cleanSingle = false;
    // The file was longer than the limit; only its first MiB was read.
    bool truncated = false;
};

// Throws FileSystemException when the file cannot be read.
DroppedLinks readDroppedTextFile(const QString& path);

} // namespace tarvo
