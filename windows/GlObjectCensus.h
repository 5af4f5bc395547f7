// Counts the live GL objects of each kind in the current context by probing
// names 1..4096 with the glIs* queries. Taken before a plugin instance is
// created and after it is destroyed, the two counts show whatever the
// instance failed to delete.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace orin::winhost {

class GlObjectCensus {
public:
    static constexpr unsigned kHighestProbedName = 4096;

    static GlObjectCensus take();

    // One line per object kind whose count changed, "textures: 3 -> 5".
    std::vector<std::string> differencesFrom(const GlObjectCensus& before) const;

    unsigned total() const;

private:
    static constexpr size_t kKinds = 10;
    std::array<unsigned, kKinds> counts_{};
};

}  // namespace orin::winhost
