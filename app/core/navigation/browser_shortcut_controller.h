#pragma once

#include "core/providers/provider_container.h"

#include <functional>

namespace tarvo {

// The shell's keyboard bridge to the browser: while the browser is shown, the shell's Ctrl+W and
// Ctrl+F go to the browser's tab and find bar instead of minimizing the window or focusing home's
// search. The browser attaches its actions when it mounts and detaches them when it goes.
class BrowserShortcutController {
public:
    struct Actions {
        std::function<void()> toggleFindBar;
        std::function<void()> closeActiveTab;
    };

    void attach(const void* owner, Actions actions)
    {
        m_owner = owner;
        m_actions = std::move(actions);
    }
    void detach(const void* owner)
    {
        if (m_owner != owner)
            return;
        m_owner = nullptr;
        m_actions = {};
    }
    bool isAttached() const { return m_owner != nullptr; }
    // False when no browser is attached (the shell's own action then applies).
    bool closeActiveTab() const { return run(m_actions.closeActiveTab); }
    bool findInPage() const { return run(m_actions.toggleFindBar); }

private:
    bool run(const std::function<void()>& action) const
    {
        if (!m_owner || !action)
            return false;
        action();
        return true;
    }

    const void* m_owner = nullptr;
    Actions m_actions;
};

inline const Provider<BrowserShortcutController> browserShortcutControllerProvider{
    [](ProviderRef&) { return std::make_shared<BrowserShortcutController>(); }, "browserShortcutControllerProvider"};

} // namespace tarvo
