#pragma once

#include <QString>

namespace tarvo {

// A cookie file lent to the engine runs of one start. The file lives while anyone holds the
// lease and is removed when the last holder lets go, so a run that ends takes its cookies with it.
class CookieFileLease {
public:
    virtual ~CookieFileLease() = default;
    virtual QString path() const = 0;
};

} // namespace tarvo
