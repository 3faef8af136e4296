#pragma once

namespace tarvo {

struct HomeBatchOrganization;
struct MixedBatchServices;
class ProviderContainer;

// The mixed batch's collection destination of the brand that keeps a library: the destination
// popover's choice, its label and the popover.
void bindLibraryBatchDestination(ProviderContainer& container, MixedBatchServices& services);

// A playlist batch of the home screen is filed through the library's organisation question, and
// its unused new collection dropped afterwards.
HomeBatchOrganization libraryBatchOrganization(ProviderContainer& container);

} // namespace tarvo
