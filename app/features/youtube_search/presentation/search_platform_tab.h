#pragma once

class QPushButton;

namespace tarvo {

// The platform switches of a search sheet read as tabs to assistive technology, the one on show
// as selected. Install before the first tab is made: an accessible node once made for a button is
// kept; mark each tab before its words and icon are given, since giving them makes its node.
void installSearchPlatformTabs();
void markSearchPlatformTab(QPushButton* tab);

} // namespace tarvo
