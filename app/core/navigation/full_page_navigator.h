#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tarvo {

// Full pages shown over the main window's shell (the sign-in management screen, ...): a feature
// pushes a page, the shell shows it over everything and drops it when the page closes itself.
class FullPageNavigator : public QObject {
    Q_OBJECT
public:
    // The shell takes the page over; the page closes with close() or deleteLater().
    void push(QWidget* page) { Q_EMIT pushRequested(page); }

Q_SIGNALS:
    void pushRequested(QWidget* page);
};

inline const Provider<FullPageNavigator> fullPageNavigatorProvider{
    [](ProviderRef&) { return std::make_shared<FullPageNavigator>(); }, "fullPageNavigatorProvider"};

} // namespace tarvo
