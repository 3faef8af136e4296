#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tarvo {

// The collection new downloads are filed into, as the destination popover last chose it; none:
// the Library Root itself. It lives as long as the program and is not stored.
class LibraryDownloadCollectionChoice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString>& collectionId() const { return m_collectionId; }
    void setCollectionId(std::optional<QString> id);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_collectionId;
};

} // namespace tarvo
