#pragma once

#include <map>
#include <mutex>

// Translates the controller's motion-progress steps into indices of the track
// loaded from a file. The file-track player loads one step map per played
// segment (1-based position of a waypoint in the segment -> index of that point
// in the file); the motion-progress receiver, on the receive thread, translates
// every notification through it. Loading a map and translating a step run under
// one mutex, so a notification that arrives while a segment is being loaded
// sees either the whole old map or the whole new one.
namespace verivovarov7::detail {

class TrackProgressMap {
public:
    // The map shared by every facade of the process.
    static TrackProgressMap& shared();

    // Replaces the whole step map; the current index is kept.
    void replaceStepMap(std::map<int, int> stepToFileIndex);
    // Empties the step map and sets the current index back to 0.
    void reset();
    // Looks up step + 2 (the controller counts two steps ahead of the segment's
    // first waypoint): when present, its file index becomes the current index.
    // Returns the current index, so an unknown step repeats the previous one.
    int translateStep(int step);
    int currentIndex() const;

private:
    mutable std::mutex m_mutex;
    std::map<int, int> m_stepToFileIndex;
    int m_currentIndex = 0;
};

}  // namespace verivovarov7::detail
