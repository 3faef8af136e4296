#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tarvo {

class HomeDestination;
class ProviderContainer;

// YouTube search as the program composes it: its proxy and channel details from other subsystems.
void bindExplore(ProviderContainer& container);

// The explore screen for destination 1 (on discovery) or 2 (on the following tab); none where
// the brand offers neither. Downloads of results go through the home screen.
QWidget* makeExploreDestination(ProviderContainer& container, int page, std::function<HomeDestination*()> home,
                                QWidget* parent);

// Home's road for typed words: the search sheet over the context, a search of its own each time.
std::function<void(QWidget* context, QString words, std::function<void(QString url)> chosen)>
searchSheetOpener(ProviderContainer& container);

} // namespace tarvo
