#include "shell/browser_composition.h"

#include "features/browser/presentation/screens/browser_screen.h"

namespace tarvo {

QWidget* makeBrowserDestination(ProviderContainer& container, QWidget* parent)
{
    return new BrowserDestination(container, parent);
}

} // namespace tarvo
