#pragma once

// How many threads this process has, as the kernel lists them: lets a test
// see that a component started its threads and joined them again.

#include <dirent.h>

#include <cstddef>

namespace test_support {

inline size_t threadCount() {
    size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(dir);
    }
    return count;
}

}  // namespace test_support
