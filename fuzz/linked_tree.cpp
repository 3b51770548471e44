#include "linked_tree.h"

#include <string>

#include "seed_resources.h"

namespace fwfuzz {

void AddLinkedTree(fwtest::MemoryHost& host) {
    using flickwright::format::Padding;
    // The answer for every volume, then the rest of the seed path after its colon.
    const std::string directory = std::string(kLinkedTreeRoot) + "/pics/";
    host.AddFile(directory + kSeedPictureName, SeedPicture(Padding::kStandard));
    host.AddFile(directory + kSeedCelSetName, SeedCelSet(Padding::kStandard));
    host.AddFile(directory + kSeedSoundName, SeedSound(Padding::kStandard));
}

}  // namespace fwfuzz
