/*
 * Keeps a single process-wide instance, created on first use, and guards every read and write of
 * the step map and the current index with its mutex.
 */
#include "facade/filetrack/TrackProgressMap.h"

#include <limits>
#include <utility>

namespace verivovarov7::detail {

TrackProgressMap& TrackProgressMap::shared() {
    // A function-local static is initialised once, thread-safely, and lives until the process
    // exits.
    static TrackProgressMap instance;
    return instance;
}

void TrackProgressMap::replaceStepMap(std::map<int, int> stepToFileIndex) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The map is taken by value and moved in, so the caller builds it outside the lock.
    m_stepToFileIndex = std::move(stepToFileIndex);
}

void TrackProgressMap::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stepToFileIndex.clear();
    m_currentIndex = 0;
}

int TrackProgressMap::translateStep(int step) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // step + 2 overflows only for steps no track can reach; such a step is unknown.
    if (step <= std::numeric_limits<int>::max() - 2) {
        const auto found = m_stepToFileIndex.find(step + 2);
        if (found != m_stepToFileIndex.end()) {
            // A step absent from the map leaves the index unchanged. With the map {3: 40}, step 1
            // looks up 3 and gives 40, and a later step 5 looks up 7, finds nothing, and still
            // gives 40.
            m_currentIndex = found->second;
        }
    }
    return m_currentIndex;
}

int TrackProgressMap::currentIndex() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentIndex;
}

}  // namespace verivovarov7::detail
