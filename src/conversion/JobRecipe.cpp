/*
 * Derives catalogue-wide facts: the encoder names its profiles use, and a profile's default preset
 * texts.
 */
#include "conversion/JobRecipe.h"

#include "catalogue/Catalogue.h"
#include "media/pipeline/OutputPlan.h"

#include <set>

namespace talwyn::conversion {

// The set drops duplicates and sorts the names; an empty codec name is skipped.
std::vector<std::string> CatalogueEncoders() {
    std::set<std::string> names;
    for (const catalogue::ProfileRecord& profile : catalogue::kProfiles) {
        for (const char* name : {profile.settings.VideoCodec, profile.settings.AudioCodec}) {
            if (*name) {
                names.insert(media::encoderName(name));
            }
        }
    }
    return {names.begin(), names.end()};
}

// An unknown profile code gives six empty texts.
PresetTexts DefaultPresetTexts(int profileCode) {
    const std::optional<JobChoice> choice = DefaultChoiceForCode(profileCode);
    return choice ? ChosenTexts(*choice) : PresetTexts();
}

}  // namespace talwyn::conversion
