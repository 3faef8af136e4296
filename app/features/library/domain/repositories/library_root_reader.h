#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

// The folder the user confirmed as the Library Root, as the download and execution roads read it.
class LibraryRootReader {
public:
    virtual ~LibraryRootReader() = default;

    // The stored identity of the confirmed root, none before the first confirmation.
    virtual QCoro::Task<std::optional<QString>> confirmedRoot() = 0;
    // False while a root change is pending; otherwise settles the files a change left detached and
    // answers whether path is the confirmed root.
    virtual QCoro::Task<bool> isConfirmed(QString path) = 0;
};

} // namespace tarvo
