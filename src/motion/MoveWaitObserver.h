#pragma once

#include <chrono>

// Lets the caller of a blocking motion act while the motion runs, on its own
// thread: with an observer installed on that thread, the wait for the motion's
// end wakes every `slice()` and calls `onSlice()` (without any library lock
// held). The Python module uses it to run signal handlers during a move and to
// stop the move when one raises. The wait itself is unchanged: it still ends
// only with a motion-ending event or the loss of the connection.
namespace verivovarov7::detail {

class MoveWaitObserver {
public:
    virtual ~MoveWaitObserver() = default;
    virtual std::chrono::milliseconds slice() const = 0;
    virtual void onSlice() = 0;

    // The observer of the calling thread's blocking motions (null: none).
    static MoveWaitObserver* current();
    // Installs `observer` (null: none) on the calling thread; returns the one it replaces.
    static MoveWaitObserver* exchangeCurrent(MoveWaitObserver* observer);

    // Installs an observer on the calling thread for the scope's life.
    class Scope {
    public:
        explicit Scope(MoveWaitObserver& observer);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        MoveWaitObserver* m_previous;
    };
};

}  // namespace verivovarov7::detail
