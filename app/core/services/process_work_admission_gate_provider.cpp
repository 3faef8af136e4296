/*
 * Creates the gate and keeps its update-required flag in step with the current update offer: set
 * only while the installed version is known and the offer is both available and mandatory.
 */
#include "core/services/process_work_admission_gate.h"

#include "core/config/brand_config.h"
#include "core/services/backend_providers.h"

namespace tarvo {

const Provider<ProcessWorkAdmissionGate> processWorkAdmissionGateProvider{
    [](ProviderRef& ref) {
        auto gate = std::make_shared<ProcessWorkAdmissionGate>();
        auto offers = ref.readShared(appUpdateProvider);
        auto sync = [g = gate.get(), o = offers.get()] {
            const auto& offer = o->offer();
            g->setUpdateRequired(AppConstants::isAppVersionKnown() && offer && offer->updateAvailable &&
                                 offer->isMandatory);
        };
        // Applies the offer already held; the connection below only covers later changes.
        sync();
        QObject::connect(offers.get(), &AppUpdateOfferHolder::offerChanged, gate.get(), sync);
        return gate;
    },
    "processWorkAdmissionGateProvider"};

} // namespace tarvo
