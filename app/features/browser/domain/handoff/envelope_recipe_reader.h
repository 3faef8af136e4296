#pragma once

#include "features/downloads/domain/repositories/browser_recipe_reader.h"

namespace tarvo {

// The recipe a browser hand-off saved in its intent journal, as a retry of its download reads it.
class EnvelopeRecipeReader final : public BrowserRecipeReader {
public:
    // Throws FormatException "envelope_not_object", or the envelope's own code.
    BrowserRecipeFacts read(const QString& envelopeJson, int handoffVersion) const override;
};

} // namespace tarvo
